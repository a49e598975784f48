#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "model/quotes.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "store/settings_draft.h"
#include "support/changed_case.h"
#include "support/failing_storage.h"
#include "support/failure.h"
#include "support/temp_folder.h"
#include "model/utf8.h"
#include "store/case_files.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::failureOf;
using corvane::test::TempFolder;

namespace {

// The working copy's needs of its source are checked when a source is named: one that
// cannot say its record is gone, or names a journal entry by something else, is refused.
struct WithoutMissing {
    const CaseRecord *stored() const;
    static std::string version(const CaseRecord &);
    CaseEntry save(const CaseRecord &, const CaseRecord &) const;
    MergeOptions mergeOptions() const;
    std::string journalKey() const;
};
struct WithMissing : WithoutMissing {
    void missing() const;
};
struct KeyedByNumber : WithMissing {
    int journalKey() const;
};
static_assert(WorkingCopySource<CaseSource, CaseRecord>);
static_assert(WorkingCopySource<SettingsSource, Settings>);
static_assert(WorkingCopySource<WithMissing, CaseRecord>);
static_assert(!WorkingCopySource<WithoutMissing, CaseRecord>);
static_assert(!WorkingCopySource<KeyedByNumber, CaseRecord>);
static_assert(!WorkingCopySource<CaseSource, Settings>);

// An open folder with one case, the store over it, and a second repository standing in
// for another computer.
struct DraftFixture : ::testing::Test {
    TempFolder data, prefsDir;
    QSettings prefs{prefsDir.file(QStringLiteral("p.ini")), QSettings::IniFormat};
    SystemClock clock;
    AppStore store{true, &prefs, clock};
    DataFolderRepository other{std::make_shared<HostFolderStorage>(data.path())};
    std::shared_ptr<corvane::test::FailingStorage> failing;
    std::string id;

    void SetUp() override
    {
        store.setStorageFactory([this](const QString &path) {
            failing = std::make_shared<corvane::test::FailingStorage>(std::make_shared<HostFolderStorage>(path));
            return failing;
        });
        other.initialize("青禾");
        store.openRoot(data.path());
        id = store.createCase("c", "王宅", "台北", "").record->id;
    }
    QString caseId() const { return QString::fromStdString(id); }
    // The other computer changes the case as it has it and saves it.
    void saveElsewhere(const std::function<void(CaseRecord &)> &change)
    {
        CaseRecord theirs = other.loadCase(id)->record;
        change(theirs);
        other.saveCase(theirs, "", theirs.updatedAt);
    }
};

} // namespace

TEST_F(DraftFixture, DirtyMeansTheJsonDiffers)
{
    CaseDraft draft(&store, caseId());
    ASSERT_TRUE(draft.exists());
    EXPECT_FALSE(draft.isDirty());
    draft.patch([](CaseRecord &r) { r.title = "王宅客廳"; });
    EXPECT_TRUE(draft.isDirty());
    draft.patch([](CaseRecord &r) { r.title = "王宅"; }); // typed back: no change
    EXPECT_FALSE(draft.isDirty());
    draft.patch([](CaseRecord &r) { r.quotes = std::vector<Quote>{}; }); // a field gained counts
    EXPECT_TRUE(draft.isDirty());
    EXPECT_FALSE(CaseDraft(&store, QStringLiteral("NO-SUCH")).exists());
}

TEST_F(DraftFixture, SaveStoresTheWorkingCopyAndTakesTheSavedVersion)
{
    CaseDraft draft(&store, caseId());
    EXPECT_FALSE(draft.save()); // nothing to save
    const std::string before = draft.seenVersion();
    draft.patch([](CaseRecord &r) {
        r.title = "王宅客廳";
        r.budget = 50000;
    });
    EXPECT_TRUE(draft.save());
    EXPECT_FALSE(draft.isDirty());
    EXPECT_NE(draft.seenVersion(), before);
    const CaseRecord stored = other.loadCase(id)->record;
    EXPECT_EQ(stored.title, "王宅客廳");
    EXPECT_EQ(stored.budget, 50000);
    EXPECT_EQ(stored.createdAt, draft.working().createdAt);
}

