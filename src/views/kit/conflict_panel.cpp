/*
 * Shows an editor's user where unsaved edits clash with another save, and offers edits kept from
 * an earlier run. DraftNotices holds both strips; its showDraft() hands the conflict texts to
 * ConflictPanel::setConflicts(), which rebuilds the rows and ends in refit(). The height limit
 * comes the other way, from the watched window through limitStrip(), and refit() weighs it against
 * the rows to choose between the open list and the folded summary. Button presses leave as
 * signals, which follow() ties to the draft.
 */
#include "views/kit/conflict_panel.h"

#include "model/utf8.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QEvent>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Compares the texts a row shows, in order. With both end iterators given, std::equal finds lists
// of different length unequal and does not read past the shorter one.
bool sameRows(const std::vector<ConflictText> &a, const std::vector<ConflictText> &b)
{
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
    m_summaryRow = new QWidget(this);
    auto *summaryLayout = new QHBoxLayout(m_summaryRow);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(summaryLayout, 0.5);
    m_summary = new ElidedLabel(QString(), m_summaryRow);
    m_summary->setObjectName(QStringLiteral("conflictSummary"));
    summaryLayout->addWidget(m_summary, 1);
    m_unfold = new Button(QString(), ButtonVariant::Secondary, m_summaryRow);
    m_unfold->setObjectName(QStringLiteral("unfoldConflicts"));
    // refit() clears the flag when the panel changes between tight and roomy, so an unfolded list
    // stays open while new rows arrive in a window that is still too short.
    connect(m_unfold, &QPushButton::clicked, this, [this] {
        m_unfolded = !m_unfolded;
        refit();
    });
    summaryLayout->addWidget(m_unfold, 0, Qt::AlignVCenter);
    m_summaryRow->hide();
    layout->addWidget(m_summaryRow);
    layout->addWidget(m_scroll);
    hide();
}

void ConflictPanel::setHeightLimit(int pixels)
{
    if (pixels == m_limit)
        return;
    m_limit = pixels;
    refit();
}

void ConflictPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    refit();
}

// Decides between the open list and the folded summary. With a heading of 20, a spacing of 6 and
// rows of 90 pixels the whole is 116: a limit of 100 folds it, a limit of 120 does not. Called
// after a change of rows, width, limit or fold state, since each of them can alter the answer.
void ConflictPanel::refit()
{
    QWidget *rows = m_scroll->widget();
    const int width = std::max(contentsRect().width(), 1);
    const int spacing = layout()->spacing();
    int wanted = rows ? (rows->hasHeightForWidth() ? rows->heightForWidth(width) : rows->sizeHint().height()) : 0;
    // A negative answer means that the widget has no height for this width, so its size hint
    // stands in.
    if (wanted < 0 && rows)
        wanted = rows->sizeHint().height();
    // Rows beyond em(9) scroll anyway, so they do not count towards the height the panel asks for.
    const int whole = m_heading->heightForWidth(width) + spacing + std::min(wanted, em(9));
    const bool tight = m_limit >= 0 && !m_shown.empty() && whole > m_limit;
    if (tight != m_tight) {
        m_tight = tight;
        // Each change between tight and roomy starts folded; an earlier unfolding does not carry
        // over.
        m_unfolded = false;
    }
    m_heading->setVisible(!m_tight);
    m_summaryRow->setVisible(m_tight);
    m_scroll->setVisible(!m_tight || m_unfolded);
    m_unfold->setText(m_unfolded ? QStringLiteral("收起") : QStringLiteral("展開 %1 個欄位").arg(m_shown.size()));
    m_unfold->setAccessibleName(m_unfolded ? QStringLiteral("收起兩邊都改的欄位")
                                           : QStringLiteral("展開兩邊都改的 %1 個欄位").arg(m_shown.size()));
    // Unfolded in a short window, at least one row shows; the rest scroll.
    int rowHeight = 0;
    // The button's height stands for that of a row, and stays 0 while there are no rows.
    if (rows)
        if (const auto *button = rows->findChild<QPushButton *>())
            rowHeight = button->sizeHint().height();
    const int room = m_summaryRow->sizeHint().height() + spacing;
    // With a limit of 100 and 36 taken by the summary row and spacing, 64 is left for the rows.
    // With a limit of 50 only 14 would be left, so a button height of 30 wins and the panel
    // outgrows its limit. -1 lifts the bound.
    m_scroll->setHeightLimit(m_tight ? std::max(m_limit - room, rowHeight) : -1);
}

