// Folders that refuse operating-system locks (NFS without a lock daemon, some cloud and
// FUSE drives) are guarded by a lock file, and network folders by both. The seams: an
// injected ENOLCK at the lock step, a rule that calls a folder remote, a steady clock.
#include "platform/file_commands.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

using namespace corvane;
using corvane::test::TempFolder;

namespace {

FileCommands withoutOsLocks(qint64 staleAfterMs = 60000)
{
    FileCommands commands;
    commands.setFaultInjector([](WriteStep step) { return step == WriteStep::OsLock ? ENOLCK : 0; });
    commands.setStaleLockAfter(staleAfterMs);
    return commands;
}

QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const FileCommandError &e) {
        return e.text();
    } catch (const StorageError &e) {
        return e.message();
    }
    return {};
}

void plantLockFile(const TempFolder &dir, const QByteArray &host, qint64 pid, qint64 ageMs)
{
    const QString path = dir.file(FileCommands::ownerLockFileName());
    dir.write(FileCommands::ownerLockFileName(), "host " + host + "\npid " + QByteArray::number(pid) + "\ntoken t\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-ageMs), QFileDevice::FileModificationTime));
}

} // namespace

TEST(FolderLockFile, ExcludesASecondWriterAndGoesWithTheLock)
{
    TempFolder dir;
    const FileCommands commands = withoutOsLocks();
    const QString lockFile = dir.file(FileCommands::ownerLockFileName());
    {
        const auto lock = commands.lockFolder(dir.path());
        EXPECT_TRUE(lock->usesLockFile());
        const QByteArray content = dir.read(FileCommands::ownerLockFileName());
        EXPECT_TRUE(content.contains("host " + QSysInfo::machineHostName().toUtf8())) << content.constData();
        EXPECT_TRUE(content.contains("pid ")) << content.constData();
        EXPECT_EQ(errorOf([&] { commands.lockFolder(dir.path(), 50); }), QStringLiteral("資料夾正被其他裝置寫入，請稍後再試"));
        // A computer whose operating-system lock works still waits for the lock file.
        EXPECT_EQ(errorOf([&] { FileCommands().lockFolder(dir.path(), 50); }),
                  QStringLiteral("資料夾正被其他裝置寫入，請稍後再試"));
        EXPECT_NO_THROW(lock->checkStillHeld());
    }
    EXPECT_FALSE(QFile::exists(lockFile));
    EXPECT_TRUE(commands.lockFolder(dir.path(), 50)->usesLockFile());
    EXPECT_FALSE(FileCommands().lockFolder(dir.path(), 50)->usesLockFile());
}

// The steady clock the waiter judges by, moved by the test (the holder's heartbeat
// thread may read it meanwhile).
struct SteppedClock {
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(1000);
    SteadyClock clock() const
    {
        return [now = now] { return now->load(); };
    }
    void advance(qint64 ms) const { *now += ms; }
};

