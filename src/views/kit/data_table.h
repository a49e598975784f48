#pragma once

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHash>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <list>
#include <vector>

namespace corvane::ui {

// The space at each side of a cell's text, in font heights; the header uses it too.
inline constexpr double kCellPadding = 0.6;

// The rows of a list screen: positions in one of the store's lists, shown in that order,
// under fixed column titles. The lists are read, never copied; subclasses give the cells.
class ShownRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ShownRowsModel(QStringList titles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Titles on two lines, broken at a space or after "／", for a table too narrow for
    // them on one; tooltips and screen readers keep them on one line (plainTitle).
    void setTitlesWrapped(bool on);
    bool titlesWrapped() const { return m_wrapped; }
    QString title(int column, bool wrapped) const;

protected:
    // Replaces the shown rows; `reset` may point the model at new lists at the same time.
    // Where rows have keys (rowKey), rows that stay are kept and only the rows that went or
    // came are removed or inserted, so that the current row, the selection and the scroll
    // position stay with their rows when the lists change underneath.
    void showRows(std::vector<size_t> shown, const std::function<void()> &reset = {});
    // What names the record at `position` of the model's list across changes (an id);
    // empty, the default, when rows are simply shown again.
    virtual QString rowKey(size_t position) const;
    size_t positionOf(const QModelIndex &index) const { return m_shown[static_cast<size_t>(index.row())]; }
    // Where a column's title and cells align; left unless told otherwise.
    void setRightAligned(int column) { m_rightAligned = column; }
    QVariant alignment(int column) const;

private:
    QStringList m_titles;
    std::vector<size_t> m_shown;
    std::vector<QString> m_keys; // of the shown rows, when they have keys
    int m_rightAligned = -1;
    bool m_wrapped = false;
};

// A column's title as one line, whether or not the header shows it on two.
QString plainTitle(const QAbstractItemModel *model, int column);

// How one column shares the table's width, in pixels for the current text size.
struct ColumnWidth {
    int preferred = 0;
    int minimum = 0;
    int stretch = 0; // share of the width left over once every column has its preferred width
    // What shows its widest text whole, title included (0: the preferred width); the
    // room it has above that is given up first.
    int whole = 0;
    // What shows its title whole: kept while other columns can still give way.
    int title = 0;
};

// The table of the list screens: rows, not cells; no selection; the row under the mouse
// pale blue. From the keyboard it is one stop in the Tab order: the arrow keys move the
// current row and Enter or Space chooses it. Its columns always fill its width: spare
// width is shared, and a narrow table shrinks its columns (texts end in "…") rather
// than scrolling sideways.
class DataTableView : public QTableView {
    Q_OBJECT
public:
    explicit DataTableView(QWidget *parent = nullptr);

    int hoveredRow() const { return m_hovered; }
    // The row the keyboard is on, while the table has the focus; -1 otherwise.
    int keyboardRow() const;
    void setHoverHighlight(bool on) { m_hoverHighlight = on; }
    bool hoverHighlight() const { return m_hoverHighlight; }
    void fitColumns();

