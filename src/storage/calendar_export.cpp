/*
 * Builds calendar text from the events and hands it over one of two ways: stored in a case folder
 * and opened from there, or offered as bytes.
 */
#include "storage/calendar_export.h"

#include "storage/data_folder_repository.h"

namespace corvane {

void exportCalendarEvents(DataFolderRepository *repository, const std::optional<QString> &dataRoot,
                          const std::optional<QString> &caseFolder,
                          const std::vector<CalendarEvent> &events, const QString &fileName,
                          const CalendarDelivery &delivery, const QDateTime &now)
{
    const std::string text = buildCalendarText(events, now);
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    if (repository && dataRoot && caseFolder) {
        // The stored name may differ from fileName when that name is taken, so the path opened is
        // built from the returned one.
        const QString relative =
            repository->writeCaseFile(*caseFolder, QStringLiteral("attachments"), fileName, bytes);
        QString root = *dataRoot;
        // "D:/data/" becomes "D:/data", so the joined path gets one separator, not two.
        if (root.endsWith(u'/') || root.endsWith(u'\\'))
            root.chop(1);
        delivery.openPath(root + u'/' + DataFolderRepository::casePath(*caseFolder, relative));
        return;
    }
    delivery.offer(bytes, fileName, QStringLiteral("text/calendar"));
}

} // namespace corvane
