/*
 * Builds a calendar file from appointments and gets it to the user by one of two routes, opening
 * the stored copy or writing the bytes where the user chooses, and tells the result through the
 * store's notices.
 */
#include "views/schedule/calendar_delivery.h"

#include "model/errors.h"
#include "store/app_store.h"
#include "views/shell/services.h"

#include <QDir>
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
            if (!context.services->openPath(*file.storedPath))
                throw AppError(QStringLiteral("%1（檔案已存到 %2）").arg(failureText, QDir::toNativeSeparators(*file.storedPath)));
        } else {
            const auto target = context.services->chooseSaveFile(parent, QStringLiteral("儲存行事曆檔"), fileName,
                                                                 QStringLiteral("iCalendar 行事曆 (*.ics)"));
            // No notice is shown here, so a false result alone does not mean that something
            // failed.
            if (!target)
                return false; // the user changed their mind
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // failed write leaves an earlier file of that name as it was.
            QSaveFile out(*target);
            if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.commit())
                throw AppError(QStringLiteral("無法寫入 %1").arg(*target));
        }
    } catch (const AppError &e) {
        // An AppError may carry no text; failureText then stands in, so the notice is not blank.
        store->notify(e.message().isEmpty() ? failureText : e.message(), QStringLiteral("error"));
        return false;
    } catch (const std::exception &) {
        store->notify(failureText, QStringLiteral("error"));
        return false;
    }
    store->notify(successText);
    return true;
}

} // namespace corvane::ui
