#pragma once

#include "model/records.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One row of the built-in materials catalog; the program never changes it.
struct MaterialEntry {
    std::string id;
    std::string brand;
    std::string series;
    std::string productCode;
    std::string colorCode;
    std::optional<double> publicListPrice;
    std::optional<std::string> priceUnit;
    std::vector<std::string> sourceNotes;
    std::string sourceWorkbook;
    long long sourceRow = 0;
    Json extra = Json::object();
    static const RecordFields<MaterialEntry> &fields();
};

inline constexpr const char *kCatalogItemTimestamp = "2026-10-04T00:00:00.000Z";

// The 1,643 rows compiled into the program, read once per run.
const std::vector<MaterialEntry> &materialsCatalog();

OrderLibraryItem catalogRowToLibraryItem(const MaterialEntry &row);

// The order library the program offers: the stored items, then (curtain template, or a
// folder whose settings name no industry) the catalog rows that no stored item replaces
// by id or hides by brand, series, product and colour code. No settings: empty.
std::vector<OrderLibraryItem> mergeCatalogIntoLibrary(const std::vector<OrderLibraryItem> &stored,
                                                      const Settings *settings,
                                                      const std::vector<MaterialEntry> &catalog = materialsCatalog());

// --- grouping for the browser ---

std::string brandKey(const OrderLibraryItem &item);

struct SeriesSplit {
    std::string category;
    std::string line;
    bool operator==(const SeriesSplit &) const = default;
};
SeriesSplit splitSeries(const OrderLibraryItem &item, const std::string &fallbackCategory);

// Where the browser files an item: category from the series, or the label of its type.
std::string browserCategory(const OrderLibraryItem &item);
std::string browserLine(const OrderLibraryItem &item);

template <typename T> struct Group {
    std::string key;
    std::vector<T> items;
};

// Groups in the order their keys first occur; items keep their order.
template <typename T>
std::vector<Group<T>> groupByKey(const std::vector<T> &items, const std::function<std::string(const T &)> &key)
{
    std::vector<Group<T>> groups;
    for (const T &item : items) {
        const std::string k = key(item);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group<T> &g) { return g.key == k; });
        if (it == groups.end())
            groups.push_back({k, {item}});
        else
            it->items.push_back(item);
    }
    return groups;
}

// --- the quote editor's picker ---

// The active items sorted by brand, series, product and colour code joined with "|",
// in the Traditional Chinese (Taiwan) collation.
std::vector<OrderLibraryItem> pickerCandidates(const std::vector<OrderLibraryItem> &library);
// The order library screen's list: positions of the items shown (active ones unless
// `showInactive`; of `type` unless it is "all"; any of supplier, brand, series, name,
// product and colour code or fixed order text containing the normalised search),
// sorted by type, supplier, brand, series and name in the Taiwan collation.
std::vector<size_t> libraryListing(const std::vector<OrderLibraryItem> &library, const QString &normalized,
                                   const std::string &type, bool showInactive);
// The same listing for a library searched again and again (a keystroke each): the search
// texts and the collated order are made once, when the library is given.
class LibraryListingIndex {
public:
    LibraryListingIndex() = default;
    explicit LibraryListingIndex(const std::vector<OrderLibraryItem> &library);
    std::vector<size_t> listing(const QString &normalized, const std::string &type, bool showInactive) const;

private:
    const std::vector<OrderLibraryItem> *m_library = nullptr;
    std::vector<size_t> m_order;      // every position, collated
    std::vector<QStringList> m_texts; // by position
};
// A search text as it is matched (searchQuery, the rule of every search box). Empty
// means browsing.
QString normalizedSearch(const QString &text);
// What a library search looks in (supplier, brand, series, name, product and colour code,
// fixed order text), each through searchText; and whether the normalised search finds one.
// The library screen and an order line's choice find the same items.
QStringList librarySearchTexts(const OrderLibraryItem &item);
bool librarySearchMatches(const QStringList &texts, const QString &normalized);

struct PickerMatches {
    size_t count = 0;            // all matches
    std::vector<size_t> shown;   // the first `limit`, as indexes into the candidates
};
// Candidates whose brand, series, product name, product and colour code, joined with
// spaces and folded by searchText, are found by the (normalised) search text.
PickerMatches searchCandidates(const std::vector<OrderLibraryItem> &candidates, const QString &normalized,
                               size_t limit = 30);
// The same over texts made once per candidate list (pickerSearchText of each).
PickerMatches searchCandidates(const std::vector<QString> &searchTexts, const QString &normalized, size_t limit = 30);
QString pickerSearchText(const OrderLibraryItem &item);

// "160～198 元／才（部分待補）", or none when no item of the group has a price.
std::optional<std::string> priceRangeText(const std::vector<OrderLibraryItem> &group);
std::string colorChipLabel(const OrderLibraryItem &item);

} // namespace corvane
