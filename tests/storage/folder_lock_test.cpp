// Folders that refuse operating-system locks (NFS without a lock daemon, some cloud and
// FUSE drives) are guarded by a lock file. The seam: an injected ENOLCK at the lock step.
#include "platform/file_commands.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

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
    dir.write(FileCommands::ownerLockFileName(), "host " + host + "\npid " + QByteArray::number(pid) + "\ntime x\ntoken t\n");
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

TEST(FolderLockFile, AStaleLockFileIsTakenOverAndALiveOneIsNot)
{
    struct Case {
        const char *what;
        QByteArray host;
        qint64 pid;
        qint64 ageMs;
        bool takenOver;
    };
    const QByteArray here = QSysInfo::machineHostName().toUtf8();
    const Case cases[] = {
        {"this computer, process gone", here, 999999999, 0, true},
        {"this computer, process alive", here, 1, 0, false},
        {"another computer, fresh", "office-pc", 4711, 0, false},
        {"another computer, older than the bound", "office-pc", 4711, 5000, true},
        {"half written, fresh", "", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        plantLockFile(dir, c.host, c.pid, c.ageMs);
        const FileCommands commands = withoutOsLocks(1000);
        if (c.takenOver) {
            const auto lock = commands.lockFolder(dir.path(), 200);
            EXPECT_TRUE(dir.read(FileCommands::ownerLockFileName()).contains(
                "pid " + QByteArray::number(QCoreApplication::applicationPid())));
        } else {
            EXPECT_EQ(errorOf([&] { commands.lockFolder(dir.path(), 100); }),
                      QStringLiteral("資料夾正被其他裝置寫入，請稍後再試"));
            EXPECT_TRUE(dir.read(FileCommands::ownerLockFileName()).startsWith("host " + c.host));
        }
        // Nothing is left beside it.
        for (const auto &[name, bytes] : dir.snapshot())
            EXPECT_FALSE(name.contains(QStringLiteral("stale"))) << name.toStdString();
    }
}

// A lock file deleted by hand while a save holds it lets a second writer in: the first
// one's write must then stop before it replaces anything.
TEST(FolderLockFile, ALockLostDuringASaveStopsThatSave)
{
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