    // A column of plain buttons in every row, right-aligned ("編輯", "刪除"): pressed with
    // the mouse, or from the keyboard by choosing one with Left and Right and pressing
    // Enter or Space. Enter then no longer chooses the row itself.
    void setActionColumn(int column, QStringList actions);
    // With a row target, Left from the first action goes back to the row itself, and Enter
    // there chooses the row (rowActivated) as in a table without actions.
    void setRowTarget(bool on);
    int actionColumn() const { return m_actionColumn; }
    const QStringList &actions() const { return m_actions; }
    // Which action the keyboard is on in `row`, or -1.
    int keyboardAction(int row) const;
    // Back to the row itself (with a row target) or its first action, as when the table
    // is entered: after a row went, the keyboard must not wait on the next row's 刪除.
    void resetKeyboardAction() { m_keyboardAction = m_rowTarget ? -1 : 0; }
    // Where action `action` sits in a cell of the action column.
    QRect actionRect(const QRect &cell, int action) const;
    // The width the action column needs.
    int actionColumnWidth() const;
    // Presses action `action` of `row`, as a click or a screen reader does.
    void triggerAction(int row, int action) { emit actionTriggered(row, action); }
    // Grows whenever the model's rows or columns change shape (for what screen readers see).
    quint64 modelGeneration() const { return m_modelGeneration; }
    void setModel(QAbstractItemModel *model) override;

signals:
    void rowActivated(const QModelIndex &index);
    void actionTriggered(int row, int action);

protected:
    // One entry per column of the model; hidden columns are skipped.
    virtual std::vector<ColumnWidth> columnWidths() const = 0;
    // Puts the titles on two lines where the table is too narrow for them on one.
    void wrapTitles();
    // columnWidths() as last measured; measured again once the model's texts or the font change.
    const std::vector<ColumnWidth> &measuredWidths() const;
    // A column of texts that shares the width by its content: it wants its longest text
    // (`role` of its cells in `cellFont`, at least `least`) and its title, and is cut
    // ("…") only where the table has no room for every text.
    ColumnWidth textColumn(int column, const QFont &cellFont, int least = 0, int role = Qt::DisplayRole) const;
    // A column of one whole value each (a date, a number, buttons) `width` wide, padding
    // included (see textColumn): it keeps that width and its title to the last.
    ColumnWidth wholeColumn(int column, int width) const;
    // What the column's title needs in the header's font, padding included; 0 without a header.
    int titleWidth(int column) const;
    // The widest of the column's texts in `font`, without padding.
    int longestText(int column, const QFont &font, int role = Qt::DisplayRole) const;
    // Texts' widths in one font, remembered until the table's font or style changes: a
    // search shows mostly the texts of the last one, and shaping them again cost most of it.
    class TextWidths {
    public:
        TextWidths(const QFont &font, QHash<QString, int> &known) : m_metrics(font), m_known(&known) {}
        int operator()(const QString &text);

    private:
        QFontMetrics m_metrics;
        QHash<QString, int> *m_known;
    };
    TextWidths textWidths(const QFont &font) const;
    // Enter or Space on the current row.
    virtual void activateCurrent();
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // A cell's own tooltip, else its text where the cell may be too narrow for it.
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_hovered = -1;
    bool m_hoverHighlight = true;
    int m_actionColumn = -1;
    QStringList m_actions;
    int m_keyboardAction = 0;
    bool m_rowTarget = false;
    quint64 m_modelGeneration = 0;
    bool m_fitPending = false;
    mutable std::vector<ColumnWidth> m_measured;
    mutable std::list<std::pair<QFont, QHash<QString, int>>> m_widths; // a few fonts; kept in place
    mutable QFont m_measuredHeaderFont;
    bool m_headerShown = false;
    std::vector<QMetaObject::Connection> m_shapeWatch;
};

// Screen readers see a data table's cells named by row and column and its drawn action
// buttons as buttons; installed once by the first table.
void installDataTableAccessibility();
// Tells screen readers that the keyboard moved to an action button of `row`.
void announceKeyboardAction(DataTableView *view, int row, int action);

// Draws the action buttons of a row, with the keyboard's mark on the chosen one.
void paintActions(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const DataTableView *view);

// Shares widths by content. With room for every preferred width, the spare goes by
// stretch. Short of it, the columns with the most room beyond their widest text give
// first; then the longest texts are cut first (all cut ones end alike) while every
// title stays whole; then the titles, the longest first, down to the minimums; below
// those, columns that do not stretch keep their minimum while the others give way. The
// widths always add up to `available`.
std::vector<int> shareWidths(const std::vector<ColumnWidth> &columns, int available);

// Draws what every row of a data table has under its cell: the hover and keyboard
// highlight and the line below the row.
void paintRowFrame(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   const DataTableView *view);

} // namespace corvane::ui
