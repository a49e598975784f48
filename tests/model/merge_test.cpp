/*
 * Feeds small JSON documents to mergeRecords and checks what comes back: the merged record, the
 * conflicts and the notes. Conflict paths and element ids are first flattened to strings, so that
 * expectations read as plain lists. A conflict leaves this side's value in the merged record and
 * carries the base and the other side's value, which takeTheirs can then put into a copy. A note
 * reports a choice the merge made about a list element by itself. The last tests take a real case
 * through JSON and back, and check the wording describeConflict gives to a conflict.
 */
#include "model/merge.h"
#include "model/merge_labels.h"
#include "model/records.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Parsing throws on malformed text, so a mistyped literal ends its test with an exception instead
// of being compared as some other value.
Json j(const char *text)
{
    return Json::parse(text);
}

// Flattens each conflict's path to one string and keeps the order of the conflicts, so a
// comparison checks their order as well as their number. The steps {windows, w2} and {widthCm, no
// id} become "/windows[w2]/widthCm".
std::vector<std::string> paths(const MergeResult &r)
{
    std::vector<std::string> out;
    for (const MergeConflict &c : r.conflicts) {
        std::string p;
        // An empty elementId marks a plain field; only a step into a list element gets the
        // bracketed id.
        for (const MergeStep &s : c.path)
            p += "/" + s.key + (s.elementId.empty() ? "" : "[" + s.elementId + "]");
        out.push_back(p);
    }
    return out;
}

// Keeps the order of the list, so callers can check where the merge placed an element. Each
// element needs an "id" that is a string, as get throws on another type.
std::vector<std::string> ids(const Json &list)
{
    std::vector<std::string> out;
    for (const Json &e : list)
        out.push_back(e["id"].get<std::string>());
    return out;
}

} // namespace

