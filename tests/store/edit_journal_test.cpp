#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "store/settings_draft.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

#include <QFile>

#include <cstdio>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::ManualClock;
using corvane::test::TempFolder;

namespace {

// One run of the program on this computer: its own store over the shared folder, with
// the journal kept in this computer's folder.
struct ProgramRun {
    ProgramRun(const TempFolder &data, const TempFolder &journal, ManualClock &clock) : store(true, nullptr, clock)
    {
        store.journal().setFolder(journal.path());
        store.openRoot(data.path());
    }
    AppStore store;
};

struct JournalFixture : ::testing::Test {
    TempFolder data, journalFolder;
    ManualClock clock;
    DataFolderRepository other{std::make_shared<HostFolderStorage>(data.path())};
    std::string id;

    void SetUp() override
    {
        other.initialize("青禾");
        ProgramRun first(data, journalFolder, clock);
        id = first.store.createCase("c", "王宅", "台北", "").record->id;
    }
    QString caseId() const { return QString::fromStdString(id); }
    void saveElsewhere(const std::function<void(CaseRecord &)> &change)
    {
        CaseRecord theirs = other.loadCase(id)->record;
        change(theirs);
        other.saveCase(theirs, "", theirs.updatedAt);
    }
    // Types into a case editor and lets the program end without a word, as a crash does:
    // the copy is never closed.
    void typeAndCrash(const std::function<void(CaseRecord &)> &change)
    {
        auto *run = new ProgramRun(data, journalFolder, clock); // never deleted: the program died
        auto *draft = new CaseDraft(&run->store, caseId());
        draft->patch(change);
        clock.advance(2000);
    }
};

} // namespace

// Typing is kept 2 s after it starts, whatever follows; saving or typing it back
// removes the entry, and so does closing the editor.
TEST_F(JournalFixture, UnsavedTypingIsKeptWhileItIsUnsaved)
{
    ProgramRun run(data, journalFolder, clock);
    auto draft = std::make_unique<CaseDraft>(&run.store, caseId());
    const std::string key = "case:" + id;
    draft->patch([](CaseRecord &r) { r.title = "王"; });
    clock.advance(1000);
    draft->patch([](CaseRecord &r) { r.title = "王宅客"; });
    EXPECT_FALSE(run.store.journal().find(key));
    clock.advance(1000);
    std::optional<EditJournal::Entry> kept = run.store.journal().find(key);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->working.at("title"), "王宅客");
    EXPECT_EQ(kept->base.at("title"), "王宅");
    EXPECT_EQ(kept->savedAt, clock.now());

    draft->patch([](CaseRecord &r) { r.title = "王宅"; }); // typed back
    EXPECT_FALSE(run.store.journal().find(key));

    draft->patch([](CaseRecord &r) { r.nextAction = "週三回覆"; });
    clock.advance(2000);
    ASSERT_TRUE(run.store.journal().find(key));
    ASSERT_TRUE(draft->save());
    EXPECT_FALSE(run.store.journal().find(key));

    draft->patch([](CaseRecord &r) { r.nextAction = "週四回覆"; });
    clock.advance(2000);
    ASSERT_TRUE(run.store.journal().find(key));
    draft.reset(); // closed: saved or discarded, as the user chose
    EXPECT_FALSE(run.store.journal().find(key));
    EXPECT_TRUE(QDir(journalFolder.path()).entryList(QDir::Files).isEmpty());
}

