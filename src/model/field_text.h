#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace corvane {

// The one reading of what is typed into number, money and date fields; sizes are read
// by measurement.h and times by calendar.h. Input methods type full-width forms, so
// every text is NFKC-normalised first. Failures throw AppError with the message the
// field shows; a text that fails changes nothing.

// A number of at least 0: digits with thousands separators ("15,000") and one decimal
// point; a leading "$" or "NT$" and a trailing "元" are allowed. Empty gives none.
std::optional<double> parseNumber(const QString &text);

// A date as YYYY-MM-DD: "2027-01-08", "2027/1/8", "2027.1.8", "20270108", "2027年1月8日",
// the year of the Republic ("116/1/8"), or a month and day ("1/8", "1月8日") in the
// year of `today`. Empty gives none.
std::optional<QString> parseDate(const QString &text, const QDate &today);

} // namespace corvane