TEST(FolderLockFile, ALockFileIsTakenOverWhenItsHeartbeatStopsAndNotBefore)
{
    struct Case {
        const char *what;
        QByteArray host;
        qint64 pid;
        qint64 ageMs;      // its modification time, by our wall clock
        qint64 watchedMs;  // how long we saw it, by our steady clock
        bool beating;      // its holder rewrote the heartbeat meanwhile
        bool takenOver;
    };
    const QByteArray here = QSysInfo::machineHostName().toUtf8();
#ifdef Q_OS_WIN
    const qint64 alive = QCoreApplication::applicationPid(); // Windows has no process 1
#else
    const qint64 alive = 1;
#endif
    const qint64 day = 24 * 3600 * 1000;
    const Case cases[] = {
        {"this computer, process gone", here, 999999999, 0, 0, false, true},
        {"this computer, process alive, heartbeat stopped past the bound", here, alive, 0, 1000, false, true},
        {"this computer, process alive, within the bound", here, alive, 0, 999, false, false},
        {"another computer, seen within the bound", "office-pc", 4711, 0, 999, false, false},
        {"another computer, heartbeat stopped past the bound", "office-pc", 4711, 0, 1000, false, true},
        {"another computer, still beating long past the bound", "office-pc", 4711, 0, 5000, true, false},
        // Its clock, or the server's, is a day behind ours: the file looks old, yet beats.
        {"another computer a day behind, beating", "office-pc", 4711, day, 5000, true, false},
        {"another computer a day behind, just seen", "office-pc", 4711, day, 0, false, false},
        // A day ahead: its file looks new, yet nothing moves.
        {"another computer a day ahead, heartbeat stopped", "office-pc", 4711, -day, 1000, false, true},
        {"half written, heartbeat never seen past the bound", "", 0, 0, 1000, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        plantLockFile(dir, c.host, c.pid, c.ageMs);
        const SteppedClock steady;
        FileCommands commands = withoutOsLocks(1000);
        commands.setSteadyClock(steady.clock());
        const QString busy = QStringLiteral("資料夾正被其他裝置寫入，請稍後再試");
        const QString first = errorOf([&] { commands.lockFolder(dir.path(), 30); });
        steady.advance(c.watchedMs);
        if (c.beating)
            plantLockFile(dir, c.host + "\nbeat 2", c.pid, c.ageMs);
        if (c.takenOver) {
            EXPECT_TRUE(first == busy || first.isEmpty()) << first.toStdString();
            if (!first.isEmpty()) {
                const auto lock = commands.lockFolder(dir.path(), 200);
                EXPECT_TRUE(dir.read(FileCommands::ownerLockFileName())
                                .contains("pid " + QByteArray::number(QCoreApplication::applicationPid())));
            }
        } else {
            EXPECT_EQ(first, busy);
            EXPECT_EQ(errorOf([&] { commands.lockFolder(dir.path(), 30); }), busy);
            EXPECT_TRUE(dir.read(FileCommands::ownerLockFileName()).startsWith("host " + c.host));
        }
        // Nothing is left beside it.
        for (const auto &[name, bytes] : dir.snapshot())
            EXPECT_FALSE(name.contains(QStringLiteral("stale"))) << name.toStdString();
    }
}

TEST(FolderLockFile, AHeldLockFileBeatsAndIsNotTakenOver)
{
    TempFolder dir;
    FileCommands holder = withoutOsLocks();
    holder.setStaleLockAfter(60000, 5);
    const auto lock = holder.lockFolder(dir.path());
    const QByteArray first = dir.read(FileCommands::ownerLockFileName());
    // The heartbeat changes the file, in place and at the same size.
    QByteArray later = first;
    for (int i = 0; i < 2000 && later == first; ++i) {
        QThread::msleep(2);
        later = dir.read(FileCommands::ownerLockFileName());
    }
    ASSERT_NE(later, first);
    EXPECT_EQ(later.size(), first.size());

    // A waiter whose steady clock jumps past the bound between two looks sees it moved.
    const SteppedClock steady;
    FileCommands waiter = withoutOsLocks(1000);
    waiter.setSteadyClock(steady.clock());
    EXPECT_FALSE(errorOf([&] { waiter.lockFolder(dir.path(), 20); }).isEmpty());
    const QByteArray seen = dir.read(FileCommands::ownerLockFileName());
    for (int i = 0; i < 2000 && dir.read(FileCommands::ownerLockFileName()) == seen; ++i)
        QThread::msleep(2);
    steady.advance(1000);
    EXPECT_EQ(errorOf([&] { waiter.lockFolder(dir.path(), 20); }), QStringLiteral("資料夾正被其他裝置寫入，請稍後再試"));
    EXPECT_NO_THROW(lock->checkStillHeld());
}

// What this lock reads back from its own lock file at release does not decide whether it
// removes it: a network file system may answer from its cache (seen over smbnetfs: a
// live lock left behind, every save waiting and failing for minutes). Only a lock whose
// heartbeat stalled long enough to be taken over checks whose the file is.
TEST(FolderLockFile, ReleaseRemovesTheFileUnlessItWasTakenOver)
{
    struct Case {
        const char *what;
        bool stalled;        // no heartbeat for half the bound before the release
        bool anotherWrote;   // the file reads as another computer's lock
        bool removed;
    };
    const Case cases[] = {
        {"beating, reads back as ours", false, false, true},
        {"beating, reads back as another's (a cache)", false, true, true},
        {"stalled, still ours", true, false, true},
        {"stalled, taken over by another", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const SteppedClock steady;
        FileCommands commands = withoutOsLocks(1000);
        commands.setSteadyClock(steady.clock());
        commands.setStaleLockAfter(1000, 3600 * 1000); // no beat during the test
        {
            const auto lock = commands.lockFolder(dir.path());
            if (c.anotherWrote)
                dir.write(FileCommands::ownerLockFileName(), "host office-pc\npid 4711\ntoken 0a\nbeat 1\n");
            if (c.stalled)
                steady.advance(500);
        }
        EXPECT_EQ(!dir.exists(FileCommands::ownerLockFileName()), c.removed);
        if (!c.removed) {
            EXPECT_TRUE(dir.read(FileCommands::ownerLockFileName()).startsWith("host office-pc"));
        }
        for (const auto &[name, bytes] : dir.snapshot())
            EXPECT_FALSE(name.contains(QStringLiteral("stale"))) << name.toStdString();
    }
}

// On a folder that is not a local disk the lock file joins the operating-system lock:
// through a FUSE mount that lock may only exclude the processes of one mount.
TEST(FolderLockFile, ANetworkFolderTakesTheLockFileAsWellAndWarnsNobody)
{
    TempFolder dir;
    FileCommands remote;
    remote.setNetworkFolderRule([](const QString &) { return true; });
    {
        const auto lock = remote.lockFolder(dir.path());
        EXPECT_TRUE(lock->hasOsLock());
        EXPECT_TRUE(lock->usesLockFile());
        EXPECT_TRUE(dir.exists(FileCommands::ownerLockFileName()));
        // A computer that reaches the folder without the operating-system lock waits.
        EXPECT_EQ(errorOf([&] { withoutOsLocks().lockFolder(dir.path(), 50); }),
                  QStringLiteral("資料夾正被其他裝置寫入，請稍後再試"));
    }
    EXPECT_FALSE(dir.exists(FileCommands::ownerLockFileName()));

    auto storage = std::make_shared<HostFolderStorage>(dir.path(), remote);
    DataFolderRepository repo(storage);
    repo.initialize("青禾");
    repo.saveCase(makeCaseRecord({.id = "CVC-1"}), "", std::nullopt);
    EXPECT_FALSE(storage->lockFilesOnly());
    EXPECT_FALSE(dir.exists(FileCommands::ownerLockFileName()));
    // A local disk takes the operating-system lock alone.
    EXPECT_FALSE(FileCommands().isNetworkFolder(dir.path()));
    EXPECT_FALSE(FileCommands().lockFolder(dir.path(), 50)->usesLockFile());
}

TEST(FolderLockFile, WindowsNetworkPathsAreKnownByTheirShape)
{
    struct Case {
        const char *path;
        bool network;
    };
    const Case cases[] = {
        {"\\\\nas\\shop", true},
        {"//nas/shop", true},
        {"\\\\?\\UNC\\nas\\shop", true},
        {"\\\\?\\unc\\nas\\shop", true},
        {"\\\\?\\C:\\data", false},
        {"\\\\.\\C:\\data", false},
        {"C:\\data", false},
        {"\\data", false},
        {"\\\\", false},
        {"\\\\\\nas", false},
        {"/home/shop", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileCommands::isUncPath(QString::fromUtf8(c.path)), c.network) << c.path;
}

// A lock file deleted by hand while a save holds it lets a second writer in: the first
// one's write must then stop before it replaces anything.
TEST(FolderLockFile, ALockLostDuringASaveStopsThatSave)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows keeps a lock file its holder has open: it cannot be lost during a save";
#endif
    TempFolder dir;
    auto office = std::make_shared<HostFolderStorage>(dir.path(), withoutOsLocks());
    auto site = std::make_shared<HostFolderStorage>(dir.path(), withoutOsLocks());
    DataFolderRepository officeRepo(office);
    DataFolderRepository siteRepo(site);
    officeRepo.initialize("青禾");
    const CaseEntry created = officeRepo.saveCase(makeCaseRecord({.id = "CVC-1"}), "", std::nullopt);

    QString refused;
    office->withWriteLock([&] {
        QFile::remove(dir.file(FileCommands::ownerLockFileName()));
        CaseRecord theirs = created.record;
        theirs.internalNote = "site";
        siteRepo.saveCase(theirs, "", created.record->updatedAt);
        refused = errorOf([&] {
            office->writeTextChecked(DataFolderRepository::casePath(created.folder, QStringLiteral("case.json")),
                                     "{\"id\": \"CVC-1\"}\n", [] {});
        });
    });
    EXPECT_TRUE(refused.contains(QStringLiteral("寫入鎖"))) << refused.toStdString();
    EXPECT_EQ(officeRepo.loadCase("CVC-1")->record->internalNote, "site");
    EXPECT_TRUE(office->lockFilesOnly());
    EXPECT_FALSE(std::make_shared<HostFolderStorage>(dir.path())->lockFilesOnly());
}
