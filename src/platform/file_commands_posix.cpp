// The POSIX half of the file commands (Linux, macOS).
#include "platform/file_commands_os.h"

#include "model/utf8.h"
#include "platform/path_rules.h"

#include <QFile>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#if defined(__linux__)
#include <sys/vfs.h>
#elif defined(__APPLE__)
#include <cstring>
#include <sys/mount.h>
#include <sys/param.h>
#endif
#include <system_error>
#include <unistd.h>

namespace corvane {

namespace os {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

Kind kindAt(int dirFd, const char *name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::None;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::None;
}

Kind targetKindOf(const QString &path)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        return Kind::None;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::None;
}

QStringList listEntries(const QString &folder, Kind wanted)
{
    if (targetKindOf(folder) != Kind::Folder)
        return {};
    DIR *dir = ::opendir(native(folder).constData());
    if (!dir)
        failWith(errno);
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        // The entry's own type spares a stat per entry; some file systems leave it unknown.
        Kind kind = Kind::None;
        switch (entry->d_type) {
        case DT_DIR:
            kind = Kind::Folder;
            break;
        case DT_REG:
            kind = Kind::File;
            break;
        case DT_LNK:
            kind = Kind::Link;
            break;
        case DT_UNKNOWN:
            kind = kindAt(::dirfd(dir), entry->d_name);
            break;
        default:
            break;
        }
        if (kind == wanted)
            names << QString::fromUtf8(entry->d_name); // invalid bytes become U+FFFD
    }
    ::closedir(dir);
    return sortedByUtf8(names);
}

std::vector<FolderStat> listFolderStats(const QString &folder)
{
    if (targetKindOf(folder) != Kind::Folder)
        return {};
    DIR *dir = ::opendir(native(folder).constData());
    if (!dir)
        failWith(errno);
    // The names go into one buffer: tens of thousands of them are listed every few seconds.
    struct Found {
        size_t at;
        size_t size;
        FileStat stat;
    };
    std::string names;
    std::vector<Found> found;
    bool plainNames = true;
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        // The entry's type spares the stat of every file and link; folders need theirs
        // for the times anyway.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue; // gone meanwhile, or not a folder after all
        const std::string_view name(entry->d_name);
        found.push_back({names.size(), name.size(),
                         FileStat{0, ns(st.st_mtim), ns(st.st_ctim), (quint64(st.st_dev) << 40) ^ quint64(st.st_ino)}});
        names.append(name);
        plainNames = plainNames && isValidUtf8(name);
    }
    ::closedir(dir);
    const auto nameOf = [&](const Found &f) { return std::string_view(names).substr(f.at, f.size); };
    std::vector<FolderStat> entries;
    entries.reserve(found.size());
    if (!plainNames) {
        for (const Found &f : found)
            entries.push_back({QString::fromUtf8(nameOf(f)), f.stat}); // invalid bytes become U+FFFD
        return sortedByUtf8(std::move(entries));
    }
    // Valid UTF-8 sorts by its bytes as its text does.
    std::sort(found.begin(), found.end(), [&](const Found &a, const Found &b) { return nameOf(a) < nameOf(b); });
    for (const Found &f : found)
        entries.push_back({QString::fromUtf8(nameOf(f)), f.stat});
    return entries;
}

std::optional<QByteArray> readWhole(const QString &path)
{
    if (targetKindOf(path) != Kind::File)
        return std::nullopt;
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failWith(errno);
#if defined(__linux__)
    // A FUSE mount's kernel side may still hold the size of a file that another mount
    // replaced since, and cut the read there; the mount itself learnt the new size when
    // it opened the file, so ask it once more.
    struct statfs mount;
    if (::fstatfs(fd, &mount) == 0 && static_cast<unsigned long>(mount.f_type) == 0x65735546UL) {
        struct statx fresh;
        ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh);
    }
#endif
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            failWith(code);
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    return bytes;
}

void makeFolders(const QString &path)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(native(path).toStdString()), ec);
    if (ec)
        failWith(ec);
}

bool existsAt(const QString &path)
{
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0;
}

std::optional<FileStat> statAt(const QString &path)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return FileStat{qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim),
                    (quint64(st.st_dev) << 40) ^ quint64(st.st_ino)};
}