// Takes the complete list each time, not a change to it; a row's index in the list is what
// takeTheirs() later reports.
void ConflictPanel::setConflicts(const std::vector<ConflictText> &conflicts)
{
    // isVisibleTo() asks whether the panel itself is hidden, whatever its strip is. showDraft()
    // calls this before it shows the strip, when isVisible() would still be false.
    if (sameRows(conflicts, m_shown) && !conflicts.empty() == isVisibleTo(parentWidget()))
        return;
    // The button pressed goes with its row: the focus moves to the row that takes its place.
    const QWidget *focused = QApplication::focusWidget();
    const int focusedRow = focused && isAncestorOf(focused) ? focused->property("conflictRow").toInt() : -1;
    m_shown = conflicts;
    if (conflicts.empty()) {
        // The focus is placed before hide(), so that Qt does not pass it down the Tab chain by its
        // own choice.
        if (focusedRow >= 0 && m_anchor)
            m_anchor->setFocus();
        // The old rows stay in m_scroll, hidden along with the panel, until the next list that is
        // not empty replaces them.
        hide();
        return;
    }
    show();
    m_heading->setText(m_wording.heading.arg(conflicts.size()));
    m_summary->setFullText(m_heading->text());
    m_summary->setAccessibleName(m_heading->text());
    auto *rows = new QWidget();
    rows->setObjectName(QStringLiteral("conflictRows"));
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(grid, 0.75, 0.4);
    // The two values share the width by their length, so a short one leaves its room
    // to a long one; where even that is too little, the cut one shows whole on hover.
    int mineWidth = 1;
    int theirsWidth = 1;
    const QFontMetrics metrics(font());
    for (const ConflictText &c : conflicts) {
        mineWidth = std::max(mineWidth, metrics.horizontalAdvance(m_wording.mine + qs(c.mine)));
        theirsWidth = std::max(theirsWidth, metrics.horizontalAdvance(m_wording.theirs + qs(c.theirs)));
    }
    // The pixel widths serve directly as stretch factors: 60 against 180 shares the room one to
    // three. Both start at 1, so neither factor can be zero.
    grid->setColumnStretch(1, mineWidth);
    grid->setColumnStretch(2, theirsWidth);
    // The shorter side stays whole up to a dozen characters; the longer one is cut first.
    const bool mineShorter = mineWidth <= theirsWidth;
    grid->setColumnMinimumWidth(mineShorter ? 1 : 2, std::min(mineShorter ? mineWidth : theirsWidth, em(12)));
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
            // A screen reader meets the value apart from its row, so the name repeats the field
            // and the side.
            text->setAccessibleName(qs(c.label) + u' ' + who + qs(value));
            return text;
        };
        grid->addWidget(side(m_wording.mine, c.mine, "conflictMine"), row, 1);
        grid->addWidget(side(m_wording.theirs, c.theirs, "conflictTheirs"), row, 2);
        auto *take = new Button(m_wording.take, ButtonVariant::Secondary, rows);
        take->setObjectName(QStringLiteral("takeTheirs"));
        // One arg() call with three values fills the places in a single pass, so a "%1" inside a
        // value is left as it is.
        take->setAccessibleName(QStringLiteral("%1 %2：%3").arg(qs(c.label), m_wording.take, qs(c.theirs)));
        take->setProperty("conflictRow", row);
        // The row number captured here stays right because a changed list gets new buttons.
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
    // Without an anchor the first button starts the chain; the others are still linked in row
    // order.
    for (Button *button : buttons) {
        if (!previous) {
            previous = button;
            continue;
        }
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    // After the last of three rows is taken, index 2 is past the end and the focus goes to index
    // 1.
    if (focusedRow >= 0 && !buttons.empty())
        buttons[static_cast<size_t>(std::min<int>(focusedRow, static_cast<int>(buttons.size()) - 1))]->setFocus();
    refit();
}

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
    m_message = text;
    stripLayout->addWidget(text);
    m_panel = new ConflictPanel(m_strip);
    stripLayout->addWidget(m_panel);
    m_strip->hide();
    layout->addWidget(m_strip);
    m_recovery = new RecoveryStrip(this);
    layout->addWidget(m_recovery);
    // Made last, because its callback limitStrip() reads the strip, the message and the panel.
    m_window = new WindowWatch(this, [this] { limitStrip(); });
}

// Gives the panel what is left of a quarter of the window: at a height of 800 the quarter is 200,
// and with 50 for margins, message and spacing the panel may take 150.
void DraftNotices::limitStrip()
{
    if (!m_window->watched())
        return;
    const QMargins margins = m_strip->layout()->contentsMargins();
    const int besides = margins.top() + margins.bottom() + m_message->sizeHint().height() + m_strip->layout()->spacing();
    m_panel->setHeightLimit(m_window->watched()->height() / 4 - besides);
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
    // Kept as a QLabel pointer but made as a StatusLine, which is what lets setFound() cast it
    // back statically.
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

// Without a time the strip hides and keeps its old text; with one, the time is turned into local
// time for display.
void RecoveryStrip::setFound(const std::optional<QDateTime> &savedAt)
{
    setVisible(savedAt.has_value());
    if (savedAt)
        static_cast<StatusLine *>(m_text)->setMessage(
            QStringLiteral("上次未儲存的變更（%1）已找回")
                .arg(savedAt->toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))));
}

} // namespace corvane::ui
