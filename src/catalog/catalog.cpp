/*
 * Supplies the built-in material catalog and the order library's lists, labels and searches.
 * Catalog rows are parsed once from the program's resources, turned into library items and added
 * behind the stored ones. From that merged library come the picker's sorted candidates and the
 * library listing, both ordered by one shared collation routine. Queries go through
 * normalizedSearch first and are then compared with texts prepared by searchText; listings and
 * searches answer with positions, which hold for the very vector they were made from.
 */
#include "catalog/catalog.h"

#include "model/json.h"
#include "model/search_text.h"
#include "model/utf8.h"
#include "model/vocabulary.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

// Ties each member to its name in the JSON data; a changed name here no longer finds its value in
// the catalog file.
const RecordFields<MaterialEntry> &MaterialEntry::fields()
{
    using M = MaterialEntry;
    static const RecordFields<M> f{
        field<&M::id>("id"),
        field<&M::brand>("brand"),
        field<&M::series>("series"),
        field<&M::productCode>("productCode"),
        field<&M::colorCode>("colorCode"),
        field<&M::publicListPrice>("publicListPrice"),
        field<&M::priceUnit>("priceUnit"),
        field<&M::sourceNotes>("sourceNotes"),
        field<&M::sourceWorkbook>("sourceWorkbook"),
        field<&M::sourceRow>("sourceRow"),
    };
    return f;
}

const std::vector<MaterialEntry> &materialsCatalog()
{
    // Parsed at the first call and kept for the rest of the run, so the reference stays valid. The
    // language lets one thread do this while others wait. A program built without the resource
    // ends here.
    static const std::vector<MaterialEntry> rows = [] {
        QFile file(QStringLiteral(":/data/catalog.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the built-in catalog is missing from the program");
        const QByteArray bytes = file.readAll();
        std::vector<MaterialEntry> parsed;
        JsonCodec<std::vector<MaterialEntry>>::read(
            parseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))), parsed);
        return parsed;
    }();
    return rows;
}

namespace {

// Every reload maps the whole catalog again; its notes are read once per text.
std::optional<BillingRule> catalogBillingRule(const MaterialEntry &row)
{
    // A rule needs both a note and a unit to be read against.
    if (row.sourceNotes.empty() || !row.priceUnit)
        return std::nullopt;
    std::string note;
    for (const std::string &text : row.sourceNotes)
        note += text + "\n";
    // Shared by all callers, so the lock below covers both lookup and insertion. A note that
    // yields no rule is remembered too and not read again.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::optional<BillingRule>> read;
    // The separator keeps unit and note apart: without it, unit "a" with note "bc" and unit "ab"
    // with note "c" would share one entry.
    const std::string key = *row.priceUnit + "\x1f" + note;
    std::lock_guard lock(mutex);
    auto it = read.find(key);
    if (it == read.end())
        it = read.emplace(key, billingRuleFromNote(note, *row.priceUnit)).first;
    return it->second;
}

} // namespace

// Maps one row to an active item of type "system". A missing unit becomes an empty text, and the
// series serves as the order specification too.
OrderLibraryItem catalogRowToLibraryItem(const MaterialEntry &row)
{
    OrderLibraryItem item;
    item.id = row.id;
    item.type = "system";
    item.brand = row.brand;
    item.series = row.series;
    item.productCode = row.productCode;
    item.colorCode = row.colorCode;
    item.productName = row.series + " " + row.productCode;
    item.unit = row.priceUnit.value_or("");
    item.orderSpec = row.series;
    for (const std::string &note : row.sourceNotes)
        item.note += note + "\n";
    // The origin is the last line of the note: the note "a" from row 12 of b.xlsx gives "a", a
    // line break, then "b.xlsx，第 12 列".
    item.note += row.sourceWorkbook + "，第 " + std::to_string(row.sourceRow) + " 列";
    item.publicListPrice = row.publicListPrice;
    item.publicListPriceUnit = row.priceUnit.value_or("");
    item.billing = catalogBillingRule(row);
    item.active = true;
    // A fixed time, so mapping the same row again gives the same item.
    item.createdAt = kCatalogItemTimestamp;
    item.updatedAt = kCatalogItemTimestamp;
    return item;
}

