#pragma once

#include <cmath>

namespace corvane {

// The nearest integer, halves toward positive infinity (2.5 → 3, −2.5 → −2), applied to
// the double as computed: the rounding every amount and size in the program uses.
inline double roundHalfUp(double value)
{
    if (!std::isfinite(value))
        return value;
    const double down = std::floor(value);
    return value - down >= 0.5 ? down + 1 : down;
}

// To the nearest thousandth, halves up.
inline double roundThousandth(double value)
{
    return roundHalfUp(value * 1000) / 1000;
}

} // namespace corvane
