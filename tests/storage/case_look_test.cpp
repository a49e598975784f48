// The look every few seconds: one listing of cases/, a case folder looked into only when
// its own time or identity changed, and a full pass now and then for edits in place.
#include "model/record_codec.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "support/counting_storage.h"
#include "support/manual_clock.h"
#include "support/sshfs_mounts.h"
#include "support/temp_folder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

using namespace corvane;
using corvane::test::CountingStorage;
using corvane::test::ManualClock;
using corvane::test::TempFolder;

namespace {

std::string caseNumber(int n)
{
    char id[32];
    std::snprintf(id, sizeof id, "CVC-20260910-%04d", n);
    return id;
}

CaseRecord numbered(int n, const std::string &title)
{
    return makeCaseRecord({.id = caseNumber(n), .customerId = "c1", .title = title}, "2026-09-01T00:00:00.000Z");
}

// What a listing shows, one line per folder, comparable as text.
std::map<QString, std::string> shown(const std::vector<CaseEntry> &cases, const std::vector<DamagedCase> &damaged)
{
    std::map<QString, std::string> lines;
    for (const CaseEntry &entry : cases)
        lines[entry.folder] = recordToJson(*entry.record).dump();
    for (const DamagedCase &d : damaged)
        lines[d.folder] = "damaged " + d.message.toStdString();
    return lines;
}

// A folder of cases on disk, kept by one repository ("this computer") as the store keeps
// it, and changed by another ("another computer").
struct LookedAt {
    TempFolder dir;
    ManualClock clock;
    std::shared_ptr<CountingStorage> counted;
    std::unique_ptr<DataFolderRepository> listed;
    DataFolderRepository other{std::make_shared<HostFolderStorage>(dir.path())};
    std::vector<CaseEntry> cases;
    std::vector<DamagedCase> damaged;
    quint64 generation = 0;

    explicit LookedAt(int count, bool network = false)
    {
        FileCommands commands;
        commands.setNetworkFolderRule([network](const QString &) { return network; });
        counted = std::make_shared<CountingStorage>(std::make_shared<HostFolderStorage>(dir.path(), commands));
        listed = std::make_unique<DataFolderRepository>(counted);
        // A folder's time is trusted two seconds after it (the tick of FAT and some shares);
        // here the file clock runs an hour ahead instead, and waitForFileTick stands for
        // those two seconds between a look and the next change.
        listed->setFileClock([] { return (QDateTime::currentMSecsSinceEpoch() + 3600 * 1000) * 1000000; });
        listed->setLookClock(&clock);
        other.initialize("青禾");
        for (int n = 1; n <= count; ++n)
            other.saveCase(numbered(n, "王宅"), "王小明", std::nullopt);
        take(listed->relistCases(cases, 0)); // opening the folder
        waitForFileTick();
    }
    void take(CaseListing listing)
    {
        generation = listing.generation;
        if (!listing.unchanged) {
            cases = std::move(listing.cases);
            damaged = std::move(listing.damaged);
        }
    }
    // The store's look: the scan and the conflict copies beside the window, then the listing.
    void look()
    {
        const CaseFolderScan scan = listed->scanCaseFolders();
        listed->findConflictCopies(true, scan);
        take(listed->relistCases(cases, generation, scan));
        waitForFileTick();
    }
    std::map<QString, std::string> now() const { return shown(cases, damaged); }
    std::map<QString, std::string> fresh() const
    {
        DataFolderRepository reader(std::make_shared<HostFolderStorage>(dir.path()));
        const CaseListing listing = reader.listCasesWithDamage();
        return shown(listing.cases, listing.damaged);
    }
    std::string titleOf(int n) const
    {
        for (const CaseEntry &e : cases)
            if (e.record->id == caseNumber(n))
                return e.record->title;
        return {};
    }
    QString folderOf(int n) { return *other.findCaseFolder(caseNumber(n)); }
    // Until a change now gets another time than the last one did: a file system that keeps
    // coarse times gives two changes within one tick the same.
    void waitForFileTick() const
    {
        const QString probe = dir.file(QStringLiteral(".tick"));
        const auto touch = [&] {
            QFile file(probe);
            file.open(QIODevice::WriteOnly);
            file.write("t");
            file.close();
            return QFileInfo(probe).fileTime(QFileDevice::FileModificationTime);
        };
        const QDateTime first = touch();
        const QDateTime until = QDateTime::currentDateTimeUtc().addSecs(5);
        while (touch() == first && QDateTime::currentDateTimeUtc() < until) {
        }
    }
    // An edit by hand that writes into the file itself and puts its time back: its
    // folder's time stays as it was.
    void editInPlace(int n, const char *from, const char *to)
    {
        const QString path = dir.file(QStringLiteral("cases/") + folderOf(n) + QStringLiteral("/case.json"));
        const QDateTime modified = QFileInfo(path).lastModified();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf(from);
        ASSERT_GE(at, 0);
        bytes.replace(at, qsizetype(std::strlen(from)), to);
        file.seek(0);
        file.write(bytes);
        file.resize(bytes.size());
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
    }
};

} // namespace

