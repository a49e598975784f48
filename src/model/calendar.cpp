/*
 * Turns a case's measurement and installation dates into calendar events, and events into the text
 * of an iCalendar file. caseCalendarEvents carries the time as the free text people typed;
 * buildCalendarText reads it through parseTimeRange, which first brings it to one notation. An
 * event whose text yields a time gets a start and an end in Taipei time, and one without becomes
 * an all-day event. Values are escaped before lines are folded, because escaping afterwards would
 * turn the fold's line breaks into text.
 */
#include "model/calendar.h"

#include "model/utf8.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace corvane {

// Gives no event, one or two, the measurement first, depending on which dates are set. Both share
// one description, and the labels come from the caller.
std::vector<CalendarEvent> caseCalendarEvents(const CaseRecord &record, const std::string &customerName,
                                              const std::string &measureLabel,
                                              const std::string &installLabel)
{
    std::string description = record.id;
    if (!record.nextAction.empty())
        description += "\n下一步：" + record.nextAction;
    if (!record.assignedTo.empty())
        description += "\n負責人：" + record.assignedTo;

    std::vector<CalendarEvent> events;
    // The UID is the case id plus a fixed suffix, so a later export names the same event again,
    // while the suffix keeps the two events of one case apart. Changing a suffix would make
    // calendar programs see a new event.
    auto add = [&](const char *kind, const char *uidSuffix, const std::string &label,
                   const std::string &date, const std::string &timeText) {
        events.push_back({kind, record.id, record.id + uidSuffix,
                          label + "｜" + customerName + " " + record.title, date, timeText,
                          record.address, description, record.updatedAt});
    };
    // The measurement has no time field here, so its note is passed as the time text.
    // parseTimeRange looks for a time anywhere in it.
    if (record.measurementDate)
        add("measurement", "-measure@corvane-case-manager", measureLabel, *record.measurementDate,
            record.measurementNote);
    if (record.installationDate)
        add("installation", "-install@corvane-case-manager", installLabel,
            *record.installationDate, record.installationTime);
    return events;
}

namespace {

// Ignores case because the patterns that capture the letter do.
QString chineseMarker(const QString &letter)
{
    return letter.compare(QStringLiteral("a"), Qt::CaseInsensitive) == 0 ? QStringLiteral("上午") : QStringLiteral("下午");
}

// A time with its English marker as the Chinese form: "12am" is midnight.
QString markedTime(const QString &letter, const QString &time)
{
    const bool am = letter.compare(QStringLiteral("a"), Qt::CaseInsensitive) == 0;
    const qsizetype colon = time.indexOf(u':');
    const QString hour = colon < 0 ? time : time.left(colon);
    // parseTimeRange leaves morning hours as they are, so 12am must become hour 0 here: "12:30am"
    // turns into "上午0:30". 12pm needs no such step, as an afternoon 12 stays 12.
    if (am && hour.toInt() == 12)
        return chineseMarker(letter) + u'0' + (colon < 0 ? QString() : time.mid(colon));
    return chineseMarker(letter) + time;
}

// Each match of `pattern` replaced by what `make` makes of it.
template <typename Make>
QString replaced(const QString &text, const QRegularExpression &pattern, Make make)
{
    QString out;
    qsizetype at = 0;
    // Matches are sought in the original text, so what make returns is not searched again in the
    // same pass.
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += text.mid(at, match.capturedStart() - at);
        out += make(match);
        at = match.capturedEnd();
    }
    return out + text.mid(at);
}

