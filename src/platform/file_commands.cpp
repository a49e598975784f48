#include "platform/file_commands.h"

#include "platform/path_rules.h"
#include "model/utf8.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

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
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

QString osErrorText(int code)
{
    const std::string description = std::system_category().message(code);
    return QString::fromLocal8Bit(description.c_str()).trimmed()
           + QStringLiteral(" (os error %1)").arg(code);
}

QString FileCommands::temporaryName(const QString &name)
{
    return QStringLiteral(".") + name + QStringLiteral(".tmp-")
           + QString::number(QCoreApplication::applicationPid());
}

namespace {

[[noreturn]] void failWith(int code)
{
    throw FileCommandError(osErrorText(code));
}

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
    makeFolders(confinePath(root, path));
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
    writeAtomically(root, path, bytes.constData(), bytes.size());
}

void FileCommands::writeText(const QString &root, const QString &path,
                             std::string_view utf8) const
{
    writeAtomically(root, path, utf8.data(), static_cast<qsizetype>(utf8.size()));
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

void FileCommands::writeAtomically(const QString &root, const QString &path, const char *data,
                                   qsizetype size) const
{
    const QString resolved = confinePath(root, path);
    const QString name = finalName(resolved);
    if (isDriveRoot(name))
        throw FileCommandError(QStringLiteral("invalid file name"));
    const QString parent = parentOf(resolved);
    makeFolders(parent);
    const QString temp = parent + u'\\' + temporaryName(name);

    HANDLE h = INVALID_HANDLE_VALUE;
    auto abandon = [&](int code) {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        DeleteFileW(native(temp).c_str());
        failWith(code);
    };
    if (int code = fault(WriteStep::CreateTemp))
        abandon(code);
    h = CreateFileW(native(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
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

    int code = fault(WriteStep::Rename);
    for (int attempt = 0; code == 0; ++attempt) {
        if (MoveFileExW(native(temp).c_str(), native(resolved).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        code = lastError();
        if (!isTransientSharingError(code) || attempt >= 20)
            break;
        Sleep(50);
        code = 0;
    }
    abandon(code);
}

#else

void FileCommands::writeAtomically(const QString &root, const QString &path, const char *data,
                                   qsizetype size) const
{
    const QString resolved = confinePath(root, path);
    const QString name = finalName(resolved);
    if (isDriveRoot(name))
        throw FileCommandError(QStringLiteral("invalid file name"));
    const QString parent = parentOf(resolved);
    makeFolders(parent);
    const QByteArray temp = native(parent + u'/' + temporaryName(name));

    int fd = -1;
    auto abandon = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        failWith(code);
    };
    if (int code = fault(WriteStep::CreateTemp))
        abandon(code);
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
    if (int code = fault(WriteStep::Rename))
        abandon(code);
    if (::rename(temp.constData(), native(resolved).constData()) != 0)
        abandon(errno);

    // Make the rename itself durable. Some network and FUSE file systems cannot sync a
    // folder at all; that is no failure of this write.
    int code = fault(WriteStep::SyncFolder);
    if (code == 0) {
        const int dirFd = ::open(native(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            if (::fsync(dirFd) != 0)
                code = errno;
            ::close(dirFd);
        }
    }
    if (code != 0 && code != EINVAL && code != ENOTSUP && code != EBADF)
        failWith(code);
}

#endif

} // namespace corvane
