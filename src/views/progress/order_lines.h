#pragma once

#include "model/records.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

namespace corvane {
class CaseDraft;
struct IndustryTemplate;
} // namespace corvane

namespace corvane::ui {

// The working copy's factory order lines as an editable table. Every edit is a patch
// of the working copy; the table is read anew when the copy is replaced or its lines
// change elsewhere.
class OrderLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Curtain columns; the generic template shows Window, Item, Supplier, OrderNumber,
    // Ordered, Received and Delete.
    enum Column { Window, Item, LibrarySpec, Supplier, CodeColor, QuantityUnit, OrderNumber, Ordered, Received, Delete };
    enum Role {
        SecondRole = Qt::UserRole + 1, // the lower field of a two-field cell
        FirstPlaceholderRole,
        SecondPlaceholderRole,
        TypeLabelRole,      // the badge of a curtain line
        StampRole,          // orderedAt / receivedAt as shown
        LibraryChoicesRole, // QVariantList of {id, text, enabled, search texts, fits the line's type}
        LibraryIdRole,
    };

    OrderLinesModel(CaseDraft *draft, const IndustryTemplate &industry,
                    const std::vector<OrderLibraryItem> *library, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Qt::EditRole sets the cell's (first) field, SecondRole the second, Qt::CheckStateRole
    // a mark, LibraryIdRole the library choice ("" for 手動填寫／待補).
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The column a shown column stands for.
    Column columnAt(int shown) const;
    bool curtain() const { return m_curtain; }
    void addLine();
    void removeLine(int row);

private:
    QString accessibleText(const QModelIndex &index) const;
    void reload();
    void changeLine(int row, const std::function<void(WindowOrderItem &)> &change);
    const WindowOrderItem &line(int row) const;

    CaseDraft *m_draft;
    const IndustryTemplate &m_industry;
    const std::vector<OrderLibraryItem> *m_library;
    bool m_curtain;
    std::vector<Column> m_columns;
    int m_rows = 0;
    bool m_patching = false;
};

// Draws the cells (two-field cells, badges, marks with their times, placeholders) and
// gives each an editor of its kind.
class OrderLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit OrderLineDelegate(QTableView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QTableView *m_view;
};

// A line's height in font heights: two fields stacked, each with its padding.
inline constexpr int kOrderLineRowEms = 4;

// The order lines' table: at least 1320 px wide, scrolling sideways in its frame; as tall
// as its rows. Tab moves from field to field; Space ticks a mark; Enter or Space on
// "刪除" deletes the line.
// Scrolled sideways, the window column stays at the left over the others.
class OrderLinesTable : public QTableView {
    Q_OBJECT
public:
    explicit OrderLinesTable(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    void fitToRows();
    // The window column kept in view while the table is scrolled sideways.
    QTableView *frozenColumn() const { return m_frozen; }
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeFrozen();
    QTableView *m_frozen;
};

} // namespace corvane::ui
