#pragma once

#include "model/records.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct CalendarEvent {
    std::string kind; // "measurement" or "installation"
    std::string caseId;
    std::string uid;
    std::string title;
    std::string date; // YYYY-MM-DD
    std::string timeText;
    std::string location;
    std::string description;
    // When the appointment last changed (the case's updatedAt): it gives LAST-MODIFIED and a
    // SEQUENCE that grows with it, so a calendar program updates the event it has.
    std::string lastModified;
};

struct ClockTime {
    int hour = 0;
    int minute = 0;
    bool operator==(const ClockTime &) const = default;
};

struct TimeRange {
    ClockTime start;
    ClockTime end;
    bool operator==(const TimeRange &) const = default;
};

// The measurement appointment first, then the installation, each only when dated.
std::vector<CalendarEvent> caseCalendarEvents(const CaseRecord &record, const std::string &customerName,
                                              const std::string &measureLabel,
                                              const std::string &installLabel);
// iCalendar text, CRLF line ends, folded lines; `stamp` is the time it was made (DTSTAMP).
std::string buildCalendarText(const std::vector<CalendarEvent> &events, const QDateTime &stamp);
// A start and end read from free text such as "下午 2:00–4:00", "下午２點半" or "10-2", or
// none; the end is never before the start.
std::optional<TimeRange> parseTimeRange(const QString &text);
std::string escapeCalendarText(const std::string &text);
// Physical lines of at most 73 bytes, continuation lines starting with a space.
std::string foldCalendarLine(const std::string &line);

} // namespace corvane
