/*
 * Turns the store's cases into dated appointment rows, split into those before today and the rest.
 * buildSchedule makes up to two rows per case, and a row only points to its case entry and
 * customer name; date, time text and calendar event are read through those pointers when asked
 * for. The vectors passed in therefore have to outlive the rows.
 */
#include "views/schedule/schedule_list.h"

#include "model/utf8.h"

#include <QDate>

#include <algorithm>
#include <unordered_map>

namespace corvane::ui {

namespace {
// Rows keep a pointer to this name, so it has to outlive them and cannot be a local of
// buildSchedule.
const std::string kUnknownCustomer = "（未知客戶）";
}

const std::string &ScheduleRow::date() const
{
    // The date is set here, since buildSchedule makes a row only for a strand that has one.
    return measurement ? *entry->record->measurementDate : *entry->record->installationDate;
}

const std::string &ScheduleRow::timeText() const
{
    return measurement ? entry->record->measurementNote : entry->record->installationTime;
}

CalendarEvent ScheduleRow::event(const ProgressLabels &labels) const
{
    for (CalendarEvent &e : caseCalendarEvents(entry->record, *customerName, labels.measure, labels.install))
        if ((e.kind == "measurement") == measurement)
            return e;
    return {};
}

Schedule buildSchedule(const std::vector<CaseEntry> &cases, const std::vector<Customer> &customers,
                       const QString &today)
{
    std::unordered_map<std::string_view, const std::string *> names;
    names.reserve(customers.size());
    // The keys are views of the customers' own ids; of two customers with the same id, emplace
    // keeps the first.
    for (const Customer &c : customers)
        names.emplace(c.id, &c.name);
    // Only pointers are gathered and sorted: the rows are rebuilt on every change.
    std::vector<ScheduleRow> rows;
    rows.reserve(cases.size() * 2);
    for (const CaseEntry &entry : cases) {
        const CaseRecord &r = entry.record;
        if (r.status == "closed" || r.status == "cancelled")
            continue;
        const bool measure = r.measurementDate && r.measurementStatus != "completed";
        const bool install = r.installationDate && r.installationStatus != "completed";
        if (!measure && !install)
            continue;
        const auto found = names.find(r.customerId);
        const std::string *name = found == names.end() ? &kUnknownCustomer : found->second;
        if (measure)
            rows.push_back({&entry, true, name});
        if (install)
            rows.push_back({&entry, false, name});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ScheduleRow &a, const ScheduleRow &b) { return a.date() < b.date(); });
    Schedule schedule;
    const std::string day = u8s(today);
    // Needs the sort above. YYYY-MM-DD compares as text in calendar order: with today 2025-09-20,
    // a row of 2025-09-19 is overdue and one of 2025-09-20 is upcoming.
    const auto split = std::partition_point(rows.begin(), rows.end(), [&](const ScheduleRow &row) { return row.date() < day; });
    schedule.overdue.assign(rows.begin(), split);
    schedule.upcoming.assign(split, rows.end());
    return schedule;
}

QString scheduleDateText(const std::string &date)
{
    const QDate d = QDate::fromString(qs(date), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return qs(date);
    static const char *const weekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    // QDate counts Monday as 1 and Sunday as 7, so 7 % 7 = 0 picks 日 and 1 picks 一.
    return QStringLiteral("%1/%2（%3）").arg(d.month()).arg(d.day()).arg(QString::fromUtf8(weekdays[d.dayOfWeek() % 7]));
}

} // namespace corvane::ui
