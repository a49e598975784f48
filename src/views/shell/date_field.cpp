/*
 * Keeps an optional date in step with a text box and a drop-down calendar. Typed text goes through
 * takeText(), which parses it and stores and reports a date only when it is whole and differs from
 * the stored one. A picked day takes the same path, so both ways of entry follow one rule.
 * setDate() works in the other direction: it stores and shows a value without emitting dateEdited.
 */
#include "views/shell/date_field.h"

#include "views/shell/input_guards.h"

#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

std::optional<QString> DateField::parse(const QString &text)
{
    // The separators may be mixed and have spaces around them, but the year needs four digits.
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{4})\\s*[-/.]\\s*(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})\\s*$"));
    // Form KC turns full-width digits and signs, as typed with an East Asian input method, into
    // their plain forms before matching.
    const auto match = shape.match(text.normalized(QString::NormalizationForm_KC));
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks only the shape; 2026-2-30 passes it and is turned away here.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

DateField::DateField(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.3);
    m_edit = new TextInput(this);
    takeWheelOnlyWithFocus(m_edit);
    m_edit->setPlaceholderText(QStringLiteral("年-月-日"));
    enableNamedClearButton(m_edit, QStringLiteral("清除日期"));
    m_edit->setInputMethodHints(Qt::ImhDate);
    layout->addWidget(m_edit, 1);
    m_calendar = new QToolButton(this);
    m_calendar->setText(QStringLiteral("▾"));
    m_calendar->setProperty("role", "fieldButton");
    m_calendar->setAccessibleName(QStringLiteral("從月曆選日期"));
    m_calendar->setToolTip(QStringLiteral("從月曆選日期"));
    m_calendar->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_calendar);
    setFocusProxy(m_edit);
    // textEdited comes from the user's editing and not from setText(), so setDate() cannot set off
    // a report of its own.
    connect(m_edit, &QLineEdit::textEdited, this, &DateField::takeText);
    // Leaving the field with half a date shows the stored date again.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] { setDate(m_date); });
    connect(m_calendar, &QToolButton::clicked, this, &DateField::pick);
}

void DateField::setDate(const std::optional<QString> &date)
{
    m_date = date;
    const QString text = date.value_or(QString());
    // While the user is typing, text that already means this date is left as typed: "2026/9/20" is
    // not rewritten to "2026-09-20" under the cursor.
    if (m_edit->text() != text && !(m_edit->hasFocus() && parse(m_edit->text()) == date))
        m_edit->setText(text);
}

void DateField::takeText(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        // Emptying a field that had no date reports nothing.
        if (m_date) {
            m_date.reset();
            emit dateEdited(m_date);
        }
        return;
    }
    const std::optional<QString> date = parse(text);
    // Half a date leaves the stored one alone. On the way to 2026/9/20 the text 2026/9/2 is a
    // whole date, so 2026-09-02 is reported first.
    if (date && date != m_date) {
        m_date = date;
        emit dateEdited(m_date);
    }
}

void DateField::pick()
{
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *popupLayout = new QVBoxLayout(popup);
    popupLayout->setContentsMargins(2, 2, 2, 2);
    auto *calendar = new QCalendarWidget(popup);
    calendar->setLocale(QLocale(QLocale::Chinese, QLocale::Taiwan));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    if (m_date)
        calendar->setSelectedDate(QDate::fromString(*m_date, QStringLiteral("yyyy-MM-dd")));
    popupLayout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::activated, popup, [this, popup](QDate picked) {
        const QString text = picked.toString(QStringLiteral("yyyy-MM-dd"));
        // setText() does not emit textEdited, so takeText() has to be called by hand.
        m_edit->setText(text);
        takeText(text);
        popup->close();
        m_edit->setFocus();
    });
    // A single click picks the day, just as Enter or a double click does.
    connect(calendar, &QCalendarWidget::clicked, calendar, &QCalendarWidget::activated);
    // The popup needs its final size before the placement below can measure it.
    popup->adjustSize();
    // Under the field, right-aligned with it when it would stick out of the window;
    // above it when there is no room below.
    const QRect window = this->window()->geometry();
    QPoint at = mapToGlobal(QPoint(0, height()));
    // With the window's right edge at 999, a field from 780 to 980 and a popup 300 wide, 780 + 300
    // sticks out, so the popup starts at 980 - 300 = 680.
    if (at.x() + popup->width() > window.right())
        at.setX(std::max(window.left(), mapToGlobal(QPoint(width(), 0)).x() - popup->width()));
    if (at.y() + popup->height() > window.bottom() && mapToGlobal(QPoint(0, 0)).y() - popup->height() >= window.top())
        at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
    popup->move(at);
    popup->show();
    calendar->setFocus();
}

} // namespace corvane::ui
