#include "views/kit/number_field.h"

#include "views/kit/input_guards.h"

#include "model/errors.h"
#include "model/field_text.h"
#include "model/json.h"
#include "model/utf8.h"

#include <QKeyEvent>
#include <QTimer>

#include <cmath>

namespace corvane::ui {

NumberField::NumberField(QWidget *parent, double step) : TextInput(parent), m_step(step)
{
    // Any text is let in, full-width digits of an input method too, and read as the
    // model reads numbers; what does not read is refused with the reason.
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(this, &QLineEdit::textEdited, this, [this] { take(false); });
    connect(this, &QLineEdit::editingFinished, this, [this] { take(true); });
    takeWheelOnlyWithFocus(this);
}

std::optional<double> NumberField::read(const QString &text, QString *refusal)
{
    try {
        return parseNumber(text);
    } catch (const AppError &error) {
        if (refusal)
            *refusal = error.message();
        return std::nullopt;
    }
}

std::optional<double> NumberField::value() const
{
    return refused() ? m_known : read(text());
}

bool NumberField::refused() const
{
    return !fieldRefusal(this).isEmpty();
}

void NumberField::take(bool finished)
{
    if (!m_editing) {
        m_editing = true;
        m_before = m_known;
    }
    QString refusal;
    const std::optional<double> v = read(text(), &refusal);
    if (finished)
        m_editing = false;
    if (refusal.isEmpty()) {
        showFieldRefusal(this, {});
        if (v != m_known) {
            m_known = v;
            emit valueEdited(v);
        }
        return;
    }
    // A comma ("1,0" on the way to "1,000") is judged when the field is left.
    if (!finished && text().normalized(QString::NormalizationForm_KC).contains(u','))
        return;
    showFieldRefusal(this, refusal);
    // What was passed on while typing goes back to the value the edit started from.
    if (m_known != m_before) {
        m_known = m_before;
        emit valueEdited(m_before);
    }
}

void NumberField::setValue(std::optional<double> value, bool showZero)
{
    // The store echoing what this field passed on leaves the text being typed alone, and
    // a refused one for the user to mend.
    if (value == m_known && (m_editing || refused()))
        return;
    m_known = value;
    const QString shown = !value || (*value == 0 && !showZero) ? QString() : qs(formatJsNumber(*value));
    if (shown != text())
        setText(shown);
    showFieldRefusal(this, {});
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
        const double now = value().value_or(0);
        double next = now + (event->key() == Qt::Key_Up ? m_step : -m_step);
        next = std::max(0.0, std::round(next * 10000) / 10000);
        setText(qs(formatJsNumber(next)));
        showFieldRefusal(this, {});
        m_known = next;
        emit valueEdited(next);
        return;
    }
    TextInput::keyPressEvent(event);
}

} // namespace corvane::ui
