#pragma once

// The small building blocks every screen is made of.

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

class QPainter;

namespace corvane::ui {

enum class ButtonVariant { Primary, Secondary, Danger, Ghost };

class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(const QString &text, ButtonVariant variant = ButtonVariant::Secondary,
                    QWidget *parent = nullptr);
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
};

// Label above its control, an optional hint below; pressing the label focuses the control.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const QString &label, QWidget *control, const QString &hint = {},
                 QWidget *parent = nullptr);
    QWidget *control() const { return m_control; }
    bool spansBothColumns() const { return m_span; }
    void setSpansBothColumns(bool span) { m_span = span; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label;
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

// A label in one of the style sheet's roles (title, heading, small, muted, hint, tiny…).
QLabel *makeLabel(const QString &text, const char *role = nullptr, QWidget *parent = nullptr);

// "2026/09/19" in local time; "—" when empty; the text itself when it is no date.
QString formatDisplayDate(const QString &text);

// Re-applies the style sheet after a dynamic property changed.
void repolish(QWidget *widget);

} // namespace corvane::ui

namespace corvane::ui {

// Colours of a badge tone: text and background.
struct ToneColors {
    QColor text;
    QColor background;
};
ToneColors toneColors(const QString &tone);

// A badge drawn by a delegate: the pill at the left of `rect`, vertically centred.
void paintBadge(QPainter *painter, const QRect &rect, const QString &text, const QString &tone);

} // namespace corvane::ui