// A field both computers changed, each its own way: the refused save rebases the copy onto
// the other computer's version, keeps the user's values and lists the conflicts; each can
// take the other's value, and the save then stores the result.
TEST_F(DraftFixture, ARefusedSaveKeepsMyValuesOfFieldsBothChangedAndListsThem)
{
    CaseDraft draft(&store, caseId());
    draft.patch([](CaseRecord &r) {
        r.title = "我改的";
        r.nextAction = "我的下一步";
        r.address = "我改的地址";
    });
    saveElsewhere([](CaseRecord &r) {
        r.title = "別台改的";
        r.nextAction = "別台的下一步";
        r.assignedTo = "小陳";
    });

    StorageErrorCode code{};
    failureOf([&] { draft.save(); }, &code);
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    EXPECT_TRUE(draft.isDirty());
    EXPECT_EQ(draft.base().title, "別台改的");
    EXPECT_EQ(draft.working().title, "我改的");
    EXPECT_EQ(draft.working().assignedTo, "小陳");
    EXPECT_EQ(draft.working().address, "我改的地址");
    ASSERT_EQ(draft.conflicts().size(), 2u);
    EXPECT_EQ(store.toasts().back().text,
              QStringLiteral("案件 %1 已被其他裝置修改，有 2 個欄位兩邊都改了，請逐項確認後儲存").arg(caseId()));

    const auto at = [&](const char *key) {
        for (size_t i = 0; i < draft.conflicts().size(); ++i)
            if (draft.conflicts()[i].path == MergePath{{key, {}}})
                return i;
        ADD_FAILURE() << key << " is not listed";
        return draft.conflicts().size();
    };
    EXPECT_EQ(draft.conflicts()[at("title")].theirs, Json("別台改的"));
    draft.takeTheirs(at("nextAction"));
    EXPECT_EQ(draft.working().nextAction, "別台的下一步");
    ASSERT_EQ(draft.conflicts().size(), 1u);

    EXPECT_TRUE(draft.save());
    const CaseRecord stored = other.loadCase(id)->record;
    EXPECT_EQ(stored.title, "我改的");
    EXPECT_EQ(stored.nextAction, "別台的下一步");
    EXPECT_EQ(stored.assignedTo, "小陳");
    EXPECT_EQ(stored.address, "我改的地址");
    EXPECT_FALSE(draft.isDirty());
    EXPECT_TRUE(draft.conflicts().empty());
}

// Taking every other value back leaves nothing unsaved; a conflict not yet decided stays
// listed when the other computer saves again, against its newest value.
TEST_F(DraftFixture, ConflictsFollowTheNewestVersionUntilDecided)
{
    CaseDraft draft(&store, caseId());
    draft.patch([](CaseRecord &r) { r.title = "我改的"; });
    saveElsewhere([](CaseRecord &r) { r.title = "別台改的"; });
    ASSERT_TRUE(store.pickUpChanges());
    ASSERT_EQ(draft.conflicts().size(), 1u);

    saveElsewhere([](CaseRecord &r) {
        r.title = "又改了";
        r.nextAction = "別台的下一步";
    });
    ASSERT_TRUE(store.pickUpChanges());
    ASSERT_EQ(draft.conflicts().size(), 1u);
    EXPECT_EQ(draft.conflicts()[0].theirs, Json("又改了"));
    EXPECT_EQ(draft.working().nextAction, "別台的下一步");

    draft.takeTheirs(0);
    EXPECT_TRUE(draft.conflicts().empty());
    EXPECT_FALSE(draft.isDirty());
}

