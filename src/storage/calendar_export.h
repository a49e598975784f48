#pragma once

#include "model/calendar.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

class DataFolderRepository;

// How the file reaches the user: the desktop opens a stored file with its default
// program; elsewhere the bytes are offered under a file name.
struct CalendarDelivery {
    std::function<void(const QString &absolutePath)> openPath;
    std::function<void(const QByteArray &bytes, const QString &fileName, const QString &mimeType)> offer;
};

// On the desktop (a repository is given only there), with data folder and case folder, stores the file in the
// case's attachments (never replacing an earlier export) and opens it; otherwise offers
// the bytes. Failures of the write or the opening are thrown to the caller.
void exportCalendarEvents(DataFolderRepository *repository, const std::optional<QString> &dataRoot,
                          const std::optional<QString> &caseFolder,
                          const std::vector<CalendarEvent> &events, const QString &fileName,
                          const CalendarDelivery &delivery, const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace corvane