// What another computer does to the folder shows at this computer's next look, which asks
// the file system little more than for the listing and the folders that changed.
TEST(CaseLook, ASecondComputersChangesShowWithinOneLook)
{
    struct Change {
        const char *what;
        int changedFolders; // folders that appear, go or change
        std::function<void(LookedAt &)> make;
    };
    const std::vector<Change> changes = {
        {"a save (case.json replaced by a rename)", 1,
         [](LookedAt &f) {
             CaseRecord r = f.other.loadCase(caseNumber(7))->record;
             const std::string seen = r.updatedAt;
             r.title = "李宅";
             f.other.saveCase(r, "王小明", seen);
         }},
        {"a new case folder", 1, [](LookedAt &f) { f.other.saveCase(numbered(40, "陳宅"), "陳大文", std::nullopt); }},
        {"a case folder deleted", 1, [](LookedAt &f) { f.other.deleteCase(caseNumber(3)); }},
        {"a case folder renamed", 2,
         [](LookedAt &f) {
             const QString from = f.folderOf(5);
             ASSERT_TRUE(QDir(f.dir.file(QStringLiteral("cases"))).rename(from, QStringLiteral("CVC-20260910-0005_王先生")));
         }},
        {"a conflict copy beside a case", 1,
         [](LookedAt &f) {
             const QString folder = QStringLiteral("cases/") + f.folderOf(9);
             f.dir.write(folder + QStringLiteral("/case (1).json"), f.dir.read(folder + QStringLiteral("/case.json")));
         }},
        {"nothing", 0, [](LookedAt &) {}},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        LookedAt f(30);
        f.look(); // the first look after opening
        change.make(f);
        f.counted->reset();
        const CaseFolderScan scan = f.listed->scanCaseFolders();
        const std::vector<ConflictCopy> copies = f.listed->findConflictCopies(true, scan);
        f.take(f.listed->relistCases(f.cases, f.generation, scan));
        EXPECT_EQ(f.now(), f.fresh());
        EXPECT_LE(f.counted->calls(), 50 + 5 * change.changedFolders);
        EXPECT_EQ(f.counted->callsByName().value(QStringLiteral("listDirsSigned")), 1);
        EXPECT_EQ(f.counted->callsByName().value(QStringLiteral("listDirs")), 0);
        // A signature only of the case files whose folder changed.
        EXPECT_LE(f.counted->callsByName().value(QStringLiteral("signature")), change.changedFolders);
        EXPECT_EQ(copies.size(), std::string(change.what).starts_with("a conflict") ? 1u : 0u);
    }
}

// A folder changed within the file system's tick of the look may change again with the
// same time: it is looked into at every look until it is older than that.
TEST(CaseLook, AFolderChangedWithinTheTickIsLookedIntoAgain)
{
    LookedAt f(10);
    qint64 fileNowNs = QDateTime::currentMSecsSinceEpoch() * 1000000; // the folders were just written
    f.listed->setFileClock([&] { return fileNowNs; });
    const auto signaturesOfALook = [&] {
        f.counted->reset();
        f.look();
        return f.counted->callsByName().value(QStringLiteral("signature"));
    };
    f.take(f.listed->relistCases(f.cases, f.generation));
    EXPECT_EQ(signaturesOfALook(), 10);
    EXPECT_EQ(signaturesOfALook(), 10);
    fileNowNs += 3'000'000'000;
    EXPECT_EQ(signaturesOfALook(), 10); // seen settled now: the next look may trust it
    EXPECT_EQ(signaturesOfALook(), 0);
    EXPECT_EQ(f.now(), f.fresh());
}