TEST(Merge, FieldsTakeTheSideThatChangedThem)
{
    // One merge written as JSON text. An empty conflicts list is an expectation too: the merge
    // must then report none.
    struct Row {
        const char *name, *base, *mine, *theirs, *merged;
        std::vector<std::string> conflicts;
    };
    // What decides a row is whether each side differs from the base, not whether the sides differ
    // from each other. With 180 in the base, 180.0 here counts as unchanged, so their 181 is taken
    // without a conflict. A removal is a change like any other: b gone here and 2 there conflicts
    // at /b, and the field stays removed. Elements are matched by id, so a list holding "x" twice
    // can't be matched and conflicts as a whole at /l. Times of change and totals inside a quote
    // differ on both sides and still give no conflict.
    const Row rows[] = {
        {"only mine", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":1})", R"({"a":2,"b":1})", {}},
        {"only theirs", R"({"a":1,"b":1})", R"({"a":1,"b":1})", R"({"a":1,"b":3})", R"({"a":1,"b":3})", {}},
        {"each its own", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":3})", R"({"a":2,"b":3})", {}},
        {"both alike", R"({"a":1})", R"({"a":5})", R"({"a":5})", R"({"a":5})", {}},
        {"both differently: mine kept", R"({"a":1})", R"({"a":5})", R"({"a":6})", R"({"a":5})", {"/a"}},
        {"they removed, I left it", R"({"a":1,"b":1})", R"({"a":1,"b":1})", R"({"a":1})", R"({"a":1})", {}},
        {"I removed, they changed", R"({"a":1,"b":1})", R"({"a":1})", R"({"a":1,"b":2})", R"({"a":1})", {"/b"}},
        {"unknown keys merge too", R"({"x":{"k":1}})", R"({"x":{"k":1},"y":true})", R"({"x":{"k":2}})",
         R"({"x":{"k":2},"y":true})", {}},
        {"nested objects field by field", R"({"o":{"p":1,"q":1}})", R"({"o":{"p":2,"q":1}})",
         R"({"o":{"p":1,"q":3}})", R"({"o":{"p":2,"q":3}})", {}},
        {"the order of keys is no change", R"({"a":1,"b":2})", R"({"b":2,"a":1})", R"({"a":1,"b":3})",
         R"({"a":1,"b":3})", {}},
        {"plain lists are whole values", R"({"l":[1,2]})", R"({"l":[1,2,3]})", R"({"l":[0,1,2]})",
         R"({"l":[1,2,3]})", {"/l"}},
        {"null is a value, not a removal", R"({"a":1})", R"({"a":null})", R"({"a":1,"b":2})", R"({"a":null,"b":2})",
         {}},
        {"ids twice make the list one value", R"({"l":[{"id":"x","v":1}]})", R"({"l":[{"id":"x","v":2},{"id":"x","v":3}]})",
         R"({"l":[{"id":"x","v":4}]})", R"({"l":[{"id":"x","v":2},{"id":"x","v":3}]})", {"/l"}},
        {"whole numbers and decimals alike", R"({"w":180})", R"({"w":180.0})", R"({"w":181})", R"({"w":181})", {}},
        {"the later time of change wins", R"({"updatedAt":"2026-01-01T00:00:00Z"})",
         R"({"updatedAt":"2026-03-01T00:00:00Z"})", R"({"updatedAt":"2026-02-01T00:00:00Z"})",
         R"({"updatedAt":"2026-03-01T00:00:00Z"})", {}},
        {"a quote's totals are no conflict", R"({"quotes":[{"id":"q","total":1,"items":[{"id":"l","lineTotal":1}]}]})",
         R"({"quotes":[{"id":"q","total":2,"items":[{"id":"l","lineTotal":2}]}]})",
         R"({"quotes":[{"id":"q","total":3,"items":[{"id":"l","lineTotal":3}]}]})",
         R"({"quotes":[{"id":"q","total":2,"items":[{"id":"l","lineTotal":2}]}]})", {}},
        {"a total outside a quote is", R"({"total":1})", R"({"total":2})", R"({"total":3})", R"({"total":2})", {"/total"}},
    };
    // EXPECT lets the remaining rows run after a failure, so the row's name and the merged text go
    // into the message to tell which one failed.
    for (const Row &row : rows) {
        const MergeResult r = mergeRecords(j(row.base), j(row.mine), j(row.theirs));
        EXPECT_EQ(r.merged, j(row.merged)) << row.name << ": " << r.merged.dump();
        EXPECT_EQ(paths(r), row.conflicts) << row.name;
    }
}

// Elements are matched by id and not by position: w4 is at index 3 in the base but at index 2
// here, after w3 was removed, and is still the same window. Each side's additions, removals and
// field changes must all arrive in one list.
TEST(Merge, ListsOfRecordsMergeElementByElement)
{
    const Json base = j(R"({"windows":[{"id":"w1","code":"W01","widthCm":100},{"id":"w2","code":"W02","widthCm":120},
                                       {"id":"w3","code":"W03","widthCm":90},{"id":"w4","code":"W04","widthCm":80}]})");
    // Mine: W01 wider, W03 removed, W05 added. Theirs: W01 higher, W02 wider, W04 removed, W06 added.
    const Json mine = j(R"({"windows":[{"id":"w1","code":"W01","widthCm":105},{"id":"w2","code":"W02","widthCm":120},
                                       {"id":"w4","code":"W04","widthCm":80},{"id":"w5","code":"W05","widthCm":60}]})");
    const Json theirs = j(R"({"windows":[{"id":"w1","code":"W01","widthCm":100,"heightCm":200},
                                         {"id":"w2","code":"W02","widthCm":125},{"id":"w3","code":"W03","widthCm":90},
                                         {"id":"w6","code":"W06","widthCm":70}]})");
    // w3 is removed here and unchanged there, w4 the other way round. A removal of an element the
    // other side left alone goes through, with neither a conflict nor a note.
    const MergeResult r = mergeRecords(base, mine, theirs);
    EXPECT_TRUE(r.conflicts.empty());
    EXPECT_TRUE(r.notes.empty());
    // Their new w6 comes before this side's new w5, so the order of the sides shows in the result.
    // ASSERT stops here on a mismatch, since the next lines index into the list.
    ASSERT_EQ(ids(r.merged["windows"]), (std::vector<std::string>{"w1", "w2", "w6", "w5"}));
    EXPECT_EQ(r.merged["windows"][0], j(R"({"id":"w1","code":"W01","widthCm":105,"heightCm":200})"));
    EXPECT_EQ(r.merged["windows"][1]["widthCm"], 125);

    // Both changed W02's width: one conflict, named by the window.
    Json mine2 = mine;
    // Index 1 is w2 in this list. Its width is now 120 in the base, 130 here and 125 there, which
    // makes both sides changed and different.
    mine2["windows"][1]["widthCm"] = 130;
    const MergeResult c = mergeRecords(base, mine2, theirs);
    ASSERT_EQ(paths(c), (std::vector<std::string>{"/windows[w2]/widthCm"}));
    EXPECT_EQ(c.merged["windows"][1]["widthCm"], 130);
    // Both values are optional, because a field may be absent on a side or there may be no base.
    // The ASSERT on the paths above guarantees that conflicts[0] exists.
    EXPECT_EQ(*c.conflicts[0].theirs, 125);
    EXPECT_EQ(*c.conflicts[0].base, 120);
    // takeTheirs changes the record it is given, so it works on a copy of the constant result. It
    // must reach the width through the path, by the window's id.
    Json taken = c.merged;
    ASSERT_TRUE(takeTheirs(taken, c.conflicts[0]));
    EXPECT_EQ(taken["windows"][1]["widthCm"], 125);
}

