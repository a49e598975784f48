#pragma once

#include "views/kit/elements.h"

#include <optional>

namespace corvane::ui {

// A field for a number of at least 0 as the model reads it (full-width digits, thousands
// separators, a decimal point), the number keypad on a touch screen, the whole content
// selected when it gets the focus, and Up and Down stepping by `step`. An empty field
// has no value; a text that does not read is refused under the field and not passed on.
class NumberField : public TextInput {
    Q_OBJECT
public:
    explicit NumberField(QWidget *parent = nullptr, double step = 1);
    // None when empty; while the text is refused, the value the edit started from.
    std::optional<double> value() const;
    bool refused() const;
    // The model's reading; the reason of a refusal into `refusal`.
    static std::optional<double> read(const QString &text, QString *refusal = nullptr);
    // Shows the value; 0 shows nothing unless `showZero`. Does not signal.
    void setValue(std::optional<double> value, bool showZero = false);

signals:
    // The user typed or stepped: the new value, none when the field is empty.
    void valueEdited(std::optional<double> value);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void take(bool finished);

    double m_step;
    // The value shown or passed on last, and the one an edit started from.
    std::optional<double> m_known;
    std::optional<double> m_before;
    bool m_editing = false;
};

} // namespace corvane::ui