// After a crash the next run says so, and the editor offers the edits: restoring lays
// them over what was stored since (another computer's change kept, a field both changed
// listed); discarding forgets them.
TEST_F(JournalFixture, EditsOfARunThatDiedAreOfferedAndRestoredByMerge)
{
    typeAndCrash([](CaseRecord &r) {
        r.nextAction = "我的下一步";
        r.title = "我改的";
    });
    saveElsewhere([](CaseRecord &r) {
        r.address = "別台改的地址";
        r.title = "別台改的";
    });

    const QDateTime typedAt = clock.now();
    ProgramRun next(data, journalFolder, clock);
    // Said by what stays until decided, not by a notice that goes.
    EXPECT_TRUE(next.store.toasts().empty());
    ASSERT_EQ(next.store.recoveredEdits().waiting().size(), 1u);
    EXPECT_EQ(next.store.recoveredEdits().waiting()[0].record, "case:" + id);
    EXPECT_EQ(next.store.recoveredEdits().waiting()[0].savedAt, typedAt);

    CaseDraft draft(&next.store, caseId());
    ASSERT_TRUE(draft.recovered());
    EXPECT_FALSE(draft.isDirty());
    draft.patch([](CaseRecord &r) { r.internalNote = "開啟後先打的字"; });
    clock.advance(2000);
    ASSERT_TRUE(next.store.journal().find("case:" + id)); // the offer is not written over
    EXPECT_EQ(next.store.journal().find("case:" + id)->working.at("nextAction"), "我的下一步");

    EXPECT_TRUE(next.store.recoveredEdits().isWaiting("case:" + id)); // opening alone decides nothing
    draft.restoreRecovered();
    EXPECT_FALSE(draft.recovered());
    EXPECT_TRUE(next.store.recoveredEdits().waiting().empty());
    // Kept again at once, as restored: a crash now loses nothing either.
    ASSERT_TRUE(next.store.journal().find("case:" + id));
    EXPECT_EQ(next.store.journal().find("case:" + id)->working.at("internalNote"), "開啟後先打的字");
    EXPECT_EQ(draft.working().nextAction, "我的下一步");
    EXPECT_EQ(draft.working().address, "別台改的地址");
    EXPECT_EQ(draft.working().title, "我改的");
    EXPECT_EQ(draft.working().internalNote, "開啟後先打的字");
    ASSERT_EQ(draft.conflicts().size(), 1u);
    EXPECT_EQ(draft.conflicts()[0].theirs, Json("別台改的"));
    ASSERT_TRUE(draft.save());
    EXPECT_EQ(other.loadCase(id)->record->nextAction, "我的下一步");
    EXPECT_FALSE(next.store.journal().find("case:" + id));
}

TEST_F(JournalFixture, DiscardedEditsAreGoneAndOldOnesExpire)
{
    typeAndCrash([](CaseRecord &r) { r.nextAction = "捨棄的"; });
    {
        ProgramRun next(data, journalFolder, clock);
        CaseDraft draft(&next.store, caseId());
        ASSERT_TRUE(draft.recovered());
        draft.discardRecovered();
        EXPECT_FALSE(draft.recovered());
        EXPECT_EQ(draft.working().nextAction, "");
        EXPECT_FALSE(next.store.journal().find("case:" + id));
        EXPECT_TRUE(next.store.recoveredEdits().waiting().empty());
    }

    // Kept 30 days; a day more and the entry goes when a folder is opened.
    typeAndCrash([](CaseRecord &r) { r.nextAction = "很久以前的"; });
    clock.advance(qint64(EditJournal::kKeepDays) * 24 * 3600 * 1000);
    {
        ProgramRun later(data, journalFolder, clock);
        EXPECT_TRUE(later.store.journal().find("case:" + id));
    }
    clock.advance(24 * 3600 * 1000);
    ProgramRun muchLater(data, journalFolder, clock);
    EXPECT_FALSE(muchLater.store.journal().find("case:" + id));
    EXPECT_TRUE(muchLater.store.recoveredEdits().waiting().empty());
}

