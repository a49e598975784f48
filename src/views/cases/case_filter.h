#pragma once

#include "model/records.h"

#include <QString>

class QColor;
class QFont;
class QPainter;
class QRect;

#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {
class RecoveredEdits;
}

namespace corvane::ui {

// What the case list marks on a case with unsaved edits of the last run waiting.
QString recoveredMark();
QString recoveredMarkTip();
// A customer's name on one line of a row or card, with the mark after it when `marked`;
// the name gives way down to two characters' width, and a mark with no room even then is
// left out (the tooltip and the accessible name still say it).
void paintNameLine(QPainter *painter, const QRect &line, const QFont &font, const QColor &colour,
                   const QString &name, bool marked);

// The case list's search, prepared once per reload so that a keystroke only scans texts.
class CaseIndex {
public:
    CaseIndex() = default;
    CaseIndex(const std::vector<CaseEntry> &cases, const std::vector<Customer> &customers,
              const RecoveredEdits *recovered = nullptr);

    // The customer's name, or "（未知客戶）" when the case points at nobody on the list.
    const QString &customerName(size_t caseIndex) const { return m_names[caseIndex]; }
    size_t size() const { return m_haystacks.size(); }
    // Unsaved edits of this case from the last run wait to be restored or discarded.
    bool hasRecovered(size_t caseIndex) const { return m_recovered[caseIndex]; }

    // Positions of the cases shown for this search, in the store's order: closed and
    // cancelled ones only with `showClosed`; the search (searchQuery) must find the case
    // number, title, address, customer name or assignee.
    std::vector<size_t> filter(const QString &search, bool showClosed) const;

private:
    std::vector<QString> m_haystacks; // the five texts through searchText, one per line
    std::vector<QString> m_names;
    std::vector<bool> m_closed;
    std::vector<bool> m_recovered;
};

struct BoardColumn {
    std::string status;
    QString label;
    std::vector<size_t> cases; // positions in the store's case list
};

// One column per status in workflow order, less the hidden ones and, unless shown,
// closed and cancelled; each holds the shown cases of that status in their order.
std::vector<BoardColumn> boardColumns(const std::vector<size_t> &shown, const std::vector<CaseEntry> &cases,
                                      const Settings *settings, bool showClosed);

// The badge tone of a status on lists and boards.
QString statusTone(const std::string &status);

} // namespace corvane::ui
