#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace corvane {

// What a backup, a check or a restore came to.
struct BackupReport {
    QString file;   // the backup
    int files = 0;  // files of the data folder in it
    qint64 bytes = 0; // the backup's own size
    QString createdAt;
    QString programVersion;
};

using BackupCancelled = std::function<bool()>;
using BackupProgressed = std::function<void(qint64 done, qint64 total)>;

// "備份完成：{n} 個檔案，{size}，已驗證".
QString backupDoneText(const BackupReport &report);

// The data folder at `root` backed up into `target`, then read back and checked against
// its manifest. Throws AppError with the reason in the user's words.
BackupReport backUpFolder(const QString &root, const QString &target, const QString &createdAt,
                          const BackupCancelled &cancelled = {}, const BackupProgressed &progressed = {});
// A backup checked against its manifest.
BackupReport checkBackupFile(const QString &file, const BackupCancelled &cancelled = {},
                             const BackupProgressed &progressed = {});
// A backup's manifest and names, its files not read: throws AppError with the reason.
BackupReport inspectBackupFile(const QString &file);
// A backup unpacked into an empty folder and checked on the way; the folder then holds a
// data folder to open.
BackupReport restoreBackupFile(const QString &file, const QString &emptyFolder, const BackupCancelled &cancelled = {},
                               const BackupProgressed &progressed = {});

// The last backup made on this computer, kept in its preferences (never the shared
// folder), by the program and by --backup alike.
void rememberLastBackup(QSettings &preferences, const QDateTime &at, const QString &file);
std::optional<std::pair<QDateTime, QString>> lastBackup(const QSettings &preferences);

// Automatic backups go to a folder of this computer, never inside the data folder:
// by default "案務簿備份" in the user's documents.
QString defaultAutomaticBackupFolder();
// "案務簿備份-20261218-093000.zip".
QString automaticBackupName(const QDateTime &at);
// The newest automatic backup in `folder`, by the times in the names.
std::optional<QDateTime> lastAutomaticBackup(const QString &folder);
// When the newest automatic backup is a day old or there is none: makes one, then
// removes those the rotation drops (7 daily, 4 weekly). None when none was due.
std::optional<BackupReport> runAutomaticBackup(const QString &root, const QString &folder, const QDateTime &now,
                                               const BackupCancelled &cancelled = {});

} // namespace corvane