// Lines of one quote changed on both sides: the lines merge, and the totals are worked out
// again rather than reported as fields both changed.
TEST_F(DraftFixture, AQuotesTotalsFollowItsMergedLines)
{
    Quote q;
    q.id = "q1";
    q.number = "Q-001";
    for (const char *line : {"l1", "l2"}) {
        QuoteLine l = newQuoteLine();
        l.id = line;
        l.quantity = 1;
        l.unitPrice = 1000;
        q.items.push_back(l);
    }
    q = applyQuoteTotals(q);
    saveElsewhere([&](CaseRecord &r) { r.quotes = std::vector<Quote>{q}; });
    ASSERT_TRUE(store.pickUpChanges());
    CaseDraft draft(&store, caseId());
    draft.patch([](CaseRecord &r) { (*r.quotes)[0] = applyQuoteTotals([&] { Quote m = (*r.quotes)[0]; m.items[0].unitPrice = 2000; return m; }()); });
    saveElsewhere([](CaseRecord &r) {
        (*r.quotes)[0].items[1].unitPrice = 3000;
        (*r.quotes)[0] = applyQuoteTotals((*r.quotes)[0]);
    });
    ASSERT_TRUE(store.pickUpChanges());
    EXPECT_TRUE(draft.conflicts().empty());
    const Quote &merged = (*draft.working().quotes)[0];
    EXPECT_EQ(merged.items[0].unitPrice, 2000);
    EXPECT_EQ(merged.items[1].unitPrice, 3000);
    EXPECT_EQ(merged.subtotal, 5000);
    EXPECT_EQ(merged.total, applyQuoteTotals(merged).total);
}

// A save refused because another computer saved first: edits of other fields are laid
// over that version and stay unsaved, so the next save stores both.
TEST_F(DraftFixture, ARefusedSaveMergesEditsOfOtherFieldsOntoTheNewerVersion)
{
    CaseDraft draft(&store, caseId());
    draft.patch([](CaseRecord &r) { r.nextAction = "週三回覆"; });
    saveElsewhere([](CaseRecord &r) { r.title = "別台改的"; });

    StorageErrorCode code{};
    failureOf([&] { draft.save(); }, &code);
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    EXPECT_EQ(draft.working().title, "別台改的");
    EXPECT_EQ(draft.working().nextAction, "週三回覆");
    EXPECT_TRUE(draft.isDirty());
    EXPECT_EQ(store.toasts().back().text,
              QStringLiteral("案件 %1 已被其他裝置修改，已合併你的變更，請確認後儲存").arg(caseId()));
    // One word: what became of the edits, not also the refusal's "reload and save again".
    EXPECT_EQ(store.toasts().size(), 1u);
    EXPECT_TRUE(draft.save());
    const CaseRecord stored = other.loadCase(id)->record;
    EXPECT_EQ(stored.title, "別台改的");
    EXPECT_EQ(stored.nextAction, "週三回覆");
    EXPECT_FALSE(draft.isDirty());
}

// A change stored at once (a photo, a signature) against a version another computer has
// since replaced: merged onto theirs and stored, without a word of conflict; a change of
// the same field is refused as before.
TEST_F(DraftFixture, AChangeStoredAtOnceIsMergedOntoAnotherComputersSave)
{
    const CaseRecord loaded = *store.findCase(caseId())->record;
    saveElsewhere([](CaseRecord &r) { r.title = "別台改的"; });
    const size_t toasts = store.toasts().size();

    saveCaseChange(store, nullptr, caseId(), [](CaseRecord &r) { r.internalNote = "照片加入"; }, &loaded);
    CaseRecord stored = other.loadCase(id)->record;
    EXPECT_EQ(stored.title, "別台改的");
    EXPECT_EQ(stored.internalNote, "照片加入");
    EXPECT_EQ(store.toasts().size(), toasts);

    // Known to the store already (picked up) or not: the same.
    saveElsewhere([](CaseRecord &r) { r.nextAction = "週三回覆"; });
    store.pickUpChanges();
    saveCaseChange(store, nullptr, caseId(), [](CaseRecord &r) { r.address = "台北"; }, &stored);
    stored = other.loadCase(id)->record;
    EXPECT_EQ(stored.nextAction, "週三回覆");
    EXPECT_EQ(stored.address, "台北");

    saveElsewhere([](CaseRecord &r) { r.internalNote = "別台的備註"; });
    StorageErrorCode code{};
    failureOf([&] { saveCaseChange(store, nullptr, caseId(), [](CaseRecord &r) { r.internalNote = "我的"; }, &stored); },
              &code);
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    EXPECT_EQ(other.loadCase(id)->record->internalNote, "別台的備註");
    EXPECT_EQ(store.toasts().size(), toasts + 1);
    EXPECT_EQ(store.toasts().back().text,
              QStringLiteral("案件 %1 已被其他裝置修改，請重新載入後再存（已重新載入最新資料）").arg(caseId()));
}

