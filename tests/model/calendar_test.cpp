/*
 * Checks the path from a typed time text or a case record to calendar events, and from events to
 * iCalendar text. The text checks look for exact pieces, mostly with their CRLF, so property order
 * and line ends matter as well as values. The build time is passed in as a fixed stamp, which
 * keeps the output the same on each run. The last test hands the text to a Python parser outside
 * the program and compares the JSON it prints with the events that went in.
 */
#include "model/calendar.h"
#include "support/host_tool.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

const QDateTime kStamp = QDateTime::fromString("2026-09-22T02:00:00.000Z", Qt::ISODateWithMs);

// Both the kind and the UID are fixed, so two events made here count as the same calendar entry.
// lastModified is left unset; a test that needs it sets it afterwards.
CalendarEvent event(const char *title, const char *date, const char *time,
                    const char *location = "", const char *description = "CVC-1")
{
    return {"measurement", "CVC-1", "CVC-1-measure@corvane-case-manager", title, date, time,
            location, description};
}

// Splits at CRLF only. Text after the last CRLF is dropped, so "a\r\nb" gives just "a"; a caller
// with an unterminated last line has to append one.
std::vector<std::string> physicalLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    return lines;
}

} // namespace

TEST(Calendar, TimeTexts)
{
    struct Row { const char *text; std::optional<TimeRange> range; };
    // A single time lasts two hours but stops at 23:59, so 22:00 ends there and not at midnight. A
    // leading 下午 covers both ends, as in 2:00–4:00, unless the end has its own mark. An unmarked
    // end before its start moves to the afternoon: 10-2 is 10:00 to 14:00. Where that cannot help,
    // as in 下午3點到1點, the end is ignored and the two hours apply. A date in front, such as 9/20, is
    // not taken for a time.
    const Row rows[] = {
        {"下午 2:00–4:00", TimeRange{{14, 0}, {16, 0}}},
        {"上午 9:00–12:00", TimeRange{{9, 0}, {12, 0}}},
        {"晚上7點到9點", TimeRange{{19, 0}, {21, 0}}},
        {"早上8點", TimeRange{{8, 0}, {10, 0}}},
        {"22:00", TimeRange{{22, 0}, {23, 59}}},
        {"下午12點", TimeRange{{12, 0}, {14, 0}}},
        {"上午10點到下午2點", TimeRange{{10, 0}, {14, 0}}},
        {"上午 10 點到下午 2 點", TimeRange{{10, 0}, {14, 0}}},
        {"9/20 下午 2 點", TimeRange{{14, 0}, {16, 0}}},
        {"2026/9/20 上午 9 點", TimeRange{{9, 0}, {11, 0}}},
        {"10-2", TimeRange{{10, 0}, {14, 0}}},
        {"下午3點到1點", TimeRange{{15, 0}, {17, 0}}},
        {"23:00", TimeRange{{23, 0}, {23, 59}}},
        {"14:75", std::nullopt},
        {"25:00-26:00", std::nullopt},
        {"下午２點", TimeRange{{14, 0}, {16, 0}}},
        {"下午5點到7點半", TimeRange{{17, 0}, {19, 30}}},
        {"下午2點半", TimeRange{{14, 30}, {16, 30}}},
        {"14：30～16：00", TimeRange{{14, 30}, {16, 0}}},
        {"", std::nullopt},
        {"再約", std::nullopt},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const auto range = parseTimeRange(QString::fromUtf8(r.text));
        EXPECT_EQ(range, r.range);
        if (range) {
            // Compares minutes since midnight, so 19:30 counts as 1170. A range has to end after
            // it starts, on the same day.
            EXPECT_LT(range->start.hour * 60 + range->start.minute, range->end.hour * 60 + range->end.minute);
        }
    }
}

// A re-export keeps the UID and says it is newer, so the calendar replaces its copy.
TEST(Calendar, ReExportReplacesTheEvent)
{
    CalendarEvent first = event("x", "2026-09-20", "下午 2 點");
    first.lastModified = "2026-09-01T03:04:05.000Z";
    CalendarEvent later = first;
    later.lastModified = "2026-09-02T00:00:00.000Z";
    const std::string a = buildCalendarText({first}, kStamp);
    const std::string b = buildCalendarText({later}, kStamp);
    EXPECT_NE(a.find("LAST-MODIFIED:20260901T030405Z\r\n"), std::string::npos);
    // The 9 is the length of "SEQUENCE:", and stoll stops at the CR behind the digits. A missing
    // property gives -1, which fails the check for a positive number without throwing.
    const auto sequence = [](const std::string &text) {
        const size_t at = text.find("SEQUENCE:");
        return at == std::string::npos ? -1LL : std::stoll(text.substr(at + 9));
    };
    EXPECT_GT(sequence(a), 0);
    // Only lastModified differs between the two events, so the growth has to come from it.
    EXPECT_GT(sequence(b), sequence(a));
    EXPECT_NE(b.find("UID:CVC-1-measure@corvane-case-manager\r\n"), std::string::npos);
    // Without lastModified there is nothing to derive a sequence from, and the property is left
    // out.
    EXPECT_EQ(buildCalendarText({event("x", "2026-09-20", "")}, kStamp).find("SEQUENCE"), std::string::npos);
}

