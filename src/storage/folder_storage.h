#pragma once

#include "storage/storage_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What tells whether a file changed since it was read, without reading it: its size, its
// modification and status-change times at full precision and its identity (inode), as
// far as the platform has them. A missing file has size -1.
struct FileSignature {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 identity = 0;
    bool operator==(const FileSignature &) const = default;
};

// A folder found by a listing and its signature (see folderSignature).
struct SignedFolder {
    QString name;
    std::optional<FileSignature> signature;
};

// A file read a piece at a time, for files too big to hold at once.
class FilePieces {
public:
    virtual ~FilePieces() = default;
    // Up to `size` bytes into `into`; 0 at the end. Throws StorageError.
    virtual qsizetype read(char *into, qsizetype size) = 0;
};

// The data folder as the repository sees it. Paths are relative ("cases/X/case.json")
// and pass checkRelativePath before anything else happens; text is UTF-8. Every
// failure is a StorageError; a missing file reads as nothing, a missing folder lists
// as empty.
class FolderStorage {
public:
    virtual ~FolderStorage() = default;

    virtual bool exists(const QString &path) = 0;
    virtual std::optional<std::string> readText(const QString &path) = 0;
    virtual void writeText(const QString &path, std::string_view text) = 0;
    virtual std::optional<QByteArray> readBytes(const QString &path) = 0;
    virtual void writeBytes(const QString &path, const QByteArray &bytes) = 0;
    virtual QStringList listDirs(const QString &path) = 0;
    virtual QStringList listFiles(const QString &path) = 0;
    virtual void mkdir(const QString &path) = 0;
    virtual void remove(const QString &path) = 0;

    // writeText, with `beforeReplace` run once the new text is safely stored and just
    // before it takes the file's place; if it throws, the old file stays as it was.
    virtual void writeTextChecked(const QString &path, std::string_view text,
                                  const std::function<void()> &beforeReplace) = 0;
    // Creates a file without ever replacing one; false when the name is taken.
    virtual bool createBytes(const QString &path, const QByteArray &bytes) = 0;
    // Renames a file, never over another; false when `to` is taken.
    virtual bool renameNew(const QString &from, const QString &to) = 0;
    // Renames a folder with everything in it, never over another; false when `to` is taken.
    virtual bool renameFolderNew(const QString &from, const QString &to)
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
        throw StorageError(QStringLiteral("這個資料夾不支援重新命名"));
    }
    // Runs `work` holding the folder's write lock, so that no other save of this or
    // another computer (on a shared folder) runs in between.
    virtual void withWriteLock(const std::function<void()> &work) = 0;
    // Removes the hidden temporaries of writes that were killed; gives how many.
    virtual int removeStaleTemporaries() { return 0; }
    // Whether the folder refused operating-system locks, so that saves were guarded by a
    // lock file only: two computers should not save at once then.
    virtual bool lockFilesOnly() const { return false; }
    // How long a network or FUSE mount may go on reporting a replaced file's old size
    // (a read through it then comes back cut short); 0 on a local disk.
    virtual int staleSizeMs() { return 0; }
    // The files in the data folder itself, hidden ones left out.
    virtual QStringList listTopFiles() = 0;
    // The folders in the data folder itself, hidden ones left out.
    virtual QStringList listTopDirs() { return {}; }
    // The file opened to be read in pieces; none when it is not there. A storage that
    // holds its files anyway hands out the bytes it has.
    virtual std::unique_ptr<FilePieces> openPieces(const QString &path)
    {
        struct Held final : FilePieces {
            QByteArray bytes;
            qsizetype at = 0;
            qsizetype read(char *into, qsizetype size) override
            {
                const qsizetype n = std::min(size, bytes.size() - at);
                std::copy_n(bytes.constData() + at, n, into);
                at += n;
                return n;
            }
        };
        std::optional<QByteArray> bytes = readBytes(path);
        if (!bytes)
            return nullptr;
        auto held = std::make_unique<Held>();
        held->bytes = std::move(*bytes);
        return held;
    }
    // The file's signature; none where this storage cannot tell (then it is always read).
    virtual std::optional<FileSignature> signature(const QString &path)
    {
        Q_UNUSED(path);
        return std::nullopt;
    }
    // The same for a folder: it changes when a file in it appears, goes or is renamed.
    virtual std::optional<FileSignature> folderSignature(const QString &path)
    {
        Q_UNUSED(path);
        return std::nullopt;
    }
    // listDirs with each folder's signature; a storage that can takes them all in the
    // listing's one pass rather than asking for each folder.
    virtual std::vector<SignedFolder> listDirsSigned(const QString &path)
    {
        std::vector<SignedFolder> folders;
        for (const QString &name : listDirs(path))
            folders.push_back({name, folderSignature(path + u'/' + name)});
        return folders;
    }
    // Whether the folder is on a network or FUSE mount rather than a local disk.
    virtual bool isNetworkFolder() { return false; }
};

// Returns the path unchanged, or throws StorageError "不合法的路徑：…" (invalid-path), or
// the reason a part of it is a Windows device name (invalid-path too).
const QString &checkRelativePath(const QString &path);
// Whether the path is relative and stays inside the folder; device names are not judged.
bool staysInside(const QString &path);

} // namespace corvane
