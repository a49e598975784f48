#include "platform/file_commands.h"

#include "platform/path_rules.h"
#include "model/utf8.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace corvane {

namespace {

// The failures a user meets, in the user's language; the system's own words for the rest.
QString describeOsError(int code)
{
    switch (code) {
#ifdef _WIN32
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("找不到檔案或資料夾");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("沒有權限存取這個檔案或資料夾");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("磁碟或資料夾是唯讀的");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("檔案正被其他程式使用");
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return QStringLiteral("磁碟空間不足");
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return QStringLiteral("檔案已存在");
    case ERROR_INVALID_NAME:
        return QStringLiteral("檔名含有檔案系統不接受的字元");
    case ERROR_FILENAME_EXCED_RANGE:
        return QStringLiteral("檔名或路徑太長");
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
        return QStringLiteral("網路資料夾沒有回應，請確認連線");
#else
    case ENOENT:
        return QStringLiteral("找不到檔案或資料夾");
    case EACCES:
    case EPERM:
        return QStringLiteral("沒有權限存取這個檔案或資料夾");
    case EROFS:
        return QStringLiteral("磁碟或資料夾是唯讀的");
    case ENOSPC:
        return QStringLiteral("磁碟空間不足");
    case EDQUOT:
        return QStringLiteral("超過磁碟的使用配額");
    case ENAMETOOLONG:
        return QStringLiteral("檔名或路徑太長");
    case EEXIST:
        return QStringLiteral("檔案已存在");
    case EIO:
        return QStringLiteral("讀寫磁碟時發生錯誤");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("檔案正被其他程式使用");
    case ENOTDIR:
        return QStringLiteral("路徑中有一段不是資料夾");
    case EISDIR:
        return QStringLiteral("這是資料夾，不是檔案");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("同時開啟的檔案太多");
    case EXDEV:
        return QStringLiteral("無法在不同的磁碟之間搬移檔案");
    case EILSEQ:
        return QStringLiteral("檔名含有檔案系統不接受的字元");
    case ENOLCK:
        return QStringLiteral("這個資料夾不支援檔案鎖定");
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return QStringLiteral("網路資料夾沒有回應，請確認連線");
#endif
    default:
        break;
    }
    return QString::fromLocal8Bit(std::system_category().message(code).c_str()).trimmed();
}

} // namespace

QString osErrorText(int code)
{
    return describeOsError(code) + QStringLiteral(" (os error %1)").arg(code);
}

QString FileCommands::temporaryName(const QString &name)
{
    return QStringLiteral(".") + name + QStringLiteral(".tmp-")
           + QString::number(QCoreApplication::applicationPid()) + u'-'
           + QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
}

bool FileCommands::isTemporaryName(const QString &name)
{
    static const QRegularExpression shape(QStringLiteral("^\\..+\\.tmp-[0-9]+(-[0-9a-f]{8})?$"));
    return shape.match(name).hasMatch();
}

QString FileCommands::lockFileName()
{
    return QStringLiteral(".corvane-write.lock");
}

namespace {

[[noreturn]] void failWith(int code)
{
    throw FileCommandError(osErrorText(code));
}

const QString kFolderGone = QStringLiteral("找不到資料夾，可能已被移動、刪除或尚未連線");
const QString kFolderBusy = QStringLiteral("資料夾正被其他裝置寫入，請稍後再試");

QString finalName(const QString &resolved)
{
    const qsizetype cut = std::max(resolved.lastIndexOf(u'/'), resolved.lastIndexOf(u'\\'));
    return resolved.mid(cut + 1);
}

QString parentOf(const QString &resolved)
{
    const qsizetype cut = std::max(resolved.lastIndexOf(u'/'), resolved.lastIndexOf(u'\\'));
    if (cut <= 0)
        return resolved.left(cut + 1);
    return resolved.left(cut);
}

bool isDriveRoot(const QString &name)
{
    return name.isEmpty() || (name.size() == 2 && name[1] == u':');
}

QStringList sortedByUtf8(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.toUtf8() < b.toUtf8();
    });
    return names;
}

#ifdef _WIN32

std::wstring native(const QString &path)
{
    return path.toStdWString();
}

int lastError()
{
    return static_cast<int>(GetLastError());
}

enum class Kind { None, File, Folder, Link };

Kind kindOf(const QString &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &data))
        return Kind::None;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Kind::Link;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