// "2pm", "2:00 PM", "PM 2:00", "2 p.m." and "2-4pm" with the markers of the Chinese
// forms before each time.
QString chineseMarkers(const QString &text)
{
    // Each use of these two pieces adds one capture group. In range the times are groups 1 and 2
    // and the letter is 3; in after the letter is group 2, in before it is group 1.
    static const QString time = QStringLiteral("([0-9]{1,2}(?::[0-9]{2})?)");
    static const QString marker = QStringLiteral("([ap])\\.?\\s*m\\.?(?![a-z])");
    static const QRegularExpression range(time + QStringLiteral("\\s*-\\s*") + time + QStringLiteral("\\s*") + marker,
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression after(time + QStringLiteral("\\s*") + marker, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression before(QStringLiteral("(?<![a-z])") + marker + QStringLiteral("\\s*") + time,
                                           QRegularExpression::CaseInsensitiveOption);
    // One marker after a range ("2-4pm") is meant for both ends, unless the start
    // would then come after the end ("10-2pm").
    QString out = replaced(text, range, [](const QRegularExpressionMatch &m) {
        // Only the hours are compared. "2-4pm" becomes "下午2-下午4", while "10-2pm" becomes "10-下午2",
        // which is read as 10:00 to 14:00.
        const bool both = m.captured(1).section(u':', 0, 0).toInt() <= m.captured(2).section(u':', 0, 0).toInt();
        return (both ? markedTime(m.captured(3), m.captured(1)) : m.captured(1)) + u'-'
               + markedTime(m.captured(3), m.captured(2));
    });
    // The order of the passes matters. The range has to go first, or "2-4pm" would have only its 4
    // marked. Markers after a time go before those in front of one, or "2pm 4pm" would pair the
    // first pm with the 4.
    out = replaced(out, after, [](const QRegularExpressionMatch &m) { return markedTime(m.captured(2), m.captured(1)); });
    return replaced(out, before, [](const QRegularExpressionMatch &m) { return markedTime(m.captured(1), m.captured(2)); });
}

// What people type, brought to one shape before the times are read: ASCII digits (an
// input method types full-width ones), ":" for "：", "點半" and "點" after an hour as
// ":30" and ":00" (a spaced "點" too), "-" for the dashes, and dates taken out (their
// numbers are no times).
QString normalizedTimeText(const QString &text)
{
    QString normalized;
    normalized.reserve(text.size());
    // Runs before the patterns below because they know only ASCII digits, ":" and "-".
    for (const QChar c : text) {
        if (c >= QChar(0xFF10) && c <= QChar(0xFF19))
            normalized += QChar(u'0' + (c.unicode() - 0xFF10));
        else if (c == u'：')
            normalized += u':';
        else if (c == u'～' || c == u'~' || c == u'—' || c == u'–')
            normalized += u'-';
        else
            normalized += c;
    }
    static const QRegularExpression dates(QStringLiteral(
        "[0-9]{4}[-/.][0-9]{1,2}[-/.][0-9]{1,2}|[0-9]{1,2}/[0-9]{1,2}(?:/[0-9]{2,4})?|[0-9]{1,2}\\s*月\\s*[0-9]{1,2}\\s*[日號]?"));
    // A space is left in place of the date so that digits on either side don't join into one
    // number. "10/4 下午2點" keeps only its 2. A dashed pair such as "10-4" is not taken for a date,
    // since it may be a range of hours.
    normalized.replace(dates, QStringLiteral(" "));
    static const QRegularExpression halfPast(QStringLiteral("([0-9]{1,2})\\s*點\\s*半"));
    // Must come before the plain 點 rule, which would turn "2點半" into "2:00半" and lose the half
    // hour.
    normalized.replace(halfPast, QStringLiteral("\\1:30"));
    static const QRegularExpression oclock(QStringLiteral("([0-9]{1,2})\\s*點(?:\\s*鐘)?"));
    normalized.replace(oclock, QStringLiteral("\\1:00"));
    // Comes last so that "2點pm" has already become "2:00pm", a form the marker patterns recognise.
    return chineseMarkers(normalized);
}

} // namespace

std::optional<TimeRange> parseTimeRange(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString normalized = normalizedTimeText(text);

    // White space as JavaScript counts it.
    static const QRegularExpression time(QStringLiteral(
        "(上午|下午|早上|晚上)?[\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
        "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]*([0-9]{1,2})(?::([0-9]{2}))?"));
    std::vector<ClockTime> accepted;
    auto it = time.globalMatch(normalized);
    // Two accepted times are enough for a start and an end; later ones are ignored. The marker and
    // the minutes are optional, so a bare "10" counts as 10:00.
    while (it.hasNext() && accepted.size() < 2) {
        const auto match = it.next();
        int hour = match.captured(2).toInt();
        const int minute = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
        const QString marker = match.captured(1);
        // Afternoon and evening hours below 12 move up by 12, so 下午2 is 14. 下午12 stays 12, which
        // is noon.
        if ((marker == u"下午" || marker == u"晚上") && hour < 12)
            hour += 12;
        // A number that can't be a time is skipped rather than ending the search: in "45 14:00"
        // the 45 is dropped and 14:00 becomes the start.
        if (hour > 23 || minute > 59)
            continue;
        accepted.push_back({hour, minute});
    }
    if (accepted.empty())
        return std::nullopt;
    const ClockTime start = accepted[0];
    const auto minutes = [](const ClockTime &t) { return t.hour * 60 + t.minute; };
    const auto twoHoursOn = [&] {
        // Capped at the last minute of the day, since the start and end are written with the same
        // date. A start of 22:30 ends at 23:59.
        const int end = std::min(minutes(start) + 120, 23 * 60 + 59);
        return ClockTime{end / 60, end % 60};
    };
    ClockTime end = accepted.size() > 1 ? accepted[1] : twoHoursOn();
    // An end that is not after the start is read in the afternoon ("10-2", "5點到7點半"
    // after 下午5點) when that lies after the start on the same day; else two hours on.
    // No event ends before it starts.
    if (minutes(end) <= minutes(start)) {
        const ClockTime later{end.hour + 12, end.minute};
        // "15:00-2:00" shows the fallback: 14:00 is still before the start, so the event ends at
        // 17:00. An end of 12:00 or later would move past 23 and falls back in the same way.
        end = later.hour <= 23 && minutes(later) > minutes(start) ? later : twoHoursOn();
    }
    if (end.hour > 23)
        end = {23, 59};
    return TimeRange{start, end};
}

std::string escapeCalendarText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the bytes, so a backslash added for a comma is not escaped a second time.
    // "a,b" followed by a Windows line end and "c" becomes "a\,b\nc" on one line.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        // A bare carriage return would break the content line; Windows line ends count
        // as one line break.
        case '\r':
            out += "\\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            break;
        case '\n': out += "\\n"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        // The cast matters where char is signed: bytes of Chinese characters would otherwise be
        // negative, count as below 0x20 and be dropped. A tab is dropped as well.
        default:
            // No other control character may reach a content line (RFC 5545 3.3.11).
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                out += c;
        }
    }
    return out;
}