// A change outweighs a removal for a list element, unlike for a plain field, where this side's
// removal stands and a conflict is reported. Here o1 comes back with their quantity of 4, in its
// old place before o2, and only a note tells of it.
TEST(Merge, RemovedOnOneSideChangedOnTheOtherIsKeptAndReported)
{
    const Json base = j(R"({"windowOrderItems":[{"id":"o1","quantity":1},{"id":"o2","quantity":1}]})");
    const Json mine = j(R"({"windowOrderItems":[{"id":"o2","quantity":1}]})");                      // o1 removed
    const Json theirs = j(R"({"windowOrderItems":[{"id":"o1","quantity":4},{"id":"o2","quantity":1}]})"); // o1 changed
    const MergeResult r = mergeRecords(base, mine, theirs);
    EXPECT_EQ(ids(r.merged["windowOrderItems"]), (std::vector<std::string>{"o1", "o2"}));
    EXPECT_EQ(r.merged["windowOrderItems"][0]["quantity"], 4);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].kind, MergeNote::Kind::KeptChangedElsewhere);
    // One step holds both the list's key and the element's id, so the path has a single entry and
    // names the whole element, not a field in it.
    EXPECT_EQ(r.notes[0].path, (MergePath{{"windowOrderItems", "o1"}}));
}

// A window deleted here but measured again there is kept, and with it its order lines,
// which the deletion took along.
TEST(Merge, AWindowKeptByTheMergeKeepsItsOrderLines)
{
    // Between the base and theirs only w1's width differs, 180 to 182; the order lines are the
    // same. Judged alone, the removal of o1 would therefore go through and leave the kept window
    // without its line. The lines have to be merged with an eye to which windows stay.
    const Json base = j(R"({"windows":[{"id":"w1","widthCm":180},{"id":"w2"}],
        "windowOrderItems":[{"id":"o1","windowId":"w1"},{"id":"o2","windowId":"w2"}]})");
    const Json mine = j(R"({"windows":[{"id":"w2"}],"windowOrderItems":[{"id":"o2","windowId":"w2"}]})");
    const Json theirs = j(R"({"windows":[{"id":"w1","widthCm":182},{"id":"w2"}],
        "windowOrderItems":[{"id":"o1","windowId":"w1"},{"id":"o2","windowId":"w2"}]})");
    // The second pass swaps the sides, so the deletion comes once from this side and once from the
    // other; the rule must not depend on which it is.
    for (const bool mineDeleted : {true, false}) {
        const MergeResult r = mineDeleted ? mergeRecords(base, mine, theirs) : mergeRecords(base, theirs, mine);
        EXPECT_EQ(ids(r.merged["windows"]).size(), 2u);
        std::vector<std::string> lines = ids(r.merged["windowOrderItems"]);
        // Sorted because only the presence of both lines matters here, not the place where the
        // restored one lands.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"o1", "o2"})) << mineDeleted;
    }
}

