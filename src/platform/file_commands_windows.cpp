// The Windows half of the file commands.
#include "platform/file_commands_os.h"

#include "platform/path_rules.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QRandomGenerator>

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

namespace os {

// The numbers os_errors.cpp tells by name, as this system defines them.
static_assert(WindowsError::FileNotFound == ERROR_FILE_NOT_FOUND && WindowsError::PathNotFound == ERROR_PATH_NOT_FOUND
              && WindowsError::TooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES && WindowsError::AccessDenied == ERROR_ACCESS_DENIED
              && WindowsError::NotSameDevice == ERROR_NOT_SAME_DEVICE && WindowsError::WriteProtect == ERROR_WRITE_PROTECT
              && WindowsError::NotReady == ERROR_NOT_READY && WindowsError::Crc == ERROR_CRC
              && WindowsError::SharingViolation == ERROR_SHARING_VIOLATION && WindowsError::LockViolation == ERROR_LOCK_VIOLATION
              && WindowsError::HandleDiskFull == ERROR_HANDLE_DISK_FULL && WindowsError::BadNetpath == ERROR_BAD_NETPATH
              && WindowsError::UnexpNetErr == ERROR_UNEXP_NET_ERR && WindowsError::NetnameDeleted == ERROR_NETNAME_DELETED
              && WindowsError::FileExists == ERROR_FILE_EXISTS && WindowsError::DiskFull == ERROR_DISK_FULL
              && WindowsError::SemTimeout == ERROR_SEM_TIMEOUT && WindowsError::InvalidName == ERROR_INVALID_NAME
              && WindowsError::DirNotEmpty == ERROR_DIR_NOT_EMPTY && WindowsError::AlreadyExists == ERROR_ALREADY_EXISTS
              && WindowsError::FilenameExcedRange == ERROR_FILENAME_EXCED_RANGE && WindowsError::Directory == ERROR_DIRECTORY
              && WindowsError::DeletePending == ERROR_DELETE_PENDING && WindowsError::IoDevice == ERROR_IO_DEVICE);

// Long paths in the \\?\ form, which also needs no longPathAware setting.
std::wstring native(const QString &path)
{
    // Callers write native(path).c_str() straight into a system call. The temporary string lives
    // until that whole expression ends, so the pointer must not be stored and used in a later
    // statement.
    return windowsSystemPath(path).toStdWString();
}

// The system keeps one error number per thread, and a later call may overwrite it. Read it right
// after the call that failed, before CloseHandle, FindClose or a further probe.
int lastError()
{
    return static_cast<int>(GetLastError());
}

// Describes the name itself and does not follow links, which is why removeAt relies on it. A
// failed query of whatever cause gives None.
Kind kindOf(const QString &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &data))
        return Kind::None;
    // Tested before the folder flag, because a link to a folder carries both flags and would
    // otherwise pass for a real folder.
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
    // The attributes above belong to the link itself. Opening it without
    // FILE_FLAG_OPEN_REPARSE_POINT leads on to its target. Access 0 is enough to ask for
    // attributes, and FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all. A link whose
    // target cannot be opened counts as None.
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

