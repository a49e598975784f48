/*
 * Checks the case data model: how windows turn into order lines, how a status change carries the
 * measurement, factory and installation sub-statuses along, and how records pass through JSON.
 * Records come from the factories or from literal JSON, go through the function under test, and
 * are compared by field or by the key written back. The JSON tests hold the reader to being
 * tolerant: a key the program does not know survives at its own level, an absent optional key
 * stays absent, and a known key of the wrong type reads as its default. The tests share two small
 * helpers and no state.
 */
#include "model/industry.h"
#include "model/records.h"
#include "model/vocabulary.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Starts from makeWindowItem, so a field not given here keeps the factory's default. The curtain
// type and the motor flag are set apart from each other because either can ask for a motor line.
WindowItem window(const char *code, const char *name, std::optional<std::string> curtain,
                  bool motor = false)
{
    WindowItem w = makeWindowItem();
    w.code = code;
    w.name = name;
    w.curtainType = std::move(curtain);
    w.needsMotorControl = motor;
    return w;
}

// Keeps the order of the lines, so comparing the result with a row's list checks the sequence as
// well as the contents.
std::vector<std::string> typesOf(const std::vector<WindowOrderItem> &lines)
{
    std::vector<std::string> types;
    for (const auto &l : lines)
        types.push_back(l.type);
    return types;
}

} // namespace

TEST(Records, CurtainExpansion)
{
    struct Row {
        std::optional<std::string> curtain;
        bool motor;
        std::vector<std::string> types;
        const char *lastLabel;
    };
    // The curtain type picks the base lines and a motor line is added last. "double" with the flag
    // set gives track, fabric, sewing and motor, while "motorized" gets its motor with the flag
    // off. A missing type and "undecided" both fall back to one system line marked as still to be
    // confirmed. A label is the code, the name, a full-width bar and the item.
    const Row rows[] = {
        {"double", true, {"track", "fabric", "sewing", "motor"}, "W01 落地窗｜馬達"},
        {"fabric", false, {"track", "fabric", "sewing"}, "W01 落地窗｜車縫"},
        {std::nullopt, false, {"system"}, "W01 落地窗｜待確認品項"},
        {"undecided", false, {"system"}, "W01 落地窗｜待確認品項"},
        {"honeycomb", false, {"system"}, "W01 落地窗｜系統簾"},
        {"motorized", false, {"system", "motor"}, "W01 落地窗｜馬達"},
        {std::nullopt, true, {"system", "motor"}, "W01 落地窗｜馬達"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.curtain.value_or("null"));
        const WindowItem w = window("W01", "落地窗", r.curtain, r.motor);
        const auto lines = expandCurtainOrderItems({w});
        EXPECT_EQ(typesOf(lines), r.types);
        EXPECT_EQ(lines.back().label, r.lastLabel);
        for (const auto &l : lines) {
            EXPECT_EQ(l.windowId, w.id);
            EXPECT_FALSE(l.ordered);
            EXPECT_FALSE(l.libraryItemId.has_value());
        }
    }
    // The table compares the last label only, so the first one is looked at here. Several lines
    // can share one windowId, which is why their own ids have to differ.
    const auto lines = expandCurtainOrderItems({window("W01", "落地窗", "double", true)});
    EXPECT_EQ(lines.front().label, "W01 落地窗｜軌道");
    EXPECT_NE(lines[0].id, lines[1].id);
}