// A file written for the case is recorded however often another computer gets its save
// in first: merged onto it under the folder's lock, and tried again while tries are left
// when even that is overtaken (a computer whose tool ignores the lock). Beyond them the
// file is removed again and the user told. Either way the other computer's saves and
// the editor's other typing are kept.
TEST_F(DraftFixture, AWrittenFileIsRecordedOrRemovedWhileAnotherComputerKeepsSaving)
{
    struct Case {
        const char *name;
        int beforeLock; // saves of the other computer, each just before this one takes the lock
        int behindLock; // its saves that ignore the lock, each just before this one writes
        bool viaEditor;
        bool recorded;
    };
    const int attempts = AppStore::kSaveAtOnceAttempts;
    const std::vector<Case> cases{
        {"no one else", 0, 0, false, true},
        {"saved before every try", 100, 0, false, true},
        {"overtaken once", 0, 1, false, true},
        {"overtaken all but the last try", 0, attempts - 1, false, true},
        {"overtaken every try", 0, attempts, false, false},
        {"overtaken beyond the tries", 0, attempts + 3, false, false},
        {"saved before and overtaken every try", 100, attempts, false, false},
        // The editor's own save goes first, then the tries of a change at once.
        {"through the editor, saved before every try", 100, 0, true, true},
        {"through the editor, overtaken all but the last try", 0, attempts, true, true},
        {"through the editor, overtaken every try", 0, attempts + 1, true, false},
    };
    const CaseFiles files = *store.caseFiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = store.findCase(caseId())->folder;
        const CaseRecord loaded = *store.findCase(caseId())->record;
        const QString written = files.write(folder, QStringLiteral("photos"), QStringLiteral("窗.jpg"), "jpeg bytes");
        ASSERT_TRUE(files.exists(folder, written));
        auto draft = c.viaEditor ? std::make_unique<CaseDraft>(&store, caseId()) : nullptr;
        if (draft)
            draft->patch([](CaseRecord &r) { r.nextAction = "編輯中的下一步"; });
        int theirs = 0, overtook = 0;
        failing->beforeLockedWrites(c.beforeLock, [&] {
            saveElsewhere([&](CaseRecord &r) { r.internalNote += "別台-" + std::to_string(++theirs) + "\n"; });
        });
        failing->replaceBehindLock(c.behindLock, [&](const std::string &text) {
            Json json = Json::parse(text);
            ++overtook;
            json["internalNote"] = json.value("internalNote", std::string()) + "別台-" + std::to_string(++theirs) + "\n";
            const QDateTime was = QDateTime::fromString(qs(json.value("updatedAt", std::string())), Qt::ISODateWithMs);
            json["updatedAt"] = u8s(was.addMSecs(1).toString(Qt::ISODateWithMs));
            return json.dump();
        });
        const size_t toasts = store.toasts().size();
        const auto record = [&](CaseRecord &r) {
            r.attachments.push_back(makeAttachment(u8s(written), "窗.jpg", "image/jpeg", 10, "2026-01-01T00:00:00Z"));
        };
        const QString failure = failureOf(
            [&] { saveCaseFilesChange(store, draft.get(), caseId(), folder, {written}, record, &loaded); });
        failing->beforeLockedWrites(0, {});
        failing->replaceBehindLock(0, {});
        EXPECT_EQ(overtook, std::min(c.behindLock, attempts + (c.viaEditor ? 1 : 0)));
        EXPECT_EQ(theirs > 0, c.beforeLock + c.behindLock > 0);

        const CaseRecord stored = other.loadCase(id)->record;
        const auto lists = [&](const CaseRecord &r) {
            return std::any_of(r.attachments.begin(), r.attachments.end(),
                               [&](const CaseAttachment &a) { return a.relativePath == u8s(written); });
        };
        EXPECT_EQ(failure.isEmpty(), c.recorded) << failure.toStdString();
        EXPECT_EQ(lists(stored), c.recorded);
        EXPECT_EQ(files.exists(folder, written), c.recorded);
        for (int n = 1; n <= theirs; ++n)
            EXPECT_NE(stored.internalNote.find("別台-" + std::to_string(n) + "\n"), std::string::npos) << n;
        if (draft) {
            EXPECT_EQ(lists(draft->working()), c.recorded);
            EXPECT_EQ(draft->working().nextAction, "編輯中的下一步");
            EXPECT_EQ(stored.nextAction, c.recorded ? "編輯中的下一步" : "");
        }
        if (c.recorded) {
            EXPECT_EQ(store.toasts().size(), toasts);
        } else {
            ASSERT_GT(store.toasts().size(), toasts);
            EXPECT_EQ(store.toasts().back().kind, QStringLiteral("error"));
            EXPECT_EQ(store.toasts().back().text,
                      QStringLiteral("案件 %1 沒能記下剛存入的 1 個檔案，已把檔案移除，請稍後再加入一次").arg(caseId()));
        }
        // Put back for the next case.
        draft.reset();
        CaseRecord clean = other.loadCase(id)->record;
        clean.internalNote.clear();
        clean.nextAction.clear();
        clean.attachments.clear();
        other.saveCase(clean, "", clean.updatedAt);
        store.pickUpChanges();
    }
}