// A hand edit inside case.json leaves its folder's time: the look does not see it, the full
// pass does, every five minutes (fifteen on a network folder) and whenever it is asked for.
TEST(CaseLook, AnEditInPlaceIsCaughtByTheFullPass)
{
    struct Folder {
        bool network;
        qint64 minutesToFullPass;
    };
    for (const Folder folder : {Folder{false, 5}, Folder{true, 15}}) {
        SCOPED_TRACE(folder.network ? "network folder" : "local disk");
        LookedAt f(20, folder.network);
        f.look();
        f.editInPlace(4, "王宅", "林宅");
        f.clock.advance((folder.minutesToFullPass * 60 - 1) * 1000);
        f.look();
        EXPECT_EQ(f.titleOf(4), "王宅"); // the look took no signature of it
        f.clock.advance(1000);
        f.look();
        EXPECT_EQ(f.titleOf(4), "林宅");
        EXPECT_EQ(f.now(), f.fresh());

        f.editInPlace(4, "林宅", "張宅");
        f.look();
        EXPECT_EQ(f.titleOf(4), "林宅");
        f.listed->lookInFullNext();
        f.look();
        EXPECT_EQ(f.titleOf(4), "張宅");
        // A full listing (the store's reload) is a full pass too: the next is due an interval on.
        f.editInPlace(4, "張宅", "黃宅");
        f.clock.advance(60 * 1000);
        f.take(f.listed->relistCases(f.cases, f.generation));
        EXPECT_EQ(f.titleOf(4), "黃宅");
        f.editInPlace(4, "黃宅", "吳宅");
        f.clock.advance((folder.minutesToFullPass * 60 - 1) * 1000);
        f.look();
        EXPECT_EQ(f.titleOf(4), "黃宅");
    }
}

// Random saves, new cases, deletes, renamed folders, damage and edits in place by another
// computer, each followed by a look: what the look shows equals a fresh reading but for
// the folders edited in place since the last full pass, and after a full pass it all does.
TEST(CaseLook, RandomChangesThenAFullPassEqualAFreshReading)
{
    LookedAt f(12);
    std::mt19937 random(20270104);
    std::vector<int> numbers;
    for (int n = 1; n <= 12; ++n)
        numbers.push_back(n);
    int next = 13;
    std::set<QString> editedInPlace;
    const auto withoutEdited = [&](std::map<QString, std::string> lines) {
        for (const QString &folder : editedInPlace)
            lines.erase(folder);
        return lines;
    };
    for (int step = 0; step < 60; ++step) {
        const int op = numbers.empty() ? 0 : static_cast<int>(random() % 7);
        const int pick = numbers.empty() ? 0 : numbers[random() % numbers.size()];
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        try {
            switch (op) {
            case 0:
                f.other.saveCase(numbered(next, "新案"), "王小明", std::nullopt);
                numbers.push_back(next++);
                break;
            case 1: {
                const QString folder = f.folderOf(pick);
                CaseRecord r = f.other.loadCase(caseNumber(pick))->record;
                const std::string seen = r.updatedAt;
                r.title += "改";
                f.other.saveCase(r, "王小明", seen);
                editedInPlace.erase(folder); // read again whole: its folder changed
                break;
            }
            case 2:
                editedInPlace.erase(f.folderOf(pick));
                f.other.deleteCase(caseNumber(pick));
                std::erase(numbers, pick);
                break;
            case 3: {
                const QString from = f.folderOf(pick);
                const QString to = QString::fromStdString(caseNumber(pick)) + QStringLiteral("_改名") + QString::number(step);
                ASSERT_TRUE(QDir(f.dir.file(QStringLiteral("cases"))).rename(from, to));
                editedInPlace.erase(from);
                break;
            }
            case 4:
            case 5: {
                // One digit of the time for another: the same size, the same file time.
                const QString path = f.dir.file(QStringLiteral("cases/") + f.folderOf(pick) + QStringLiteral("/case.json"));
                QFile file(path);
                const QDateTime modified = QFileInfo(path).lastModified();
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                QByteArray bytes = file.readAll();
                if (bytes.startsWith("{\"damaged"))
                    break;
                const qsizetype digit = bytes.indexOf('Z', bytes.indexOf("\"updatedAt\"")) - 2;
                bytes[digit] = bytes[digit] == '1' ? '2' : '1';
                file.seek(0);
                file.write(bytes);
                ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
                editedInPlace.insert(f.folderOf(pick));
                break;
            }
            case 6: {
                // Damaged or mended, by a write that replaces the file.
                const QString path = QStringLiteral("cases/") + f.folderOf(pick) + QStringLiteral("/case.json");
                const QByteArray bytes = f.dir.read(path);
                f.other.storage().writeBytes(path, bytes.startsWith("{\"damaged") ? bytes.mid(12) : "{\"damaged\":1" + bytes);
                editedInPlace.erase(f.folderOf(pick));
                break;
            }
            }
        } catch (const StorageError &) {
            // An operation on a damaged case may be refused; the look must still agree.
        }
        f.look();
        ASSERT_EQ(withoutEdited(f.now()), withoutEdited(f.fresh()));
        if (step % 15 == 14) {
            f.clock.advance(5 * 60 * 1000);
            f.look();
            ASSERT_EQ(f.now(), f.fresh());
            editedInPlace.clear();
        }
    }
    f.clock.advance(5 * 60 * 1000);
    f.look();
    EXPECT_EQ(f.now(), f.fresh());
}

