// The lock file that joins the operating-system lock on network and FUSE folders and
// stands in for it on folders that refuse one. Written with Qt's file API alone: an
// exclusive create (O_CREAT|O_EXCL on POSIX, CREATE_NEW on Windows) is what makes it a
// lock.
#include "platform/file_commands.h"
#include "platform/file_commands_os.h"
#include "platform/path_rules.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace corvane {

namespace {

const QString kFolderBusy = QStringLiteral("資料夾正被其他裝置寫入，請稍後再試");
const QString kLockLost =
    QStringLiteral("資料夾的寫入鎖被移除或被其他裝置取走，為免蓋掉別人的變更，這次儲存已停止，請再試一次");

// The heartbeat is the file's last line, always as wide, rewritten in place: a reader
// whose file system remembers the old size still reads the whole file.
constexpr int kBeatDigits = 16;
const QByteArray kBeatLine = "beat ";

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
        return true; // unknown: only the heartbeat can tell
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

QByteArray beatText(quint64 beat)
{
    return kBeatLine + QByteArray::number(beat, 16).rightJustified(kBeatDigits, '0') + '\n';
}

// Pushes what was written to the file's server; a heartbeat only counts once it is there.
bool flushToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef _WIN32
    // Qt keeps a file opened by name as a native handle and gives no descriptor for it;
    // WriteFile has passed the bytes to the share's client then.
    const int fd = file.handle();
    return fd < 0 || FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Takes a lock file away, but only the very one judged: it is renamed to a name of our
// own first, and put back when it turns out to be another.
void takeAway(const QString &path, const std::function<bool(const QByteArray &)> &isTheOne)
{
    const QString aside = path + QStringLiteral(".stale-")
                          + QString::number(QRandomGenerator::system()->generate64(), 16);
    if (!QFile::rename(path, aside))
        return; // someone else was quicker
    const auto content = readLockFile(aside);
    if (content && isTheOne(*content))
        QFile::remove(aside);
    else if (!QFile::rename(aside, path))
        QFile::remove(aside); // a newer lock exists again; this one's holder will notice
}

void pause()
{
    QThread::msleep(5 + QRandomGenerator::global()->bounded(10));
}

} // namespace

// A lock file this process created and holds: the open file, and the thread that
// rewrites its heartbeat until the lock goes.
class HeldLockFile {
public:
    HeldLockFile(QString path, QByteArray token, SteadyClock clock, qint64 staleAfterMs, qint64 beatEveryMs)
        : m_path(std::move(path)), m_token(std::move(token)), m_clock(std::move(clock)),
          m_staleAfterMs(staleAfterMs), m_beatEveryMs(beatEveryMs), m_file(m_path)
    {
    }

    // Creates the file exclusively: false when it exists. Throws when it could neither be
    // created nor written.
    bool create(const QByteArray &content)
    {
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return false;
        if (m_file.write(content) != content.size() || !flushToDisk(m_file)) {
            const QString error = m_file.errorString();
            m_file.close();
            QFile::remove(m_path);
            throw FileCommandError(QStringLiteral("無法在資料夾建立寫入鎖：") + error);
        }
        m_beatAt = content.size() - beatText(0).size();
        m_lastBeat = m_clock();
        m_beater = std::thread([this] { beatUntilReleased(); });
        return true;
    }

    ~HeldLockFile() { release(); }

    // Why the last create failed.
    QString error() const { return m_file.errorString(); }
    bool isOurs(const QByteArray &content) const { return content.contains(m_token); }

    void checkStillHeld() const
    {
        const auto content = readLockFile(m_path);
        if (!content || !isOurs(*content))
            throw FileCommandError(kLockLost);
    }

private:
    void beatUntilReleased()
    {
        std::unique_lock guard(m_mutex);
        for (quint64 beat = 1;; ++beat) {
            if (m_wake.wait_for(guard, std::chrono::milliseconds(m_beatEveryMs), [this] { return m_stop; }))
                return;
            const QByteArray text = beatText(beat);
            if (m_file.seek(m_beatAt) && m_file.write(text) == text.size() && flushToDisk(m_file))
                m_lastBeat = m_clock();
        }
    }