TEST(Merge, TheirsTakenPutsTheirValueOrRemovesTheField)
{
    // Field a is 2 here and 3 there. Field b is 2 here but removed there, so taking their side of
    // b means erasing the key.
    const MergeResult r = mergeRecords(j(R"({"a":1,"b":1})"), j(R"({"a":2,"b":2})"), j(R"({"a":3})"));
    ASSERT_EQ(paths(r), (std::vector<std::string>{"/a", "/b"}));
    Json merged = r.merged;
    // The conflicts are applied one after another to the same copy, so resolving one must leave
    // the path of the next usable.
    for (const MergeConflict &c : r.conflicts)
        EXPECT_TRUE(takeTheirs(merged, c));
    EXPECT_EQ(merged, j(R"({"a":3})"));
}

// A photo removed on one side stays while its file is there, where the lists are merged
// element by element; a list only this side changed is this side's, as any field.
TEST(Merge, APhotoIsKeptWhileItsFileIsThereUnlessOnlyThisSideChangedTheList)
{
    const Json base = j(R"({"windows":[{"id":"w1","photos":[{"id":"p1","relativePath":"photos/a.jpg"},
                                                               {"id":"p2","relativePath":"photos/b.jpg"}]}]})");
    const Json mine = j(R"({"windows":[{"id":"w1","photos":[]}]})"); // both removed here
    const Json theirs = base;
    MergeOptions options;
    // Stands in for the disk: only photos/b.jpg exists, so p2 has a file and p1 has none.
    options.fileExists = [](const std::string &path) { return path == "photos/b.jpg"; };
    // Their list equals the base, so the change is this side's alone and the empty list stands,
    // although p2's file is there.
    const MergeResult r = mergeRecords(base, mine, theirs, options);
    EXPECT_EQ(r.merged["windows"][0]["photos"].size(), 0u);

    // When both sides changed the list, the element rules apply.
    Json theirs2 = base;
    // With p3 added there, both sides have changed the list and it is merged by element. p1 goes,
    // having no file; p2 stays because its file exists, and that is the single note. p3 is their
    // addition and stays without a note, though the file check would say no for it.
    theirs2["windows"][0]["photos"].push_back(j(R"({"id":"p3","relativePath":"photos/c.jpg"})"));
    const MergeResult r2 = mergeRecords(base, mine, theirs2, options);
    EXPECT_EQ(ids(r2.merged["windows"][0]["photos"]), (std::vector<std::string>{"p2", "p3"}));
    ASSERT_EQ(r2.notes.size(), 1u);
    EXPECT_EQ(r2.notes[0].kind, MergeNote::Kind::KeptFileExists);
}

TEST(Merge, ASignedQuoteIsNeverChangedByTheOtherSidesEdit)
{
    // The signed side adds nothing but the signature, while the other changes the discount and a
    // line's quantity. No field is changed by both, so merging by field would join the signature
    // to a discount of 500 and a quantity of 3 that the customer did not sign.
    const Json base = j(R"({"quotes":[{"id":"q1","discount":0,"items":[{"id":"l1","quantity":1}]}]})");
    const Json signedQuote = j(R"({"quotes":[{"id":"q1","discount":0,"items":[{"id":"l1","quantity":1}],
                                             "signature":{"signerName":"王小明"}}]})");
    const Json edited = j(R"({"quotes":[{"id":"q1","discount":500,"items":[{"id":"l1","quantity":3}]}]})");
    for (bool signedIsMine : {true, false}) {
        const MergeResult r =
            signedIsMine ? mergeRecords(base, signedQuote, edited) : mergeRecords(base, edited, signedQuote);
        // The whole record must equal the signed one whichever side it came from, and the dropped
        // edit is told by a note on the quote rather than by conflicts.
        EXPECT_EQ(r.merged, signedQuote) << signedIsMine;
        EXPECT_TRUE(r.conflicts.empty());
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_EQ(r.notes[0].kind, MergeNote::Kind::SignedSideWins);
        EXPECT_EQ(r.notes[0].path, (MergePath{{"quotes", "q1"}}));
    }
}