TEST(Records, ChangeStatusOnlyMovesSubStatusesForward)
{
    struct Row {
        const char *from; // status changed to first, or empty for a fresh record
        const char *to;
        const char *measurement, *factory, *installation;
    };
    // Going back in the workflow does not undo what was reached. On a fresh record
    // "factory-ordered" sets the factory to ordered, but coming from "in-production", which had
    // already confirmed it, the factory stays confirmed. "cancelled" moves none of the three.
    const Row rows[] = {
        {"", "closed", "completed", "confirmed", "completed"},
        {"", "measurement-scheduled", "scheduled", "not-ordered", "pending"},
        {"", "factory-ordered", "completed", "ordered", "pending"},
        {"in-production", "factory-ordered", "completed", "confirmed", "pending"},
        {"measured", "measurement-scheduled", "completed", "not-ordered", "pending"},
        {"installed", "measurement-pending", "completed", "confirmed", "completed"},
        {"", "installation-scheduled", "completed", "confirmed", "scheduled"},
        {"", "cancelled", "pending", "not-ordered", "pending"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
        CaseRecord record = makeCaseRecord({"CVC-1", "c", "t"}, "2026-01-01T00:00:00.000Z");
        // The earlier status is reached through changeStatus and not assigned, because a plain
        // assignment would leave the sub-statuses at their starting values and there would be
        // nothing to preserve.
        if (*r.from)
            record = changeStatus(record, r.from, "2026-01-01T00:00:00.000Z");
        // A later stamp than the one the record was made with, so updatedAt shows that this change
        // set it.
        record = changeStatus(record, r.to, "2026-02-02T00:00:00.000Z");
        EXPECT_EQ(record.status, r.to);
        EXPECT_EQ(record.measurementStatus, r.measurement);
        EXPECT_EQ(record.factoryOrderStatus, r.factory);
        EXPECT_EQ(record.installationStatus, r.installation);
        EXPECT_EQ(record.updatedAt, "2026-02-02T00:00:00.000Z");
    }
}

TEST(Records, FactoriesGiveTheDefaults)
{
    const CaseRecord record = makeCaseRecord({.id = "CVC-20260910-0001", .customerId = "c1",
                                              .title = "王宅全室窗簾",
                                              .windows = {window("W01", "客廳落地窗", "fabric")}},
                                             "2026-09-10T01:02:03.004Z");
    EXPECT_EQ(record.createdAt, "2026-09-10T01:02:03.004Z");
    EXPECT_EQ(record.updatedAt, record.createdAt);
    EXPECT_EQ(record.status, "new");
    // The factory expands the windows itself: one "fabric" window without a motor gives track,
    // fabric and sewing.
    EXPECT_EQ(record.windowOrderItems.size(), 3u);
    EXPECT_FALSE(record.quotes.has_value());
    const Json json = recordToJson(record);
    // Two ways of writing an unset field: quotes leaves its key out, while estimateId and budget
    // are written as null.
    EXPECT_FALSE(json.contains("quotes"));
    EXPECT_TRUE(json["estimateId"].is_null());
    EXPECT_TRUE(json["budget"].is_null());
    // Collects the keys in the order the JSON object holds them. The checks on first and last key
    // need an object that keeps insertion order; with sorted keys "budget" would come before
    // "schemaVersion".
    const auto keys = [&] {
        std::vector<std::string> k;
        for (const auto &[key, v] : json.items())
            k.push_back(key);
        return k;
    }();
    EXPECT_EQ(keys.front(), "schemaVersion");
    EXPECT_EQ(keys.back(), "updatedAt");

    const WindowItem w = makeWindowItem();
    EXPECT_EQ(w.name, "一般窗");
    EXPECT_EQ(w.quantity, 1);
    EXPECT_FALSE(w.curtainType.has_value());
    EXPECT_TRUE(recordToJson(w)["curtainType"].is_null());

    const Customer c = makeCustomer("王小明", "2026-09-01T00:00:00.000Z");
    EXPECT_EQ(c.name, "王小明");
    EXPECT_EQ(c.createdAt, "2026-09-01T00:00:00.000Z");
    EXPECT_EQ(c.createdAt, c.updatedAt);
}

TEST(Records, IdentifiersAndTimestamps)
{
    // The fixed 4 is the version digit of a random UUID and [89ab] its variant digit.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(QString::fromStdString(createId())).hasMatch());
    EXPECT_NE(createId(), createId());
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));
    const std::string first = nowTimestamp();
    EXPECT_TRUE(stamp.match(QString::fromStdString(first)).hasMatch());
    // 08:00 at an offset of eight hours is midnight UTC, so the formatter has to convert the time
    // before it adds the Z.
    EXPECT_EQ(formatTimestamp(QDateTime(QDate(2030, 1, 1), QTime(8, 0), QTimeZone(8 * 3600))), "2030-01-01T00:00:00.000Z");
    // Stamps have a fixed width and are padded with zeros, so comparing them as text compares them
    // in time. The added second keeps the two from falling into the same millisecond.
    EXPECT_LT(first, formatTimestamp(QDateTime::currentDateTimeUtc().addSecs(1)));
}

