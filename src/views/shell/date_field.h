#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;

namespace corvane::ui {

// A calendar date that may be empty: typed as 2026-09-20 (or 2026/9/20), or picked from
// a calendar that drops down; the clear button empties it. Qt's own date field cannot be
// empty, and an emptied date must be stored as no date at all.
class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(QWidget *parent = nullptr);

    // YYYY-MM-DD or none.
    std::optional<QString> date() const { return m_date; }
    void setDate(const std::optional<QString> &date);
    QLineEdit *edit() const { return m_edit; }

    // "2026/9/20", "2026-09-20" and the like as YYYY-MM-DD; none when it is no date.
    static std::optional<QString> parse(const QString &text);

signals:
    // The user changed the date (typing a whole date, clearing, or picking one).
    void dateEdited(const std::optional<QString> &date);

private:
    void pick();
    void takeText(const QString &text);

    QLineEdit *m_edit;
    QToolButton *m_calendar;
    std::optional<QString> m_date;
};

} // namespace corvane::ui