namespace {

// Joins the values that identify a product, for comparing catalog rows with stored items. A
// separator follows each part, so "ab" with "c" and "a" with "bc" stay different.
std::string fourValues(const std::string &brand, const std::string &series,
                       const std::string &productCode, const std::string &colorCode)
{
    std::string key;
    key.reserve(brand.size() + series.size() + productCode.size() + colorCode.size() + 3);
    for (const std::string *part : {&brand, &series, &productCode, &colorCode}) {
        key += *part;
        key += '\x1f';
    }
    return key;
}

} // namespace

std::vector<OrderLibraryItem> mergeCatalogIntoLibrary(const std::vector<OrderLibraryItem> &stored,
                                                      const Settings *settings,
                                                      const std::vector<MaterialEntry> &catalog)
{
    // Without settings the result is empty, even if there are stored items.
    if (!settings)
        return {};
    // The catalog is for the curtain trade; an empty industry counts as curtain. Others get their
    // stored items alone.
    if (!settings->industry.empty() && settings->industry != "curtain")
        return stored;
    // A stored item hides a catalog row with the same id or the same four values, so the user's
    // own version wins. The sets are not extended below: two catalog rows with equal values both
    // stay.
    std::unordered_set<std::string> ids;
    std::unordered_set<std::string> values;
    for (const OrderLibraryItem &item : stored) {
        ids.insert(item.id);
        values.insert(fourValues(item.brand, item.series, item.productCode, item.colorCode));
    }
    // Stored items keep their order and come first, followed by the catalog rows in catalog order.
    std::vector<OrderLibraryItem> library = stored;
    library.reserve(stored.size() + catalog.size());
    for (const MaterialEntry &row : catalog) {
        if (ids.count(row.id)
            || values.count(fourValues(row.brand, row.series, row.productCode, row.colorCode)))
            continue;
        library.push_back(catalogRowToLibraryItem(row));
    }
    return library;
}

std::string brandKey(const OrderLibraryItem &item)
{
    // Brands that differ just in outer spaces fall into one group, and blank ones share a group
    // with a label of its own.
    const QString brand = qs(item.brand).trimmed();
    return brand.isEmpty() ? "未填品牌" : u8s(brand);
}

// Cuts the series at the full-width slash: the first piece is the category, the rest the line.
// Blank pieces are dropped, so "A／ ／B／C" gives category "A" and line "B／C". An ordinary "/" does
// not divide.
SeriesSplit splitSeries(const OrderLibraryItem &item, const std::string &fallbackCategory)
{
    QStringList pieces;
    for (const QString &piece : qs(item.series).split(u'／')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces << trimmed;
    }
    if (pieces.isEmpty())
        return {fallbackCategory, ""};
    const QString category = pieces.takeFirst();
    return {u8s(category), u8s(pieces.join(u'／'))};
}

std::string browserCategory(const OrderLibraryItem &item)
{
    // An item without a series is filed under the label of its type.
    return splitSeries(item, std::string(labelOf(orderItemTypes(), item.type))).category;
}

std::string browserLine(const OrderLibraryItem &item)
{
    // The fallback can stay empty, since it never reaches the line.
    return splitSeries(item, "").line;
}

// Sums up a group's prices in one text. Prices 80 and 120 per 才 plus one unpriced item give
// "80～120 元／才（部分待補）"; equal prices show a single number. A group that is empty or wholly unpriced
// gives nullopt.
std::optional<std::string> priceRangeText(const std::vector<OrderLibraryItem> &group)
{
    std::optional<double> low, high;
    std::vector<std::string> units;
    bool someUnpriced = false;
    for (const OrderLibraryItem &item : group) {
        // The price is optional on two levels, absent or present without a value; both count as
        // unpriced.
        const bool priced = item.publicListPrice && item.publicListPrice->has_value();
        if (!priced) {
            someUnpriced = true;
            continue;
        }
        const double price = **item.publicListPrice;
        low = low ? std::min(*low, price) : price;
        high = high ? std::max(*high, price) : price;
        // A priced item without a unit is still counted, with "待補" standing in the list of units.
        const std::string unit = item.publicListPriceUnit.value_or("").empty()
                                     ? std::string("待補")
                                     : *item.publicListPriceUnit;
        // Units are listed once, in the order first met; the lowest and highest price are taken
        // across all of them.
        if (std::find(units.begin(), units.end(), unit) == units.end())
            units.push_back(unit);
    }
    if (!low)
        return std::nullopt;
    std::string text = formatJsNumber(*low);
    if (*high != *low)
        text += "～" + formatJsNumber(*high);
    text += " 元／";
    for (size_t i = 0; i < units.size(); ++i)
        text += (i ? "／" : "") + units[i];
    if (someUnpriced)
        text += "（部分待補）";
    return text;
}

