#pragma once

#include "model/calendar.h"
#include "views/kit/page.h"

#include <optional>
#include <vector>

namespace corvane::ui {

// Hands appointments to the user's calendar program: on the desktop the file is stored in
// the case's attachments and opened with the system's program for it; otherwise (a
// preview, or no case folder, as for "export all") the user saves it where they like.
// Shows the notice of success (saying that the case keeps the file), or of failure with
// its message or `failureText`; when no program opened the stored file, says where it is
// and offers to open its folder. True when the file was delivered.
bool deliverCalendar(const PageContext &context, QWidget *parent, const std::vector<CalendarEvent> &events,
                     const QString &fileName, const std::optional<QString> &caseFolder, const QString &successText,
                     const QString &failureText);

} // namespace corvane::ui