TEST(Calendar, EscapingAndFolding)
{
    // Backslash, comma and semicolon get a backslash, the colon does not, and a line break becomes
    // the two characters \n. CRLF counts as one break, and a lone CR counts too.
    EXPECT_EQ(escapeCalendarText("a\\b,c;d:e\nf"), "a\\\\b\\,c\\;d:e\\nf");
    EXPECT_EQ(escapeCalendarText("一\r\n二\r三"), "一\\n二\\n三");

    // The ASCII part takes 38 bytes and the Chinese characters three each. Whole characters end at
    // byte 72 and then at 75, so the limit of 73 falls inside a character and folding has to cut
    // before it.
    const std::string longLine = "SUMMARY:" + std::string(30, 'a') + "丈量｜王小明 王宅全室窗簾與紗簾更換工程（含電動軌道）";
    const std::string folded = foldCalendarLine(longLine);
    std::string joined;
    for (const std::string &l : physicalLines(folded + "\r\n")) {
        EXPECT_LE(l.size(), 73u);
        EXPECT_TRUE(QString::fromStdString(l).toStdString() == l); // whole characters only
        // A continuation line starts with one added character, which is removed here; the first
        // line has none. The joined text must equal the input byte for byte.
        joined += joined.empty() ? l : l.substr(1);
    }
    EXPECT_EQ(joined, longLine);
    EXPECT_EQ(foldCalendarLine("short"), "short");
}

TEST(Calendar, EventsOfACase)
{
    CaseRecord record = makeCaseRecord({.id = "CVC-1", .title = "王宅", .address = "台北市"});
    // A case with neither date gives no events, so an empty result is normal and not an error.
    EXPECT_TRUE(caseCalendarEvents(record, "王", "丈量", "安裝").empty());
    record.installationDate = "2026-10-01";
    record.installationTime = "下午 2 點";
    record.measurementDate = "2026-09-20";
    record.nextAction = "帶布樣";
    record.assignedTo = "小林";
    const auto events = caseCalendarEvents(record, "王小明", "丈量", "安裝");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "measurement");
    EXPECT_EQ(events[0].uid, "CVC-1-measure@corvane-case-manager");
    EXPECT_EQ(events[0].title, "丈量｜王小明 王宅");
    // The case id comes first, then one line each for the next action and the person in charge.
    EXPECT_EQ(events[0].description, "CVC-1\n下一步：帶布樣\n負責人：小林");
    EXPECT_EQ(events[1].uid, "CVC-1-install@corvane-case-manager");
    EXPECT_EQ(events[1].timeText, "下午 2 點");
    // Carries the record's own update time, which is what lets a later export of the case replace
    // the earlier one.
    EXPECT_EQ(events[1].lastModified, record.updatedAt);
}

TEST(Calendar, TextShape)
{
    // No events still give a complete calendar, without a time zone block.
    EXPECT_EQ(buildCalendarText({}, kStamp),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//corvane-case-manager//TW\r\n"
              "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\nX-WR-CALNAME:案件管理\r\n"
              "X-WR-TIMEZONE:Asia/Taipei\r\nEND:VCALENDAR\r\n");

    // DTEND is the first day after the event, so an event on 31 December ends on 1 January of the
    // next year. All-day dates need no zone, and an empty location writes no property.
    const std::string allDay = buildCalendarText({event("丈量｜王 王宅", "2026-12-31", "")}, kStamp);
    EXPECT_NE(allDay.find("DTSTART;VALUE=DATE:20261231\r\nDTEND;VALUE=DATE:20270101\r\n"), std::string::npos);
    EXPECT_EQ(allDay.find("VTIMEZONE"), std::string::npos);
    EXPECT_EQ(allDay.find("LOCATION"), std::string::npos);
    EXPECT_NE(allDay.find("DESCRIPTION:CVC-1\r\n"), std::string::npos);
    EXPECT_NE(allDay.find("DTSTAMP:20260922T020000Z\r\n"), std::string::npos);
    // 2028 is a leap year, so the day after 28 February is the 29th and not 1 March.
    EXPECT_NE(buildCalendarText({event("x", "2028-02-28", "")}, kStamp).find("DTEND;VALUE=DATE:20280229"),
              std::string::npos);

    const std::string timed = buildCalendarText({event("a,b;c\\d", "2026-09-20", "下午 2:00–4:00", "台北")}, kStamp);
    EXPECT_NE(timed.find("BEGIN:VTIMEZONE\r\nTZID:Asia/Taipei\r\n"), std::string::npos);
    // The zone has to be defined before the event that names it. If the block were missing, find
    // would give npos, the largest value, and the check would fail.
    EXPECT_LT(timed.find("END:VTIMEZONE"), timed.find("BEGIN:VEVENT"));
    EXPECT_NE(timed.find("DTSTART;TZID=Asia/Taipei:20260920T140000\r\nDTEND;TZID=Asia/Taipei:20260920T160000\r\n"),
              std::string::npos);
    EXPECT_NE(timed.find("SUMMARY:a\\,b\\;c\\\\d\r\n"), std::string::npos);
    // The alarm fires 18 hours before the start: for 14:00 on the 20th, at 20:00 on the 19th. Its
    // description is the title, escaped in the same way.
    EXPECT_NE(timed.find("TRIGGER:-PT18H\r\nACTION:DISPLAY\r\nDESCRIPTION:a\\,b\\;c\\\\d\r\nEND:VALARM\r\n"),
              std::string::npos);
    EXPECT_NE(timed.find("LOCATION:台北\r\n"), std::string::npos);
}

