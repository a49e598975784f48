/*
 * Shows notices above the fields of an edited record and passes the user's answers back.
 * DraftNotices::showDraft() feeds the conflict rows to ConflictPanel::setConflicts() and the time
 * of recovered edits to RecoveryStrip::setFound(). Clicks leave as signals that follow() turns
 * into calls on the draft; the widgets do not change themselves on a click but wait for the next
 * showDraft(). The Tab anchor is read while rows are built, so follow() has to come before the
 * first showDraft() for the buttons to follow it.
 */
#include "views/shell/conflict_panel.h"

#include "model/utf8.h"
#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

bool sameRows(const std::vector<ConflictText> &a, const std::vector<ConflictText> &b)
{
    // The form of std::equal with both ends also compares the lengths, so a list that merely grew
    // or shrank counts as changed.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ConflictText &x, const ConflictText &y) {
        return x.label == y.label && x.mine == y.mine && x.theirs == y.theirs;
    });
}

} // namespace

ConflictPanel::ConflictPanel(QWidget *parent, Wording wording)
    : QFrame(parent), m_wording(std::move(wording)), m_scroll(new FittedScrollRegion(9, this))
{
    setObjectName(QStringLiteral("conflictPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.4);
    m_heading = makeLabel(QString(), nullptr, this);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);
    layout->addWidget(m_scroll);
    hide();
}

void ConflictPanel::setConflicts(const std::vector<ConflictText> &conflicts)
{
    // isVisibleTo() asks whether the panel itself is hidden, whatever its parents are. showDraft()
    // updates the rows before it shows the strip around them, and isVisible() would then report
    // false and force a rebuild.
    if (sameRows(conflicts, m_shown) && !conflicts.empty() == isVisibleTo(parentWidget()))
        return;
    // The button pressed goes with its row: the focus moves to the row that takes its place.
    const QWidget *focused = QApplication::focusWidget();
    const int focusedRow = focused && isAncestorOf(focused) ? focused->property("conflictRow").toInt() : -1;
    m_shown = conflicts;
    if (conflicts.empty()) {
        // The focus moves before hide(), or Qt would pick the next widget itself. The old rows
        // stay in m_scroll, hidden; m_shown is now empty, so the next conflict rebuilds them.
        if (focusedRow >= 0 && m_anchor)
            m_anchor->setFocus();
        hide();
        return;
    }
    show();
    m_heading->setText(m_wording.heading.arg(conflicts.size()));
    auto *rows = new QWidget();
    rows->setObjectName(QStringLiteral("conflictRows"));
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(grid, 0.75, 0.4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    std::vector<Button *> buttons;
    for (size_t i = 0; i < conflicts.size(); ++i) {
        const ConflictText &c = conflicts[i];
        const int row = static_cast<int>(i);
        auto *label = makeLabel(qs(c.label), "strong", rows);
        label->setObjectName(QStringLiteral("conflictLabel"));
        grid->addWidget(label, row, 0);
        const auto side = [&](const QString &who, const std::string &value, const char *name) {
            auto *text = new ElidedLabel(who + qs(value), rows);
            text->setObjectName(QString::fromLatin1(name));
            text->setAccessibleName(qs(c.label) + u' ' + who + qs(value));
            return text;
        };
        grid->addWidget(side(m_wording.mine, c.mine, "conflictMine"), row, 1);
        grid->addWidget(side(m_wording.theirs, c.theirs, "conflictTheirs"), row, 2);
        auto *take = new Button(m_wording.take, ButtonVariant::Secondary, rows);
        take->setObjectName(QStringLiteral("takeTheirs"));
        // The three-argument arg() fills its places in one pass, so a value that itself contains
        // "%1" is left as it is.
        take->setAccessibleName(QStringLiteral("%1 %2：%3").arg(qs(c.label), m_wording.take, qs(c.theirs)));
        take->setProperty("conflictRow", row);
        connect(take, &QPushButton::clicked, this, [this, row] { emit takeTheirs(row); });
        grid->addWidget(take, row, 3);
        buttons.push_back(take);
    }
    // The rows before go once their button's click is over: it is what asked for this.
    if (QWidget *before = m_scroll->takeWidget()) {
        before->hide();
        before->deleteLater();
    }
    m_scroll->setContent(rows);
    // In the Tab order where they are seen, not after everything made before them.
    QWidget *previous = m_anchor ? m_anchor.data() : nullptr;
    // Each button is placed right after the one before: with an anchor A and three rows the order
    // is A, 0, 1, 2. Without an anchor the first button keeps its place and the rest follow it.
    for (Button *button : buttons) {
        if (!previous) {
            previous = button;
            continue;
        }
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    // With the focus on row 2 of three and two rows left, min(2, 1) gives row 1, the new last row;
    // a row in the middle keeps its number.
    if (focusedRow >= 0 && !buttons.empty())
        buttons[static_cast<size_t>(std::min<int>(focusedRow, static_cast<int>(buttons.size()) - 1))]->setFocus();
}

// The panel sits inside the strip, so an outdated draft without conflicts shows the message alone.
// The recovery strip is the strip's sibling and appears independently of it.
DraftNotices::DraftNotices(const QString &message, const char *stripName, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.5);
    m_strip = new QFrame(this);
    m_strip->setObjectName(QString::fromLatin1(stripName));
    m_strip->setProperty("role", "updateStrip");
    auto *stripLayout = new QVBoxLayout(m_strip);
    setEmMargins(stripLayout, 0.75, 0.4, 0.75, 0.4);
    auto *text = new StatusLine(m_strip);
    text->setMessage(message);
    stripLayout->addWidget(text);
    m_panel = new ConflictPanel(m_strip);
    stripLayout->addWidget(m_panel);
    m_strip->hide();
    layout->addWidget(m_strip);
    m_recovery = new RecoveryStrip(this);
    layout->addWidget(m_recovery);
}

RecoveryStrip::RecoveryStrip(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("recoveryStrip"));
    setProperty("role", "updateStrip");
    auto *layout = new QHBoxLayout(this);
    setEmMargins(layout, 0.75, 0.4, 0.75, 0.4);
    setEmSpacing(layout, 0.5);
    auto *text = new StatusLine(this);
    text->setObjectName(QStringLiteral("recoveryText"));
    text->setWordWrap(true);
    // Kept as a QLabel pointer; setFound() casts it back, so it has to stay a StatusLine.
    m_text = text;
    layout->addWidget(text, 1);
    auto *restore = new Button(QStringLiteral("還原"), ButtonVariant::Primary, this);
    restore->setObjectName(QStringLiteral("restoreRecovered"));
    connect(restore, &QPushButton::clicked, this, &RecoveryStrip::restore);
    layout->addWidget(restore, 0, Qt::AlignVCenter);
    auto *discard = new Button(QStringLiteral("捨棄"), ButtonVariant::Secondary, this);
    discard->setObjectName(QStringLiteral("discardRecovered"));
    connect(discard, &QPushButton::clicked, this, &RecoveryStrip::discard);
    layout->addWidget(discard, 0, Qt::AlignVCenter);
    hide();
}

// Without a time the strip just hides and keeps its old text.
void RecoveryStrip::setFound(const std::optional<QDateTime> &savedAt)
{
    setVisible(savedAt.has_value());
    if (savedAt)
        static_cast<StatusLine *>(m_text)->setMessage(
            QStringLiteral("上次未儲存的變更（%1）已找回")
                .arg(savedAt->toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))));
}

} // namespace corvane::ui
