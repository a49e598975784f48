// How the columns of a table share its width by their texts.
#include "views/kit/data_table.h"

#include <algorithm>
#include <numeric>

namespace corvane::ui {

namespace {

// Each column at min(max(base + level, low), high), at the highest level whose widths fit
// in `available`; what is left goes a pixel each to columns that the next level grows.
// `available` lies between the sums of the lows and of the highs.
std::vector<int> level(const std::vector<int> &base, const std::vector<int> &low, const std::vector<int> &high,
                       long available)
{
    const auto at = [&](size_t i, long l) {
        return static_cast<int>(std::clamp<long>(base[i] + l, low[i], high[i]));
    };
    const auto sum = [&](long l) {
        long total = 0;
        for (size_t i = 0; i < base.size(); ++i)
            total += at(i, l);
        return total;
    };
    long from = 0;
    long to = 0;
    for (size_t i = 0; i < base.size(); ++i) {
        from = std::min<long>(from, low[i] - base[i]);
        to = std::max<long>(to, high[i] - base[i]);
    }
    while (from < to) { // the highest level whose sum fits
        const long mid = from + (to - from + 1) / 2;
        if (sum(mid) <= available)
            from = mid;
        else
            to = mid - 1;
    }
    std::vector<int> widths(base.size());
    long left = available - sum(from);
    for (size_t i = 0; i < base.size(); ++i) {
        widths[i] = at(i, from);
        if (left > 0 && at(i, from + 1) > widths[i]) {
            ++widths[i];
            --left;
        }
    }
    return widths;
}

} // namespace

std::vector<int> shareWidths(const std::vector<ColumnWidth> &columns, int available)
{
    std::vector<int> widths;
    if (columns.empty())
        return widths;
    available = std::max(available, 0);
    const size_t n = columns.size();
    // Four widths a column can be given, each at most the one before: all it asks for,
    // its widest text, its title (or its few characters), its least.
    std::vector<int> asked(n), text(n), title(n), least(n), zero(n, 0);
    long sumAsked = 0, sumText = 0, sumTitle = 0, sumLeast = 0, stretch = 0;
    for (size_t i = 0; i < n; ++i) {
        const ColumnWidth &c = columns[i];
        text[i] = std::max(c.whole > 0 ? c.whole : c.preferred, 0);
        asked[i] = std::max(c.preferred, text[i]);
        title[i] = std::min(std::max({c.title, c.minimum, 0}), text[i]);
        // A text gives up its few characters before another column's title is cut; a
        // whole value (no stretch) keeps them.
        least[i] = std::min(std::max(c.minimum, 0), title[i]);
        if (c.stretch && c.title > 0)
            least[i] = std::min(least[i], c.title);
        sumAsked += asked[i];
        sumText += text[i];
        sumTitle += title[i];
        sumLeast += least[i];
        stretch += c.stretch;
    }
    if (available >= sumAsked) {
        const long spare = available - sumAsked;
        for (size_t i = 0; i < n; ++i)
            widths.push_back(asked[i] + static_cast<int>(stretch ? spare * columns[i].stretch / stretch : 0));
        if (!stretch)
            widths.back() += static_cast<int>(spare);
    } else if (available >= sumText) {
        // Room beyond a column's text goes first, from the column that has the most.
        return level(text, text, asked, available);
    } else if (available >= sumTitle) {
        return level(zero, title, text, available);
    } else if (available >= sumLeast) {
        return level(zero, least, title, available);
    } else {
        // Columns that do not stretch hold a whole value (a phone number, a date, a
        // button): they keep their minimum while the stretching ones can give way.
        long fixed = 0;
        for (size_t i = 0; i < n; ++i)
            if (!columns[i].stretch)
                fixed += least[i];
        const bool keepFixed = fixed < available && fixed < sumLeast;
        const long shared = keepFixed ? available - fixed : available;
        const long among = keepFixed ? sumLeast - fixed : sumLeast;
        for (size_t i = 0; i < n; ++i) {
            if (keepFixed && !columns[i].stretch)
                widths.push_back(least[i]);
            else
                widths.push_back(among ? static_cast<int>(least[i] * double(shared) / double(among)) : 0);
        }
    }
    // Rounding leftovers go to the widest stretching column, so the row ends flush.
    const int sum = std::accumulate(widths.begin(), widths.end(), 0);
    size_t widest = 0;
    for (size_t i = 0; i < n; ++i)
        if (columns[i].stretch > columns[widest].stretch)
            widest = i;
    widths[widest] = std::max(0, widths[widest] + available - sum);
    return widths;
}

} // namespace corvane::ui
