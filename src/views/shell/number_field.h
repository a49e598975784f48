#pragma once

#include "views/shell/elements.h"

#include <optional>

namespace corvane::ui {

// A field for a number of at least 0: digits and one decimal point, the number keypad
// on a touch screen, the whole content selected when it gets the focus, and Up and Down
// stepping by `step`. An empty field has no value.
class NumberField : public TextInput {
    Q_OBJECT
public:
    explicit NumberField(QWidget *parent = nullptr, double step = 1);
    std::optional<double> value() const;
    // Shows the value; 0 shows nothing unless `showZero`. Does not signal.
    void setValue(std::optional<double> value, bool showZero = false);

signals:
    // The user typed or stepped: the new value, none when the field is empty.
    void valueEdited(std::optional<double> value);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double m_step;
};

} // namespace corvane::ui
