// A case whose number another computer gave to another case, as the program sees it: told
// once, and the editor open on it follows it with its unsaved edits.
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::ManualClock;
using corvane::test::TempFolder;

namespace {

const QString kNumber = QStringLiteral("CVC-20270104-0001");
const QString kNext = QStringLiteral("CVC-20270104-0002");
const QString kOfficeFolder = QStringLiteral("CVC-20270104-0001_王小明");
const QString kNotice = QStringLiteral("案件編號重複，已將 CVC-20270104-0001 改為 CVC-20270104-0002");

std::shared_ptr<HostFolderStorage> host(const TempFolder &dir)
{
    return std::make_shared<HostFolderStorage>(dir.path());
}

// What a sync tool does: every file of `relative` in `from` appears in `to`.
void syncFolder(const TempFolder &from, const QString &relative, const TempFolder &to)
{
    for (const auto &[path, bytes] : TempFolder::snapshotOf(from.file(relative)))
        if (!path.endsWith(u'/'))
            to.write(relative + u'/' + path, bytes);
}

// The program at home, over its copy of the shared folder; the office made a case of the
// same number earlier that morning, in its own copy.
struct SameNumber : ::testing::Test {
    TempFolder home, office, journalFolder;
    ManualClock clock{QDateTime(QDate(2027, 1, 4), QTime(1, 0), Qt::UTC)};
    AppStore store{true, nullptr, clock};
    DataFolderRepository officeRepo{host(office)};

    void SetUp() override
    {
        officeRepo.initialize("青禾", "2027-01-03T01:00:00.000Z");
        syncFolder(office, QStringLiteral("."), home);
        officeRepo.saveCase(makeCaseRecord({.id = u8(kNumber), .customerId = "c1", .title = "王宅"},
                                           "2027-01-04T00:30:00.000Z"),
                            "王小明", std::nullopt, "2027-01-04T00:30:00.000Z");
        store.journal().setFolder(journalFolder.path());
        store.openRoot(home.path());
        ASSERT_EQ(store.createCase("c2", "陳宅", "台中", "").record->id, u8(kNumber));
    }
    static std::string u8(const QString &text) { return text.toStdString(); }

    int timesTold() const
    {
        int n = 0;
        for (const Notice &notice : store.toasts())
            n += notice.text == kNotice;
        return n;
    }
};

// Renumbered by this program's own look, or by another computer on the shared folder
// whose result this program's look then finds: the same for the user.
struct Renumbered : SameNumber, ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(Renumbered, TheUserIsToldOnceAndTheOpenEditorFollowsWithItsEdits)
{
    const bool elsewhere = GetParam();
    {
        CaseDraft draft(&store, kNumber);
        store.watchCase(kNumber); // as the editor's screen does
        ASSERT_TRUE(draft.exists());
        draft.patch([](CaseRecord &r) { r.title = "陳宅客廳"; });
        clock.advance(2000);
        ASSERT_TRUE(store.journal().find("case:" + u8(kNumber)));

        syncFolder(office, QStringLiteral("cases/") + kOfficeFolder, home);
        if (elsewhere) {
            DataFolderRepository other(host(home));
            ASSERT_EQ(other.listCasesWithDamage().renumbered.size(), 1u);
        }
        EXPECT_TRUE(store.pickUpChanges());
        EXPECT_EQ(timesTold(), 1);

        // The office's case keeps the number; the home one, edited here, moved on.
        ASSERT_NE(store.findCase(kNumber), nullptr);
        EXPECT_EQ(store.findCase(kNumber)->record->title, "王宅");
        EXPECT_EQ(store.findCase(kNumber)->folder, kOfficeFolder);
        EXPECT_EQ(draft.caseId(), kNext);
        EXPECT_TRUE(draft.exists());
        EXPECT_TRUE(draft.isDirty());
        EXPECT_EQ(draft.working().title, "陳宅客廳");
        EXPECT_EQ(draft.working().id, u8(kNext));
        EXPECT_TRUE(draft.isCase(kNumber));
        // Its kept edits moved with it: reopening the old number offers nothing of it.
        EXPECT_FALSE(store.journal().find("case:" + u8(kNumber)));
        ASSERT_TRUE(store.journal().find("case:" + u8(kNext)));
        EXPECT_EQ(store.journal().find("case:" + u8(kNext))->working.at("title"), "陳宅客廳");

        const QByteArray officeFile = home.read(QStringLiteral("cases/") + kOfficeFolder + QStringLiteral("/case.json"));
        EXPECT_TRUE(draft.save());
        EXPECT_EQ(home.read(QStringLiteral("cases/") + kOfficeFolder + QStringLiteral("/case.json")), officeFile);
        EXPECT_EQ(DataFolderRepository(host(home)).loadCase(u8(kNext))->record->title, "陳宅客廳");
        EXPECT_EQ(store.findCase(kNext)->folder, kNext);

        // Looked at again and read again whole: nothing more is said.
        EXPECT_FALSE(store.pickUpChanges());
        store.refresh();
        EXPECT_EQ(timesTold(), 1);
        store.unwatchCase(draft.caseId());
    }
}

INSTANTIATE_TEST_SUITE_P(ByWhom, Renumbered, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Elsewhere" : "Here"; });

TEST_F(SameNumber, AFolderOpenedWithTheDuplicateIsSettledAndToldOnce)
{
    syncFolder(office, QStringLiteral("cases/") + kOfficeFolder, home);
    AppStore another(true, nullptr, clock);
    another.openRoot(home.path());
    int told = 0;
    for (const Notice &notice : another.toasts())
        told += notice.text == kNotice;
    EXPECT_EQ(told, 1);
    ASSERT_NE(another.findCase(kNext), nullptr);
    EXPECT_EQ(another.findCase(kNext)->record->title, "陳宅");
    EXPECT_EQ(another.findCase(kNumber)->record->title, "王宅");
    EXPECT_EQ(another.cases().size(), 2u);
}

TEST_F(SameNumber, EditsKeptFromARunThatEndedFollowTheCaseRenumberedMeanwhile)
{
    auto *typed = new CaseDraft(&store, kNumber); // never closed: the program ended without a word
    typed->patch([](CaseRecord &r) { r.title = "陳宅客廳"; });
    clock.advance(2000);
    ASSERT_TRUE(store.journal().find("case:" + u8(kNumber)));

    // Meanwhile the folders meet and another computer settles the number.
    syncFolder(office, QStringLiteral("cases/") + kOfficeFolder, home);
    ASSERT_EQ(DataFolderRepository(host(home)).listCasesWithDamage().renumbered.size(), 1u);

    AppStore next(true, nullptr, clock);
    next.journal().setFolder(journalFolder.path());
    next.openRoot(home.path());
    EXPECT_FALSE(next.journal().find("case:" + u8(kNumber)));
    // Offered under the new number, in the strip that stays until it is decided.
    EXPECT_TRUE(next.recoveredEdits().isWaiting("case:" + u8(kNext)));
    EXPECT_FALSE(next.recoveredEdits().isWaiting("case:" + u8(kNumber)));
    CaseDraft office(&next, kNumber);
    EXPECT_FALSE(office.recovered().has_value());
    CaseDraft renumbered(&next, kNext);
    ASSERT_TRUE(renumbered.recovered().has_value());
    renumbered.restoreRecovered();
    EXPECT_EQ(renumbered.working().title, "陳宅客廳");
    EXPECT_EQ(renumbered.working().id, u8(kNext));
}
