#pragma once

#include "model/calendar.h"
#include "model/industry.h"
#include "model/records.h"

#include <QString>

#include <vector>

namespace corvane::ui {

// One appointment of the schedule: a strand of a case. Points into the store's lists,
// so it is valid until the store changes; the calendar event is made when it is needed.
struct ScheduleRow {
    const CaseEntry *entry;
    bool measurement;
    const std::string *customerName;

    const CaseRecord &record() const { return entry->record; }
    const std::string &caseId() const { return entry->record->id; }
    const std::string &date() const;
    const std::string &timeText() const;
    CalendarEvent event(const ProgressLabels &labels) const;
};

struct Schedule {
    std::vector<ScheduleRow> overdue;  // before today
    std::vector<ScheduleRow> upcoming; // today and later
};

// The measurement and installation appointments of the open cases, by date (ties keep
// the store's order, most recently changed first, measurement before installation);
// completed strands, closed and cancelled cases left out. `today` is YYYY-MM-DD.
Schedule buildSchedule(const std::vector<CaseEntry> &cases, const std::vector<Customer> &customers,
                       const QString &today);

// "9/20（日）" for YYYY-MM-DD.
QString scheduleDateText(const std::string &date);

} // namespace corvane::ui