// This program's own other change of the case (not the editor's save) keeps the typing
// without saying another computer did it; a quote signed elsewhere wins over an edit of
// it, and that is said.
TEST_F(DraftFixture, OwnChangesMergeSilentlyAndASignatureElsewhereIsSaid)
{
    CaseDraft draft(&store, caseId());
    draft.patch([](CaseRecord &r) { r.nextAction = "週三回覆"; });
    const size_t toasts = store.toasts().size();
    const CaseRecord &stored = *store.findCase(caseId())->record;
    store.saveCase(stored, test::changedCase(stored, [](CaseRecord &r) { r.status = "measured"; }));
    EXPECT_EQ(draft.working().status, "measured");
    EXPECT_EQ(draft.working().nextAction, "週三回覆");
    EXPECT_TRUE(draft.isDirty());
    EXPECT_EQ(store.toasts().size(), toasts);
    ASSERT_TRUE(draft.save());

    Quote q;
    q.id = "q1";
    q.number = "Q-001";
    saveElsewhere([&](CaseRecord &r) { r.quotes = std::vector<Quote>{q}; });
    ASSERT_TRUE(store.pickUpChanges());
    draft.patch([](CaseRecord &r) { (*r.quotes)[0].discount = 500; });
    saveElsewhere([](CaseRecord &r) {
        (*r.quotes)[0].signature = QuoteSignature{};
        (*r.quotes)[0].signature->signerName = "王小明";
    });
    ASSERT_TRUE(store.pickUpChanges());
    EXPECT_EQ((*draft.working().quotes)[0].discount, 0);
    EXPECT_TRUE((*draft.working().quotes)[0].signature.has_value());
    EXPECT_FALSE(draft.isDirty());
    EXPECT_EQ(store.toasts().back().text,
              QStringLiteral("案件 %1 的報價已在其他裝置簽名，你對該報價的修改沒有套用").arg(caseId()));
}

TEST_F(DraftFixture, AFailedWriteKeepsTheChangesForAnotherTry)
{
    CaseDraft draft(&store, caseId());
    draft.patch([](CaseRecord &r) { r.nextAction = "週三回覆"; });
    failing->failWrite(1);
    EXPECT_FALSE(failureOf([&] { draft.save(); }).isEmpty());
    EXPECT_TRUE(draft.isDirty());
    EXPECT_EQ(draft.working().nextAction, "週三回覆");
    EXPECT_TRUE(draft.save());
    EXPECT_EQ(other.loadCase(id)->record->nextAction, "週三回覆");
}

