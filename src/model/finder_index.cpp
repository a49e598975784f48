/*
 * Keeps searchable texts and display entries for cases, quotes, order lines, customers and library
 * items, and finds those containing a typed query. update() goes through the records in list order
 * and rebuilds only the parts whose fields differ from the last run, then refills the flat lists
 * for each kind. find() scans those lists, so it sees the records as they were at the last update.
 * Entries in the flat lists point into the cached parts, which is why the lists are emptied before
 * parts are replaced.
 */
#include "model/finder_index.h"

#include "model/quotes.h"
#include "model/search_text.h"
#include "model/utf8.h"

namespace corvane {

namespace {

// Joins the fields a part is made of; a unit separator cannot be typed into a field.
void addField(std::string &source, std::string_view field)
{
    source.append(field);
    source.push_back('\x1f');
}

// An absent field writes a mark of its own, so a change between absent and empty text counts as a
// change.
void addOptional(std::string &source, const std::optional<std::string> &field)
{
    addField(source, field ? std::string_view(*field) : std::string_view("\x1e"));
}

// The texts that are not empty, between "｜".
QString joined(std::initializer_list<QString> texts)
{
    QString out;
    for (const QString &t : texts) {
        if (t.isEmpty())
            continue;
        if (!out.isEmpty())
            out += u'｜';
        out += t;
    }
    return out;
}

QString optionalText(const std::optional<std::string> &text)
{
    return text ? qs(*text) : QString();
}

} // namespace

// Compares each record's joined fields with those its part was made from, and calls `make` only
// when they differ. `source` must therefore write whatever `make` reads, apart from what the key
// already fixes; a field left out would keep showing its old value after an edit.
template <typename Record, typename Key, typename Source, typename Make>
void FinderIndex::take(const std::vector<Record> &records, Parts &parts, Key key, Source source, Make make)
{
    std::string fields; // one buffer for every record's fields, so that comparing allocates nothing
    for (const Record &record : records) {
        fields.clear();
        source(record, fields);
        // Creates an empty part for a new key, or finds the one from an earlier update.
        auto [at, added] = parts.try_emplace(key(record));
        Part *part = &at->second;
        if (part->seen == m_update) {
            // Another record of an id already met: a part of its own, made afresh.
            part = &m_sameKey.emplace_back();
            added = true;
        }
        // A part set aside for a repeated id has no earlier fields to compare with, so it is made
        // again on each update.
        if (added || part->source != fields) {
            *part = make(record);
            // Set after the assignment above, which replaces the whole part, its source and seen
            // number included.
            part->source = fields;
            ++m_folded;
        }
        // Marks the part as belonging to this update, both for spotting a repeated key and for the
        // clearing at the end.
        part->seen = m_update;
        add(*part);
    }
    // Parts not met in this run belong to records that are gone. Nothing in the flat lists points
    // to them, because add() was not called for them.
    std::erase_if(parts, [this](const auto &entry) { return entry.second.seen != m_update; });
}

// A part's found entries and texts are pairs by index, and the two lists of a kind grow together,
// so one index serves both. The found list stores addresses, so the part's entries must stay put
// until the next update.
void FinderIndex::add(const Part &part)
{
    for (size_t i = 0; i < part.found.size(); ++i) {
        m_found[index(part.found[i].kind)].push_back(&part.found[i]);
        m_texts[index(part.found[i].kind)].push_back(part.texts[i]);
    }
}

// Call it again after a change to the records. Cases, customers and library items may come in any
// mix of changed and unchanged; m_folded then tells how many parts had to be made.
void FinderIndex::update(const std::vector<CaseEntry> &cases, const std::vector<Customer> &customers,
                         const std::vector<OrderLibraryItem> &library)
{
    m_folded = 0;
    // A new number makes the parts from earlier runs count as unseen without having to visit them.
    ++m_update;
    for (size_t k = 0; k < kFoundKinds; ++k) {
        m_found[k].clear();
        m_texts[k].clear();
    }
    m_sameKey.clear();

    // Points to names in the caller's customers, and is used only during this call.
    std::unordered_map<std::string, const std::string *> names;
    names.reserve(customers.size());
    for (const Customer &c : customers)
        names.emplace(c.id, &c.name); // the first customer of an id wins, as on the case list
    static const std::string unknown = "（未知客戶）";
    // Returns a reference, and the placeholder is static, so the string views built from the
    // result below stay valid.
    const auto nameOf = [&](const CaseRecord &r) -> const std::string & {
        const auto it = names.find(r.customerId);
        return it == names.end() ? unknown : *it->second;
    };

    // Cases are keyed by folder, so two folders holding the same case id each keep a cached part.
    take(
        cases, m_cases, [](const CaseEntry &e) { return e.folder; },
        [&](const CaseEntry &e, std::string &s) {
            const CaseRecord &r = e.record;
            // The customer's name is among the fields, so renaming a customer rebuilds the parts
            // of that customer's cases although the case records are unchanged.
            for (std::string_view f : {std::string_view(r.id), std::string_view(r.title), std::string_view(nameOf(r)),
                                       std::string_view(r.address), std::string_view(r.nextAction)})
                addField(s, f);
            if (r.quotes)
                for (const Quote &q : *r.quotes) {
                    for (std::string_view f : {std::string_view(q.id), std::string_view(q.number),
                                               std::string_view(q.title), std::string_view(q.status)})
                        addField(s, f);
                    for (const QuoteLine &line : q.items)
                        addField(s, line.name);
                    // Closes a quote, whose number of lines varies; without it, line names could
                    // run into the fields of the next quote and two different cases could compare
                    // equal. Order lines have a fixed number of fields and need no such mark.
                    s.push_back('\x1d');
                }
            for (const WindowOrderItem &o : r.windowOrderItems) {
                addField(s, o.id);
                addOptional(s, o.productCode);
                addOptional(s, o.colorCode);
                addField(s, o.orderNumber);
                addOptional(s, o.productName);
                addField(s, o.label);
                addField(s, o.supplierName);
            }
        },
        [&](const CaseEntry &e) {
            const CaseRecord &r = e.record;
            const QString id = qs(r.id);
            const QString name = qs(nameOf(r));
            Part part;
            // A line break cannot be typed into the search field, so no match spans two texts.
            part.found.push_back({FoundKind::Case, id, r.id, joined({name, qs(r.title)}),
                                  joined({id, qs(r.address),
                                          r.nextAction.empty() ? QString() : QStringLiteral("下一步：") + qs(r.nextAction)})});
            part.texts.push_back(searchText(id + u'\n' + qs(r.title) + u'\n' + name + u'\n' + qs(r.address) + u'\n'
                                            + qs(r.nextAction)));
            if (r.quotes)
                for (const Quote &q : *r.quotes) {
                    QString lines;
                    for (const QuoteLine &line : q.items)
                        lines += qs(line.name) + u'\n';
                    const QString number = q.number.empty() ? QStringLiteral("（未編號）") : qs(q.number);
                    part.found.push_back({FoundKind::Quote, id, q.id,
                                          joined({number, q.title.empty() ? QStringLiteral("報價單") : qs(q.title)}),
                                          joined({qs(quoteStatusLabel(q.status)), id, name})});
                    // Uses the stored number and title, not the placeholders shown for empty ones,
                    // so typing a placeholder does not match. Line names are searched here but not
                    // displayed.
                    part.texts.push_back(searchText(qs(q.number) + u'\n' + qs(q.title) + u'\n' + lines));
                }
            for (const WindowOrderItem &o : r.windowOrderItems) {
                const QString code = optionalText(o.productCode);
                // A colour code equal to the product code is left out of the title, so "A12" is
                // not shown twice.
                const QString colour = o.colorCode == o.productCode ? QString() : optionalText(o.colorCode);
                const QString what = joined({code, colour, optionalText(o.productName)});
                part.found.push_back({FoundKind::OrderLine, id, o.id, what.isEmpty() ? qs(o.label) : what,
                                      joined({id, name, qs(o.supplierName), qs(o.orderNumber)})});
                // Matches on the codes and the order number; the product name and supplier are
                // only displayed.
                part.texts.push_back(searchText(code + u'\n' + optionalText(o.colorCode) + u'\n' + qs(o.orderNumber)));
            }
            return part;
        });

    // The id is the key and so need not be among the compared fields, though the entry carries it.
    take(
        customers, m_customers, [](const Customer &c) { return qs(c.id); },
        [](const Customer &c, std::string &s) {
            for (std::string_view f : {std::string_view(c.name), std::string_view(c.phone),
                                       std::string_view(c.lineName), std::string_view(c.address)})
                addField(s, f);
        },
        [](const Customer &c) {
            Part part;
            part.found.push_back({FoundKind::Customer, {}, c.id,
                                  c.name.empty() ? QStringLiteral("（未填姓名）") : qs(c.name),
                                  joined({qs(c.phone), c.lineName.empty() ? QString() : QStringLiteral("LINE ") + qs(c.lineName),
                                          qs(c.address)})});
            part.texts.push_back(
                searchText(qs(c.name) + u'\n' + qs(c.phone) + u'\n' + qs(c.lineName) + u'\n' + qs(c.address)));
            return part;
        });

    take(
        library, m_library, [](const OrderLibraryItem &item) { return qs(item.id); },
        [](const OrderLibraryItem &item, std::string &s) {
            for (std::string_view f :
                 {std::string_view(item.productCode), std::string_view(item.productName), std::string_view(item.brand),
                  std::string_view(item.series), std::string_view(item.supplierName), std::string_view(item.colorCode)})
                addField(s, f);
        },
        [](const OrderLibraryItem &item) {
            Part part;
            // Catalog items often give the colour the product's own code.
            const QString colour = item.colorCode == item.productCode ? QString() : qs(item.colorCode);
            const QString what = joined({qs(item.productCode), colour, qs(item.productName)});
            part.found.push_back({FoundKind::Library, {}, item.id, what.isEmpty() ? QStringLiteral("（未命名）") : what,
                                  joined({qs(item.supplierName), qs(item.brand), qs(item.series)})});
            part.texts.push_back(searchText(qs(item.productCode) + u'\n' + qs(item.productName) + u'\n' + qs(item.brand)
                                            + u'\n' + qs(item.series) + u'\n' + qs(item.supplierName) + u'\n'
                                            + qs(item.colorCode)));
            return part;
        });
}

// Groups come in the order of the kinds and are left out when nothing matches. The positions in
// `shown` index the lists of that kind and lose their meaning at the next update.
std::vector<FinderIndex::Group> FinderIndex::find(const QString &typed, size_t shownPerGroup) const
{
    // The stored texts went through searchText, and contains() compares exactly, so the typed text
    // has to be prepared to match them.
    const QString query = searchQuery(typed);
    std::vector<Group> groups;
    // Without this, an empty query would be contained in every text and return the whole index.
    if (query.isEmpty())
        return groups;
    for (size_t k = 0; k < kFoundKinds; ++k) {
        Group group{static_cast<FoundKind>(k), 0, {}};
        const std::vector<QString> &texts = m_texts[k];
        for (size_t i = 0; i < texts.size(); ++i) {
            if (!texts[i].contains(query))
                continue;
            // The count goes on past the limit: with five matches and a limit of three, count is 5
            // and shown holds the first three.
            if (group.count++ < shownPerGroup)
                group.shown.push_back(i);
        }
        if (group.count)
            groups.push_back(std::move(group));
    }
    return groups;
}

// Counts entries, not records: a case with two quotes and one order line adds four.
size_t FinderIndex::size() const
{
    size_t n = 0;
    for (const auto &texts : m_texts)
        n += texts.size();
    return n;
}

} // namespace corvane
