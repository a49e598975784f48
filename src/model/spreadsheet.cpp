/*
 * Builds typed table cells, writes a sheet of them as CSV bytes, and works out an export's path
 * and column widths. A cell's kind, set by the factory functions, decides which of its fields is
 * read. csvBytes takes text cells through csvSafeText and the others through csvFieldText, then
 * appendRow and appendField add separators and quotes. fittedColumnWidths measures the strings of
 * csvFieldText with displayColumns.
 */
#include "model/spreadsheet.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace corvane {

SheetCell SheetCell::textCell(const QString &text)
{
    SheetCell cell;
    cell.kind = text.isEmpty() ? Kind::Empty : Kind::Text;
    cell.text = text;
    return cell;
}

SheetCell SheetCell::numberCell(double value)
{
    SheetCell cell;
    cell.kind = Kind::Number;
    cell.number = value;
    return cell;
}

SheetCell SheetCell::moneyCell(double value)
{
    // Differs from a plain number in kind only; the value sits in `number` for both, so CSV shows
    // them alike.
    SheetCell cell = numberCell(value);
    cell.kind = Kind::Money;
    return cell;
}

// An invalid date leaves the cell Empty, so it exports as a blank field; timeCell does the same.
SheetCell SheetCell::dateCell(const QDate &date)
{
    SheetCell cell;
    if (date.isValid()) {
        cell.kind = Kind::Date;
        cell.date = date;
    }
    return cell;
}

SheetCell SheetCell::timeCell(const QDateTime &wallTime)
{
    SheetCell cell;
    if (wallTime.isValid()) {
        cell.kind = Kind::DateTime;
        cell.time = wallTime;
    }
    return cell;
}

SpreadsheetTarget spreadsheetTarget(const QString &chosenPath)
{
    // Only the part after the last dot counts, and case is ignored: "a.CSV" is kept as it is,
    // while "a.xls" becomes "a.xls.xlsx".
    const QString suffix = QFileInfo(chosenPath).suffix().toLower();
    if (suffix == u"csv")
        return {chosenPath, SpreadsheetFormat::Csv};
    if (suffix == u"xlsx")
        return {chosenPath, SpreadsheetFormat::Xlsx};
    return {chosenPath + QStringLiteral(".xlsx"), SpreadsheetFormat::Xlsx};
}

namespace {

bool isWide(char32_t c)
{
    // The wide and full-width ranges of East Asian text that shop data holds.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF)
        || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF)
        || (c >= 0x20000 && c <= 0x3FFFD);
}

QString numberText(double value)
{
    // The finite and size tests guard the cast, which is undefined for values outside qint64.
    // Going through an integer also writes -0.0 as "0".
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3".
    return QString::number(value, 'g', 15);
}

} // namespace

int displayColumns(const QString &text)
{
    int widest = 0;
    int line = 0;
    // Goes by whole code points, so a character stored as a surrogate pair is measured once. "王小明
    // A" is 3 × 2 + 1 + 1 = 8.
    for (char32_t c : text.toUcs4()) {
        if (c == U'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        if (c < 0x20 || (c >= 0x300 && c <= 0x36F) || c == 0x200B || (c >= 0xFE00 && c <= 0xFE0F))
            continue; // controls, combining marks and variation selectors take no room
        line += isWide(c) ? 2 : 1;
    }
    return std::max(widest, line);
}

QString csvFieldText(const SheetCell &cell)
{
    // A new Kind needs its own case here, or its cells export as empty fields.
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return {};
    case SheetCell::Kind::Text:
        return cell.text;
    case SheetCell::Kind::Number:
    case SheetCell::Kind::Money:
        return numberText(cell.number);
    case SheetCell::Kind::Date:
        return cell.date.toString(QStringLiteral("yyyy-MM-dd"));
    case SheetCell::Kind::DateTime:
        return cell.time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return {};
}

std::vector<double> fittedColumnWidths(const Sheet &sheet, double min, double max)
{
    std::vector<double> widths(sheet.columns.size(), min);
    // Adds 2 columns of margin and only ever widens: "王小明" needs 6 + 2 = 8. Cells beyond the
    // header are ignored. `min` must not exceed `max`, as std::clamp requires.
    auto widen = [&](size_t column, const QString &text) {
        if (column < widths.size())
            widths[column] = std::clamp(std::max(widths[column], displayColumns(text) + 2.0), min, max);
    };
    for (size_t c = 0; c < sheet.columns.size(); ++c)
        widen(c, sheet.columns[c]);
    for (const auto &row : sheet.rows)
        for (size_t c = 0; c < row.size(); ++c) {
            QString shown = csvFieldText(row[c]);
            // Stands in for the formatted amount: 1234567 counts 4 + 7 + 3 = 14, one more than
            // "NT$ 1,234,567" takes.
            if (row[c].kind == SheetCell::Kind::Money)
                shown = QStringLiteral("NT$ ") + shown + QStringLiteral(",,,"); // grouping commas
            widen(c, shown);
        }
    return widths;
}

namespace {

void appendField(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Searching bytes is enough, since UTF-8 never uses these ASCII values inside a longer
    // character.
    const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r');
    if (!quote) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        // A quote inside a quoted field is doubled: 5" pipe becomes "5"" pipe".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendRow(QByteArray &out, const std::vector<QString> &fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        appendField(out, fields[i]);
    }
    out += "\r\n";
}

// A CSV cell that Excel would run as a formula calling something (=HYPERLINK(…), =cmd|…,
// @SUM(…)) is kept as text by a leading apostrophe. Names signed online reach these files,
// so they are outside input. Phone numbers (+886 2 …) and plain sums carry no letters and
// stay as they are.
QString csvSafeText(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && (text[start] == u'\t' || text[start] == u'\r' || text[start] == u' '))
        ++start;
    // The end test comes first, as blank text has no character at `start`.
    if (start == text.size() || !QStringView(u"=+-@").contains(text[start]))
        return text;
    const bool calls = std::any_of(text.begin() + start, text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'|' || c == u'!';
    });
    return calls ? QStringLiteral("'") + text : text;
}

} // namespace

QByteArray csvBytes(const Sheet &sheet, const std::function<void(size_t)> &rowDone)
{
    QByteArray out("\xEF\xBB\xBF");
    appendRow(out, sheet.columns);
    std::vector<QString> fields;
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        // Refilled for each row, so short rows are padded and long ones cut to the header: with
        // three columns, a single cell "a" gives "a,,".
        fields.assign(sheet.columns.size(), QString());
        const auto &row = sheet.rows[r];
        // Only text goes through csvSafeText; a number such as -1e+20 starts with a minus and
        // holds a letter, so it would gain an apostrophe and stop being a number.
        for (size_t c = 0; c < row.size() && c < fields.size(); ++c)
            fields[c] = row[c].kind == SheetCell::Kind::Text ? csvSafeText(row[c].text) : csvFieldText(row[c]);
        appendRow(out, fields);
        // Counts finished rows from 1, without the header. If the callback throws, the bytes built
        // so far are lost with `out`.
        if (rowDone)
            rowDone(r + 1);
    }
    return out;
}

} // namespace corvane
