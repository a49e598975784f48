#pragma once

// What writing and reading backups share: the manifest's format, the hash and the rule for
// names a backup may hold. For the storage layer's backup files only.

#include "storage/backup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace corvane::backup_manifest {

// A backup failure as the user reads it.
[[noreturn]] void fail(const QString &message);

// The lower-case hex SHA-256 of `bytes`.
QByteArray hexSha256(const QByteArray &bytes);

// A name that stays inside the folder it is unpacked into, on every system the program
// runs on.
bool safeEntryName(const QString &name);

// Why Windows could not hold the name (a device name such as CON or aux.txt, a trailing
// dot or space, a character it refuses), as the words after "「name」的名稱", saying
// Windows; empty when it can.
QString windowsNameProblem(const QString &path);

// Two of the paths that would be one file on a disk that ignores case or tells Unicode
// forms apart by nothing (Windows, macOS): a file's name folded the same as another's,
// or as a folder's. None when all are distinct.
std::optional<std::pair<QString, QString>> foldedTwins(const QStringList &files);
// How two such names differ, for a user who sees them alike: "（只差在大小寫）" and so on.
QString howTwinsDiffer(const std::pair<QString, QString> &twins);

// The manifest as it is written: files that vanished while the backup ran are listed
// apart, their empty entries not to be restored.
QByteArray finishedManifest(BackupManifest &manifest);
BackupManifest parseManifest(const QByteArray &json);

extern const QString kNotABackup;

} // namespace corvane::backup_manifest