void removeAt(const QString &resolved)
{
    // A link is removed itself, never what it points at.
    struct stat st;
    if (::lstat(native(resolved).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        failWith(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(native(resolved).toStdString()), ec);
        if (ec)
            failWith(ec);
    } else if (::unlink(native(resolved).constData()) != 0 && errno != ENOENT) {
        failWith(errno);
    }
}

bool isNetworkFolder(const QString &path)
{
#if defined(__linux__)
    struct statfs st;
    if (::statfs(native(path).constData(), &st) != 0)
        return false;
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0x65735546UL: // FUSE: sshfs, rclone, smbnetfs, cloud drives
    case 0x6969UL:     // NFS
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x517BUL:     // SMB
    case 0x01021997UL: // 9p
    case 0x5346414FUL: // AFS
    case 0x6B414653UL: // kAFS
    case 0x73757245UL: // Coda
    case 0x564CUL:     // NCP
    case 0x00C36400UL: // Ceph
    case 0x786F4256UL: // VirtualBox shared folder
        return true;
    default:
        return false;
    }
#elif defined(__APPLE__)
    struct statfs st;
    if (::statfs(native(path).constData(), &st) != 0)
        return false;
    return !(st.f_flags & MNT_LOCAL) || std::strstr(st.f_fstypename, "fuse") != nullptr;
#else
    (void)path;
    return false;
#endif
}

} // namespace os

using namespace os;

namespace {

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

// The hidden name that claims `to` while a finished file is renamed to it, on folders
// that can neither rename without replacing nor make hard links.
QByteArray claimOf(const char *to)
{
    const QString target = QFile::decodeName(to);
    return native(parentOf(target) + QStringLiteral("/.") + finalName(target) + QStringLiteral(".claim"));
}

// The claim is taken exclusively, so two of our writers never place one name at once;
// the name itself only ever appears as the finished file, so a kill leaves nothing under
// it but hidden leftovers (the claim and the temporary file, swept by their age).
int placeByClaim(const char *from, const char *to, const std::function<int()> &claimed)
{
    const QByteArray claim = claimOf(to);
    const int fd = ::open(claim.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    int code = 0;
    struct stat st;
    if (::lstat(to, &st) == 0)
        code = EEXIST;
    else if (errno != ENOENT)
        code = errno;
    else if ((code = claimed()) == 0 && ::rename(from, to) != 0)
        code = errno;
    ::unlink(claim.constData());
    return code;
}

// Puts `from` at `to` unless `to` exists: 0, EEXIST, or another error number.
int placeWithoutReplacing(const char *from, const char *to, const std::function<int()> &claimed)
{
#if defined(__linux__) && defined(SYS_renameat2)
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // EINVAL or ENOSYS where the flag is unknown, and whatever a FUSE or network drive
    // answers instead: a hard link next.
#endif
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // No hard links either: EPERM or ENOTSUP, EIO from some cloud mounts, or anything else.
    return placeByClaim(from, to, claimed);
}

void syncFolder(const QString &folder, int &code)
{
    const int dirFd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        if (::fsync(dirFd) != 0)
            code = errno;
        ::close(dirFd);
    }
}

} // namespace

