#pragma once

// The small building blocks every screen is made of.

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "model/vocabulary.h"

#include <functional>
#include <optional>
#include <type_traits>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QPainter;

namespace corvane::ui {

enum class ButtonVariant { Primary, Secondary, Danger, Ghost };

// Space and Enter both press a focused button.
// Follows the window a widget is shown in: `changed` runs when the widget is shown and
// whenever that window is resized, for what sizes itself by the window's height.
class WindowWatch : public QObject {
public:
    WindowWatch(QWidget *widget, std::function<void()> changed);
    // None before the widget is first shown.
    QWidget *watched() const { return m_window; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QWidget *m_widget;
    QPointer<QWidget> m_window;
    std::function<void()> m_changed;
};

class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(const QString &text, ButtonVariant variant = ButtonVariant::Secondary,
                    QWidget *parent = nullptr);
    // A button of a two-way switch: drawn dark while on.
    void setOn(bool on);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TextInput : public QLineEdit {
    Q_OBJECT
public:
    explicit TextInput(QWidget *parent = nullptr);
};

class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget *parent = nullptr, double minimumLines = 6);
};

class SelectInput : public QComboBox {
    Q_OBJECT
public:
    explicit SelectInput(QWidget *parent = nullptr);
    // One option per entry of `table` (its text shown, its key as the data), the entry
    // of `current` chosen, else the first.
    static SelectInput *fromTable(const LabelTable &table, const std::string &current, const char *objectName,
                                  QWidget *parent = nullptr);
    // Chooses the option of `key`, or the first, without telling anyone.
    void choose(const std::string &key);
    std::string currentKey() const;
};

// Label above its control, an optional hint below; pressing the label focuses the control.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const QString &label, QWidget *control, const QString &hint = {},
                 QWidget *parent = nullptr);
    QWidget *control() const { return m_control; }
    void setLabel(const QString &label);
    bool spansBothColumns() const { return m_span; }
    void setSpansBothColumns(bool span) { m_span = span; }
    // Why the control's text was refused, in red under it; empty hides it.
    void setRefusal(const QString &message);
    QString refusal() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label;
    QLabel *m_refusal = nullptr;
    QWidget *m_control;
    bool m_span = false;
};

// gray, blue, green, amber or red.
class Badge : public QLabel {
    Q_OBJECT
public:
    explicit Badge(const QString &text, const QString &tone = QStringLiteral("gray"),
                   QWidget *parent = nullptr);
    void setTone(const QString &tone);
};

class EmptyState : public QFrame {
    Q_OBJECT
public:
    explicit EmptyState(const QString &text, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);

private:
    QLabel *m_text;
};

// The result of the last action, in a pale green box; hidden while empty. Screen
// readers hear it as a status whenever it changes.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);
    void setMessage(const QString &text);
};

// One line of text that ends in "…" when it does not fit; the whole text is its tooltip.
// For screen readers: the entry that is the current page or tab says so ("目前頁面"),
// and told when it becomes so.
void markCurrent(QWidget *entry, bool current, const QString &word);
// The window's title becomes "案務簿－{where}" and screen readers are told.
void announceTitle(QWidget *window, const QString &where);

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    QString m_full;
};

// A toolbar with a leading group at the left and a trailing group at the right; when the
// width is too short for both on one row, the trailing group moves to a row below.
class WrappingToolbar : public QWidget {
    Q_OBJECT
public:
    explicit WrappingToolbar(QWidget *parent = nullptr);
    QHBoxLayout *leading() const { return m_leading; }
    QHBoxLayout *trailing() const { return m_trailing; }
    bool wrapped() const { return m_wrapped; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void arrange(int width);

    QBoxLayout *m_outer;
    QWidget *m_lead;
    QWidget *m_trail;
    QHBoxLayout *m_leading;
    QHBoxLayout *m_trailing;
    bool m_wrapped = false;
};

// A region that scrolls by itself: no frame, never a stop of its own in the Tab order,
// and a control that gets the focus inside it is scrolled into sight.
class ScrollRegion : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollRegion(QWidget *parent = nullptr);
    ~ScrollRegion() override;

private:
    QMetaObject::Connection m_focusWatch;
};

