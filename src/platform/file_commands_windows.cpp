// The Windows half of the file commands.
#include "platform/file_commands_os.h"

#include "platform/path_rules.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace corvane {

namespace os {

QString describeOsError(int code)
{
    // The failures a user meets, in the user's language; the system's own words for the rest.
    switch (code) {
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
    default:
        break;
    }
    return QString::fromLocal8Bit(std::system_category().message(code).c_str()).trimmed();
}

std::wstring native(const QString &path)
{
    return path.toStdWString();
}

int lastError()
{
    return static_cast<int>(GetLastError());
}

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

std::vector<FolderStat> listFolderStats(const QString &folder)
{
    if (targetKindOf(folder) != Kind::Folder)
        return {};
    // One enumeration gives every folder's times: no handle is opened per folder.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(native(folder + QStringLiteral("\\*")).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const int code = lastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return {};
        failWith(code);
    }
    const auto ns = [](const FILETIME &t) {
        return (qint64(quint64(t.dwHighDateTime) << 32 | t.dwLowDateTime) - 116444736000000000LL) * 100;
    };
    std::vector<FolderStat> entries;
    do {
        if (data.cFileName[0] == L'.' || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // No file id here; a folder made again under its old name has a new creation time.
        entries.push_back({QString::fromWCharArray(data.cFileName),
                           FileStat{0, ns(data.ftLastWriteTime), ns(data.ftCreationTime), 0}});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return sortedByUtf8(std::move(entries));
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

void makeFolders(const QString &path)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(native(path)), ec);
    if (ec)
        failWith(ec.value());
}

bool existsAt(const QString &path)
{
    return targetKindOf(path) != Kind::None;
}

std::optional<FileStat> statAt(const QString &path)
{
    HANDLE h = CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool read = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!read || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // 100-ns ticks since 1601, as nanoseconds since 1970.
    const auto ns = [](const FILETIME &t) {
        return (qint64(quint64(t.dwHighDateTime) << 32 | t.dwLowDateTime) - 116444736000000000LL) * 100;
    };
    return FileStat{qint64(quint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow), ns(info.ftLastWriteTime),
                    ns(info.ftLastWriteTime),
                    (quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow) ^ (quint64(info.dwVolumeSerialNumber) << 40)};
}

void removeAt(const QString &resolved)
{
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
}

bool isNetworkFolder(const QString &path)
{
    if (FileCommands::isUncPath(path))
        return true;
    QString drive = path;
    if (drive.startsWith(QStringLiteral("\\\\?\\")) || drive.startsWith(QStringLiteral("//?/")))
        drive = drive.mid(4);
    if (drive.size() < 2 || drive[1] != u':' || !drive[0].isLetter())
        return false;
    // A mapped letter: the drive's own type tells, not the path's.
    const wchar_t rootOfDrive[] = {wchar_t(drive[0].unicode()), L':', L'\\', L'\0'};
    return GetDriveTypeW(rootOfDrive) == DRIVE_REMOTE;
}

} // namespace os

using namespace os;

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

void FileCommands::commitFile(const QString &finished, const QString &target)
{
    // A virus scanner or the search indexer may have just opened the new file: shared,
    // and tried again for a moment, as every other write here.
    for (int attempt = 0;; ++attempt) {
        HANDLE h = CreateFileW(native(finished).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            const bool flushed = FlushFileBuffers(h);
            const int code = lastError();
            CloseHandle(h);
            if (!flushed)
                failWith(code);
            break;
        }
        const int error = lastError();
        if (!isTransientSharingError(error) || attempt >= 20)
            failWith(error);
        Sleep(50);
    }
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(native(finished).c_str(), native(target).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        const int error = lastError();
        if (!isTransientSharingError(error) || attempt >= 20)
            failWith(error);
        Sleep(50);
    }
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
            DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(toWrite - written, 1 << 30));
            DWORD done = 0;
            if (!WriteFile(h, piece.data() + written, chunk, &done, nullptr))
                abandon(lastError());
            written += done;
        }
        if (shortWrite)
            break;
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

bool FileCommands::renameFolderNew(const QString &root, const QString &from, const QString &to) const
{
    // A folder moves within its volume as a file does, never over a taken name.
    return renameNew(root, from, to);
}

void FolderWriteLock::releaseOsLock()
{
    if (m_handle) {
        OVERLAPPED overlapped{};
        UnlockFileEx(static_cast<HANDLE>(m_handle), 0, MAXDWORD, MAXDWORD, &overlapped);
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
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
            return lockWithFileOnly(root, deadline);
        }
        if (deadline.hasExpired()) {
            CloseHandle(h);
            throw FileCommandError(folderBusyText());
        }
        Sleep(5);
    }
    lock->m_handle = h;
    // On a share the lock may be kept by the client alone (some NAS and FUSE drives).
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

InputFile::~InputFile()
{
    if (m_handle)
        CloseHandle(m_handle);
}

bool InputFile::open(const QString &path)
{
    if (targetKindOf(path) != Kind::File)
        return false;
    HANDLE h = CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        failWith(lastError());
    m_handle = h;
    return true;
}

qsizetype InputFile::read(char *into, qsizetype size)
{
    DWORD got = 0;
    if (!ReadFile(m_handle, into, static_cast<DWORD>(std::min<qsizetype>(size, 1 << 30)), &got, nullptr))
        failWith(lastError());
    return static_cast<qsizetype>(got);
}

OutputFile::~OutputFile()
{
    if (m_handle)
        CloseHandle(m_handle);
}

bool OutputFile::isOpen() const
{
    return m_handle != nullptr;
}

void OutputFile::open(const QString &path)
{
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
    if (int code = fault(WriteStep::CreateTemp))
        failWith(code);
    HANDLE h = CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        failWith(lastError());
    m_handle = h;
}

void OutputFile::writeAt(qint64 offset, const char *data, qsizetype size)
{
    if (int code = fault(WriteStep::Write))
        failWith(code);
    qsizetype written = 0;
    while (written < size) {
        OVERLAPPED at{};
        const qint64 position = offset + written;
        at.Offset = static_cast<DWORD>(position & 0xffffffff);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(size - written, 1 << 30));
        DWORD done = 0;
        if (!WriteFile(m_handle, data + written, chunk, &done, &at))
            failWith(lastError());
        written += done;
    }
}

void OutputFile::close()
{
    if (!m_handle)
        return;
    HANDLE h = m_handle;
    m_handle = nullptr;
    if (!CloseHandle(h))
        failWith(lastError());
}

} // namespace corvane