void FileCommands::commitFile(const QString &finished, const QString &target)
{
    const int fd = ::open(native(finished).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failWith(errno);
    const int synced = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (synced != 0)
        failWith(code);
    if (::rename(native(finished).constData(), native(target).constData()) != 0)
        failWith(errno);
    // Some network and FUSE file systems cannot sync a folder: the file is in place anyway.
    int folderCode = 0;
    syncFolder(parentOf(target), folderCode);
    if (folderCode != 0 && folderCode != EINVAL && folderCode != ENOTSUP && folderCode != EBADF)
        failWith(folderCode);
}

bool FileCommands::writeAtomically(const QString &root, const QString &path, const NextPiece &next,
                                   Finish finish, const BeforeReplace &beforeReplace) const
{
    const QString resolved = confinePath(root, path);
    requireRoot(root);
    const QString name = finalName(resolved);
    if (isDriveRoot(name))
        throw FileCommandError(QStringLiteral("invalid file name"));
    const QString parent = parentOf(resolved);
    makeFolders(parent);
    const QByteArray temp = native(parent + u'/' + temporaryName(name));

    int fd = -1;
    auto discard = [&] {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ::unlink(temp.constData());
    };
    auto abandon = [&](int code) {
        discard();
        failWith(code);
    };
    if (int code = fault(WriteStep::CreateTemp))
        abandon(code);
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        abandon(errno);
    const int shortWrite = fault(WriteStep::Write);
    for (;;) {
        QByteArrayView piece;
        try {
            piece = next();
        } catch (...) {
            discard();
            throw;
        }
        if (piece.isEmpty())
            break;
        const qsizetype toWrite = shortWrite ? piece.size() / 2 : piece.size();
        qsizetype written = 0;
        while (written < toWrite) {
            const ssize_t done = ::write(fd, piece.data() + written, static_cast<size_t>(toWrite - written));
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                abandon(errno);
            }
            written += done;
        }
        if (shortWrite)
            break;
    }
    if (shortWrite)
        abandon(shortWrite);
    // A failed fsync leaves the page cache in an unknown state: the write has failed.
    if (int code = fault(WriteStep::Fsync))
        abandon(code);
    if (::fsync(fd) != 0)
        abandon(errno);
    if (int code = fault(WriteStep::Close))
        abandon(code);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) // network file systems report deferred write errors here
        abandon(errno);
    if (beforeReplace) {
        try {
            beforeReplace();
        } catch (...) {
            discard();
            throw;
        }
    }
    if (int code = fault(WriteStep::Rename))
        abandon(code);
    if (finish == Finish::CreateNew) {
        const int placed =
            placeWithoutReplacing(temp.constData(), native(resolved).constData(), [this] { return fault(WriteStep::Claimed); });
        if (placed == EEXIST) {
            discard();
            return false;
        }
        if (placed != 0)
            abandon(placed);
    } else if (::rename(temp.constData(), native(resolved).constData()) != 0) {
        abandon(errno);
    }

    // Make the rename itself durable. Some network and FUSE file systems cannot sync a
    // folder at all; that is no failure of this write.
    int code = fault(WriteStep::SyncFolder);
    if (code == 0)
        syncFolder(parent, code);
    if (code != 0 && code != EINVAL && code != ENOTSUP && code != EBADF)
        failWith(code);
    return true;
}

bool FileCommands::renameNew(const QString &root, const QString &from, const QString &to) const
{
    const QString source = confinePath(root, from);
    const QString target = confinePath(root, to);
    requireRoot(root);
    const int placed = placeWithoutReplacing(native(source).constData(), native(target).constData(),
                                             [this] { return fault(WriteStep::Claimed); });
    if (placed == EEXIST)
        return false;
    if (placed != 0)
        failWith(placed);
    int ignored = 0;
    syncFolder(parentOf(target), ignored);
    return true;
}

