// The lock file that stands in for the operating-system lock on folders that refuse
// one. Written with Qt's file API alone: an exclusive create (O_CREAT|O_EXCL on POSIX,
// CREATE_NEW on Windows) is what makes it a lock.
#include "platform/file_commands.h"
#include "platform/path_rules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace corvane {

namespace {

const QString kFolderBusy = QStringLiteral("資料夾正被其他裝置寫入，請稍後再試");
const QString kLockLost =
    QStringLiteral("資料夾的寫入鎖被移除或被其他裝置取走，為免蓋掉別人的變更，這次儲存已停止，請再試一次");

struct Owner {
    QString host;
    qint64 pid = 0;
};

Owner ownerOf(const QByteArray &text)
{
    Owner owner;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("host "))
            owner.host = QString::fromUtf8(line.mid(5));
        else if (line.startsWith("pid "))
            owner.pid = line.mid(4).toLongLong();
    }
    return owner;
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return true; // unknown: only the age can tell
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

std::optional<QByteArray> readLockFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(4096);
}

// Left by a program that died: its process is gone (this computer), or the file is older
// than the bound. A file still being written (empty) counts by its age alone.
bool isStale(const QString &path, const QByteArray &content, qint64 staleAfterMs)
{
    const Owner owner = ownerOf(content);
    if (owner.host == QSysInfo::machineHostName() && owner.pid != QCoreApplication::applicationPid()
        && !processAlive(owner.pid))
        return true;
    const QDateTime modified = QFileInfo(path).lastModified();
    return modified.isValid() && modified.msecsTo(QDateTime::currentDateTimeUtc()) > staleAfterMs;
}

// Takes a stale lock file away, but only the very one judged stale: it is renamed to a
// name of our own first, and put back when it turns out to be another, fresh one.
void takeAway(const QString &path, const QByteArray &judged)
{
    const QString aside = path + QStringLiteral(".stale-")
                          + QString::number(QRandomGenerator::system()->generate64(), 16);
    if (!QFile::rename(path, aside))
        return; // someone else was quicker
    if (readLockFile(aside) == judged)
        QFile::remove(aside);
    else if (!QFile::rename(aside, path))
        QFile::remove(aside); // a newer lock exists again; this one's holder will notice
}

void pause()
{
    QThread::msleep(5 + QRandomGenerator::global()->bounded(10));
}

} // namespace

QString FileCommands::ownerLockFileName()
{
    return QStringLiteral(".corvane-write.lockfile");
}

void FolderWriteLock::checkStillHeld() const
{
    if (m_lockFile.isEmpty())
        return;
    if (readLockFile(m_lockFile) != m_owner)
        throw FileCommandError(kLockLost);
}

FolderWriteLock::~FolderWriteLock()
{
    if (!m_lockFile.isEmpty() && readLockFile(m_lockFile) == m_owner)
        QFile::remove(m_lockFile);
    releaseOsLock();
}

std::unique_ptr<FolderWriteLock> FileCommands::lockWithFile(const QString &root, QDeadlineTimer deadline) const
{
    const QString path = confinePath(root, ownerLockFileName());
    const QByteArray owner = "host " + QSysInfo::machineHostName().toUtf8() + "\npid "
                             + QByteArray::number(QCoreApplication::applicationPid()) + "\ntime "
                             + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + "\ntoken "
                             + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + "\n";
    for (int refused = 0;;) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const bool written = file.write(owner) == owner.size() && file.flush();
            file.close();
            if (!written) {
                QFile::remove(path);
                throw FileCommandError(file.errorString());
            }
            std::unique_ptr<FolderWriteLock> lock(new FolderWriteLock);
            lock->m_lockFile = path;
            lock->m_owner = owner;
            return lock;
        }
        if (!QFileInfo::exists(path)) {
            // Not taken, yet not creatable: a read-only or vanished folder (or a lock file
            // that went just now: try again a few times).
            if (++refused >= 3 || deadline.hasExpired())
                throw FileCommandError(QStringLiteral("無法在資料夾建立寫入鎖：") + file.errorString());
            pause();
            continue;
        }
        refused = 0;
        if (const auto content = readLockFile(path); content && isStale(path, *content, m_staleLockAfterMs)) {
            takeAway(path, *content);
            continue;
        }
        if (deadline.hasExpired())
            throw FileCommandError(kFolderBusy);
        pause();
    }
}

void FileCommands::waitForLockFiles(const QString &root, QDeadlineTimer deadline) const
{
    const QString path = confinePath(root, ownerLockFileName());
    for (;;) {
        const auto content = readLockFile(path);
        if (!content || isStale(path, *content, m_staleLockAfterMs))
            return;
        if (deadline.hasExpired())
            throw FileCommandError(kFolderBusy);
        pause();
    }
}

} // namespace corvane
