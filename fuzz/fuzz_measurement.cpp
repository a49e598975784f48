// Sizes and quantities as typed on site: every size that is accepted is written back as
// text that reads as the same size.
#include "fuzz_support.h"
#include "model/errors.h"
#include "model/measurement.h"

#include <cmath>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString text = QString::fromUtf8(fuzz::textOf(data, size));
    for (const SizeUnit unit : {SizeUnit::Cm, SizeUnit::Mm}) {
        try {
            const double cm = parseSize(text, unit);
            if (!(cm > 0) || !std::isfinite(cm))
                fuzz::broken("an accepted size is not a positive number");
            const QString written = formatSize(cm, unit);
            const double again = parseSize(written, unit);
            if (std::abs(again - cm) > std::abs(cm) * 1e-9 + 1e-9)
                fuzz::broken("a written size does not read back");
        } catch (const AppError &) {
        }
    }
    try {
        if (parseQuantity(text) < 1)
            fuzz::broken("an accepted quantity is below 1");
    } catch (const AppError &) {
    }
    return 0;
}
