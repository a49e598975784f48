#include "views/kit/date_field.h"

#include "views/kit/input_guards.h"

#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include "model/clock.h"
#include "model/errors.h"
#include "model/field_text.h"

#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

DateField::DateField(const Clock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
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
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) { takeText(text, false); });
    // Leaving the field: a date is shown in its stored form, anything else is refused.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        takeText(m_edit->text(), true);
        if (fieldRefusal(m_edit).isEmpty())
            showDate();
    });
    connect(m_calendar, &QToolButton::clicked, this, &DateField::pick);
}

void DateField::setDate(const std::optional<QString> &date)
{
    const bool echo = date == m_date;
    m_date = date;
    // The store echoing what this field passed on leaves the text being typed alone, and
    // a refused one for the user to mend.
    if (echo && (m_editing || !fieldRefusal(m_edit).isEmpty()))
        return;
    showDate();
}

void DateField::showDate()
{
    const QString text = m_date.value_or(QString());
    if (m_edit->text() != text)
        m_edit->setText(text);
    showFieldRefusal(m_edit, {});
}

void DateField::takeText(const QString &text, bool finished)
{
    if (!m_editing) {
        m_editing = true;
        m_before = m_date;
    }
    if (finished)
        m_editing = false;
    std::optional<QString> date;
    try {
        date = parseDate(text, m_clock.today());
    } catch (const AppError &error) {
        // Half typed is no slip yet; it is judged when the field is left, and what was
        // passed on while typing goes back to the date the edit started from.
        if (!finished)
            return;
        showFieldRefusal(m_edit, error.message());
        if (m_date != m_before) {
            m_date = m_before;
            emit dateEdited(m_date);
        }
        return;
    }
    showFieldRefusal(m_edit, {});
    if (date != m_date) {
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
        m_edit->setText(text);
        takeText(text, true);
        popup->close();
        m_edit->setFocus();
    });
    connect(calendar, &QCalendarWidget::clicked, calendar, &QCalendarWidget::activated);
    popup->adjustSize();
    // Under the field, right-aligned with it when it would stick out of the window;
    // above it when there is no room below.
    const QRect window = this->window()->geometry();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (at.x() + popup->width() > window.right())
        at.setX(std::max(window.left(), mapToGlobal(QPoint(width(), 0)).x() - popup->width()));
    if (at.y() + popup->height() > window.bottom() && mapToGlobal(QPoint(0, 0)).y() - popup->height() >= window.top())
        at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
    popup->move(at);
    popup->show();
    calendar->setFocus();
}

} // namespace corvane::ui