// Typing while an offer waits is journaled from the first edit, beside the offer: a
// second crash loses neither, and what the second run decided about either holds.
TEST_F(JournalFixture, TypingWhileAnOfferWaitsSurvivesASecondCrash)
{
    struct Case {
        const char *name;
        // What the second run does after its typing was kept, before it dies.
        std::function<void(AppStore &, CaseDraft &)> then;
        bool offered;              // the third run finds an entry
        std::string nextAction;    // after restoring it (the first run's typing)
        std::string internalNote;  // after restoring it (the second run's typing)
        std::string storedNote;    // what the second run stored
    };
    const std::string key = "case:" + id;
    const std::vector<Case> cases{
        {"undecided", [](AppStore &, CaseDraft &) {}, true, "第一次沒存的", "第二次沒存的", ""},
        {"new typing saved", [](AppStore &, CaseDraft &d) { ASSERT_TRUE(d.save()); }, true, "第一次沒存的",
         "第二次沒存的", "第二次沒存的"},
        {"new typing typed back", [](AppStore &, CaseDraft &d) { d.patch([](CaseRecord &r) { r.internalNote.clear(); }); },
         true, "第一次沒存的", "", ""},
        {"offer discarded from the strip",
         [key](AppStore &s, CaseDraft &) { s.recoveredEdits().discard(key); }, true, "", "第二次沒存的", ""},
        {"offer discarded in the editor", [](AppStore &, CaseDraft &d) { d.discardRecovered(); }, true, "",
         "第二次沒存的", ""},
        {"offer restored", [](AppStore &, CaseDraft &d) { d.restoreRecovered(); }, true, "第一次沒存的",
         "第二次沒存的", ""},
        {"restored and saved",
         [](AppStore &, CaseDraft &d) {
             d.restoreRecovered();
             ASSERT_TRUE(d.save());
         },
         false, "第一次沒存的", "第二次沒存的", "第二次沒存的"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder journal;
        {
            auto *run = new ProgramRun(data, journal, clock); // never deleted: the program died
            auto *draft = new CaseDraft(&run->store, caseId());
            draft->patch([](CaseRecord &r) { r.nextAction = "第一次沒存的"; });
            clock.advance(2000);
        }
        {
            auto *run = new ProgramRun(data, journal, clock);
            auto *draft = new CaseDraft(&run->store, caseId());
            ASSERT_TRUE(draft->recovered());
            // One keystroke, and the program dies well within the 2 s that follow.
            draft->patch([](CaseRecord &r) { r.internalNote = "第二次沒存的"; });
            clock.advance(2000);
            const std::optional<EditJournal::Entry> kept = run->store.journal().find(key);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->working.at("nextAction"), "第一次沒存的"); // the offer as it was found
            ASSERT_EQ(kept->later.size(), 1u);
            EXPECT_EQ(kept->later[0].working.at("internalNote"), "第二次沒存的");
            EXPECT_EQ(kept->savedAt, clock.now()); // the newest typing's time, not the offer's
            c.then(run->store, *draft);
        }
        EXPECT_EQ(other.loadCase(id)->record->internalNote, c.storedNote);

        ProgramRun third(data, journal, clock);
        EXPECT_EQ(third.store.recoveredEdits().isWaiting(key), c.offered);
        CaseDraft draft(&third.store, caseId());
        ASSERT_EQ(draft.recovered().has_value(), c.offered);
        draft.restoreRecovered();
        EXPECT_EQ(draft.working().nextAction, c.nextAction);
        EXPECT_EQ(draft.working().internalNote, c.internalNote);
        EXPECT_TRUE(draft.conflicts().empty());
        if (draft.isDirty()) {
            ASSERT_TRUE(draft.save());
        }
        // Put back for the next case.
        CaseRecord clean = other.loadCase(id)->record;
        clean.nextAction.clear();
        clean.internalNote.clear();
        other.saveCase(clean, "", clean.updatedAt);
    }
}

// Keystrokes while an offer waits, one every 300 ms, and the program dies a while after
// the last: every one typed 2 s or more before the end comes back with the offer in the
// next run (the latest 2 s may be lost, as in any run).
TEST_F(JournalFixture, NoTypingOlderThanTwoSecondsIsLostInASecondCrash)
{
    const std::string key = "case:" + id;
    struct Case {
        int keystrokes;
        qint64 quietMs; // alive after the last one
    };
    for (const Case c : {Case{1, 2000}, Case{1, 1999}, Case{8, 0}, Case{37, 0}, Case{37, 1500}}) {
        SCOPED_TRACE(testing::Message() << c.keystrokes << " keystrokes, " << c.quietMs << " ms");
        const int keystrokes = c.keystrokes;
        TempFolder journal;
        {
            auto *run = new ProgramRun(data, journal, clock); // never deleted: the program died
            auto *draft = new CaseDraft(&run->store, caseId());
            draft->patch([](CaseRecord &r) { r.nextAction = "第一次沒存的"; });
            clock.advance(2000);
        }
        std::vector<std::pair<std::string, QDateTime>> typed;
        {
            auto *run = new ProgramRun(data, journal, clock);
            auto *draft = new CaseDraft(&run->store, caseId());
            ASSERT_TRUE(draft->recovered());
            for (int n = 1; n <= keystrokes; ++n) {
                const std::string line = "第" + std::to_string(n) + "行";
                draft->patch([&](CaseRecord &r) { r.internalNote += line + "\n"; });
                typed.emplace_back(line, clock.now());
                if (n < keystrokes)
                    clock.advance(300);
            }
            clock.advance(c.quietMs);
        }
        const QDateTime diedAt = clock.now();
        ProgramRun next(data, journal, clock);
        CaseDraft draft(&next.store, caseId());
        ASSERT_TRUE(draft.recovered());
        draft.restoreRecovered();
        int older = 0, lost = 0;
        for (const auto &[line, at] : typed) {
            if (at.msecsTo(diedAt) < 2000)
                continue;
            ++older;
            lost += draft.working().internalNote.find(line) == std::string::npos;
        }
        std::printf("second crash, %d keystrokes, %lld ms quiet: %d typed 2 s or more before it, %d of them lost; "
                    "offer %s\n",
                    keystrokes, static_cast<long long>(c.quietMs), older, lost, draft.working().nextAction == "第一次沒存的" ? "kept" : "lost");
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(draft.working().nextAction, "第一次沒存的");
        EXPECT_EQ(older, keystrokes - static_cast<int>((2000 - c.quietMs + 299) / 300)) << "the rounds as meant";
        ASSERT_TRUE(draft.save());
        CaseRecord clean = other.loadCase(id)->record;
        clean.nextAction.clear();
        clean.internalNote.clear();
        other.saveCase(clean, "", clean.updatedAt);
    }
}

