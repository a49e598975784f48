/*
 * Reads typed numbers and dates into one stored form, or throws an AppError whose message can be
 * shown to the user. Both parsers normalise and trim the text first, return none when nothing is
 * left, and then match it against anchored patterns, so stray characters cause a failure and are
 * not skipped. Range checks come after the pattern has matched, which lets the message tell a
 * wrong format from an impossible value.
 */
#include "model/field_text.h"

#include "model/errors.h"

#include <QRegularExpression>

#include <cmath>

namespace corvane {

namespace {

// Being noreturn, it lets a parser end on a call to fail without returning a value.
[[noreturn]] void fail(const char *message)
{
    throw AppError(QString::fromUtf8(message));
}

QString normalizedTrimmed(const QString &text)
{
    return text.normalized(QString::NormalizationForm_KC).trimmed();
}

// A year of the Republic (民國) as typed on Taiwanese forms: 116 is 2027.
int fullYear(const QString &digits)
{
    // The count of digits decides the calendar, not the size of the number: "116" gives 116 + 1911
    // = 2027, while "0116" stays the year 116.
    const int year = digits.toInt();
    return digits.size() == 3 ? year + 1911 : year;
}

QString checkedDate(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        fail("日期不存在，請確認月與日");
    // The range test above cannot know the length of a month; QDate rejects the rest, such as
    // February 30, or February 29 outside a leap year.
    const QDate date(year, month, day);
    if (!date.isValid())
        fail("日期不存在，請確認月與日");
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// For "NT$ 15,000元" the prefix and suffix go first, the grouped pattern matches "15,000", and the
// result is 15000.
std::optional<double> parseNumber(const QString &text)
{
    QString cleaned = normalizedTrimmed(text);
    if (cleaned.startsWith(QStringLiteral("NT$"), Qt::CaseInsensitive))
        cleaned = cleaned.mid(3).trimmed();
    else if (cleaned.startsWith(u'$'))
        cleaned = cleaned.mid(1).trimmed();
    if (cleaned.endsWith(u'元'))
        cleaned = cleaned.chopped(1).trimmed();
    if (cleaned.isEmpty()) {
        // Only a text that was blank from the start means "no value"; a lone "$" or "元" is an
        // error.
        if (normalizedTrimmed(text).isEmpty())
            return std::nullopt;
        fail("請輸入數字，例如 1,234.5");
    }
    if (cleaned.startsWith(u'-'))
        fail("請輸入 0 以上的數字");
    static const QRegularExpression plain(QStringLiteral("^([0-9]*)(?:\\.([0-9]*))?$"));
    static const QRegularExpression grouped(QStringLiteral("^([0-9]{1,3}(?:,[0-9]{3})+)(?:\\.([0-9]*))?$"));
    QRegularExpressionMatch match = plain.match(cleaned);
    if (!match.hasMatch()) {
        match = grouped.match(cleaned);
        if (!match.hasMatch()) {
            // "180,5" is a decimal comma or a slip: either way not a number to guess at.
            static const QRegularExpression commas(QStringLiteral("^[0-9][0-9,]*(?:\\.[0-9]*)?$"));
            if (commas.match(cleaned).hasMatch())
                fail("千分位逗號的位置不對；小數請用小數點，例如 180.5");
            fail("請輸入數字，例如 1,234.5");
        }
    }
    QString whole = match.captured(1);
    whole.remove(u',');
    const QString fraction = match.captured(2);
    // Both parts of the plain pattern are optional so that "5." and ".5" pass, which also lets a
    // lone "." match; it is stopped here.
    if (whole.isEmpty() && fraction.isEmpty())
        fail("請輸入數字，例如 1,234.5");
    // Beyond a trillion no amount or count of this shop is meant, and such texts are
    // where infinity and lost digits come from.
    qsizetype first = 0;
    while (first < whole.size() && whole[first] == u'0')
        ++first;
    // Leading zeros do not count towards the twelve digits allowed.
    if (whole.size() - first > 12)
        fail("數字太大，請確認輸入");
    bool ok = false;
    const double value = (whole.isEmpty() ? QStringLiteral("0") : whole)
                             .append(u'.')
                             .append(fraction.isEmpty() ? QStringLiteral("0") : fraction)
                             .toDouble(&ok);
    // The digit count alone is not enough: 999999999999.99999999 has twelve whole digits but
    // rounds to 1e12 as a double.
    if (!ok || !std::isfinite(value) || value >= 1e12)
        fail("數字太大，請確認輸入");
    return value;
}

std::optional<QString> parseDate(const QString &text, const QDate &today)
{
    const QString cleaned = normalizedTrimmed(text);
    if (cleaned.isEmpty())
        return std::nullopt;
    static const QRegularExpression full(QStringLiteral(
        "^([0-9]{3}|[0-9]{4})\\s*(?:[-/.]|年)\\s*([0-9]{1,2})\\s*(?:[-/.]|月)\\s*([0-9]{1,2})\\s*[日號]?$"));
    // Eight digits are read with a four-digit year, so the Republic's years need separators.
    static const QRegularExpression compact(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})$"));
    static const QRegularExpression monthDay(QStringLiteral("^([0-9]{1,2})\\s*(?:/|-|月)\\s*([0-9]{1,2})\\s*[日號]?$"));
    QRegularExpressionMatch m = full.match(cleaned);
    if (m.hasMatch())
        return checkedDate(fullYear(m.captured(1)), m.captured(2).toInt(), m.captured(3).toInt());
    m = compact.match(cleaned);
    if (m.hasMatch())
        return checkedDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    m = monthDay.match(cleaned);
    // The year is taken from `today` even if the day has passed: "1/8" typed in December gives
    // January of the year that is ending.
    if (m.hasMatch())
        return checkedDate(today.year(), m.captured(1).toInt(), m.captured(2).toInt());
    fail("請輸入日期，例如 2027-01-08、20270108 或 1/8");
}

} // namespace corvane
