#pragma once

#include "model/merge_labels.h"
#include "model/record_codec.h"

#include <QDateTime>
#include <QFrame>
#include <QPointer>

#include <optional>

#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;

namespace corvane::ui {

class WindowWatch;

class ElidedLabel;
class FittedScrollRegion;

// How a conflict panel names the two sides: by default the user's unsaved edits and
// another computer's save.
struct ConflictWording {
    QString heading = QStringLiteral("兩邊都改了以下 %1 個欄位，目前保留你的值；要用另一台的值，按「採用另一台的」。");
    QString mine = QStringLiteral("你的：");
    QString theirs = QStringLiteral("另一台：");
    QString take = QStringLiteral("採用另一台的");
};

// The fields another computer changed where the user's unsaved edits changed them too:
// each by its name on screen with both values, and a button to take the other's. The
// user's values stay until then. Hidden while there are none.
class ConflictPanel : public QFrame {
    Q_OBJECT
public:
    using Wording = ConflictWording;
    explicit ConflictPanel(QWidget *parent = nullptr, Wording wording = Wording());
    // Rebuilds the rows only when they changed (it is told after every keystroke).
    void setConflicts(const std::vector<ConflictText> &conflicts);
    int rowCount() const { return static_cast<int>(m_shown.size()); }
    // The control the rows follow in the Tab order (the one shown just before them), and
    // where the focus goes when the last row's button was pressed.
    void setTabAnchor(QWidget *anchor) { m_anchor = anchor; }
    // The most the panel may take, in pixels (negative: no bound). Where the whole list
    // does not fit, it folds to one summary line that opens on request, then scrolls.
    void setHeightLimit(int pixels);
    bool folded() const { return m_tight && !m_unfolded; }

signals:
    // The button of row `index` (the index of setConflicts' list).
    void takeTheirs(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refit();

    Wording m_wording;
    QPointer<QWidget> m_anchor;
    QLabel *m_heading;
    QWidget *m_summaryRow;
    ElidedLabel *m_summary;
    QPushButton *m_unfold;
    FittedScrollRegion *m_scroll;
    std::vector<ConflictText> m_shown;
    int m_limit = -1;
    bool m_tight = false;
    bool m_unfolded = false;
};

// Unsaved edits of this record kept from the last time the program ran: offered to be
// restored or discarded. Hidden while there are none.
class RecoveryStrip : public QFrame {
    Q_OBJECT
public:
    explicit RecoveryStrip(QWidget *parent = nullptr);
    void setFound(const std::optional<QDateTime> &savedAt);

signals:
    void restore();
    void discard();

private:
    QLabel *m_text;
};

// What an editor of a working copy shows above its fields: a strip naming the fields
// another computer changed too (`message` above them), and edits kept from last time.
class DraftNotices : public QWidget {
    Q_OBJECT
public:
    DraftNotices(const QString &message, const char *stripName, QWidget *parent = nullptr);
    // Its buttons act on `draft` (a working copy) and follow `tabAnchor` in the Tab order.
    template <typename Draft> void follow(Draft *draft, QWidget *tabAnchor)
    {
        m_panel->setTabAnchor(tabAnchor);
        connect(m_panel, &ConflictPanel::takeTheirs, this, [draft](int index) { draft->takeTheirs(size_t(index)); });
        connect(m_recovery, &RecoveryStrip::restore, this, [draft] { draft->restoreRecovered(); });
        connect(m_recovery, &RecoveryStrip::discard, this, [draft] { draft->discardRecovered(); });
    }
    // The draft as it is now: its unsaved edits, conflicts named in `kind`'s words.
    template <typename Draft>
    void showDraft(const Draft &draft, MergedRecord kind, const Settings *settings = nullptr)
    {
        const bool dirty = draft.isDirty();
        std::vector<ConflictText> rows;
        if (dirty && !draft.conflicts().empty())
            rows = describeConflicts(kind, draft.conflicts(), recordToJson(draft.working()), settings);
        m_panel->setConflicts(rows);
        m_strip->setVisible(dirty && (draft.outdated() || !rows.empty()));
        m_recovery->setFound(draft.recovered() ? std::optional<QDateTime>(draft.recovered()->savedAt) : std::nullopt);
    }

private:
    // The strip takes at most a quarter of the window's height.
    void limitStrip();

    QFrame *m_strip;
    QWidget *m_message;
    ConflictPanel *m_panel;
    RecoveryStrip *m_recovery;
    WindowWatch *m_window;
};

} // namespace corvane::ui