// Gives the names of the plain files or of the folders directly inside, not full paths and not
// deeper levels. A folder that is absent gives an empty list, while a failure to start the
// enumeration throws.
QStringList listEntries(const QString &folder, Kind wanted)
{
    if (targetKindOf(folder) != Kind::Folder)
        return {};
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(native(folder + QStringLiteral("\\*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        const int code = lastError();
        // A search for * normally finds at least the "." entry, but the root of an empty drive has
        // none and answers "file not found". That is an empty list, not a failure.
        if (code == ERROR_FILE_NOT_FOUND)
            return {};
        failWith(code);
    }
    QStringList names;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        // Drops "." and ".." and with them the other dot names, such as a folder removeAt has
        // moved aside.
        if (name.startsWith(u'.'))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        // Both sides are yes-or-no: asked for Folder, folders pass; asked for another kind, plain
        // files pass.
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
    // FindExInfoBasic leaves out the short 8.3 names, so cAlternateFileName must not be used here.
    // The large fetch asks for more entries per round trip, which helps in big folders and on
    // shares.
    HANDLE find = FindFirstFileExW(native(folder + QStringLiteral("\\*")).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const int code = lastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return {};
        failWith(code);
    }
    // Takes the start of 1970 off the tick count, then turns 100-ns ticks into nanoseconds:
    // 116444736010000000 ticks leave 10000000, which gives 1000000000 ns, one second into 1970.
    // The halves are joined as unsigned, so the high part is not shifted as a signed number.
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

// No value means there is no plain file at the path, be it absent or a folder. An empty array
// means a file of no bytes. A file that is there but cannot be opened or read throws.
std::optional<QByteArray> readWhole(const QString &path)
{
    if (targetKindOf(path) != Kind::File)
        return std::nullopt;
    // Shares reading, writing and deleting, so that this reader does not itself cause the sharing
    // errors the writers below have to wait out.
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
            // Taken before CloseHandle, which may set an error number of its own.
            const int code = lastError();
            CloseHandle(h);
            failWith(code);
        }
        // A successful read of zero bytes is how ReadFile reports the end of a file.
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
    // Takes a refusal of access as passing without probing for a holder, unlike heldAt. lockFolder
    // uses it for a wait bounded by its deadline, and removeAt to decide whether removal in place
    // is worth a try.
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED
           || code == ERROR_LOCK_VIOLATION;
}

// Whether another program has the file open without letting it be replaced: a refusal
// of access then means "held", not "no permission".
bool isHeldByAnother(const QString &path)
{
    // Asking for DELETE access changes nothing in the file, but it is refused with a sharing
    // violation when an open handle does not share deletion. Other failures, such as a missing
    // file or a lack of permission, count as not held.
    HANDLE h = CreateFileW(native(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return lastError() == ERROR_SHARING_VIOLATION;
}

// A refusal that waiting may cure, for a step on `path` (and `other`, the new file a
// scanner may be reading while it is moved into place).
std::function<bool(int)> heldAt(const QString &path, const QString &other = QString())
{
    // The paths are captured by value, so the function can outlive the arguments it was made from.
    // The error code comes in as a number because the probes overwrite the thread's last error.
    // For a file the user may not touch, the probe is refused with "access denied" too, so the
    // answer is no and nobody waits in vain.
    return [path, other](int code) {
        return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION
               || (code == ERROR_ACCESS_DENIED && (isHeldByAnother(path) || (!other.isEmpty() && isHeldByAnother(other))));
    };
}

// Chooses between two messages: one that names the held file, and the system's own for the code.
// The probe runs anew here, so it tells the state at the time of reporting.
[[noreturn]] void failAt(const QString &path, int code)
{
    if (heldAt(path)(code))
        throw FileCommandError(heldFileText(finalName(path)));
    failWith(code);
}

// Works upward first, then creates on the way back. With only D:\a present, a call for D:\a\b\c
// asks for D:\a\b, which asks for D:\a and returns at once; then b is made, then c.
void makeFolders(const QString &path)
{
    const Kind kind = targetKindOf(path);
    if (kind == Kind::Folder)
        return;
    if (kind != Kind::None)
        failWith(ERROR_DIRECTORY); // a file in the way
    const QString parent = parentOf(path);
    // The size test makes each step up strictly shorter, so the recursion ends even if parentOf
    // should give back the same path. A drive root is never created.
    if (!parent.isEmpty() && parent.size() < path.size() && !isDriveRoot(parent))
        makeFolders(parent);
    if (!CreateDirectoryW(native(path).c_str(), nullptr)) {
        const int code = lastError();
        if (code == ERROR_ALREADY_EXISTS && targetKindOf(path) == Kind::Folder)
            return; // made meanwhile by another writer
        // A file that took the name meanwhile is reported with the same code as a file found in
        // the way above.
        failWith(code == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : code);
    }
}

// As links are followed, a link whose target is gone counts as absent.
bool existsAt(const QString &path)
{
    return targetKindOf(path) != Kind::None;
}

// Gives values for files only, reached through links too. Missing, unreadable and folder paths all
// come back as no value, without an exception.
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
    // The write time fills both time fields here, while listFolderStats puts the creation time in
    // the second, so stats from the two are not to be compared. The last field is the file index
    // with the low 24 bits of the volume serial mixed into its top 24 bits, so that equal indexes
    // on two volumes tend to differ.
    return FileStat{qint64(quint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow), ns(info.ftLastWriteTime),
                    ns(info.ftLastWriteTime),
                    (quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow) ^ (quint64(info.dwVolumeSerialNumber) << 40)};
}

namespace {

void removeFile(const QString &path)
{
    if (DeleteFileW(native(path).c_str()))
        return;
    // Saved before the attributes are read, since that call can replace the error number.
    int code = lastError();
    // A read-only file (copied from a camera or a CD) goes as any other.
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)
        && SetFileAttributesW(native(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (DeleteFileW(native(path).c_str()))
            return;
        code = lastError();
    }
    // A file that is already gone counts as removed, so a deletion by another program in between
    // does no harm.
    if (code != ERROR_FILE_NOT_FOUND)
        failAt(path, code);
}

// Everything in the folder, then the folder; a link inside goes itself, never what it
// points at. The first failure stops it.
void removeTree(const QString &folder)
{
    // The list is gathered in full and the search closed before anything is deleted. An open
    // search handle would keep this folder from going, and each level of recursion would hold one
    // more.
    struct Entry {
        QString name;
        DWORD attributes;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(native(folder + QStringLiteral("\\*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        const int code = lastError();
        if (code != ERROR_FILE_NOT_FOUND)
            failWith(code);
    } else {
        do {
            const QString name = QString::fromWCharArray(data.cFileName);
            // Only the two self-references are left out. Other dot names must be deleted as well,
            // because RemoveDirectoryW refuses a folder that is not empty.
            if (name != u"." && name != u"..")
                entries.push_back({name, data.dwFileAttributes});
        } while (FindNextFileW(find, &data));
        // The loop ends alike at the last entry and on a failure; only ERROR_NO_MORE_FILES means
        // the list is complete. It is read before FindClose can change it.
        const int code = lastError();
        FindClose(find);
        if (code != ERROR_NO_MORE_FILES)
            failWith(code);
    }
    for (const Entry &entry : entries) {
        const QString path = folder + u'\\' + entry.name;
        // A link to a file has no folder flag and lands here too: DeleteFileW removes the link and
        // leaves its target.
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
            removeFile(path);
        else if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (!RemoveDirectoryW(native(path).c_str()))
                failAt(path, lastError());
        } else {
            removeTree(path);
        }
    }
    // Needs the folder empty by now. An entry added since the listing makes this fail, and the
    // failure is reported for the folder.
    if (!RemoveDirectoryW(native(folder).c_str()))
        failAt(folder, lastError());
}

} // namespace

// A path that is already absent counts as done. Files go directly, links without touching their
// target, and real folders by way of a rename followed by removeTree.
void removeAt(const QString &resolved)
{
    const Kind kind = kindOf(resolved);
    if (kind == Kind::None)
        return;
    if (kind == Kind::File) {
        removeFile(resolved);
        return;
    }
    if (kind == Kind::Link) {
        // The link itself: a folder link is removed as a folder, a file link as a file.
        const DWORD attributes = GetFileAttributesW(native(resolved).c_str());
        const bool gone = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(native(resolved).c_str())
                                                                  : DeleteFileW(native(resolved).c_str());
        if (!gone)
            failAt(resolved, lastError());
        return;
    }
    // Windows keeps a removed folder, its name taken, while any handle on it stays open (a
    // folder watch, Explorer, a sync client). Moved aside under a hidden name first, its
    // name is free at once, and what is left of it goes when the last handle closes.
    const QString aside = parentOf(resolved) + QStringLiteral("\\.") + finalName(resolved) + QStringLiteral(".removing-")
                          + QString::number(GetCurrentProcessId()) + u'-'
                          + QString::number(QRandomGenerator::system()->generate(), 16);
    // For D:\data\old, process 4120 and random number 9f3c, the hidden name is
    // D:\data\.old.removing-4120-9f3c. It has the same parent, so the move is a plain rename
    // within the volume, and the leading dot hides it from listEntries and listFolderStats.
    if (!MoveFileExW(native(resolved).c_str(), native(aside).c_str(), 0)) {
        // A file open inside keeps the folder from moving: removed in place, the failure
        // names what holds it.
        const int code = lastError();
        if (!isTransientSharingError(code))
            failWith(code);
        removeTree(resolved);
        return;
    }
    try {
        removeTree(aside);
    } catch (const FileCommandError &) {
        // Nothing is left half-removed under a hidden name.
        MoveFileExW(native(aside).c_str(), native(resolved).c_str(), 0);
        // The caller gets the first failure. The folder back under its old name may lack the
        // entries deleted before that point.
        throw;
    }
}

bool isNetworkFolder(const QString &path)
{
    if (FileCommands::isUncPath(path))
        return true;
    // Strips the long-path prefix so that the letter comes first: \\?\Z:\data becomes Z:\data, and
    // the drive asked about below is Z:\. A path with no drive letter counts as local.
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
bool moveWithoutReplacing(const QString &from, const QString &to, int &error, const HeldFileRetry::Wait &wait)
{
    error = HeldFileRetry::run(
        [&] { return MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : lastError(); },
        heldAt(to, from), wait);
    // A taken name is an answer rather than a failure, so the code is cleared.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        error = 0;
        return false;
    }
    return error == 0;
}

// The move that replaces: refused while another program has the old file open.
int moveReplacing(const QString &from, const QString &to, const HeldFileRetry::Wait &wait)
{
    // Gives 0 or the error code, as the attempt does. Without MOVEFILE_COPY_ALLOWED a move to
    // another volume fails instead of turning into a copy, during which the target could be seen
    // half written.
    return HeldFileRetry::run(
        [&] {
            return MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? 0
                       : lastError();
        },
        heldAt(to, from), wait);
}

} // namespace

// Takes a file already written and closed, forces its data to disk, then moves it over the target.
// In that order the target's name does not come to stand for data still waiting in the cache.
void FileCommands::commitFile(const QString &finished, const QString &target)
{
    // A virus scanner or the search indexer may have just opened the new file: shared,
    // and tried again for a moment, as every other write here.
    HANDLE h = INVALID_HANDLE_VALUE;
    const int opened = HeldFileRetry::run(
        [&] {
            // Write access is asked for although nothing is written, because FlushFileBuffers
            // requires it.
            h = CreateFileW(native(finished).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            return h == INVALID_HANDLE_VALUE ? lastError() : 0;
        },
        heldAt(finished), &HeldFileRetry::sleep);
    if (opened)
        failAt(finished, opened);
    const bool flushed = FlushFileBuffers(h);
    // Kept before CloseHandle can change it; it has meaning only when the flush failed.
    const int code = lastError();
    CloseHandle(h);
    if (!flushed)
        failWith(code);
    if (const int moved = moveReplacing(finished, target, &HeldFileRetry::sleep))
        failAt(target, moved);
}

// Writes to a temporary file, flushes it, then moves it into place, so readers meet the old
// content or the whole new one. False comes back only with CreateNew, when the name is taken;
// failures throw. Once the temporary file exists, each way out either moves it or discards it.
bool FileCommands::writeAtomically(const QString &root, const QString &path, const NextPiece &next,
                                   Finish finish, const BeforeReplace &beforeReplace) const
{
    const QString resolved = confinePath(root, path);
    requireRoot(root);
    const QString name = finalName(resolved);
    if (isDriveRoot(name))
        throw FileCommandError(QStringLiteral("invalid file name"));
    const QString parent = parentOf(resolved);
    // Placed beside the target, so the last step is a rename within one folder and not a copy
    // between volumes.
    const QString temp = parent + u'\\' + temporaryName(name);
    // A part of a path holds 255 characters; past that Windows says "not found".
    if (finalName(temp).size() > 255)
        failWith(ERROR_FILENAME_EXCED_RANGE);
    makeFolders(parent);

    HANDLE h = INVALID_HANDLE_VALUE;
    // The handle must go first: it was opened without sharing, so the file could not be deleted
    // while it is open. Resetting it lets discard run after the normal close without closing
    // twice.
    auto discard = [&] {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        DeleteFileW(native(temp).c_str());
    };
    // The code arrives as an argument and so is read before discard makes system calls that could
    // replace it.
    auto abandon = [&](int code) {
        discard();
        failWith(code);
    };
    if (int code = fault(WriteStep::CreateTemp))
        abandon(code);
    // CREATE_NEW refuses a name that exists, and share mode 0 keeps other programs out until the
    // content is complete.
    h = CreateFileW(native(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        abandon(lastError());
    // A non-zero code makes the write stop midway: half of the first piece is written, 500 bytes
    // of 1000, and then the write is abandoned with that code.
    const int shortWrite = fault(WriteStep::Write);
    for (;;) {
        QByteArrayView piece;
        try {
            // The piece is only a view, so its bytes must stay valid until the next call. An empty
            // piece ends the content; if the first is empty, an empty file is written.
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
            // WriteFile takes a 32-bit count, so large pieces go in steps of at most 1 GiB: 3 GiB
            // take at least three. The loop also carries on after a write that took less than
            // asked.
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
    // Must come before the rename; otherwise a power cut could leave the new name on content that
    // never reached the disk.
    if (!FlushFileBuffers(h))
        abandon(lastError());
    if (int code = fault(WriteStep::Close))
        abandon(code);
    // Closed before the move, which the unshared handle would block.
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;

    // Runs when the new content is complete on disk and the target is still untouched, the last
    // point at which the caller can call it off by throwing.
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
        if (moveWithoutReplacing(temp, resolved, error, m_heldWait))
            return true;
        // The error is already held in a variable, so deleting the temporary file first does not
        // lose it. A taken name discards the new content as well.
        discard();
        if (error)
            failAt(resolved, error);
        return false;
    }
    if (const int code = moveReplacing(temp, resolved, m_heldWait)) {
        discard();
        failAt(resolved, code);
    }
    return true;
}

// Both paths are confined to the root before anything moves. False means only that the target name
// is taken; other failures throw and are reported for the source.
bool FileCommands::renameNew(const QString &root, const QString &from, const QString &to) const
{
    const QString source = confinePath(root, from);
    const QString target = confinePath(root, to);
    requireRoot(root);
    int error = 0;
    if (moveWithoutReplacing(source, target, error, m_heldWait))
        return true;
    if (error)
        failAt(source, error);
    return false;
}

bool FileCommands::renameFolderNew(const QString &root, const QString &from, const QString &to) const
{
    // A folder moves within its volume as a file does, never over a taken name.
    return renameNew(root, from, to);
}

void FolderWriteLock::releaseOsLock()
{
    // A null handle means there is nothing to release, so a second call does nothing.
    if (m_handle) {
        OVERLAPPED overlapped{};
        // The range must match the one lockFolder locked: offset 0 and MAXDWORD in both halves of
        // the length.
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
    // One deadline covers all the stages: with 2000 ms, an opening that takes 300 leaves 1700 for
    // the lock and the lock files.
    const QDeadlineTimer deadline(timeoutMs);
    HANDLE h = INVALID_HANDLE_VALUE;
    const int opened = HeldFileRetry::run(
        [&] {
            // The file's presence is not the lock; the byte range locked below is. It is therefore
            // opened or created with full sharing, so that rivals can open it too and compete for
            // that range.
            h = CreateFileW(native(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN, nullptr);
            return h == INVALID_HANDLE_VALUE ? lastError() : 0;
        },
        isTransientSharingError, m_heldWait, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
    if (opened)
        failWith(opened);
    for (;;) {
        OVERLAPPED overlapped{};
        int code = fault(WriteStep::OsLock);
        if (code == 0) {
            // Failing at once instead of blocking keeps the waiting in this loop, where the
            // deadline is checked. Even a timeout of 0 gets one attempt.
            if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &overlapped))
                break;
            code = lastError();
        }
        // These two codes mean that someone else holds the range, so trying again makes sense.
        // With other codes the same deadline goes on to the fallback, which gets only the time
        // that is left.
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
    // From here the lock object holds the handle, and releaseOsLock is what unlocks and closes it.
    // It is set before the lock files are dealt with, as those steps still come under the
    // deadline.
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
    // There are 10000000 ticks of 100 ns in a second, so an age of 3600 seconds puts the limit
    // 36000000000 ticks before now. Only files last written before it are removed.
    const unsigned long long limit = ticks(now) - static_cast<unsigned long long>(olderThanSeconds) * 10000000ULL;
    int removed = 0;
    // Looks at one folder without going deeper. One that is missing or cannot be listed is passed
    // over, so the fixed subfolders below need not exist.
    const auto sweep = [&](const QString &folder) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(native(folder + QStringLiteral("\\.*")).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do {
            const QString name = QString::fromWCharArray(data.cFileName);
            // The deletion stands last, so it is tried only on an old temporary file. A file that
            // refuses to go is neither counted nor reported, such as one writeAtomically still
            // holds open unshared.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryName(name)
                && ticks(data.ftLastWriteTime) < limit && DeleteFileW(native(folder + u'\\' + name).c_str()))
                ++removed;
        } while (FindNextFileW(find, &data));
        FindClose(find);
    };
    sweep(root);
    const QString cases = root + QStringLiteral("\\cases");
    sweep(cases);
    // listEntries leaves out links and dot names, so the sweep does not follow a link out of the
    // root or enter a folder that removeAt has moved aside.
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

// False means there is no plain file at the path; a file that is there but cannot be opened
// throws.
bool InputFile::open(const QString &path)
{
    if (targetKindOf(path) != Kind::File)
        return false;
    HANDLE h = CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        failWith(lastError());
    // Stored only once it is valid. INVALID_HANDLE_VALUE is not null, so the destructor would take
    // it for an open file.
    m_handle = h;
    return true;
}

// Needs a successful open first. It may give fewer bytes than asked, and at most 1 GiB at a time;
// 0 for a non-zero size means the end of the file.
qsizetype InputFile::read(char *into, qsizetype size)
{
    DWORD got = 0;
    if (!ReadFile(m_handle, into, static_cast<DWORD>(std::min<qsizetype>(size, 1 << 30)), &got, nullptr))
        failWith(lastError());
    return static_cast<qsizetype>(got);
}

// A failure to close goes unnoticed here, so a caller who needs to know calls close() first.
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
    // Cleared before the steps that can throw, so the destructor does not close the old handle a
    // second time.
    m_handle = nullptr;
    if (int code = fault(WriteStep::CreateTemp))
        failWith(code);
    // CREATE_ALWAYS empties a file that is already there, unlike the temporary file of
    // writeAtomically, which must be new.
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
        // On a handle opened for ordinary blocking use, this structure only carries the position,
        // split into two 32-bit halves. Position 5368709120 (5 GiB) gives OffsetHigh 1 and Offset
        // 1073741824. It is built anew each round because written moves the position on.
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
    // Cleared before the close is tried, so that if this throws, the destructor leaves the handle
    // alone. Closing does not force the data to disk; commitFile does that for the file it is
    // given.
    m_handle = nullptr;
    if (!CloseHandle(h))
        failWith(lastError());
}

} // namespace corvane
