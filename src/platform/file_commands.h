#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvane {

// The failure text of a file command, as the storage layer shows it.
class FileCommandError : public std::runtime_error {
public:
    // InvalidPath: the path itself is refused, whatever is on the disk.
    enum class Kind { Io, InvalidPath };
    explicit FileCommandError(const QString &text, Kind kind = Kind::Io)
        : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind) {}
    const QString &text() const { return m_text; }
    Kind kind() const { return m_kind; }

private:
    QString m_text;
    Kind m_kind;
};

// The steps of an atomic write, named so a test can fail any one of them; OsLock is the
// operating-system lock of the folder (ENOLCK there: a folder that cannot lock), Claimed
// the moment a new file's name is claimed on a folder without hard links, just before
// the finished file is renamed to it.
enum class WriteStep { CreateTemp, Write, Fsync, Close, Rename, SyncFolder, OsLock, Claimed };

// Called after the new content is safely on disk and just before it takes the file's
// place; throwing stops the write and leaves the old file as it was.
using BeforeReplace = std::function<void()>;

// Milliseconds on a clock that never goes back (not the wall clock: lock files are
// judged by what this computer sees change, whatever the other computer's clock says).
using SteadyClock = std::function<qint64()>;

class HeldLockFile;

// The data folder's write lock, held by this process until the object goes: an
// operating-system lock (fcntl on POSIX, LockFileEx on Windows) on a hidden file in the
// folder. It works between processes of one computer and between computers on an SMB
// or NFS share with the kernel's client; the system releases it when the process dies,
// so no lock outlives a crash, and that file's mere existence means nothing.
//
// Such a lock taken through a FUSE or network mount may exclude only the processes of
// that one mount while it succeeds, and some folders refuse it outright. So on a folder
// that is not a local disk, and on one that refuses the lock, the save also takes a
// lock file: created exclusively, holding host, process id and a random token, and a
// heartbeat its holder rewrites while it holds it. A waiter takes it over when its
// process is known dead, or when the heartbeat has not changed for a bound measured on
// the waiter's own steady clock. It can still be lost (deleted by hand), so a write
// checks it once more just before it replaces anything.
class FolderWriteLock {
public:
    FolderWriteLock(const FolderWriteLock &) = delete;
    FolderWriteLock &operator=(const FolderWriteLock &) = delete;
    ~FolderWriteLock();

    bool usesLockFile() const { return m_lockFile != nullptr; }
    bool hasOsLock() const;
    // Throws FileCommandError when the lock file is no longer this lock's.
    void checkStillHeld() const;

private:
    friend class FileCommands;
    FolderWriteLock();
    void releaseOsLock();
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    std::unique_ptr<HeldLockFile> m_lockFile;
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

// A folder found by a listing, with its stat taken in the same pass.
struct FolderStat {
    QString name;
    FileStat stat;
};

class InputFile;

// Tries a step again while another program holds its file (an antivirus scanner or a
// cloud-drive client reads a file just written), waiting longer each time and at most
// `budgetMs` in all. `attempt` gives 0 when it worked, else the error number; `held`
// tells a holder's refusal from other failures. Gives the last error number.
struct HeldFileRetry {
    using Wait = std::function<void(int ms)>;
    static constexpr int kBudgetMs = 4000;
    static int run(const std::function<int()> &attempt, const std::function<bool(int code)> &held,
                   const Wait &wait, int budgetMs = kBudgetMs);
    // Sleeps on this thread.
    static void sleep(int ms);
};

class FileCommands {
public:
    FileCommands();
    // Returns an OS error number to fail the step with, or 0 to let it run. A failure
    // injected at Write writes half the bytes first (a short write).
    using FaultInjector = std::function<int(WriteStep)>;
    // A file's bytes a piece at a time, for files too big to hold: each call gives the
    // next piece, an empty one at the end. It may throw to stop the write.
    using NextPiece = std::function<QByteArrayView()>;

    void setFaultInjector(FaultInjector injector) { m_fault = std::move(injector); }
    // How a step waits before it tries again at a file another program holds.
    void setHeldFileWait(HeldFileRetry::Wait wait) { m_heldWait = std::move(wait); }

