#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;

namespace corvane {
class Clock;
}

namespace corvane::ui {

// A calendar date that may be empty: typed as the model reads dates (2026-09-20,
// 2026/9/20, 20260920, 9/20 in this year of `clock`, full-width too), or picked from a
// calendar that drops down; the clear button empties it. A text that is no date is
// refused under the field and the stored date stays. Qt's own date field cannot be
// empty, and an emptied date must be stored as no date at all.
class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(const Clock &clock, QWidget *parent = nullptr);

    // YYYY-MM-DD or none.
    std::optional<QString> date() const { return m_date; }
    void setDate(const std::optional<QString> &date);
    QLineEdit *edit() const { return m_edit; }


signals:
    // The user changed the date (typing a whole date, clearing, or picking one).
    void dateEdited(const std::optional<QString> &date);

private:
    void pick();
    void takeText(const QString &text, bool finished);
    void showDate();

    const Clock &m_clock;
    QLineEdit *m_edit;
    QToolButton *m_calendar;
    std::optional<QString> m_date;
    // The date an edit started from, while one goes on.
    std::optional<QString> m_before;
    bool m_editing = false;
};

} // namespace corvane::ui