// A scrolling region as tall as its content, up to `maxHeight` font heights; beyond that
// it scrolls. Its content may wrap (height for width).
class FittedScrollRegion : public ScrollRegion {
    Q_OBJECT
public:
    FittedScrollRegion(double maxHeight, QWidget *parent = nullptr);
    void setContent(QWidget *content);
    void fit();
    // A bound in pixels besides the one in font heights, for a region that must leave
    // room in a short window; negative for none.
    void setHeightLimit(int pixels);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double m_maxHeight;
    int m_heightLimit = -1;
    int m_fittedWidth = -1;
};

// Qt's clear button in a field, named for screen readers ("清除日期").
void enableNamedClearButton(QLineEdit *field, const QString &name);

// The search field of a list screen: placeholder, accessible name and a clear button.
TextInput *makeSearchField(const char *objectName, const QString &placeholder, const QString &accessibleName,
                           QWidget *parent);

// Fields in two columns, filled left to right; a full-width field takes a row of its own.
class FieldGrid {
public:
    FieldGrid();
    QGridLayout *layout() const { return m_grid; }
    void add(QWidget *field, bool fullWidth = false);
    // Places a widget in the next cell without the label alignment (a tick box).
    void addInCell(QWidget *widget, Qt::Alignment alignment);
    // Leaves the rest of the current row empty.
    void endRow();

private:
    QGridLayout *m_grid;
    int m_row = 0;
    int m_column = 0;
};

// A white rounded section of a one-column page, headed by `title`; its content goes
// into `*content`.
QFrame *makeSection(const QString &title, QWidget *parent, QVBoxLayout **content);
// The page's one column, at most `maxWidth` font heights wide and centred in `outer`.
QWidget *addCentredColumn(QHBoxLayout *outer, QWidget *parent, double maxWidth);

// A label in one of the style sheet's roles (title, heading, small, muted, hint, tiny…).
QLabel *makeLabel(const QString &text, const char *role = nullptr, QWidget *parent = nullptr);
// Text to copy (a folder's path, a line of code) in a grey box: wrapped, selectable with
// the mouse and the keyboard, reached with Tab. No accessible name: the text is read.
QLabel *makeCodeBox(const QString &text, const char *objectName, QWidget *parent, const QString &accessibleName = {});

// "2026/09/19" in local time; "—" when empty; the text itself when it is no date.
QString formatDisplayDate(const QString &text);

// Shows why the text of `control` was refused (under it in its LabeledField, else as its
// tooltip), marks it red and gives screen readers the reason; empty takes it away.
void showFieldRefusal(QWidget *control, const QString &message);
// The reason shown for `control`, empty when none.
QString fieldRefusal(const QWidget *control);

// Re-applies the style sheet after a dynamic property changed.
void repolish(QWidget *widget);
// Sets a dynamic property the style sheet reads, and re-applies the sheet when it changed.
void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);
// Shows or hides `widget` only when that changes: showing a part of a page not yet placed
// in the window styles it at once, and again when the page is placed.
void setShown(QWidget *widget, bool shown);

// A badge drawn by a delegate: the pill at the left of `rect`, vertically centred.
void paintBadge(QPainter *painter, const QRect &rect, const QString &text, const QString &tone);
// The keyboard focus mark a delegate draws around what Enter would choose.
void paintFocusRing(QPainter *painter, const QRect &rect);

// Runs a store action under a busy mark: `busy` is set and `update` called first;
// afterwards, unless `owner` went away meanwhile (a reload may replace a screen),
// `busy` is cleared and `update` called again. The store has shown any failure, so it
// ends here. Gives the action's result (true for a void action), or nothing on failure.
template <typename Action>
auto runWhileBusy(QObject *owner, bool &busy, const std::function<void()> &update, Action &&action)
{
    using Raw = std::invoke_result_t<Action>;
    using Result = std::conditional_t<std::is_void_v<Raw>, bool, Raw>;
    std::optional<Result> result;
    busy = true;
    if (update)
        update();
    QPointer<QObject> alive(owner);
    try {
        if constexpr (std::is_void_v<Raw>) {
            action();
            result = true;
        } else {
            result = action();
        }
    } catch (const std::exception &) {
    }
    if (alive) {
        busy = false;
        if (update)
            update();
    }
    return result;
}

} // namespace corvane::ui
