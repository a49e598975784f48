#pragma once

#include "views/cases/case_filter.h"

#include <QAbstractListModel>
#include <QListView>
#include <QScrollArea>
#include <QStyledItemDelegate>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace corvane::ui {

// The cards of one board column.
class CardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, CaseIdRole, NextActionRole, RecoveredRole };
    CardModel(const std::vector<CaseEntry> *cases, const CaseIndex *index, std::vector<size_t> rows,
              QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setRows(const std::vector<CaseEntry> *cases, const CaseIndex *index, std::vector<size_t> rows);

private:
    const std::vector<CaseEntry> *m_cases;
    const CaseIndex *m_index;
    std::vector<size_t> m_rows;
};

// Draws a card: customer, title, case number and the next action in a pale amber box.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // The card's fonts and line heights, made once per font of the list, not per card.
    struct Fonts {
        QFont base, name, title, number, next;
        int em = 0; // the text size chosen, which the fonts follow
        int nameHeight = 0, titleHeight = 0, numberHeight = 0, nextHeight = 0;
    };
    const Fonts &fonts(const QFont &base) const;
    mutable std::optional<Fonts> m_fonts;
};

// The cards of one column: a stop in the Tab order; the arrows move between cards and
// Enter or Space opens the case.
class CardList : public QListView {
    Q_OBJECT
public:
    explicit CardList(QWidget *parent = nullptr);

signals:
    void cardChosen(const QModelIndex &index);
    // Left or Right: the column beside this one should take the keyboard.
    void leaveSideways(int step);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// A row of status columns that scrolls sideways, also with the mouse wheel (over a column
// whose cards all fit, or with Shift anywhere); each column draws only the cards in sight.
class CaseBoard : public QScrollArea {
    Q_OBJECT
public:
    explicit CaseBoard(QWidget *parent = nullptr);
    void setColumns(const std::vector<CaseEntry> *cases, const CaseIndex *index, std::vector<BoardColumn> columns);
    // Header texts and card counts, for tests: "{label} {count}".
    QStringList columnHeaders() const;

signals:
    void caseChosen(const QString &caseId);

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scrollSideways(QWheelEvent *event);
    void focusColumnBeside(CardList *from, int step);
    std::vector<CardList *> m_lists;
    std::vector<QLabel *> m_titles;
    std::vector<QLabel *> m_counts;

    QWidget *m_row;
    QHBoxLayout *m_layout;
    std::vector<BoardColumn> m_columns;
};

} // namespace corvane::ui