    // The file goes with the lock. While our heartbeat was seen in time nobody can have
    // taken it over, so it is removed without reading it back: a network file system
    // that answers a read from its cache must not make us leave a live lock behind.
    // Only after our heartbeat stalled past half the bound is the file checked first.
    void release()
    {
        if (!m_beater.joinable())
            return;
        {
            const std::lock_guard guard(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_beater.join();
        m_file.close();
        if (m_clock() - m_lastBeat < m_staleAfterMs / 2) {
            // A reader of the file may hold it open for a moment (Windows refuses then).
            for (int attempt = 0; attempt < 20; ++attempt) {
                if (QFile::remove(m_path) || !QFile::exists(m_path))
                    return;
                pause();
            }
            return; // nobody beats it now: a waiter takes it over after the bound
        }
        takeAway(m_path, [this](const QByteArray &content) { return isOurs(content); });
    }

    const QString m_path;
    const QByteArray m_token;
    const SteadyClock m_clock;
    const qint64 m_staleAfterMs;
    const qint64 m_beatEveryMs;
    QFile m_file;
    qint64 m_beatAt = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<qint64> m_lastBeat = 0;
    std::thread m_beater;
};

struct FileCommands::LockWatch {
    struct Seen {
        QByteArray content;
        qint64 since = 0;
    };
    std::mutex mutex;
    std::map<QString, Seen> seen;
};

FileCommands::FileCommands() : m_watch(std::make_shared<LockWatch>()) {}

void FileCommands::setStaleLockAfter(qint64 ms, qint64 beatEveryMs)
{
    m_staleLockAfterMs = ms;
    // Several beats inside the bound, so one slow write does not make a lock look dead.
    m_beatEveryMs = beatEveryMs > 0 ? beatEveryMs : std::max<qint64>(1, std::min<qint64>(1000, ms / 5));
}

namespace {

qint64 systemSteadyNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

qint64 FileCommands::steadyNow() const
{
    return m_steady ? m_steady() : systemSteadyNow();
}

QString FileCommands::ownerLockFileName()
{
    return QStringLiteral(".corvane-write.lockfile");
}

FolderWriteLock::FolderWriteLock() = default;

bool FolderWriteLock::hasOsLock() const
{
#ifdef _WIN32
    return m_handle != nullptr;
#else
    return m_fd >= 0;
#endif
}

void FolderWriteLock::checkStillHeld() const
{
    if (m_lockFile)
        m_lockFile->checkStillHeld();
}

FolderWriteLock::~FolderWriteLock()
{
    m_lockFile.reset(); // the lock file goes before the lock that let us take it
    releaseOsLock();
}

// Left by a program that died: its process is gone (this computer), or its content, the
// heartbeat with it, stayed the same for the bound on our own clock. The file's time is
// not used: it is the other computer's or the server's clock, not ours.
bool FileCommands::isLeftBehind(const QString &path, const QByteArray &content) const
{
    const Owner owner = ownerOf(content);
    if (owner.host == QSysInfo::machineHostName() && owner.pid != QCoreApplication::applicationPid()
        && !processAlive(owner.pid))
        return true;
    const qint64 now = steadyNow();
    const std::lock_guard guard(m_watch->mutex);
    const auto seen = m_watch->seen.find(path);
    if (seen == m_watch->seen.end() || seen->second.content != content) {
        m_watch->seen[path] = {content, now};
        return false;
    }
    return now - seen->second.since >= m_staleLockAfterMs;
}

void FileCommands::takeLockFile(FolderWriteLock &lock, const QString &root, QDeadlineTimer deadline) const
{
    const QString path = confinePath(root, ownerLockFileName());
    const QByteArray token = "token " + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    const QByteArray content = "host " + QSysInfo::machineHostName().toUtf8() + "\npid "
                               + QByteArray::number(QCoreApplication::applicationPid()) + '\n' + token + '\n'
                               + beatText(0);
    // The lock may outlive these commands: its heartbeat keeps a clock of its own.
    const SteadyClock clock = m_steady ? m_steady : SteadyClock(systemSteadyNow);
    for (int refused = 0;;) {
        auto held = std::make_unique<HeldLockFile>(path, token, clock, m_staleLockAfterMs, m_beatEveryMs);
        if (held->create(content)) {
            {
                const std::lock_guard guard(m_watch->mutex);
                m_watch->seen.erase(path);
            }
            lock.m_lockFile = std::move(held);
            return;
        }
        const auto found = readLockFile(path);
        if (!found) {
            if (QFile::exists(path)) {
                // There, but not readable just now (still being created, or a share's
                // moment): wait as for any lock.
                if (deadline.hasExpired())
                    throw FileCommandError(kFolderBusy);
                pause();
                continue;
            }
            // Not taken, yet not creatable: a read-only or vanished folder (or a lock file
            // that went just now: try again a few times).
            if (++refused >= 3 || deadline.hasExpired())
                throw FileCommandError(QStringLiteral("無法在資料夾建立寫入鎖：") + held->error());
            pause();
            continue;
        }
        refused = 0;
        if (isLeftBehind(path, *found)) {
            takeAway(path, [&](const QByteArray &now) { return now == *found; });
            const std::lock_guard guard(m_watch->mutex);
            m_watch->seen.erase(path);
            continue;
        }
        if (deadline.hasExpired())
            throw FileCommandError(kFolderBusy);
        pause();
    }
}

std::unique_ptr<FolderWriteLock> FileCommands::lockWithFileOnly(const QString &root, QDeadlineTimer deadline) const
{
    std::unique_ptr<FolderWriteLock> lock(new FolderWriteLock);
    takeLockFile(*lock, root, deadline);
    return lock;
}

void FileCommands::waitForLockFiles(const QString &root, QDeadlineTimer deadline) const
{
    const QString path = confinePath(root, ownerLockFileName());
    for (;;) {
        const auto content = readLockFile(path);
        if (!content || isLeftBehind(path, *content))
            return;
        if (deadline.hasExpired())
            throw FileCommandError(kFolderBusy);
        pause();
    }
}

bool FileCommands::isNetworkFolder(const QString &root) const
{
    return m_networkRule ? m_networkRule(root) : os::isNetworkFolder(root);
}

} // namespace corvane
