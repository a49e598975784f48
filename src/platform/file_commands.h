#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// The failure text of a file command, as the storage layer shows it.
class FileCommandError : public std::runtime_error {
public:
    explicit FileCommandError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The steps of an atomic write, named so a test can fail any one of them; OsLock is the
// operating-system lock of the folder (ENOLCK there: a folder that cannot lock).
enum class WriteStep { CreateTemp, Write, Fsync, Close, Rename, SyncFolder, OsLock };

// Called after the new content is safely on disk and just before it takes the file's
// place; throwing stops the write and leaves the old file as it was.
using BeforeReplace = std::function<void()>;

// The data folder's write lock, held by this process until the object goes: an
// operating-system lock (fcntl on POSIX, LockFileEx on Windows) on a hidden file in the
// folder. It works between processes of one computer and between computers on an SMB
// or NFS share; the system releases it when the process dies, so no lock outlives a
// crash, and that file's mere existence means nothing.
//
// A folder that refuses such locks (NFS without a lock daemon, some cloud and FUSE
// drives) gets a lock file instead, created exclusively and holding host, process id,
// time and a random token; it is taken over only when its process is known dead or it
// is older than a bound. Such a lock can be lost (deleted by hand, taken over by a
// computer whose clock runs ahead), so a write checks it once more just before it
// replaces anything.
class FolderWriteLock {
public:
    FolderWriteLock(const FolderWriteLock &) = delete;
    FolderWriteLock &operator=(const FolderWriteLock &) = delete;
    ~FolderWriteLock();

    bool usesLockFile() const { return !m_lockFile.isEmpty(); }
    // Throws FileCommandError when the lock file is no longer this lock's.
    void checkStillHeld() const;

private:
    friend class FileCommands;
    FolderWriteLock() = default;
    void releaseOsLock();
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    QString m_lockFile;
    QByteArray m_owner; // the lock file's content as this lock wrote it
};

// The ten file operations on the data folder. Every operation confines `path` to
// `root` first; nothing is cached between calls.
// A file's size, times in nanoseconds since 1970 and identity (0 where unknown).
struct FileStat {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 identity = 0;
};

class FileCommands {
public:
    // Returns an OS error number to fail the step with, or 0 to let it run. A failure
    // injected at Write writes half the bytes first (a short write).
    using FaultInjector = std::function<int(WriteStep)>;

    void setFaultInjector(FaultInjector injector) { m_fault = std::move(injector); }

    QString mobileDataRoot() const;
    void mkdir(const QString &root, const QString &path) const;
    QStringList listFiles(const QString &root, const QString &path) const;
    QStringList listDirs(const QString &root, const QString &path) const;
    void writeBytes(const QString &root, const QString &path, const QByteArray &bytes) const;
    // Creates the file without ever replacing one: false when the name is taken.
    bool createBytes(const QString &root, const QString &path, const QByteArray &bytes) const;
    std::optional<QByteArray> readBytes(const QString &root, const QString &path) const;
    void writeText(const QString &root, const QString &path, std::string_view utf8,
                   const BeforeReplace &beforeReplace = {}) const;
    // The text as UTF-8; a byte-order mark stays in front.
    std::optional<std::string> readText(const QString &root, const QString &path) const;
    bool exists(const QString &root, const QString &path) const;
    // Nothing when no file is there.
    std::optional<FileStat> stat(const QString &root, const QString &path) const;
    void remove(const QString &root, const QString &path) const;
    // Renames a file inside the folder; never replaces one: false when `to` is taken.
    bool renameNew(const QString &root, const QString &from, const QString &to) const;
    // The same for a folder and everything in it, in one step.
    bool renameFolderNew(const QString &root, const QString &from, const QString &to) const;

    // Waits up to `timeoutMs` for the data folder's write lock. Throws FileCommandError
    // "資料夾正被其他裝置寫入，請稍後再試" when it stays taken.
    std::unique_ptr<FolderWriteLock> lockFolder(const QString &root, int timeoutMs = 15000) const;
    // How old a lock file of another computer must be before it counts as left by a
    // program that died (a lock file of this computer counts so as soon as its process
    // is gone).
    void setStaleLockAfter(qint64 ms) { m_staleLockAfterMs = ms; }

    // Removes this program's own hidden temporary files, left by writes that were killed,
    // when they are older than `olderThanSeconds`: in the folder, cases/, every case folder
    // and its attachments/ and photos/. Gives how many went.
    int removeStaleTemporaries(const QString &root, qint64 olderThanSeconds = 24 * 3600) const;

    // The hidden name the write goes through before it replaces `name`: the process id and
    // a random part, so two computers whose processes share an id never share a name.
    static QString temporaryName(const QString &name);
    // A file written outside these commands (a backup made by a zip library) made
    // durable and put in place: flushed to the disk, renamed over `target` (replacing
    // it) and the folder flushed. Both are absolute paths in one folder.
    static void commitFile(const QString &finished, const QString &target);
    // Whether `name` is one of those.
    static bool isTemporaryName(const QString &name);
    // The hidden file the operating-system lock is taken on.
    static QString lockFileName();
    // The hidden lock file of folders that refuse operating-system locks.
    static QString ownerLockFileName();

private:
    enum class Finish { Replace, CreateNew };
    // Writes to a hidden temporary file beside the target, then puts it in place; false
    // only for Finish::CreateNew on a taken name.
    bool writeAtomically(const QString &root, const QString &path, const char *data, qsizetype size,
                         Finish finish, const BeforeReplace &beforeReplace = {}) const;
    int fault(WriteStep step) const { return m_fault ? m_fault(step) : 0; }
    // The lock-file lock, waiting until `deadline` while another holds it.
    std::unique_ptr<FolderWriteLock> lockWithFile(const QString &root, QDeadlineTimer deadline) const;
    // With the operating-system lock held: waits while a computer that could not take
    // that lock holds a lock file; throws when that outlasts the deadline.
    void waitForLockFiles(const QString &root, QDeadlineTimer deadline) const;

    FaultInjector m_fault;
    qint64 m_staleLockAfterMs = 60000;
};

// "The description (os error N)", the shape callers recognise.
QString osErrorText(int code);

} // namespace corvane
