/*
 * Prepares the search texts of all cases once, so that a search only scans strings, and deals the
 * hits out to board columns. CaseIndex puts one entry per case into each of its parallel vectors,
 * filter() answers with positions, and boardColumns() sorts those positions by status. Positions
 * count from the start of the case list, so an index and its results fit only the list they were
 * built from: after a change to that list, build the index again before using either.
 */
#include "views/cases/case_filter.h"

#include "model/search_text.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/recovered_edits.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace corvane::ui {

namespace {

// Both the index and the board's columns ask this, so a status that the search leaves out has no
// column either.
bool isClosed(const std::string &status)
{
    return status == "closed" || status == "cancelled";
}

} // namespace

QString recoveredMark()
{
    return QStringLiteral("已找回");
}

QString recoveredMarkTip()
{
    return QStringLiteral("上次未儲存的變更已找回，開啟案件即可還原或捨棄");
}

// The name keeps its natural width unless that would push the mark off the line. On a line of 200
// pixels with a mark of 50 and a gap of 6, a long name is elided at 144; a name of 60 has the mark
// right behind it, at offset 66.
void paintNameLine(QPainter *painter, const QRect &line, const QFont &font, const QColor &colour,
                   const QString &name, bool marked)
{
    const QFontMetrics metrics(font);
    int nameWidth = line.width();
    int markWidth = 0;
    const int gap = em(0.4);
    if (marked) {
        QFont markFont = font; // as paintBadge sets it
        markFont.setPixelSize(em(0.75));
        markFont.setWeight(QFont::DemiBold);
        markWidth = QFontMetrics(markFont).horizontalAdvance(recoveredMark()) + 2 * em(0.5);
        nameWidth = std::min(metrics.horizontalAdvance(name), std::max(line.width() - markWidth - gap, em(2)));
    }
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(QRect(line.left(), line.top(), nameWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(name, Qt::ElideRight, nameWidth));
    painter->restore();
    const int markLeft = line.left() + nameWidth + gap;
    // QRect::right() is left + width - 1, hence the + 1: with the long name above, 199 - 150 + 1 =
    // 50 pixels remain, just enough for the mark.
    if (marked && line.right() - markLeft + 1 >= markWidth)
        paintBadge(painter, QRect(markLeft, line.top(), markWidth, line.height()), recoveredMark(),
                   QStringLiteral("amber"));
}

CaseIndex::CaseIndex(const std::vector<CaseEntry> &cases, const std::vector<Customer> &customers,
                     const RecoveredEdits *recovered)
{
    std::unordered_map<std::string, QString> names;
    names.reserve(customers.size());
    for (const Customer &c : customers)
        names.emplace(c.id, qs(c.name)); // the first customer of an id wins, as a lookup would
    const QString unknown = QStringLiteral("（未知客戶）");
    m_haystacks.reserve(cases.size());
    m_names.reserve(cases.size());
    m_closed.reserve(cases.size());
    m_recovered.reserve(cases.size());
    for (const CaseEntry &e : cases) {
        const CaseRecord &r = e.record;
        const auto it = names.find(r.customerId);
        const QString &name = it == names.end() ? unknown : it->second;
        m_names.push_back(name);
        // A line break cannot be typed into the search field, so no match spans two texts.
        m_haystacks.push_back(searchText(qs(r.id) + u'\n' + qs(r.title) + u'\n' + qs(r.address) + u'\n' + name
                                         + u'\n' + qs(r.assignedTo)));
        m_closed.push_back(isClosed(r.status));
        // With no recovered edits given, the test stops at the null pointer and the case counts as
        // unmarked.
        m_recovered.push_back(recovered && recovered->isWaiting("case:" + r.id));
    }
}

std::vector<size_t> CaseIndex::filter(const QString &search, bool showClosed) const
{
    const QString query = searchQuery(search);
    std::vector<size_t> shown;
    shown.reserve(m_haystacks.size());
    for (size_t i = 0; i < m_haystacks.size(); ++i) {
        if (!showClosed && m_closed[i])
            continue;
        if (!searchFinds(m_haystacks[i], query))
            continue;
        shown.push_back(i);
    }
    return shown;
}

// A column stays on the board even when it gets no case. A shown case whose status has no column,
// say a hidden one, lands nowhere, so the columns together may hold fewer cases than `shown`.
std::vector<BoardColumn> boardColumns(const std::vector<size_t> &shown, const std::vector<CaseEntry> &cases,
                                      const Settings *settings, bool showClosed)
{
    std::vector<BoardColumn> columns;
    for (const Label &status : caseStatuses()) {
        const std::string key(status.key);
        if (settings && std::find(settings->hiddenStatuses.begin(), settings->hiddenStatuses.end(), key)
                            != settings->hiddenStatuses.end())
            continue;
        if (!showClosed && isClosed(key))
            continue;
        columns.push_back({key, qs(statusLabel(key, settings)), {}});
    }
    // For shown positions {0, 2, 5}, with 0 and 5 of one status, that status's column ends up with
    // {0, 5}.
    for (size_t i : shown)
        for (BoardColumn &column : columns)
            if (column.status == cases[i].record->status) {
                column.cases.push_back(i);
                break;
            }
    return columns;
}

// A status not named here, an unknown one included, falls through to gray.
QString statusTone(const std::string &status)
{
    if (status == "new" || status == "measured" || status == "factory-ordered" || status == "in-production")
        return QStringLiteral("blue");
    if (status == "installed" || status == "closed")
        return QStringLiteral("green");
    if (status == "cancelled")
        return QStringLiteral("red");
    if (status == "measurement-pending" || status == "measurement-scheduled" || status == "factory-pending"
        || status == "installation-scheduled")
        return QStringLiteral("amber");
    return QStringLiteral("gray");
}

} // namespace corvane::ui
