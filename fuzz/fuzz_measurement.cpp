// Sizes, quantities, numbers and dates as typed into fields: every size that is accepted
// lies within the program's sizes and is written back as text that reads as the same size;
// every number is a finite amount of at least 0; every date is a real day.
#include "fuzz_support.h"
#include "model/errors.h"
#include "model/field_text.h"
#include "model/measurement.h"

#include <QDate>

#include <cmath>

using namespace corvane;

namespace {

void checkSize(double cm)
{
    if (!(cm > 0) || !std::isfinite(cm))
        fuzz::broken("an accepted size is not a positive number");
    if (cm > kLargestSizeCm)
        fuzz::broken("an accepted size is larger than 100 m");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString text = QString::fromUtf8(fuzz::textOf(data, size));
    for (const SizeUnit unit : {SizeUnit::Cm, SizeUnit::Mm}) {
        try {
            const double cm = parseSize(text, unit);
            checkSize(cm);
            const QString written = formatSize(cm, unit);
            const double again = parseSize(written, unit);
            if (std::abs(again - cm) > std::abs(cm) * 1e-9 + 1e-9)
                fuzz::broken("a written size does not read back");
        } catch (const AppError &) {
        }
        try {
            if (const auto pair = parseSizePair(text, unit)) {
                checkSize(pair->width);
                checkSize(pair->height);
            }
        } catch (const AppError &) {
        }
    }
    try {
        if (parseQuantity(text) < 1)
            fuzz::broken("an accepted quantity is below 1");
    } catch (const AppError &) {
    }
    try {
        if (const auto number = parseNumber(text)) {
            if (!std::isfinite(*number) || *number < 0 || *number >= 1e12)
                fuzz::broken("an accepted number is not a finite amount of at least 0");
        }
    } catch (const AppError &) {
    }
    try {
        if (const auto date = parseDate(text, QDate(2027, 1, 4))) {
            if (!QDate::fromString(*date, QStringLiteral("yyyy-MM-dd")).isValid())
                fuzz::broken("an accepted date is no day");
        }
    } catch (const AppError &) {
    }
    return 0;
}
