#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace corvane {

// One cell of an exported table. Money is a number shown with NT$; a time is the wall
// time of the shop's zone (spreadsheets know no zones).
struct SheetCell {
    enum class Kind { Empty, Text, Number, Money, Date, DateTime };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    QDate date;
    QDateTime time; // local wall time, no zone

    static SheetCell textCell(const QString &text);
    static SheetCell numberCell(double value);
    static SheetCell moneyCell(double value);
    static SheetCell dateCell(const QDate &date);
    static SheetCell timeCell(const QDateTime &wallTime);
};

// A table with a header row, as one sheet of a workbook or one CSV file.
struct Sheet {
    QString name;
    std::vector<QString> columns;
    std::vector<std::vector<SheetCell>> rows;
};

enum class SpreadsheetFormat { Xlsx, Csv };

// The file an export writes and how: a name ending in .csv is a CSV file, anything else
// a workbook (".xlsx" is added when the name has another ending or none).
struct SpreadsheetTarget {
    QString path;
    SpreadsheetFormat format = SpreadsheetFormat::Xlsx;
};
SpreadsheetTarget spreadsheetTarget(const QString &chosenPath);

// How wide a text shows in a spreadsheet's columns: East Asian wide and full-width
// characters take two, others one; the widest line of a text counts.
int displayColumns(const QString &text);
// Widths of the sheet's columns fitted to header and cells, within [min, max].
std::vector<double> fittedColumnWidths(const Sheet &sheet, double min = 6, double max = 60);

// The cell as a CSV field shows it (before quoting): dates as 2026-09-10, times as
// 2026-09-10 14:05, numbers without grouping.
QString csvFieldText(const SheetCell &cell);
// The sheet as Excel on Windows opens it: UTF-8 with a byte-order mark, fields quoted
// by RFC 4180 where needed, lines ended by CRLF. `rowDone` hears each row written and
// may stop the work by throwing.
QByteArray csvBytes(const Sheet &sheet, const std::function<void(size_t)> &rowDone = {});

} // namespace corvane
