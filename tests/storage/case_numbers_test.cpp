// Two computers that each make a case on the same day before their folders meet give
// both the same number: every listing renumbers the later one, and no save goes into the
// other case's folder.
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "support/failing_storage.h"
#include "support/failure.h"
#include "support/temp_folder.h"

#include "model/quotes.h"
#include "model/record_codec.h"

#include <gtest/gtest.h>

#include <thread>

using namespace corvane;
using corvane::test::failureOf;
using corvane::test::TempFolder;

namespace {

const std::string kShared = "CVC-20270104-0002"; // the number both computers give
const QString kOffice = QStringLiteral("CVC-20270104-0002_王小明");
const QString kHome = QStringLiteral("CVC-20270104-0002_陳美玲");
// Where the home case ends up: with 0002 taken by the office case, the next free number is 0003.
// The name part of the folder stays as it was.
const QString kRenumbered = QStringLiteral("CVC-20270104-0003_陳美玲");
const QByteArray kPhoto("photo bytes of the bay window");
const QByteArray kSignature("signature png");

// Each call builds a storage object of its own, so repositories made from the same folder meet
// through the files on disk and not through a shared object, as two computers would.
std::shared_ptr<HostFolderStorage> host(const TempFolder &dir)
{
    return std::make_shared<HostFolderStorage>(dir.path());
}

// What a sync tool does: every file of `relative` in `from` appears in `to`.
void syncFolder(const TempFolder &from, const QString &relative, const TempFolder &to)
{
    // Snapshot paths ending in a slash are directories and are skipped, so an empty directory is
    // not carried over. Files in `to` that `from` lacks stay where they are: this adds and
    // overwrites but removes nothing.
    for (const auto &[path, bytes] : TempFolder::snapshotOf(from.file(relative)))
        if (!path.endsWith(u'/'))
            to.write(relative + u'/' + path, bytes);
}

// The office and the home computer, each with its own copy of the shared folder, which
// held one case (0001) when they last met.
struct TwoComputers : ::testing::Test {
    // The folders are declared before the repositories because the initializers below read their
    // paths; in reverse order, the repositories are also destroyed before their folders.
    TempFolder officeDir, homeDir;
    DataFolderRepository office{host(officeDir)};
    DataFolderRepository home{host(homeDir)};
    CaseEntry officeCase, homeCase;

    void SetUp() override
    {
        office.initialize("青禾", "2027-01-03T01:00:00.000Z");
        office.saveCase(makeCaseRecord({.id = "CVC-20270103-0001", .customerId = "c0", .title = "林宅"},
                                       "2027-01-03T02:00:00.000Z"),
                        "林", std::nullopt, "2027-01-03T02:00:00.000Z");
        // The home computer is not initialized by itself. It gets the office's files as they are,
        // so both start from the same data folder and the same highest case number.
        syncFolder(officeDir, QStringLiteral("."), homeDir);
    }

    // Each makes the day's next case; the home one later that morning, with a photo, a
    // signature and a quote that was sent.
    void bothMakeACase(const std::string &officeTime = "2027-01-04T01:00:00.000Z",
                       const std::string &homeTime = "2027-01-04T01:30:00.000Z")
    {
        // Case 0001 was made on the 3rd, yet the first number for the 4th is 0002: the count goes
        // on across days. Neither computer can see the other's case, so both arrive at the same
        // number.
        ASSERT_EQ(office.nextCaseId("CVC", QDate(2027, 1, 4)), kShared);
        ASSERT_EQ(home.nextCaseId("CVC", QDate(2027, 1, 4)), kShared);
        officeCase = office.saveCase(makeCaseRecord({.id = kShared, .customerId = "c1", .title = "王宅"}, officeTime),
                                     "王小明", std::nullopt, officeTime);
        CaseRecord record = makeCaseRecord({.id = kShared, .customerId = "c2", .title = "陳宅"}, homeTime);
        // The files go in before the case is saved, because the record has to carry the paths that
        // `writeCaseFile` returns. The save further down must then settle in this same folder,
        // which the check of `homeCase.folder` confirms.
        const QString photo = home.writeCaseFile(kHome, QStringLiteral("photos"), QStringLiteral("窗.jpg"), kPhoto);
        const QString signature =
            home.writeCaseFile(kHome, QStringLiteral("attachments"), QStringLiteral("簽名.png"), kSignature);
        record.attachments.push_back(makeAttachment(u8s(photo), "窗.jpg", "image/jpeg", kPhoto.size(), homeTime));
        record.attachments.push_back(
            makeAttachment(u8s(signature), "簽名.png", "image/png", kSignature.size(), homeTime));
        Quote quote;
        quote.id = "q1";
        // Taken while the record has no quotes, so it ends in -Q1 and carries the shared number.
        // The renumbering test relies on that number staying as it was sent.
        quote.number = nextQuoteNumber(record);
        quote.status = "sent";
        record.quotes = std::vector<Quote>{quote};
        homeCase = home.saveCase(record, "陳美玲", std::nullopt, homeTime);
        // gtest's ASSERT macros need a function returning void, which is why the two entries are
        // left in the fixture instead of being returned.
        ASSERT_EQ(officeCase.folder, kOffice);
        ASSERT_EQ(homeCase.folder, kHome);
    }