// A folder's own name for a status wins; a status it does not rename keeps the default,
// and one the program does not know shows as its key rather than as nothing.
TEST(Records, StatusLabelsAndTemplates)
{
    Settings settings;
    settings.statusLabels = getIndustryTemplate("generic").defaultStatusLabels;
    // A null folder asks for the program's own names: "measured" then shows 已完成丈量, and 已勘場 with
    // the settings. The status known to neither comes back as its own key.
    const struct {
        const char *status;
        const Settings *folder;
        const char *shown;
    } cases[] = {
        {"measured", &settings, "已勘場"},
        {"measured", nullptr, "已完成丈量"},
        {"new", &settings, "新案件"},
        {"sent-by-hand", &settings, "sent-by-hand"},
        {"sent-by-hand", nullptr, "sent-by-hand"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(statusLabel(c.status, c.folder), c.shown) << c.status << (c.folder ? " with the folder's names" : "");

    // A trade's name for a status the workflow does not have would never show.
    for (const auto &[status, label] : getIndustryTemplate("generic").defaultStatusLabels)
        EXPECT_TRUE(hasKey(caseStatuses(), status)) << status;

    // An unknown or missing trade opens as curtains; only curtains expand their order lines.
    EXPECT_EQ(getIndustryTemplate("carpentry").id, "curtain");
    EXPECT_EQ(getIndustryTemplate().id, "curtain");
    EXPECT_EQ(getIndustryTemplate("generic").id, "generic");
    EXPECT_NE(getIndustryTemplate("curtain").expandOrderItems, nullptr);
    // The generic template holds a null expandOrderItems, so a caller has to test it before
    // calling.
    EXPECT_EQ(getIndustryTemplate("generic").expandOrderItems, nullptr);
}

TEST(Records, UnknownKeysSurviveAtEveryLevel)
{
    // Places an unknown key in the record, a window, a photo, an order line, an attachment and a
    // quote. The nulls of "tail" and "libraryItemId" are there to show that an explicit null is
    // not mistaken for a missing key.
    const char *text = R"({
      "handAdded": {"x": [1, 2]},
      "schemaVersion": 1, "id": "CVC-1", "customerId": "c",
      "windows": [{"id": "w", "code": "W01", "myKey": "窗邊有冷氣",
                   "photos": [{"id": "p", "category": "front", "width": 0, "height": 0, "exif": 7}]}],
      "windowOrderItems": [{"id": "o", "type": "track", "color": "米白",
                            "libraryItemId": null, "quantity": 2.5}],
      "attachments": [{"id": "a", "relativePath": "attachments/x.pdf", "signedBy": "王"}],
      "quotes": [{"id": "q", "anything": true}],
      "tail": null
    })";
    CaseRecord record = recordFromJson<CaseRecord>(parseJson(text));
    const Json out = recordToJson(record);
    EXPECT_EQ(out["handAdded"], Json::parse(R"({"x": [1, 2]})"));
    EXPECT_TRUE(out.contains("tail") && out["tail"].is_null());
    EXPECT_EQ(out["windows"][0]["myKey"], "窗邊有冷氣");
    EXPECT_EQ(out["windows"][0]["photos"][0]["exif"], 7);
    EXPECT_EQ(out["windows"][0]["photos"][0]["category"], "front");
    EXPECT_EQ(out["windowOrderItems"][0]["color"], "米白");
    EXPECT_TRUE(out["windowOrderItems"][0]["libraryItemId"].is_null());
    EXPECT_EQ(out["windowOrderItems"][0]["quantity"], 2.5);
    EXPECT_EQ(out["attachments"][0]["signedBy"], "王");
    // The attachment came without a category, and writing it back must not invent one.
    EXPECT_FALSE(out["attachments"][0].contains("category"));
    EXPECT_EQ(out["quotes"][0]["anything"], true);

    // Absent stays absent.
    const Json plain = recordToJson(recordFromJson<WindowOrderItem>(parseJson(R"({"id": "o"})")));
    // Together with the null kept above, this makes libraryItemId a field of three states: absent,
    // null and set. Folding absent into null would change files that were merely opened and saved.
    EXPECT_FALSE(plain.contains("libraryItemId"));
    EXPECT_FALSE(plain.contains("quantity"));

    for (const char *envelope : {R"({"schemaVersion": 1, "customers": [{"id": "c", "vip": true}], "updatedAt": "", "source": "x"})"}) {
        const Json again = recordToJson(recordFromJson<CustomerEnvelope>(parseJson(envelope)));
        EXPECT_EQ(again["source"], "x");
        EXPECT_EQ(again["customers"][0]["vip"], true);
    }
    const Json settings = recordToJson(recordFromJson<Settings>(
        parseJson(R"({"companyName": "青禾", "theme": "dark", "quoteDefaults": {"validDays": 30}})")));
    EXPECT_EQ(settings["theme"], "dark");
    EXPECT_EQ(settings["quoteDefaults"]["validDays"], 30);
    // A settings section that was not in the input is not added with default contents.
    EXPECT_FALSE(settings.contains("signing"));
}

