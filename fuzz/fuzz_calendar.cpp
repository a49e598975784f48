// Calendar files from any case text: every line ends in CRLF, stays within 75 octets,
// and carries no other control character, so no text can add a line of its own.
#include "fuzz_support.h"
#include "model/calendar.h"

#include <QDateTime>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const std::string_view text = fuzz::textOf(data, size);
    // The input split in four at its first NUL bytes: title, location, description, time.
    std::string parts[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t end = i == 3 ? text.size() : std::min(text.size(), text.find('\0', at));
        parts[i] = std::string(text.substr(std::min(at, text.size()), end - std::min(at, text.size())));
        at = end + 1;
    }
    // The title doubles as the change time, so odd time stamps are tried too.
    const CalendarEvent event{"measurement", "CVC-1", "CVC-1-measure@corvane-case-manager", parts[0], "2026-09-20",
                              parts[3], parts[1], parts[2], parts[0]};
    if (const auto range = parseTimeRange(QString::fromStdString(parts[3]))) {
        const int start = range->start.hour * 60 + range->start.minute;
        const int end = range->end.hour * 60 + range->end.minute;
        if (start < 0 || end < start || end > 23 * 60 + 59)
            fuzz::broken("a time range that ends before it starts or leaves the day");
    }
    static const QDateTime stamp = QDateTime::fromString(QStringLiteral("2026-09-22T02:00:00.000Z"), Qt::ISODateWithMs);
    const std::string ics = buildCalendarText({event}, stamp);
    size_t lineStart = 0;
    for (size_t i = 0; i < ics.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(ics[i]);
        if (c == '\r') {
            if (i + 1 >= ics.size() || ics[i + 1] != '\n')
                fuzz::broken("a carriage return without its line feed");
            if (i - lineStart > 75)
                fuzz::broken("a content line longer than 75 octets");
            lineStart = i + 2;
            ++i;
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            fuzz::broken("a raw control character in a content line");
        }
    }
    return 0;
}