    QString mobileDataRoot() const;
    void mkdir(const QString &root, const QString &path) const;
    QStringList listFiles(const QString &root, const QString &path) const;
    QStringList listDirs(const QString &root, const QString &path) const;
    // listDirs with each folder's times and identity, in one enumeration of the folder
    // (Windows gives no identity there: 0).
    std::vector<FolderStat> listDirStats(const QString &root, const QString &path) const;
    void writeBytes(const QString &root, const QString &path, const QByteArray &bytes) const;
    // Creates the file without ever replacing one: false when the name is taken.
    bool createBytes(const QString &root, const QString &path, const QByteArray &bytes) const;
    std::optional<QByteArray> readBytes(const QString &root, const QString &path) const;
    // createBytes with the bytes given in pieces; nothing is left when `next` throws.
    bool createStreamed(const QString &root, const QString &path, const NextPiece &next) const;
    // The file opened to be read a piece at a time; none when no file is there.
    std::unique_ptr<InputFile> openInput(const QString &root, const QString &path) const;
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
    // How long a lock file's heartbeat must stay unchanged before it counts as left by
    // a program that died (a lock file of this computer counts so as soon as its process
    // is gone). Its holder rewrites the heartbeat every `beatEveryMs`.
    void setStaleLockAfter(qint64 ms, qint64 beatEveryMs = 0);
    // The clock lock files are watched and their heartbeats are timed by.
    void setSteadyClock(SteadyClock clock) { m_steady = std::move(clock); }
    // Whether the folder is a network or FUSE mount; a test may pretend.
    void setNetworkFolderRule(std::function<bool(const QString &root)> rule) { m_networkRule = std::move(rule); }
    bool isNetworkFolder(const QString &root) const;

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
    // Whether `name` is one of those, or the claim of a new file's name on a folder
    // without hard links (swept by the same age).
    static bool isTemporaryName(const QString &name);
    // A Windows network path (\\server\share, \\?\UNC\server\share), whatever
    // the system this runs on.
    static bool isUncPath(const QString &path);
    // The hidden file the operating-system lock is taken on.
    static QString lockFileName();
    // The hidden lock file of folders that refuse operating-system locks.
    static QString ownerLockFileName();

private:
    enum class Finish { Replace, CreateNew };
    // Writes to a hidden temporary file beside the target, then puts it in place; false
    // only for Finish::CreateNew on a taken name.
    bool writeAtomically(const QString &root, const QString &path, const NextPiece &next, Finish finish,
                         const BeforeReplace &beforeReplace = {}) const;
    int fault(WriteStep step) const { return m_fault ? m_fault(step) : 0; }
    // Adds the lock file to `lock`, waiting until `deadline` while another holds it.
    void takeLockFile(FolderWriteLock &lock, const QString &root, QDeadlineTimer deadline) const;
    std::unique_ptr<FolderWriteLock> lockWithFileOnly(const QString &root, QDeadlineTimer deadline) const;
    // With the operating-system lock held on a local disk: waits while a computer that
    // could not take that lock holds a lock file; throws when that outlasts the deadline.
    void waitForLockFiles(const QString &root, QDeadlineTimer deadline) const;
    // Whether the lock file, seen now with `content`, was left by a program that died.
    bool isLeftBehind(const QString &path, const QByteArray &content) const;
    qint64 steadyNow() const;

    // What this process last saw of each lock file and since when (shared by the copies
    // of these commands, as one save's wait may not outlast the bound).
    struct LockWatch;

    FaultInjector m_fault;
    HeldFileRetry::Wait m_heldWait = &HeldFileRetry::sleep;
    qint64 m_staleLockAfterMs = 10000;
    qint64 m_beatEveryMs = 1000;
    SteadyClock m_steady;
    std::function<bool(const QString &)> m_networkRule;
    std::shared_ptr<LockWatch> m_watch;
};

// A file read a piece at a time, for files too big to hold; closed when it goes.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile();

    // False when no file is there; other failures throw FileCommandError.
    bool open(const QString &path);
    // Up to `size` bytes into `into`; 0 at the end.
    qsizetype read(char *into, qsizetype size);

private:
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// A file written outside the data folder (a backup archive libzip makes), written at any
// offset; the system's failures come as FileCommandError in the user's words, as every
// save's do. Closed when it goes.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();

    // A failure injected at CreateTemp fails the open, at Write every write.
    void setFaultInjector(FileCommands::FaultInjector injector) { m_fault = std::move(injector); }
    // Created, or emptied when it is there.
    void open(const QString &path);
    void writeAt(qint64 offset, const char *data, qsizetype size);
    void close();
    bool isOpen() const;

private:
    int fault(WriteStep step) const { return m_fault ? m_fault(step) : 0; }
    FileCommands::FaultInjector m_fault;
#ifdef _WIN32
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Which numbers an error code speaks: errno values (std::generic_category everywhere, and
// std::system_category on POSIX) or Windows error numbers (std::system_category there).
// A mingw build gets both from std::filesystem, and ENOTDIR (20) read as a Windows
// number would be "bad unit", ENOSPC (28) "out of paper".
enum class ErrorNumbers { Errno, Windows };
ErrorNumbers nativeErrorNumbers();
ErrorNumbers numbersOf(const std::error_code &code, ErrorNumbers systemNumbers = nativeErrorNumbers());

// The Windows error numbers the file commands tell in the user's words.
namespace WindowsError {
enum : int {
    FileNotFound = 2, PathNotFound = 3, TooManyOpenFiles = 4, AccessDenied = 5, NotSameDevice = 17,
    WriteProtect = 19, NotReady = 21, Crc = 23, SharingViolation = 32, LockViolation = 33, HandleDiskFull = 39,
    BadNetpath = 53, UnexpNetErr = 59, NetnameDeleted = 64, FileExists = 80, DiskFull = 112, SemTimeout = 121,
    InvalidName = 123, DirNotEmpty = 145, AlreadyExists = 183, FilenameExcedRange = 206, Directory = 267,
    DeletePending = 303, IoDevice = 1117, DiskQuotaExceeded = 1295,
};
} // namespace WindowsError

// The description of an error number, in the user's language where we know it.
QString describeError(int code, ErrorNumbers numbers);
// "The description (os error N)", the shape callers recognise; a bare number is this
// system's own kind.
QString osErrorText(int code);
QString osErrorText(const std::error_code &code);

} // namespace corvane