// Follows links, as reading and the existence test do.
Kind targetKindOf(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Kind::None;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        HANDLE h = CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE
                               | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return Kind::None;
        BY_HANDLE_FILE_INFORMATION info;
        const bool ok = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        if (!ok)
            return Kind::None;
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

QStringList listEntries(const QString &folder, Kind wanted)
{
    if (targetKindOf(folder) != Kind::Folder)
        return {};
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(native(folder + QStringLiteral("\\*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        const int code = lastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return {};
        failWith(code);
    }
    QStringList names;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name.startsWith(u'.'))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if ((wanted == Kind::Folder) == isFolder)
            names << name;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return sortedByUtf8(names);
}

std::optional<QByteArray> readWhole(const QString &path)
{
    if (targetKindOf(path) != Kind::File)
        return std::nullopt;
    HANDLE h = CreateFileW(native(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        failWith(lastError());
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            const int code = lastError();
            CloseHandle(h);
            failWith(code);
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<qsizetype>(got));
    }
    CloseHandle(h);
    return bytes;
}

// Antivirus scanners and cloud-drive clients hold files for a moment after a write.
bool isTransientSharingError(int code)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED
           || code == ERROR_LOCK_VIOLATION;
}

#else // POSIX

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

enum class Kind { None, File, Folder, Link };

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
        if (kindAt(::dirfd(dir), entry->d_name) == wanted)
            names << QString::fromUtf8(entry->d_name); // invalid bytes become U+FFFD
    }
    ::closedir(dir);
    return sortedByUtf8(names);
}

std::optional<QByteArray> readWhole(const QString &path)
{
    if (targetKindOf(path) != Kind::File)
        return std::nullopt;
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failWith(errno);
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

#endif

void makeFolders(const QString &path)
{
    std::error_code ec;
#ifdef _WIN32
    std::filesystem::create_directories(std::filesystem::path(native(path)), ec);
#else
    std::filesystem::create_directories(std::filesystem::path(native(path).toStdString()), ec);
#endif
    if (ec)
        failWith(ec.value());
}

// A write into a folder that vanished (deleted, moved, or a drive not mounted) must not
// create fragments of it again.
void requireRoot(const QString &root)
{
    if (targetKindOf(root) != Kind::Folder)
        throw FileCommandError(kFolderGone);
}

} // namespace

QString FileCommands::mobileDataRoot() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw FileCommandError(QStringLiteral("找不到文件資料夾"));
    const QString folder = QDir(documents).absoluteFilePath(QStringLiteral("案件資料"));
    makeFolders(folder);
    return QDir::toNativeSeparators(folder);
}

void FileCommands::mkdir(const QString &root, const QString &path) const
{
    const QString resolved = confinePath(root, path);
    requireRoot(root);
    makeFolders(resolved);
}

QStringList FileCommands::listFiles(const QString &root, const QString &path) const
{
    return listEntries(confinePath(root, path), Kind::File);
}

QStringList FileCommands::listDirs(const QString &root, const QString &path) const
{
    return listEntries(confinePath(root, path), Kind::Folder);
}

void FileCommands::writeBytes(const QString &root, const QString &path,
                              const QByteArray &bytes) const
{
    writeAtomically(root, path, bytes.constData(), bytes.size(), Finish::Replace);
}

bool FileCommands::createBytes(const QString &root, const QString &path, const QByteArray &bytes) const
{
    return writeAtomically(root, path, bytes.constData(), bytes.size(), Finish::CreateNew);
}

void FileCommands::writeText(const QString &root, const QString &path, std::string_view utf8,
                             const BeforeReplace &beforeReplace) const
{
    writeAtomically(root, path, utf8.data(), static_cast<qsizetype>(utf8.size()), Finish::Replace, beforeReplace);
}

std::optional<QByteArray> FileCommands::readBytes(const QString &root, const QString &path) const
{
    return readWhole(confinePath(root, path));
}

std::optional<std::string> FileCommands::readText(const QString &root, const QString &path) const
{
    const auto bytes = readWhole(confinePath(root, path));
    if (!bytes)
        return std::nullopt;
    std::string text(bytes->constData(), static_cast<size_t>(bytes->size()));
    if (!isValidUtf8(text))
        throw FileCommandError(QStringLiteral("stream did not contain valid UTF-8"));
    return text;
}

bool FileCommands::exists(const QString &root, const QString &path) const
{
    const QString resolved = confinePath(root, path);
#ifdef _WIN32
    return targetKindOf(resolved) != Kind::None;
#else
    struct stat st;
    return ::stat(native(resolved).constData(), &st) == 0;
#endif
}