TEST(Merge, WithoutABaseEveryDifferenceIsAConflictAndNothingIsDropped)
{
    const Json mine = j(R"({"title":"王宅","windows":[{"id":"w1","widthCm":100},{"id":"w2","widthCm":120}]})");
    const Json theirs = j(R"({"title":"王宅改","windows":[{"id":"w1","widthCm":100},{"id":"w3","widthCm":80}]})");
    // With no base, an element found on one side only could be an addition there or a removal on
    // the other. Both w2 and w3 are kept, theirs first; w1 is alike on both sides, and only the
    // differing title conflicts.
    const MergeResult r = mergeRecords(std::nullopt, mine, theirs);
    EXPECT_EQ(paths(r), (std::vector<std::string>{"/title"}));
    EXPECT_FALSE(r.conflicts[0].base.has_value());
    EXPECT_EQ(ids(r.merged["windows"]), (std::vector<std::string>{"w1", "w3", "w2"}));
}

// A real case through its JSON: both computers edited different fields and windows.
TEST(Merge, ACaseMergedReadsBackAsACase)
{
    WindowItem w1 = makeWindowItem();
    w1.code = "W01";
    w1.widthCm = 180;
    WindowItem w2 = makeWindowItem();
    w2.code = "W02";
    // Both edited records are copied from this one, so the windows carry the same ids in all three
    // and are merged as the same elements.
    const CaseRecord base = makeCaseRecord({.id = "CVC-1", .title = "王宅", .windows = {w1, w2}},
                                           "2026-09-01T00:00:00.000Z");
    CaseRecord mine = base;
    mine.nextAction = "週三回覆";
    mine.windows[0].widthCm = 182;
    CaseRecord theirs = base;
    theirs.status = "measured";
    theirs.windows[1].heightCm = 150;
    const MergeResult r = mergeRecords(recordToJson(base), recordToJson(mine), recordToJson(theirs));
    ASSERT_TRUE(r.conflicts.empty());
    const CaseRecord merged = recordFromJson<CaseRecord>(Json(r.merged));
    EXPECT_EQ(merged.nextAction, "週三回覆");
    EXPECT_EQ(merged.status, "measured");
    EXPECT_EQ(merged.windows[0].widthCm, 182);
    EXPECT_EQ(merged.windows[1].heightCm, 150);
}