std::string foldCalendarLine(const std::string &line)
{
    std::string out;
    size_t current = 0; // bytes in the physical line being built
    size_t i = 0;
    while (i < line.size()) {
        const auto lead = static_cast<unsigned char>(line[i]);
        // The first byte of a UTF-8 character tells its length, so a fold never falls inside a
        // character. The next line limits that length to the bytes left if the text ends early.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const size_t take = std::min(length, line.size() - i);
        // iCalendar limits a line to 75 bytes without its line break; this stays at 73. After
        // "SUMMARY:" there is room for 21 three-byte characters, 71 bytes, and the 22nd starts a
        // new line.
        if (current + take > 73) {
            out += "\r\n ";
            // The space that opens a continuation line counts towards its length.
            current = 1;
        }
        out.append(line, i, take);
        current += take;
        i += take;
    }
    return out;
}

namespace {

// "2026-10-04" becomes "20261004". The date is not checked here.
std::string compactDate(const std::string &date)
{
    std::string compact;
    for (char c : date)
        if (c != '-')
            compact += c;
    return compact;
}

std::string twoDigits(int n)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

// The next calendar day, computed on the date's own numbers.
std::string nextDay(const std::string &date)
{
    const QDate day = QDate::fromString(qs(date), QStringLiteral("yyyy-MM-dd"));
    // A date that can't be read is returned without its dashes and not moved on.
    if (!day.isValid())
        return compactDate(date);
    return u8s(day.addDays(1).toString(QStringLiteral("yyyyMMdd")));
}

} // namespace