void FileCommands::remove(const QString &root, const QString &path) const
{
    const QString resolved = confinePath(root, path);
    requireRoot(root);
#ifdef _WIN32
    const Kind kind = kindOf(resolved);
    if (kind == Kind::None)
        return;
    std::error_code ec;
    if (kind == Kind::Folder)
        std::filesystem::remove_all(std::filesystem::path(native(resolved)), ec);
    else
        std::filesystem::remove(std::filesystem::path(native(resolved)), ec);
    if (ec)
        failWith(ec.value());
#else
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
            failWith(ec.value());
    } else if (::unlink(native(resolved).constData()) != 0 && errno != ENOENT) {
        failWith(errno);
    }
#endif
}

#ifdef _WIN32

namespace {

// Windows has no "create or fail" rename other than a move without the replace flag.
bool moveWithoutReplacing(const QString &from, const QString &to, int &error)
{
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH))
            return true;
        error = lastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            error = 0;
            return false;
        }
        if (!isTransientSharingError(error) || attempt >= 20)
            return false;
        Sleep(50);
    }
}

} // namespace

bool FileCommands::writeAtomically(const QString &root, const QString &path, const char *data,
                                   qsizetype size, Finish finish, const BeforeReplace &beforeReplace) const
{
    const QString resolved = confinePath(root, path);
    requireRoot(root);
    const QString name = finalName(resolved);
    if (isDriveRoot(name))
        throw FileCommandError(QStringLiteral("invalid file name"));
    const QString parent = parentOf(resolved);
    makeFolders(parent);
    const QString temp = parent + u'\\' + temporaryName(name);

    HANDLE h = INVALID_HANDLE_VALUE;
    auto discard = [&] {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        DeleteFileW(native(temp).c_str());
    };
    auto abandon = [&](int code) {
        discard();
        failWith(code);
    };
    if (int code = fault(WriteStep::CreateTemp))
        abandon(code);
    h = CreateFileW(native(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        abandon(lastError());
    const int shortWrite = fault(WriteStep::Write);
    const qsizetype toWrite = shortWrite ? size / 2 : size;
    qsizetype written = 0;
    while (written < toWrite) {
        DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(toWrite - written, 1 << 30));
        DWORD done = 0;
        if (!WriteFile(h, data + written, chunk, &done, nullptr))
            abandon(lastError());
        written += done;
    }
    if (shortWrite)
        abandon(shortWrite);
    if (int code = fault(WriteStep::Fsync))
        abandon(code);
    if (!FlushFileBuffers(h))
        abandon(lastError());
    if (int code = fault(WriteStep::Close))
        abandon(code);
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;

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
        int error = 0;
        if (moveWithoutReplacing(temp, resolved, error))
            return true;
        discard();
        if (error)
            failWith(error);
        return false;
    }
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(native(temp).c_str(), native(resolved).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const int code = lastError();
        if (!isTransientSharingError(code) || attempt >= 20)
            abandon(code);
        Sleep(50);
    }
}

bool FileCommands::renameNew(const QString &root, const QString &from, const QString &to) const
{
    const QString source = confinePath(root, from);
    const QString target = confinePath(root, to);
    requireRoot(root);
    int error = 0;
    if (moveWithoutReplacing(source, target, error))
        return true;
    if (error)
        failWith(error);
    return false;
}

void FolderWriteLock::releaseOsLock()
{
    if (m_handle) {
        OVERLAPPED overlapped{};
        UnlockFileEx(static_cast<HANDLE>(m_handle), 0, MAXDWORD, MAXDWORD, &overlapped);
        CloseHandle(static_cast<HANDLE>(m_handle));
    }
}

std::unique_ptr<FolderWriteLock> FileCommands::lockFolder(const QString &root, int timeoutMs) const
{
    const QString file = confinePath(root, lockFileName());
    requireRoot(root);
    std::unique_ptr<FolderWriteLock> lock(new FolderWriteLock);
    const QDeadlineTimer deadline(timeoutMs);
    HANDLE h = INVALID_HANDLE_VALUE;
    for (;;) {
        h = CreateFileW(native(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            break;
        const int code = lastError();
        if (!isTransientSharingError(code) || deadline.hasExpired())
            failWith(code);
        Sleep(20);
    }
    for (;;) {
        OVERLAPPED overlapped{};
        int code = fault(WriteStep::OsLock);
        if (code == 0) {
            if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &overlapped))
                break;
            code = lastError();
        }
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            // A share that cannot lock at all.
            CloseHandle(h);
            return lockWithFile(root, deadline);
        }
        if (deadline.hasExpired()) {
            CloseHandle(h);
            throw FileCommandError(kFolderBusy);
        }
        Sleep(5);
    }
    lock->m_handle = h;
    waitForLockFiles(root, deadline);
    return lock;
}