// Product "A1" with colour "A1-02" gives "A1-02", since the colour already carries the code; with
// colour "02" it gives "A1 02". A colour that is empty or equal to the product code leaves the
// code alone, or the product name when there is no code.
std::string colorChipLabel(const OrderLibraryItem &item)
{
    if (!item.colorCode.empty() && item.colorCode != item.productCode) {
        const bool prefixed = item.colorCode.compare(0, item.productCode.size(), item.productCode) == 0;
        if (!item.productCode.empty() && !prefixed)
            return item.productCode + " " + item.colorCode;
        return item.colorCode;
    }
    return item.productCode.empty() ? item.productName : item.productCode;
}

namespace {

// Positions of the items that pass `keep`, sorted by `key` in the Traditional Chinese
// (Taiwan) collation; items that collate alike keep the library's order.
std::vector<size_t> collated(const std::vector<OrderLibraryItem> &library,
                             const std::function<bool(const OrderLibraryItem &)> &keep,
                             const std::function<std::string(const OrderLibraryItem &)> &key)
{
    // The same texts come back at every opening of the picker and every listing of the
    // library; their collation keys are made once and kept.
    static std::mutex memoLock;
    static QCollator collator(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    static std::unordered_map<std::string, QCollatorSortKey> memo;
    struct Keyed {
        QCollatorSortKey key;
        size_t position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(library.size());
    {
        // Guards the collator as well as the memo. The keep and key functions run under this lock,
        // so they must not call back into this function.
        const std::lock_guard<std::mutex> guard(memoLock);
        // Keeps the memo from growing without end. It is checked once per call, so a single large
        // library may still take it past 50000 until the next call.
        if (memo.size() > 50000)
            memo.clear();
        for (size_t i = 0; i < library.size(); ++i) {
            if (!keep(library[i]))
                continue;
            std::string text = key(library[i]);
            auto found = memo.find(text);
            if (found == memo.end()) {
                // Made before the text is moved into the memo on the next line.
                QCollatorSortKey sortKey = collator.sortKey(qs(text));
                found = memo.emplace(std::move(text), std::move(sortKey)).first;
            }
            // Holds its own sort key, so the sorting below needs neither the lock nor the memo.
            keyed.push_back({found->second, i});
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key.compare(b.key) < 0; });
    std::vector<size_t> positions;
    positions.reserve(keyed.size());
    for (const Keyed &k : keyed)
        positions.push_back(k.position);
    return positions;
}

// The type comes first, so the library listing runs by type, then supplier, brand, series and
// name.
std::string libraryListingKey(const OrderLibraryItem &item)
{
    return item.type + "|" + item.supplierName + "|" + item.brand + "|" + item.series + "|" + item.productName;
}

} // namespace

// Returns copies of the active items, so the result does not depend on the library afterwards.
// Search positions for the picker refer to this sorted list, not to the library.
std::vector<OrderLibraryItem> pickerCandidates(const std::vector<OrderLibraryItem> &library)
{
    const std::vector<size_t> positions = collated(
        library, [](const OrderLibraryItem &item) { return item.active; },
        [](const OrderLibraryItem &item) {
            return item.brand + "|" + item.series + "|" + item.productCode + "|" + item.colorCode;
        });
    std::vector<OrderLibraryItem> sorted;
    sorted.reserve(positions.size());
    for (size_t p : positions)
        sorted.push_back(library[p]);
    return sorted;
}

// Filters first and sorts what is left. The query must come from normalizedSearch; an empty one
// lets every text pass, and the type "all" lets every type pass.
std::vector<size_t> libraryListing(const std::vector<OrderLibraryItem> &library, const QString &normalized,
                                   const std::string &type, bool showInactive)
{
    return collated(
        library,
        [&](const OrderLibraryItem &item) {
            if (!showInactive && !item.active)
                return false;
            if (type != "all" && item.type != type)
                return false;
            return normalized.isEmpty() || librarySearchMatches(librarySearchTexts(item), normalized);
        },
        libraryListingKey);
}

// Does the sorting and text preparation once, so that a listing just has to filter. The library is
// held by pointer: it must outlive the index and stay unchanged, or order and texts no longer fit
// it.
LibraryListingIndex::LibraryListingIndex(const std::vector<OrderLibraryItem> &library)
    : m_library(&library),
      m_order(collated(library, [](const OrderLibraryItem &) { return true; }, libraryListingKey))
{
    m_texts.reserve(library.size());
    for (const OrderLibraryItem &item : library)
        m_texts.push_back(librarySearchTexts(item));
}

// Applies the same conditions as libraryListing, so a change to one belongs in the other. Walking
// the sorted positions keeps their order without sorting again.
std::vector<size_t> LibraryListingIndex::listing(const QString &normalized, const std::string &type,
                                                 bool showInactive) const
{
    std::vector<size_t> shown;
    if (!m_library)
        return shown;
    for (size_t position : m_order) {
        const OrderLibraryItem &item = (*m_library)[position];
        if ((showInactive || item.active) && (type == "all" || item.type == type)
            && (normalized.isEmpty() || librarySearchMatches(m_texts[position], normalized)))
            shown.push_back(position);
    }
    return shown;
}

QString normalizedSearch(const QString &text)
{
    return searchQuery(text);
}

// Each filled field stays a text of its own, so a match cannot run from one field into the next.
// Notes are not searched.
QStringList librarySearchTexts(const OrderLibraryItem &item)
{
    QStringList texts;
    for (const std::string *field : {&item.supplierName, &item.brand, &item.series, &item.productName, &item.productCode,
                                     &item.colorCode, &item.orderSpec})
        if (!field->empty())
            texts << searchText(qs(*field));
    return texts;
}

bool librarySearchMatches(const QStringList &texts, const QString &normalized)
{
    for (const QString &text : texts)
        if (searchFinds(text, normalized))
            return true;
    return false;
}

// Here the fields form one text, unlike the library's separate ones, and supplier and order
// specification are left out.
QString pickerSearchText(const OrderLibraryItem &item)
{
    return searchText(
        qs(item.brand + " " + item.series + " " + item.productName + " " + item.productCode + " " + item.colorCode));
}

// An empty query finds nothing here, while the library listing shows everything for it. With limit
// 2 and matches at 0, 3 and 5, shown holds 0 and 3 and count is 3.
PickerMatches searchCandidates(const std::vector<QString> &searchTexts, const QString &normalized, size_t limit)
{
    PickerMatches matches;
    if (normalized.isEmpty())
        return matches;
    for (size_t i = 0; i < searchTexts.size(); ++i) {
        if (!searchTexts[i].contains(normalized))
            continue;
        if (matches.shown.size() < limit)
            matches.shown.push_back(i);
        // Counted beyond the limit too, which is why the loop does not stop once shown is full.
        ++matches.count;
    }
    return matches;
}

// Prepares the texts anew at each call; with texts already at hand, the form above saves that
// work.
PickerMatches searchCandidates(const std::vector<OrderLibraryItem> &candidates, const QString &normalized,
                               size_t limit)
{
    if (normalized.isEmpty())
        return {};
    std::vector<QString> texts;
    texts.reserve(candidates.size());
    for (const OrderLibraryItem &item : candidates)
        texts.push_back(pickerSearchText(item));
    return searchCandidates(texts, normalized, limit);
}

} // namespace corvane