// Conflicts are named as the screens name them, elements by their code or number.
TEST(Merge, ConflictsAreNamedInTheShopsWords)
{
    // One record holds a list for each kind of element, because describeConflict looks names up by
    // id: w1 has to be found here to be called W02.
    const Json record = j(R"({"windows":[{"id":"w1","code":"W02","photos":[{"id":"p","fileName":"窗.jpg"}]}],
        "quotes":[{"id":"q","number":"Q-003","items":[{"id":"l","name":"捲簾"}]}],
        "windowOrderItems":[{"id":"o","label":"W02 布料"}], "attachments":[{"id":"a","fileName":"圖.pdf"}],
        "customers":[{"id":"c","name":"王小明"}], "items":[{"id":"i","productName":"遮光布"}]})");
    // A side without a value means the field was removed there, which reads the same as an empty
    // text: （空白）.
    struct Row {
        MergedRecord kind;
        MergePath path;
        std::optional<Json> mine, theirs;
        const char *label, *mineText, *theirsText;
    };
    // A label is built step by step along the path: windows/w1, photos/p, note gives "W02 照片 窗.jpg
    // 說明". The record's kind matters, since "items" is 下單品項 in the order library but adds no word
    // of its own inside a quote. Values are put into words by field: a rate of 500 basis points is
    // 5%, "ceiling" is 天花板, true is 是, and a list is joined with 、. A key without a known name is
    // shown as it is, like somethingNew.
    const Row rows[] = {
        {MergedRecord::Case, {{"nextAction", {}}}, Json("週三回覆"), Json(""), "下一步", "週三回覆", "（空白）"},
        {MergedRecord::Case, {{"windows", "w1"}, {"widthCm", {}}}, Json(180.5), Json(181), "W02 寬", "180.5", "181"},
        {MergedRecord::Case, {{"windows", "w1"}, {"needsMotorControl", {}}}, Json(true), Json(false), "W02 馬達", "是", "否"},
        {MergedRecord::Case, {{"windows", "w1"}, {"photos", "p"}, {"note", {}}}, Json("a"), std::nullopt,
         "W02 照片 窗.jpg 說明", "a", "（空白）"},
        {MergedRecord::Case, {{"quotes", "q"}, {"discount", {}}}, Json(500), Json(300), "報價 Q-003 折扣", "500", "300"},
        {MergedRecord::Case, {{"quotes", "q"}, {"items", "l"}, {"unitPrice", {}}}, Json(2), Json(3),
         "報價 Q-003 捲簾 單價", "2", "3"},
        {MergedRecord::Case, {{"quotes", "q"}, {"taxRateBasisPoints", {}}}, Json(500), Json(0), "報價 Q-003 稅率", "5%", "0%"},
        {MergedRecord::Case, {{"windowOrderItems", "o"}, {"ordered", {}}}, Json(true), Json(false),
         "下單明細 W02 布料 已下單", "是", "否"},
        {MergedRecord::Case, {{"attachments", "a"}, {"note", {}}}, Json("x"), Json("y"), "附件 圖.pdf 說明", "x", "y"},
        {MergedRecord::Case, {{"status", {}}}, Json("measured"), Json("closed"), "案件狀態", "已完成丈量", "已結案"},
        {MergedRecord::Case, {{"windows", "w1"}, {"installMethod", {}}}, Json("ceiling"), Json("wall"), "W02 安裝方式",
         "天花板", "牆面"},
        {MergedRecord::Case, {{"somethingNew", {}}}, Json(1), Json(2), "somethingNew", "1", "2"},
        {MergedRecord::Settings, {{"statusLabels", {}}, {"measured", {}}}, Json("量好了"), Json("丈量完成"),
         "狀態名稱 已完成丈量", "量好了", "丈量完成"},
        {MergedRecord::Settings, {{"factories", {}}}, j(R"(["北區","南區"])"), j("[]"), "工廠名單", "北區、南區", "（空白）"},
        {MergedRecord::Settings, {{"quoteDefaults", {}}, {"phone", {}}}, Json("1"), Json("2"), "報價預設 電話", "1", "2"},
        {MergedRecord::Customer, {{"phone", {}}}, Json("0912"), Json("0933"), "電話", "0912", "0933"},
        {MergedRecord::CustomerList, {{"customers", "c"}, {"phone", {}}}, Json("0912"), Json("0933"), "客戶 王小明 電話",
         "0912", "0933"},
        {MergedRecord::OrderLibrary, {{"items", "i"}, {"type", {}}}, Json("fabric"), Json("system"),
         "下單品項 遮光布 類別", "布料", "系統簾"},
        {MergedRecord::OrderLibrary, {{"items", "i"}, {"active", {}}}, Json(false), Json(true),
         "下單品項 遮光布 可供案件選用", "否", "是"},
    };
    for (const Row &row : rows) {
        const ConflictText text = describeConflict(row.kind, {row.path, std::nullopt, row.mine, row.theirs}, record);
        EXPECT_EQ(text.label, row.label);
        EXPECT_EQ(text.mine, row.mineText) << row.label;
        EXPECT_EQ(text.theirs, row.theirsText) << row.label;
    }
}