std::string buildCalendarText(const std::vector<CalendarEvent> &events, const QDateTime &now)
{
    const std::string stamp = u8s(now.toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ")));
    std::vector<std::string> lines{
        "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//corvane-case-manager//TW",
        "CALSCALE:GREGORIAN", "METHOD:PUBLISH", "X-WR-CALNAME:" + escapeCalendarText("案件管理"),
        "X-WR-TIMEZONE:Asia/Taipei",
    };
    // Read ahead of the events, in the same order, because the time zone block stands before the
    // first event and is written only if at least one of them has a time.
    std::vector<std::optional<TimeRange>> ranges;
    bool anyTimed = false;
    for (const CalendarEvent &e : events) {
        ranges.push_back(parseTimeRange(qs(e.timeText)));
        anyTimed = anyTimed || ranges.back().has_value();
    }
    // Every TZID must be defined in the file, or calendar programs guess the zone.
    if (anyTimed) {
        // One standard period with equal offsets before and after: Taipei time is given as +08:00
        // with no daylight saving.
        for (const char *l : {"BEGIN:VTIMEZONE", "TZID:Asia/Taipei", "BEGIN:STANDARD",
                              "DTSTART:19700101T000000", "TZOFFSETFROM:+0800", "TZOFFSETTO:+0800",
                              "TZNAME:CST", "END:STANDARD", "END:VTIMEZONE"})
            lines.emplace_back(l);
    }
    for (size_t i = 0; i < events.size(); ++i) {
        const CalendarEvent &e = events[i];
        const std::string title = escapeCalendarText(e.title);
        lines.push_back("BEGIN:VEVENT");
        lines.push_back("UID:" + e.uid);
        lines.push_back("DTSTAMP:" + stamp);
        // Seconds since 2020 of the last change: no counter to keep, and it only grows.
        const QDateTime changed = QDateTime::fromString(qs(e.lastModified), Qt::ISODateWithMs);
        // If the time of the last change can't be read, both lines are left out and the event is
        // still written.
        if (changed.isValid()) {
            lines.push_back("LAST-MODIFIED:" + u8s(changed.toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ"))));
            const qint64 sequence = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).secsTo(changed);
            // A change one day after the start of 2020 gives 86400. Earlier changes give 0, and
            // the upper bound is the largest signed 32-bit number, the limit for an iCalendar
            // integer.
            lines.push_back("SEQUENCE:" + std::to_string(std::clamp<qint64>(sequence, 0, 2147483647)));
        }
        const std::string day = compactDate(e.date);
        // With "下午2點" on 2026-10-04 the start is 20261004T140000 and, as no end was given, the end
        // is 20261004T160000.
        if (const auto &range = ranges[i]) {
            lines.push_back("DTSTART;TZID=Asia/Taipei:" + day + "T" + twoDigits(range->start.hour)
                            + twoDigits(range->start.minute) + "00");
            lines.push_back("DTEND;TZID=Asia/Taipei:" + day + "T" + twoDigits(range->end.hour)
                            + twoDigits(range->end.minute) + "00");
        } else {
            lines.push_back("DTSTART;VALUE=DATE:" + day);
            // The end date of an all-day event is exclusive in iCalendar, so one day on 2026-12-31
            // ends on 20270101.
            lines.push_back("DTEND;VALUE=DATE:" + nextDay(e.date));
        }
        lines.push_back("SUMMARY:" + title);
        if (!e.location.empty())
            lines.push_back("LOCATION:" + escapeCalendarText(e.location));
        if (!e.description.empty())
            lines.push_back("DESCRIPTION:" + escapeCalendarText(e.description));
        // The reminder comes 18 hours before the start: 20:00 the evening before for a 14:00
        // visit, 06:00 the day before for an all-day event, which starts at midnight. A display
        // alarm must have a description, so the title, already escaped, is used again.
        for (const std::string &l : {std::string("BEGIN:VALARM"), std::string("TRIGGER:-PT18H"),
                                     std::string("ACTION:DISPLAY"), "DESCRIPTION:" + title,
                                     std::string("END:VALARM"), std::string("END:VEVENT")})
            lines.push_back(l);
    }
    lines.push_back("END:VCALENDAR");
    std::string text;
    for (const std::string &l : lines) {
        // Folding works on the finished line because the property name counts towards its length
        // too. iCalendar ends each line with CR LF, the last one included.
        text += foldCalendarLine(l);
        text += "\r\n";
    }
    return text;
}

} // namespace corvane
