/*
 * Turns appointments into a calendar file through the store and gets it to the user in one of two
 * ways. When the store reports a stored path, that file is opened with the system's program;
 * otherwise its bytes are written where the user chooses. A failure while making or writing the
 * file ends as an error notice and a false result.
 */
#include "views/schedule/calendar_delivery.h"

#include "model/errors.h"
#include "store/app_store.h"
#include "views/kit/services.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace corvane::ui {

bool deliverCalendar(const PageContext &context, QWidget *parent, const std::vector<CalendarEvent> &events,
                     const QString &fileName, const std::optional<QString> &caseFolder, const QString &successText,
                     const QString &failureText)
{
    AppStore *store = context.store;
    try {
        const CalendarFile file = store->makeCalendarFile(events, fileName, caseFolder);
        if (file.storedPath) {
            // The file is written either way: say where, so it can be opened by hand.
            if (!context.services->openPath(*file.storedPath)) {
                const QString folder = QFileInfo(*file.storedPath).absolutePath();
                // Under its own name: a second export of the same day is not written over the first.
                const QString stored = QFileInfo(*file.storedPath).fileName();
                if (context.services->askYesNo(
                        parent, QStringLiteral("沒有可開啟行事曆檔的程式，行事曆尚未加入。\n"
                                               "檔案已存到此案件的附件：%1\n要開啟它所在的資料夾嗎？")
                                    .arg(stored))
                    && !context.services->openPath(folder))
                    store->notify(QStringLiteral("無法開啟資料夾：%1").arg(QDir::toNativeSeparators(folder)),
                                  QStringLiteral("error"));
                // False even when the folder opened, since the appointment has not reached a
                // calendar program.
                return false;
            }
            store->notify(QStringLiteral("%1；檔案也存在此案件的附件：%2")
                              .arg(successText, QFileInfo(*file.storedPath).fileName()));
            return true;
        } else {
            const auto target = context.services->chooseSaveFile(parent, QStringLiteral("儲存行事曆檔"), fileName,
                                                                 QStringLiteral("iCalendar 行事曆 (*.ics)"));
            if (!target)
                return false; // the user changed their mind
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // short write leaves an existing file as it was. The throw is caught below and shown
            // as a notice.
            QSaveFile out(*target);
            if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.commit())
                throw AppError(QStringLiteral("無法寫入 %1").arg(*target));
        }
    } catch (const AppError &e) {
        // An AppError's own text wins over failureText unless it is empty; other exceptions show
        // failureText alone.
        store->notify(e.message().isEmpty() ? failureText : e.message(), QStringLiteral("error"));
        return false;
    } catch (const std::exception &) {
        store->notify(failureText, QStringLiteral("error"));
        return false;
    }
    // Reached only after saving to a chosen place; the stored file has returned above with its own
    // notice.
    store->notify(successText);
    return true;
}

} // namespace corvane::ui
