#pragma once

#include "model/records.h"

#include <QString>

#include <array>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// What the one search box of the navigation finds, in the order its groups are shown.
enum class FoundKind { Case, Customer, Quote, OrderLine, Library };
inline constexpr size_t kFoundKinds = 5;

// One thing the box can find, with the two lines it shows.
struct Found {
    FoundKind kind = FoundKind::Case;
    QString caseId; // the case it is in: cases, quotes and order lines
    std::string id; // the customer's, quote's, order line's or library item's own id
    QString title;
    QString detail;
};

// The search texts of everything in a folder, folded by searchText once and kept across
// the store's changes: update() folds again only the records whose searched or shown
// fields differ from the last update, so a save of one case folds one case.
//   cases:       number, title, customer's name, address, next action
//   customers:   name, phone (its digits), LINE name, address
//   quotes:      number, title, the names of its lines
//   order lines: product code, colour code, the factory's order number
//   library:     product code and name, brand, series, supplier, colour code
class FinderIndex {
public:
    void update(const std::vector<CaseEntry> &cases, const std::vector<Customer> &customers,
                const std::vector<OrderLibraryItem> &library);

    struct Group {
        FoundKind kind = FoundKind::Case;
        size_t count = 0;          // all that the query finds of this kind
        std::vector<size_t> shown; // the first of them, positions for found()
    };
    // The kinds the typed text finds something of, in the order of FoundKind, each with
    // at most `shownPerGroup` of its finds in the store's order. Nothing for an empty query.
    std::vector<Group> find(const QString &typed, size_t shownPerGroup) const;

    const Found &found(FoundKind kind, size_t at) const { return *m_found[index(kind)][at]; }
    const std::vector<QString> &texts(FoundKind kind) const { return m_texts[index(kind)]; }
    size_t size() const;
    // How many records the last update folded anew (the rest it kept).
    size_t foldedByLastUpdate() const { return m_folded; }

private:
    static size_t index(FoundKind kind) { return static_cast<size_t>(kind); }
    // What one record adds: its finds with their folded texts, and the fields they came
    // from, to tell whether the next update may keep them.
    struct Part {
        std::string source;
        std::vector<Found> found;
        std::vector<QString> texts;
        quint64 seen = 0; // the update that last met the record
    };
    // Node-based, so that a part stays where it is while others come and go: the lists
    // below point into it.
    using Parts = std::unordered_map<QString, Part>;
    template <typename Record, typename Key, typename Source, typename Make>
    void take(const std::vector<Record> &records, Parts &parts, Key key, Source source, Make make);
    void add(const Part &part);

    Parts m_cases;     // by case folder
    Parts m_customers; // by id
    Parts m_library;   // by id
    std::deque<Part> m_sameKey; // a second record of one id, made at every update
    quint64 m_update = 0;
    std::array<std::vector<const Found *>, kFoundKinds> m_found;
    std::array<std::vector<QString>, kFoundKinds> m_texts;
    size_t m_folded = 0;
};

} // namespace corvane
