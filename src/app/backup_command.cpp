/*
 * Backs up the remembered data folder, or checks one existing backup file, and turns the outcome
 * into printed lines and an exit code. A file to check takes precedence: that branch returns
 * before the preferences are opened, so it needs no remembered folder. Both branches pass the same
 * progress callback down, and an AppError or std::exception thrown on the way ends as a printed
 * reason and 1.
 */
#include "app/backup_command.h"

#include "app/console_text.h"
#include "model/errors.h"
#include "storage/platform.h"
#include "store/backups.h"

#include <QDateTime>
#include <QSettings>

namespace corvane {

int runBackupCommand(const AppOptions &options, std::FILE *progress)
{
    // A line per tenth, not per file.
    int shown = -1;
    const BackupProgressed progressed = [&](qint64 done, qint64 total) {
        // Tenths are rounded down: 37 of 120 gives 3 and prints 30%. A total of zero counts as 0%
        // instead of being divided by, and since shown starts at -1 the first report is printed
        // even at 0%.
        const int tenth = total > 0 ? static_cast<int>(done * 10 / total) : 0;
        if (tenth != shown) {
            shown = tenth;
            printLine(progress, QStringLiteral("%1%").arg(tenth * 10));
        }
    };
    try {
        if (!options.verifyBackup.isEmpty()) {
            printLine(progress, QStringLiteral("檢查備份檔：%1").arg(options.verifyBackup));
            const BackupReport report = checkBackupFile(options.verifyBackup, {}, progressed);
            printLine(progress, QStringLiteral("備份檔完好：%1 個檔案，建立於 %2（案務簿 %3）")
                                    .arg(report.files)
                                    .arg(report.createdAt, report.programVersion));
            return 0;
        }
        QSettings preferences;
        const std::optional<QString> root = readRememberedRoot(preferences);
        if (!root) {
            printLine(progress, QStringLiteral("尚未選擇資料夾：請先在程式裡開啟資料夾，再排程備份。"));
            return 1;
        }
        printLine(progress, QStringLiteral("備份資料夾：%1 → %2").arg(*root, options.backupTo));
        const BackupReport report = backUpFolder(*root, options.backupTo,
                                                 QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), {},
                                                 progressed);
        // Reached once backUpFolder has returned: when it throws, the earlier record of the last
        // backup stays as it was.
        rememberLastBackup(preferences, QDateTime::currentDateTimeUtc(), report.file);
        printLine(progress, backupDoneText(report));
        return 0;
    } catch (const AppError &e) {
        printLine(progress, e.message());
    } catch (const std::exception &e) {
        printLine(progress, QStringLiteral("備份失敗：%1").arg(QString::fromLocal8Bit(e.what())));
    }
    return 1;
}

} // namespace corvane