    static std::string u8s(const QString &text) { return text.toStdString(); }

    // Reduces a listing to folder and number, the two things a renumbering changes, in an order
    // that can be compared.
    std::vector<std::pair<QString, std::string>> listed(const std::vector<CaseEntry> &cases)
    {
        std::vector<std::pair<QString, std::string>> rows;
        for (const CaseEntry &c : cases)
            rows.emplace_back(c.folder, c.record->id);
        // Pairs sort by folder first, so the expected rows can be written in folder order whatever
        // order the listing came in.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

} // namespace

TEST_F(TwoComputers, TheLaterCaseIsRenumberedWholeWhenTheFoldersMeet)
{
    bothMakeACase();
    // Taken before the folders meet, so any touch of the office case by the listing shows up as a
    // difference.
    const TempFolder::Snapshot officeBefore = TempFolder::snapshotOf(officeDir.file(QStringLiteral("cases/") + kOffice));
    syncFolder(homeDir, QStringLiteral("cases/") + kHome, officeDir);

    // Listing is what settles the duplicate. The office case was made at 01:00 and the home case
    // at 01:30, so the home one gives way and takes 0003.
    const CaseListing listing = office.listCasesWithDamage();
    EXPECT_EQ(listed(listing.cases), (std::vector<std::pair<QString, std::string>>{
                                        {"CVC-20270103-0001_林", "CVC-20270103-0001"},
                                        {kOffice, kShared},
                                        {kRenumbered, "CVC-20270104-0003"}}));
    ASSERT_EQ(listing.renumbered.size(), 1u);
    const CaseRenumbering &r = listing.renumbered.front();
    EXPECT_EQ(r.from, kShared);
    EXPECT_EQ(r.to, "CVC-20270104-0003");
    EXPECT_EQ(r.fromFolder, kHome);
    EXPECT_EQ(r.toFolder, kRenumbered);
    // False because this repository did the renumbering itself; a listing that finds it done by
    // another computer reports true.
    EXPECT_FALSE(r.elsewhere);
    EXPECT_TRUE(listing.unsettled.empty());

    // The earlier case is untouched, byte for byte; the later one moved with its files.
    EXPECT_EQ(TempFolder::snapshotOf(officeDir.file(QStringLiteral("cases/") + kOffice)), officeBefore);
    EXPECT_FALSE(officeDir.exists(QStringLiteral("cases/") + kHome));
    EXPECT_EQ(officeDir.read(QStringLiteral("cases/") + kRenumbered + QStringLiteral("/photos/窗.jpg")), kPhoto);
    EXPECT_EQ(officeDir.read(QStringLiteral("cases/") + kRenumbered + QStringLiteral("/attachments/簽名.png")),
              kSignature);
    const CaseRecord moved = office.loadCase("CVC-20270104-0003")->record;
    EXPECT_EQ(moved.title, "陳宅");
    EXPECT_EQ(moved.customerId, "c2");
    EXPECT_EQ(moved.createdAt, homeCase.record->createdAt);
    // The old number stays in the record, so the case can still be traced from the number it was
    // first given.
    EXPECT_EQ(moved.previousIds, std::vector<std::string>{kShared});
    // The stamps are text in one fixed UTC format, so comparing them as strings compares the
    // times. A higher stamp means an editor still holding the old version no longer matches.
    EXPECT_GT(moved.updatedAt, homeCase.record->updatedAt);
    ASSERT_TRUE(moved.quotes.has_value());
    EXPECT_EQ(moved.quotes->front().number, kShared + "-Q1"); // as it was sent
    ASSERT_EQ(moved.attachments.size(), 2u);
    // The entries are equal as JSON even though the folder was renamed: the path recorded when the
    // file was attached is carried over unchanged.
    EXPECT_EQ(recordToJson(moved.attachments[0]), recordToJson(homeCase.record->attachments[0]));
    EXPECT_EQ(recordToJson(moved.attachments[1]), recordToJson(homeCase.record->attachments[1]));
    // A new quote takes the new case number but counts on from the one already sent, so it is Q2
    // and not Q1.
    EXPECT_EQ(nextQuoteNumber(moved), "CVC-20270104-0003-Q2");

    // A photo still on its way to the old folder does not bring it back.
    StorageErrorCode code{};
    // The folder is gone by now, so a plain write would create it again with a lone photo and no
    // case. The refusal names the new number so that the user knows which case to open.
    EXPECT_EQ(failureOf([&] { office.writeCaseFile(kHome, QStringLiteral("photos"), QStringLiteral("晚到.jpg"), kPhoto); },
                        &code),
              QStringLiteral("案件 CVC-20270104-0002 已改為案號 CVC-20270104-0003（兩台電腦給了同一個編號），"
                             "檔案沒有存入，請重新開啟案件後再試"));
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    EXPECT_FALSE(officeDir.exists(QStringLiteral("cases/") + kHome));

    // Listed again, nothing more happens; the next new case counts on.
    EXPECT_TRUE(office.listCasesWithDamage().renumbered.empty());
    // The renumbered case holds 0003, so the next new one is 0004.
    EXPECT_EQ(office.nextCaseId("CVC", QDate(2027, 1, 4)), "CVC-20270104-0004");
}

TEST_F(TwoComputers, SavesOfBothCasesLandInTheirOwnFolders)
{
    // Equal version stamps: the version check alone cannot tell the two cases apart.
    bothMakeACase("2027-01-04T01:00:00.000Z", "2027-01-04T01:00:00.000Z");
    ASSERT_EQ(officeCase.record->updatedAt, homeCase.record->updatedAt);
    syncFolder(homeDir, QStringLiteral("cases/") + kHome, officeDir);
    // Both files are read before any save, to show below which of the two a save changed.
    const QByteArray officeFile = officeDir.read(QStringLiteral("cases/") + kOffice + QStringLiteral("/case.json"));
    const QByteArray homeFile = officeDir.read(QStringLiteral("cases/") + kHome + QStringLiteral("/case.json"));

    // Before any listing: a save by number and creation time finds the right folder
    // among the two, and one addressed to the other's folder is refused.
    CaseRecord homeEdit = homeCase.record;
    homeEdit.nextAction = "丈量";
    // Both folders hold this number with the same version stamp, and the customer name is passed
    // empty, yet the save must land in the home folder. The two reads that follow check both
    // sides: the office file is unchanged, the home file is not.
    EXPECT_EQ(office.saveCase(homeEdit, "", homeCase.record->updatedAt, "2027-01-04T02:00:00.000Z").folder, kHome);
    EXPECT_EQ(officeDir.read(QStringLiteral("cases/") + kOffice + QStringLiteral("/case.json")), officeFile);
    EXPECT_NE(officeDir.read(QStringLiteral("cases/") + kHome + QStringLiteral("/case.json")), homeFile);
    // Copied from the entry as first saved, so it also lacks the next action just written: this is
    // an editor that has not reloaded.
    CaseRecord stale = homeCase.record;
    stale.title = "錯放";
    // The stamp handed in equals the one in the office file, so the version check would let this
    // through and overwrite the other case. The refusal has to come from noticing that the folder
    // holds a different case.
    EXPECT_EQ(failureOf([&] { office.saveCaseIn(kOffice, stale, stale.updatedAt); }),
              QStringLiteral("案件 CVC-20270104-0002 沒有儲存：資料夾 CVC-20270104-0002_王小明 存放的是另一個案件，請重新載入後再存"));
    EXPECT_EQ(officeDir.read(QStringLiteral("cases/") + kOffice + QStringLiteral("/case.json")), officeFile);

    // After the listing: the home case lives under its new number; an editor still
    // holding the old one is told so and writes nothing.
    const CaseListing listing = office.listCasesWithDamage();
    ASSERT_EQ(listing.renumbered.size(), 1u);
    // Taken after the listing because the renumbering itself writes; from here on the refused
    // saves must leave everything as it is.
    const TempFolder::Snapshot settled = officeDir.snapshot();
    StorageErrorCode code{};
    EXPECT_EQ(failureOf([&] { office.saveCaseIn(kHome, stale, stale.updatedAt); }, &code),
              QStringLiteral("案件 CVC-20270104-0002 已改為案號 CVC-20270104-0003（兩台電腦給了同一個編號），請重新載入後再存"));
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    // Without a folder to go by, the old number now belongs to the office case alone. Here it
    // matters that the save fails, not with which words.
    EXPECT_FALSE(failureOf([&] { office.saveCase(stale, "", stale.updatedAt); }).isEmpty());
    EXPECT_EQ(officeDir.snapshot(), settled);

    CaseRecord officeEdit = officeCase.record;
    officeEdit.title = "王宅二樓";
    // The office case still accepts its original stamp, since renumbering the other case did not
    // change its version.
    EXPECT_EQ(office.saveCase(officeEdit, "", officeEdit.updatedAt).folder, kOffice);
    // This is what an editor does after the refusal: load by the new number, then save with the
    // folder and stamp it got from there.
    const CaseEntry renumbered = *office.loadCase("CVC-20270104-0003");
    CaseRecord homeAgain = renumbered.record;
    homeAgain.title = "陳宅客廳";
    EXPECT_EQ(office.saveCaseIn(renumbered.folder, homeAgain, homeAgain.updatedAt).folder, kRenumbered);
    EXPECT_EQ(office.loadCase(kShared)->record->title, "王宅二樓");
    EXPECT_EQ(office.loadCase("CVC-20270104-0003")->record->title, "陳宅客廳");
    // The edit saved before the listing came through both the renumbering and the later save.
    EXPECT_EQ(office.loadCase("CVC-20270104-0003")->record->nextAction, "丈量");
}

TEST_F(TwoComputers, ASaveIntoAFolderHoldingAnotherCaseWritesNothing)
{
    bothMakeACase();
    syncFolder(homeDir, QStringLiteral("cases/") + kHome, officeDir);
    struct Row {
        const char *what;
        QString folder;
        CaseRecord record;
        // The version stamp the editor claims to have started from; a row can make it differ from
        // the one on disk.
        std::string startedFrom;
        QString message;
        StorageErrorCode code;
    };
    const QString another = QStringLiteral("案件 CVC-20270104-0002 沒有儲存：資料夾 %1 存放的是另一個案件，請重新載入後再存");
    // The first two rows carry a valid stamp but the wrong folder. The third has the right folder,
    // but claims 00:59 where the file says 01:00. The fourth is refused for its path, with a
    // different code from the other three.
    const Row rows[] = {
        {"another number's folder", QStringLiteral("CVC-20270103-0001_林"), officeCase.record,
         officeCase.record->updatedAt, another.arg(QStringLiteral("CVC-20270103-0001_林")), StorageErrorCode::Conflict},
        {"the same number made on the other computer", kOffice, homeCase.record, homeCase.record->updatedAt,
         another.arg(kOffice), StorageErrorCode::Conflict},
        {"its own folder, saved elsewhere since", kOffice, officeCase.record, "2027-01-04T00:59:00.000Z",
         QStringLiteral("案件 CVC-20270104-0002 已被其他裝置修改，請重新載入後再存"), StorageErrorCode::Conflict},
        {"a path instead of a folder", QStringLiteral("../cases"), officeCase.record, officeCase.record->updatedAt,
         QStringLiteral("不合法的路徑：../cases"), StorageErrorCode::InvalidPath},
    };
    // One snapshot serves all rows, because each row must leave the folder exactly as it found it.
    const TempFolder::Snapshot before = officeDir.snapshot();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        CaseRecord changed = row.record;
        // Changed in every row, so a write that got through would alter the bytes and show in the
        // snapshot.
        changed.title = "不該寫入";
        StorageErrorCode code{};
        EXPECT_EQ(failureOf([&] { office.saveCaseIn(row.folder, changed, row.startedFrom); }, &code), row.message);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(officeDir.snapshot(), before);
    }
}

TEST_F(TwoComputers, BothComputersRenumberingApartWriteTheSameFolder)
{
    bothMakeACase();
    // The folders meet both ways before either lists: no lock is shared.
    syncFolder(homeDir, QStringLiteral("cases/") + kHome, officeDir);
    // Now each computer holds both cases and will find the duplicate without the other.
    syncFolder(officeDir, QStringLiteral("cases/") + kOffice, homeDir);
    ASSERT_EQ(office.listCasesWithDamage().renumbered.size(), 1u);
    ASSERT_EQ(home.listCasesWithDamage().renumbered.size(), 1u);
    // What the sync tool then carries either way is the same file: no conflict, one case.
    EXPECT_EQ(officeDir.snapshot(), homeDir.snapshot());
    EXPECT_EQ(home.storage().listDirs(QStringLiteral("cases")),
              (QStringList{"CVC-20270103-0001_林", kOffice, kRenumbered}));
}

TEST_F(TwoComputers, AFailedRenumberingIsToldAndTheNextListingSeesItDoneElsewhere)
{
    bothMakeACase();
    syncFolder(homeDir, QStringLiteral("cases/") + kHome, officeDir);
    const auto failing = std::make_shared<corvane::test::FailingStorage>(host(officeDir));
    DataFolderRepository office2(failing);
    // Armed after the repository is built, so the failure meets the listing and not the
    // construction.
    failing->failWrite(1);
    const TempFolder::Snapshot before = officeDir.snapshot();
    std::vector<CaseEntry> shown;
    // An empty list and generation 0 stand for a screen that has shown nothing yet.
    CaseListing seen = office2.relistCases(shown, 0);
    // A failed renumbering does not fail the listing: it comes back as the number together with
    // the storage's own error text, and both cases are still listed under 0002.
    EXPECT_EQ(seen.unsettled, (std::vector<std::pair<std::string, QString>>{
                                  {kShared, QStringLiteral("No space left on device (os error 28)")}}));
    EXPECT_TRUE(seen.renumbered.empty());
    EXPECT_EQ(listed(seen.cases), (std::vector<std::pair<QString, std::string>>{
                                     {"CVC-20270103-0001_林", "CVC-20270103-0001"},
                                     {kOffice, kShared},
                                     {kHome, kShared}}));
    // Nothing half done is left behind, which is what lets a later listing, here or on another
    // computer, settle it from the start.
    EXPECT_EQ(officeDir.snapshot(), before);

    // Just the cases are moved out; `seen.generation` is still valid and is handed back below.
    shown = std::move(seen.cases);
    DataFolderRepository other(host(officeDir));
    ASSERT_EQ(other.listCasesWithDamage().renumbered.size(), 1u);
    // Given what was last shown, the listing can tell that a case on screen now has another
    // number, though this repository renumbered nothing.
    const CaseListing after = office2.relistCases(shown, seen.generation);
    ASSERT_EQ(after.renumbered.size(), 1u);
    EXPECT_TRUE(after.renumbered.front().elsewhere);
    EXPECT_EQ(after.renumbered.front().from, kShared);
    EXPECT_EQ(after.renumbered.front().to, "CVC-20270104-0003");
    EXPECT_EQ(after.renumbered.front().toFolder, kRenumbered);
    EXPECT_TRUE(after.unsettled.empty());
    // The list is sorted by folder, so the case numbered 0003 is the last row.
    EXPECT_EQ(listed(after.cases).back(), (std::pair<QString, std::string>{kRenumbered, "CVC-20270104-0003"}));
}

// Several computers on one shared folder find the same duplicate at once: the lock and the
// reading again under it let exactly one of them renumber, and no case is lost.
TEST_F(TwoComputers, ComputersFindingTheSameDuplicateAtOnceRenumberItOnce)
{
    bothMakeACase();
    syncFolder(homeDir, QStringLiteral("cases/") + kHome, officeDir);
    constexpr int kComputers = 4;
    std::vector<std::unique_ptr<DataFolderRepository>> computers;
    // A repository and storage for each thread, so what holds them apart has to work through the
    // folder itself.
    for (int i = 0; i < kComputers; ++i)
        computers.push_back(std::make_unique<DataFolderRepository>(host(officeDir)));
    // Sized before the threads start: each writes to its own element, and the vector does not move
    // while they run.
    std::vector<CaseListing> listings(kComputers);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it while the threads run; the
    // vectors are captured by reference and outlive the threads, which are joined below.
    for (int i = 0; i < kComputers; ++i)
        threads.emplace_back([&, i] { listings[static_cast<size_t>(i)] = computers[static_cast<size_t>(i)]->listCasesWithDamage(); });
    for (std::thread &t : threads)
        t.join();

    // Summed over all listings because which computer wins is left to chance. The others must
    // report neither a renumbering nor a failure.
    size_t renumberings = 0;
    for (const CaseListing &listing : listings) {
        renumberings += listing.renumbered.size();
        EXPECT_TRUE(listing.unsettled.empty());
    }
    EXPECT_EQ(renumberings, 1u);
    EXPECT_EQ(office.storage().listDirs(QStringLiteral("cases")),
              (QStringList{"CVC-20270103-0001_林", kOffice, kRenumbered}));
    // Read through `office`, which took no part in the race, so this is what the files say.
    EXPECT_EQ(office.loadCase(kShared)->record->title, "王宅");
    EXPECT_EQ(office.loadCase("CVC-20270104-0003")->record->title, "陳宅");
    EXPECT_EQ(officeDir.read(QStringLiteral("cases/") + kRenumbered + QStringLiteral("/photos/窗.jpg")), kPhoto);
}
