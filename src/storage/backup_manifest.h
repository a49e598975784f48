#pragma once

// What writing and reading backups share: the manifest's format, the hash and the rule for
// names a backup may hold. For the storage layer's backup files only.

#include "storage/backup.h"

#include <QByteArray>
#include <QString>

namespace corvane::backup_manifest {

// A backup failure as the user reads it.
[[noreturn]] void fail(const QString &message);

// The lower-case hex SHA-256 of `bytes`.
QByteArray hexSha256(const QByteArray &bytes);

// A name that stays inside the folder it is unpacked into, on every system the program
// runs on.
bool safeEntryName(const QString &name);

// The manifest as it is written: files that vanished while the backup ran are listed
// apart, their empty entries not to be restored.
QByteArray finishedManifest(BackupManifest &manifest);
BackupManifest parseManifest(const QByteArray &json);

extern const QString kNotABackup;

} // namespace corvane::backup_manifest