bool FileCommands::renameFolderNew(const QString &root, const QString &from, const QString &to) const
{
    const QString source = confinePath(root, from);
    const QString target = confinePath(root, to);
    requireRoot(root);
    const QByteArray s = native(source);
    const QByteArray t = native(target);
#if defined(__linux__) && defined(SYS_renameat2)
    const bool renamed =
        ::syscall(SYS_renameat2, AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0;
    if (!renamed && errno == EEXIST)
        return false;
    if (!renamed && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        failWith(errno);
#else
    const bool renamed = false;
#endif
    if (!renamed) {
        // Claimed by an empty folder first: a rename replaces a folder only while it is
        // empty, so one that another computer filled meanwhile stays as it is.
        if (::mkdir(t.constData(), 0777) != 0) {
            if (errno == EEXIST)
                return false;
            failWith(errno);
        }
        if (::rename(s.constData(), t.constData()) != 0) {
            const int code = errno;
            ::rmdir(t.constData());
            if (code == ENOTEMPTY || code == EEXIST)
                return false;
            failWith(code);
        }
    }
    int ignored = 0;
    syncFolder(parentOf(target), ignored);
    return true;
}

void FolderWriteLock::releaseOsLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
    m_fd = -1;
}

namespace {

// Locks one byte of the lock file without waiting: 0, or the error number.
int tryLockByte(int fd, off_t byte, short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
#ifdef F_OFD_SETLK
    // Owned by this open file, so two threads of one process exclude each other too.
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
#endif
    return ::fcntl(fd, F_SETLK, &range) == 0 ? 0 : errno;
}

bool isBusy(int code)
{
    return code == EACCES || code == EAGAIN || code == EINTR;
}

} // namespace

std::unique_ptr<FolderWriteLock> FileCommands::lockFolder(const QString &root, int timeoutMs) const
{
    const QString file = confinePath(root, lockFileName());
    requireRoot(root);
    std::unique_ptr<FolderWriteLock> lock(new FolderWriteLock);
    const int fd = ::open(native(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        failWith(errno);
    const QDeadlineTimer deadline(timeoutMs);
    // Byte 1 is a turnstile in front of the lock on byte 0: a writer that has just let go
    // must pass the turnstile again, which the one waiting holds, so a writer saving in
    // quick succession cannot starve another (these locks are not fair by themselves).
    // A program that locks the whole file excludes both.
    bool turnstile = false;
    for (;;) {
        int code = fault(WriteStep::OsLock);
        if (code == 0)
            code = tryLockByte(fd, turnstile ? 0 : 1, F_WRLCK);
        if (code == 0 && turnstile)
            break;
        if (code == 0) {
            turnstile = true;
            continue;
        }
        if (!isBusy(code)) {
            // A file system that cannot lock at all (NFS without a lock daemon, some FUSE
            // and cloud drives).
            ::close(fd);
            return lockWithFileOnly(root, deadline);
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            throw FileCommandError(folderBusyText());
        }
        QThread::usleep(turnstile ? 200 : 2000);
    }
    tryLockByte(fd, 1, F_UNLCK);
    lock->m_fd = fd;
    // Through a FUSE or network mount the lock may only exclude this mount's processes.
    if (isNetworkFolder(root))
        takeLockFile(*lock, root, deadline);
    else
        waitForLockFiles(root, deadline);
    return lock;
}

int FileCommands::removeStaleTemporaries(const QString &root, qint64 olderThanSeconds) const
{
    if (targetKindOf(root) != Kind::Folder)
        return 0;
    const time_t limit = ::time(nullptr) - static_cast<time_t>(olderThanSeconds);
    int removed = 0;
    const auto sweep = [&](const QString &folder) {
        DIR *dir = ::opendir(native(folder).constData());
        if (!dir)
            return;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.' || !isTemporaryName(QString::fromUtf8(entry->d_name)))
                continue;
            struct stat st;
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                && st.st_mtime < limit && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
                ++removed;
        }
        ::closedir(dir);
    };
    sweep(root);
    const QString cases = root + QStringLiteral("/cases");
    sweep(cases);
    for (const QString &folder : listEntries(cases, Kind::Folder)) {
        const QString caseFolder = cases + u'/' + folder;
        sweep(caseFolder);
        sweep(caseFolder + QStringLiteral("/attachments"));
        sweep(caseFolder + QStringLiteral("/photos"));
    }
    return removed;
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InputFile::open(const QString &path)
{
    if (targetKindOf(path) != Kind::File)
        return false;
    m_fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        failWith(errno);
    return true;
}

qsizetype InputFile::read(char *into, qsizetype size)
{
    for (;;) {
        const ssize_t got = ::read(m_fd, into, static_cast<size_t>(size));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            failWith(errno);
    }
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OutputFile::isOpen() const
{
    return m_fd >= 0;
}

void OutputFile::open(const QString &path)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (int code = fault(WriteStep::CreateTemp))
        failWith(code);
    m_fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        failWith(errno);
}

void OutputFile::writeAt(qint64 offset, const char *data, qsizetype size)
{
    if (int code = fault(WriteStep::Write))
        failWith(code);
    qsizetype written = 0;
    while (written < size) {
        const ssize_t done = ::pwrite(m_fd, data + written, static_cast<size_t>(size - written), offset + written);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            failWith(errno);
        }
        written += done;
    }
}

void OutputFile::close()
{
    if (m_fd < 0)
        return;
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) // network file systems report deferred write errors here
        failWith(errno);
}

} // namespace corvane