// A real iCalendar parser reads back what we meant.
TEST(Calendar, ReadBackByTheIcalendarLibrary)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "Debian's python3 is missing";
    // Long enough to be folded, and holds a semicolon, a comma and a backslash, so reading it back
    // tests folding and escaping together.
    const std::string longTitle = "丈量｜王小明 王宅全室窗簾、紗簾與電動軌道更換工程;含客廳,主臥與書房\\備註";
    const std::vector<CalendarEvent> events{
        event(longTitle.c_str(), "2026-09-20", "下午 2:00–4:00", "台北市信義區松仁路 100 號, 5 樓",
              "CVC-1\n下一步：帶布樣；報價\n負責人：小林"),
        event("安裝｜林 林宅", "2026-12-31", "", "", "CVC-2"),
    };
    const std::string text = buildCalendarText(events, kStamp);
    for (const std::string &l : physicalLines(text))
        EXPECT_LE(l.size(), 75u);

    corvane::test::TempFolder dir;
    dir.write(QStringLiteral("events.ics"), QByteArray::fromStdString(text));
    const corvane::test::ToolRun python = corvane::test::runTool(
        QStringLiteral("/usr/bin/python3"), {QStringLiteral(CORVANE_TEST_SOURCE "/model/check_ics.py"), dir.file(QStringLiteral("events.ics"))});
    ASSERT_TRUE(python.finished) << python.err.toStdString();
    const QByteArray err = python.err;
    // Looked at before the exit code, because a script that stops on this import also exits with
    // an error, and a missing package should skip the test, not fail it.
    if (err.contains("No module named 'icalendar'"))
        GTEST_SKIP() << "python3-icalendar is not installed";
    ASSERT_EQ(python.exitCode, 0) << err.toStdString();
    const QJsonObject parsed = QJsonDocument::fromJson(python.out).object();
    EXPECT_EQ(parsed["zones"].toArray().first().toString(), QStringLiteral("Asia/Taipei"));
    const QJsonArray list = parsed["events"].toArray();
    ASSERT_EQ(list.size(), 2);
    const QJsonObject timed = list[0].toObject();
    EXPECT_EQ(timed["summary"].toString().toStdString(), longTitle);
    EXPECT_EQ(timed["alarm"].toArray().first().toString().toStdString(), longTitle);
    EXPECT_EQ(timed["location"].toString(), QStringLiteral("台北市信義區松仁路 100 號, 5 樓"));
    EXPECT_EQ(timed["description"].toString(), QStringLiteral("CVC-1\n下一步：帶布樣；報價\n負責人：小林"));
    EXPECT_EQ(timed["uid"].toString(), QStringLiteral("CVC-1-measure@corvane-case-manager"));
    EXPECT_EQ(timed["startTzid"].toString(), QStringLiteral("Asia/Taipei"));
    EXPECT_TRUE(timed["start"].toString().startsWith(QStringLiteral("2026-09-20T14:00:00+08:00")));
    // 14:00 at +08:00 is 06:00 UTC. This holds only if the parser gets the right offset for the
    // zone.
    EXPECT_EQ(timed["startUtc"].toString(), QStringLiteral("2026-09-20T06:00:00+00:00"));
    const QJsonObject allDay = list[1].toObject();
    EXPECT_EQ(allDay["start"].toString(), QStringLiteral("2026-12-31"));
    EXPECT_EQ(allDay["end"].toString(), QStringLiteral("2027-01-01"));
    // An all-day event is read back as plain dates, with no zone attached.
    EXPECT_FALSE(allDay.contains("startTzid"));
}
