/*
 * A line edit that reads its text as an optional number. Typing reaches valueEdited through
 * textEdited, which setText does not trigger; setValue therefore stays silent, and the arrow keys
 * emit the signal themselves.
 */
#include "views/shell/number_field.h"

#include "views/shell/input_guards.h"

#include "model/json.h"
#include "model/utf8.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <cmath>

namespace corvane::ui {

NumberField::NumberField(QWidget *parent, double step) : TextInput(parent), m_step(step)
{
    // Digits with "." whatever the system's locale: prices are typed as 1234.5.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,12}(\\.\\d{0,4})?")), this));
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(this, &QLineEdit::textEdited, this, [this] { emit valueEdited(value()); });
    takeWheelOnlyWithFocus(this);
}

std::optional<double> NumberField::value() const
{
    const QString t = text().trimmed();
    // The validator lets a lone point through while the user types; it counts as no value.
    if (t.isEmpty() || t == u".")
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

void NumberField::setValue(std::optional<double> value, bool showZero)
{
    const QString shown = !value || (*value == 0 && !showZero) ? QString() : qs(formatJsNumber(*value));
    // Setting equal text again would move the cursor while the user types.
    if (shown != text())
        setText(shown);
}

void NumberField::focusInEvent(QFocusEvent *event)
{
    TextInput::focusInEvent(event);
    // After the press that focused the field has placed the cursor.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            selectAll();
    });
}

void NumberField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // An empty field steps from 0. Rounding to four decimals turns 0.1 plus 0.2 into 0.3, and
        // Down from 0.5 with step 1 stops at 0.
        const double now = value().value_or(0);
        double next = now + (event->key() == Qt::Key_Up ? m_step : -m_step);
        next = std::max(0.0, std::round(next * 10000) / 10000);
        setText(qs(formatJsNumber(next)));
        emit valueEdited(next);
        return;
    }
    TextInput::keyPressEvent(event);
}

} // namespace corvane::ui