int FileCommands::removeStaleTemporaries(const QString &root, qint64 olderThanSeconds) const
{
    if (targetKindOf(root) != Kind::Folder)
        return 0;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME &t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const unsigned long long limit = ticks(now) - static_cast<unsigned long long>(olderThanSeconds) * 10000000ULL;
    int removed = 0;
    const auto sweep = [&](const QString &folder) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(native(folder + QStringLiteral("\\.*")).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do {
            const QString name = QString::fromWCharArray(data.cFileName);
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryName(name)
                && ticks(data.ftLastWriteTime) < limit && DeleteFileW(native(folder + u'\\' + name).c_str()))
                ++removed;
        } while (FindNextFileW(find, &data));
        FindClose(find);
    };
    sweep(root);
    const QString cases = root + QStringLiteral("\\cases");
    sweep(cases);
    for (const QString &folder : listEntries(cases, Kind::Folder)) {
        const QString caseFolder = cases + u'\\' + folder;
        sweep(caseFolder);
        sweep(caseFolder + QStringLiteral("\\attachments"));
        sweep(caseFolder + QStringLiteral("\\photos"));
    }
    return removed;
}

#else

namespace {

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

// Puts `from` at `to` unless `to` exists: 0, EEXIST, or another error number.
int placeWithoutReplacing(const char *from, const char *to)
{
#if defined(__linux__) && defined(SYS_renameat2)
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
#endif
    // File systems without that rename: a hard link fails on a taken name.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
        return errno;
    // Nor hard links: claim the name with an exclusive create, then replace the claim.
    const int claim = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0)
        return errno;
    ::close(claim);
    if (::rename(from, to) != 0) {
        const int code = errno;
        ::unlink(to);
        return code;
    }
    return 0;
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

bool FileCommands::writeAtomically(const QString &root, const QString &path, const char *data,
                                   qsizetype size, Finish finish, const BeforeReplace &beforeReplace) const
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
    const qsizetype toWrite = shortWrite ? size / 2 : size;
    qsizetype written = 0;
    while (written < toWrite) {
        const ssize_t done = ::write(fd, data + written, static_cast<size_t>(toWrite - written));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        written += done;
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
        const int placed = placeWithoutReplacing(temp.constData(), native(resolved).constData());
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
    const int placed = placeWithoutReplacing(native(source).constData(), native(target).constData());
    if (placed == EEXIST)
        return false;
    if (placed != 0)
        failWith(placed);
    int ignored = 0;
    syncFolder(parentOf(target), ignored);
    return true;
}

void FolderWriteLock::releaseOsLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

std::unique_ptr<FolderWriteLock> FileCommands::lockFolder(const QString &root, int timeoutMs) const
{
    const QString file = confinePath(root, lockFileName());
    requireRoot(root);
    std::unique_ptr<FolderWriteLock> lock(new FolderWriteLock);
    const int fd = ::open(native(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        failWith(errno);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (const int injected = fault(WriteStep::OsLock)) {
            ::close(fd);
            if (injected == EAGAIN)
                throw FileCommandError(kFolderBusy);
            return lockWithFile(root, deadline);
        }
#ifdef F_OFD_SETLK
        // Owned by this open file, so two threads of one process exclude each other too.
        int result = ::fcntl(fd, F_OFD_SETLK, &range);
        if (result != 0 && errno == EINVAL)
            result = ::fcntl(fd, F_SETLK, &range);
#else
        int result = ::fcntl(fd, F_SETLK, &range);
#endif
        if (result == 0)
            break;
        const int code = errno;
        if (code != EACCES && code != EAGAIN && code != EINTR) {
            // A file system that cannot lock at all (NFS without a lock daemon, some FUSE
            // and cloud drives).
            ::close(fd);
            return lockWithFile(root, deadline);
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            throw FileCommandError(kFolderBusy);
        }
        QThread::usleep(2000);
    }
    lock->m_fd = fd;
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

#endif

} // namespace corvane