// Two computers on one NAS folder over sshfs, its caches as they come (it keeps a folder's
// and a file's times up to 20 s each, not always the same 20 s): another mount's save
// shows at the looks once they come through, not at the next full pass.
TEST(CaseLook, OverSshfsAnotherMountsSaveShows)
{
    TempFolder served;
    test::SshfsMounts mounts(served.path(), 2);
    if (!mounts.whyNot().isEmpty()) {
        if (qEnvironmentVariableIsSet("CORVANE_REQUIRE_SSHFS"))
            FAIL() << mounts.whyNot().toStdString();
        GTEST_SKIP() << mounts.whyNot().toStdString();
    }
    DataFolderRepository other(std::make_shared<HostFolderStorage>(mounts.mount(1)));
    other.initialize("青禾");
    for (int n = 1; n <= 10; ++n)
        other.saveCase(numbered(n, "王宅"), "王小明", std::nullopt);
    // Saved an hour ago, as a folder in use is (sftp has no status-change times): nothing
    // is too new to trust, so the look trusts the folders' times.
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // sshfs' .fuse_hidden files of a rename over an open file can go while this walks.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(QFile::encodeName(served.path()).toStdString())) {
        std::error_code gone;
        std::filesystem::last_write_time(entry.path(), hourAgo, gone);
        if (gone && entry.path().filename().string().rfind(".fuse_hidden", 0) != 0)
            ADD_FAILURE() << entry.path() << ": " << gone.message();
    }
    ManualClock clock;
    DataFolderRepository listed(std::make_shared<HostFolderStorage>(mounts.mount(0)));
    listed.setLookClock(&clock);
    std::vector<CaseEntry> cases;
    quint64 generation = 0;
    const auto take = [&](CaseListing listing) {
        generation = listing.generation;
        if (!listing.unchanged)
            cases = std::move(listing.cases);
    };
    const auto titleOf7 = [&] {
        for (const CaseEntry &e : cases)
            if (e.record->id == caseNumber(7))
                return e.record->title;
        return std::string();
    };
    take(listed.relistCases(cases, 0));
    const auto look = [&] {
        const CaseFolderScan scan = listed.scanCaseFolders();
        listed.findConflictCopies(true, scan);
        take(listed.relistCases(cases, generation, scan));
    };
    look();
    look();
    CaseRecord r = other.loadCase(caseNumber(7))->record;
    const std::string seen = r.updatedAt;
    r.title = "李宅";
    other.saveCase(r, "王小明", seen);
    QElapsedTimer waited;
    waited.start();
    while (titleOf7() != "李宅" && waited.elapsed() < 45000) {
        look();
        QThread::msleep(200);
    }
    EXPECT_EQ(titleOf7(), "李宅") << "not seen after " << waited.elapsed() << " ms";
}
