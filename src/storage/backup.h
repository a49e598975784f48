#pragma once

#include "platform/file_commands.h"
#include "storage/folder_storage.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace corvane {

// One file of the data folder as a backup's manifest lists it.
struct BackupFile {
    QString path; // relative, "/" between folders
    qint64 size = 0;
    QByteArray sha256; // lower-case hex
};

struct BackupManifest {
    QString programVersion;
    QString createdAt;
    std::vector<BackupFile> files;
    // Files deleted while the backup ran: their entries are empty and not restored.
    QStringList vanished;
    qint64 totalBytes() const;
};

// What long backup work sees of its caller: whether to stop, and where it has got to
// (`done` of `total` bytes of the folder's files). Called on the working thread.
struct BackupControl {
    std::function<bool()> cancelled;
    std::function<void(qint64 done, qint64 total)> progress;
    // For tests: fails the archive's own writes with an operating-system error.
    FileCommands::FaultInjector writeFault;
};

// The manifest's name inside every backup.
inline const QString kBackupManifestName = QStringLiteral("corvane-backup.json");

// Writes a backup of the whole data folder to `target` (a .zip): every file but hidden
// ones (temporaries, locks, set-aside copies) and links; photos and other packed formats
// stored as they are, the rest compressed; a manifest with the program's version, the time
// and every file's size and SHA-256. A file that changes while it is read is read again,
// so each is in the backup wholly as it was or wholly as it became. The file appears
// only when complete and checked (written under a hidden name, read back against its
// manifest, flushed, renamed); cancelled or failed, nothing is left. Progress: writing is
// the first half, the check the second. Throws StorageError with the reason in the
// user's words.
BackupManifest writeBackup(FolderStorage &folder, const QString &target, const QString &programVersion,
                           const QString &createdAt, const BackupControl &control = {});

// Reads a backup back and checks every file against its manifest, and that no entry
// could leave the folder it is unpacked into (absolute, "..", links). Throws StorageError.
BackupManifest verifyBackup(const QString &backup, const BackupControl &control = {});

// Opens a backup and checks its names and manifest without reading its files: quick,
// for telling at once that a file is no backup or an unsafe one. Throws StorageError.
BackupManifest readBackupManifest(const QString &backup);

// Unpacks a backup into `emptyFolder` (made when missing; refused when anything is in
// it), checking each file against the manifest as it goes. On any failure what was
// unpacked is removed again. Throws StorageError.
BackupManifest restoreBackup(const QString &backup, const QString &emptyFolder, const BackupControl &control = {});

// Automatic backups kept: the newest of each of the 7 latest days that have one, and the
// newest of each of the 4 latest weeks (Monday to Sunday) before those. Gives the indexes
// of `times` to delete.
std::vector<size_t> backupsToPrune(const std::vector<QDateTime> &times);

// "1.2 GB", "350 KB": a size as the backup messages give it.
QString readableSize(qint64 bytes);

} // namespace corvane