TEST(Records, KnownFieldsOfTheWrongTypeReadAsDefaults)
{
    // Gives known fields a value of the wrong JSON type, at the top level and inside a window. One
    // bad value must cost only its own field, not the whole record.
    const char *text = R"({
      "id": 42, "title": ["a"], "status": null, "budget": "lots", "quotedAmount": "1000",
      "windows": [{"widthCm": "180", "quantity": "x", "name": 5, "curtainType": 3,
                   "photos": "none", "isFloorToCeiling": "yes"}, "not a window", 7],
      "windowOrderItems": {"a": 1}, "attachments": "x", "measurementDate": 20260910,
      "quotes": "broken"
    })";
    const CaseRecord r = recordFromJson<CaseRecord>(parseJson(text));
    EXPECT_EQ(r.id, "");
    EXPECT_EQ(r.title, "");
    EXPECT_EQ(r.status, "new");
    EXPECT_FALSE(r.budget.has_value());
    EXPECT_FALSE(r.quotedAmount.has_value());
    // Of the three entries only the object becomes a window; the string and the number are
    // dropped. This asserts because the next lines index the first window.
    ASSERT_EQ(r.windows.size(), 1u);
    // A string of digits is not converted: "180" reads as the default 0. The quantity falls back
    // to 1, the factory's default, and not to zero.
    EXPECT_EQ(r.windows[0].widthCm, 0);
    EXPECT_EQ(r.windows[0].quantity, 1);
    EXPECT_EQ(r.windows[0].name, "一般窗");
    EXPECT_FALSE(r.windows[0].curtainType.has_value());
    EXPECT_TRUE(r.windows[0].photos.empty());
    EXPECT_FALSE(r.windows[0].isFloorToCeiling);
    EXPECT_TRUE(r.windowOrderItems.empty());
    EXPECT_TRUE(r.attachments.empty());
    // The number 20260910 looks like a date but is not a string, so it counts as no date.
    EXPECT_FALSE(r.measurementDate.has_value());
    EXPECT_FALSE(r.quotes.has_value());

    // Not an object at all.
    EXPECT_EQ(recordFromJson<Customer>(Json(5)).name, "");
}