TEST_F(DraftFixture, SaveNowTakesPendingEditsAlong)
{
    CaseDraft draft(&store, caseId());
    draft.patch([](CaseRecord &r) { r.title = "未存的案名"; });
    draft.saveNow([](CaseRecord &r) { r.internalNote = "照片加入"; });
    const CaseRecord stored = other.loadCase(id)->record;
    EXPECT_EQ(stored.title, "未存的案名");
    EXPECT_EQ(stored.internalNote, "照片加入");
    EXPECT_FALSE(draft.isDirty());
}

TEST(LayWorkingCopy, KeepsTheStoredIdentityAndStamps)
{
    CaseRecord stored = makeCaseRecord({.id = "A-1", .title = "舊"}, "2026-09-01T00:00:00.000Z");
    stored.updatedAt = "2026-09-02T00:00:00.000Z";
    CaseRecord working = stored;
    working.id = "B-2";
    working.schemaVersion = 9;
    working.createdAt = "x";
    working.updatedAt = "y";
    working.title = "新";
    working.extra["fromAnotherVersion"] = 1;
    layWorkingCopy(stored, working);
    EXPECT_EQ(stored.id, "A-1");
    EXPECT_EQ(stored.schemaVersion, 1);
    EXPECT_EQ(stored.createdAt, "2026-09-01T00:00:00.000Z");
    EXPECT_EQ(stored.updatedAt, "2026-09-02T00:00:00.000Z");
    EXPECT_EQ(stored.title, "新");
    EXPECT_EQ(stored.extra["fromAnotherVersion"], 1);
}

// The settings page's working copy follows the same rules as a case's.
TEST_F(DraftFixture, SettingsHaveTheSameWorkingCopy)
{
    SettingsDraft draft(&store);
    ASSERT_TRUE(draft.exists());
    EXPECT_FALSE(draft.isDirty());
    draft.patch([](Settings &s) { s.companyName = "青禾窗簾"; });
    EXPECT_TRUE(draft.isDirty());
    EXPECT_EQ(draft.base().companyName, "青禾"); // the base stays what was stored
    // A store change that leaves the settings alone keeps the edits.
    store.createCase("c", "李宅", "", "");
    EXPECT_TRUE(draft.isDirty());
    EXPECT_TRUE(draft.save());
    EXPECT_FALSE(draft.isDirty());
    EXPECT_EQ(other.loadSettings()->companyName, "青禾窗簾");

    draft.patch([](Settings &s) { s.factories = {"我加的工廠"}; });
    Settings theirs = *other.loadSettings();
    theirs.caseNumberPrefix = "QH";
    other.saveSettings(theirs);
    StorageErrorCode code{};
    failureOf([&] { draft.save(); }, &code);
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    EXPECT_EQ(draft.working().caseNumberPrefix, "QH");
}

// A change that must be stored at once goes through an open editor's working copy (its
// pending edits along), else onto the stored case.
TEST_F(DraftFixture, ChangesStoredAtOnceFindTheirWay)
{
    {
        CaseDraft draft(&store, caseId());
        draft.patch([](CaseRecord &r) { r.title = "未存的案名"; });
        saveCaseChange(store, &draft, caseId(), [](CaseRecord &r) { r.internalNote = "簽名"; });
        EXPECT_EQ(other.loadCase(id)->record->title, "未存的案名");
        EXPECT_FALSE(draft.isDirty());
    }
    saveCaseChange(store, nullptr, caseId(), [](CaseRecord &r) { r.nextAction = "editor closed"; });
    EXPECT_EQ(other.loadCase(id)->record->nextAction, "editor closed");
    EXPECT_EQ(other.loadCase(id)->record->internalNote, "簽名");

    // Against the version a screen filled its form from: merged onto a newer stored one.
    const CaseRecord filledFrom = other.loadCase(id)->record;
    saveElsewhere([](CaseRecord &r) { r.title = "別台改的"; });
    saveCaseChange(store, nullptr, caseId(), [](CaseRecord &r) { r.budget = 1; }, &filledFrom);
    EXPECT_EQ(other.loadCase(id)->record->title, "別台改的");
    EXPECT_EQ(other.loadCase(id)->record->budget, 1);
}