// Decided without the editor: discarded from the strip above the screens, also while an
// editor offers them; or restored by the next editor made, once.
TEST_F(JournalFixture, RecoveredEditsAreDecidedWithoutTheirEditorToo)
{
    const std::string key = "case:" + id;
    typeAndCrash([](CaseRecord &r) { r.nextAction = "沒存的"; });
    {
        ProgramRun next(data, journalFolder, clock);
        CaseDraft open(&next.store, caseId());
        ASSERT_TRUE(open.recovered());
        int told = 0;
        QObject::connect(&open, &WorkingCopySignals::changed, [&] { ++told; });
        next.store.recoveredEdits().discard(key);
        EXPECT_FALSE(open.recovered());
        EXPECT_GT(told, 0);
        EXPECT_FALSE(next.store.journal().find(key));
        EXPECT_TRUE(next.store.recoveredEdits().waiting().empty());
        // Nothing of it comes back later: the editor's typing is journaled as usual.
        open.patch([](CaseRecord &r) { r.title = "新打的"; });
        clock.advance(2000);
        ASSERT_TRUE(next.store.journal().find(key));
        EXPECT_EQ(next.store.journal().find(key)->working.at("nextAction"), "");
        ASSERT_TRUE(open.save());
    }

    typeAndCrash([](CaseRecord &r) { r.nextAction = "要還原的"; });
    ProgramRun next(data, journalFolder, clock);
    next.store.recoveredEdits().askRestore(key);
    CaseDraft restored(&next.store, caseId());
    EXPECT_FALSE(restored.recovered());
    EXPECT_EQ(restored.working().nextAction, "要還原的");
    EXPECT_TRUE(restored.isDirty());
    EXPECT_TRUE(next.store.recoveredEdits().waiting().empty());
    // Asked once: another copy made later restores nothing by itself.
    EXPECT_FALSE(next.store.recoveredEdits().takeRestoreRequest(key));
}

// An entry belongs to its data folder; a damaged one is as if there were none.
TEST_F(JournalFixture, EntriesAreKeptPerDataFolderAndDamageIsIgnored)
{
    TempFolder elsewhere;
    EditJournal journal;
    journal.setFolder(journalFolder.path());
    journal.setDataFolder(data.path());
    journal.write("settings", Json::object(), Json{{"companyName", "甲"}}, clock.now());
    journal.setDataFolder(elsewhere.path());
    EXPECT_FALSE(journal.find("settings"));
    EXPECT_TRUE(journal.entries().empty());
    journal.setDataFolder(data.path());
    ASSERT_EQ(journal.entries().size(), 1u);

    const QStringList files = QDir(journalFolder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(journalFolder.file(files.front()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"record\": \"settings\", \"base\"");
    file.close();
    EXPECT_FALSE(journal.find("settings"));
    EXPECT_TRUE(journal.entries().empty());
}

// The settings page's copy is kept the same way.
TEST_F(JournalFixture, SettingsEditsSurviveACrashToo)
{
    {
        auto *run = new ProgramRun(data, journalFolder, clock);
        auto *draft = new SettingsDraft(&run->store);
        draft->patch([](Settings &s) { s.companyName = "青禾窗簾"; });
        clock.advance(2000);
    }
    ProgramRun next(data, journalFolder, clock);
    ASSERT_EQ(next.store.recoveredEdits().waiting().size(), 1u);
    EXPECT_EQ(next.store.recoveredEdits().waiting()[0].record, "settings");
    EXPECT_FALSE(RecoveredEdits::caseOf("settings"));
    EXPECT_EQ(RecoveredEdits::caseOf("case:" + id), id);
    SettingsDraft draft(&next.store);
    ASSERT_TRUE(draft.recovered());
    draft.restoreRecovered();
    EXPECT_EQ(draft.working().companyName, "青禾窗簾");
    EXPECT_TRUE(draft.isDirty());
}
