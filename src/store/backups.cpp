/*
 * Makes, checks, inspects and restores backup archives, and decides when an automatic one is due.
 * Each archive call hands the work to the storage layer and turns the manifest it gets back into a
 * BackupReport. An automatic run goes by the times in the file names, which say when the last one
 * was made and which old ones the rotation may drop. The last backup made is remembered
 * separately, in the preferences.
 */
#include "store/backups.h"

#include "identity.h"
#include "storage/backup.h"
#include "storage/host_folder_storage.h"
#include "storage/storage_error.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvane {

namespace {

BackupReport reportOf(const QString &file, const BackupManifest &manifest)
{
    return {file, static_cast<int>(manifest.files.size()), QFileInfo(file).size(), manifest.createdAt,
            manifest.programVersion};
}

const QString kAutomaticPrefix = QStringLiteral("案務簿備份-");
const QString kAutomaticFormat = QStringLiteral("yyyyMMdd-HHmmss");

// From 案務簿備份-20261218-093000.zip the 15 characters after the prefix parse as 09:30:00 local time
// on 18 December 2026. A name without a time gives nothing, so such a backup neither delays the
// next one nor joins the rotation.
std::optional<QDateTime> timeOfName(const QString &name)
{
    if (!name.startsWith(kAutomaticPrefix) || !name.endsWith(QStringLiteral(".zip")))
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(name.mid(kAutomaticPrefix.size(), kAutomaticFormat.size()), kAutomaticFormat);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

} // namespace

QString backupDoneText(const BackupReport &report)
{
    return QStringLiteral("備份完成：%1 個檔案，%2，已驗證").arg(report.files).arg(readableSize(report.bytes));
}

BackupReport backUpFolder(const QString &root, const QString &target, const QString &createdAt,
                          const BackupCancelled &cancelled, const BackupProgressed &progressed)
{
    // A share that is away can look like a folder without files; this stops it from becoming an
    // empty backup.
    if (!QFileInfo::exists(QDir(root).filePath(QStringLiteral("settings.json"))))
        throw StorageError(QStringLiteral("「%1」不是案務簿的資料夾，或目前無法讀取").arg(root));
    const QString absoluteTarget = QFileInfo(target).absoluteFilePath();
    // Compared as the disk has them: a path through a link into the folder is inside it.
    const QString targetFolder = QFileInfo(QFileInfo(absoluteTarget).absolutePath()).canonicalFilePath();
    const QString rootFolder = QDir(root).canonicalPath();
    // The added slashes keep whole folder names apart: /data-old/ does not begin with /data/,
    // while /data/ itself and /data/cases/ do.
    if (!targetFolder.isEmpty() && (targetFolder + u'/').startsWith(rootFolder + u'/'))
        throw StorageError(QStringLiteral("備份檔不能放在資料夾裡面，請存到別的地方"));
    HostFolderStorage storage(root);
    // Written, then read back and checked before it takes the target's place.
    return reportOf(absoluteTarget, writeBackup(storage, absoluteTarget, QString::fromUtf8(identity::version),
                                                createdAt, BackupControl{cancelled, progressed}));
}

BackupReport checkBackupFile(const QString &file, const BackupCancelled &cancelled, const BackupProgressed &progressed)
{
    return reportOf(file, verifyBackup(file, BackupControl{cancelled, progressed}));
}

BackupReport inspectBackupFile(const QString &file)
{
    return reportOf(file, readBackupManifest(file));
}

BackupReport restoreBackupFile(const QString &file, const QString &emptyFolder, const BackupCancelled &cancelled,
                               const BackupProgressed &progressed)
{
    return reportOf(file, restoreBackup(file, emptyFolder, BackupControl{cancelled, progressed}));
}

namespace {
const QString kLastAt = QStringLiteral("backup/lastAt");
const QString kLastFile = QStringLiteral("backup/lastFile");
} // namespace

void rememberLastBackup(QSettings &preferences, const QDateTime &at, const QString &file)
{
    preferences.setValue(kLastAt, at.toUTC().toString(Qt::ISODateWithMs));
    preferences.setValue(kLastFile, file);
}

// A key never written reads as an empty string, which is no valid time, so nothing is returned.
std::optional<std::pair<QDateTime, QString>> lastBackup(const QSettings &preferences)
{
    const QDateTime at = QDateTime::fromString(preferences.value(kLastAt).toString(), Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return std::pair{at, preferences.value(kLastFile).toString()};
}

QString defaultAutomaticBackupFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("案務簿備份"));
}

// The time is written as given, without conversion; timeOfName reads it as local time, so callers
// pass local time.
QString automaticBackupName(const QDateTime &at)
{
    return kAutomaticPrefix + at.toString(kAutomaticFormat) + QStringLiteral(".zip");
}

std::optional<QDateTime> lastAutomaticBackup(const QString &folder)
{
    std::optional<QDateTime> newest;
    for (const QString &name : QDir(folder).entryList({kAutomaticPrefix + u'*'}, QDir::Files))
        if (const std::optional<QDateTime> at = timeOfName(name); at && (!newest || *at > *newest))
            newest = at;
    return newest;
}

// A last backup at 09:30:00 yesterday still blocks at 09:29:59 today, 86399 seconds on, and no
// longer at 86400. A future one gives a negative difference and does not block.
std::optional<BackupReport> runAutomaticBackup(const QString &root, const QString &folder, const QDateTime &now,
                                               const BackupCancelled &cancelled)
{
    // One dated in the future (a clock once wrong) does not hold the next ones back.
    if (const std::optional<QDateTime> last = lastAutomaticBackup(folder);
        last && last->secsTo(now) >= 0 && last->secsTo(now) < 24 * 3600)
        return std::nullopt;
    // Comes before backUpFolder, which can resolve the folder for its inside check only once it
    // exists. mkpath also succeeds on a folder already there.
    if (!QDir().mkpath(folder))
        throw StorageError(QStringLiteral("無法建立備份資料夾：%1").arg(folder));
    const BackupReport report = backUpFolder(root, QDir(folder).filePath(automaticBackupName(now)),
                                             now.toUTC().toString(Qt::ISODate), cancelled);
    // Listed after the new backup is written, so it counts in the rotation; had the backup failed,
    // the throw would have kept the old ones. names and times grow together, so an index from
    // backupsToPrune fits both.
    QStringList names;
    std::vector<QDateTime> times;
    for (const QString &name : QDir(folder).entryList({kAutomaticPrefix + u'*'}, QDir::Files))
        if (const std::optional<QDateTime> at = timeOfName(name)) {
            names << name;
            times.push_back(*at);
        }
    for (const size_t i : backupsToPrune(times))
        QFile::remove(QDir(folder).filePath(names[static_cast<qsizetype>(i)]));
    return report;
}

} // namespace corvane
