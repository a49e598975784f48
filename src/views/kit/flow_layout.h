#pragma once

#include <QLayout>
#include <QList>

namespace corvane::ui {

// Items in rows that wrap at the layout's width, like words in a line of text.
class FlowLayout : public QLayout {
public:
    // Spacing in font heights, following the base size.
    explicit FlowLayout(QWidget *parent = nullptr, double spacing = 0.375);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    // Removes and deletes every item and its widget.
    void clear();

private:
    int arrange(const QRect &rect, bool apply) const;
    int gap() const;

    QList<QLayoutItem *> m_items;
    double m_spacing;
};

} // namespace corvane::ui
