#pragma once

#include "catalog/catalog.h"
#include "views/kit/elements.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <set>
#include <vector>

class QVBoxLayout;

namespace corvane::ui {

class FlowLayout;

// A brand or category choice: the key, and its count smaller and lighter; dark while
// chosen, and announced as pressed.
class Pill : public Button {
    Q_OBJECT
public:
    Pill(const QString &key, size_t count, QWidget *parent = nullptr);
    void setChosen(bool chosen);
    const QString &key() const { return m_key; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    QString m_count;
};

// Order-library items by brand, then category, then the series lines of the category,
// one chip per colour code. It keeps nothing but its choice and which sections show
// all their chips; the groups are made again only when the items change.
class CatalogBrowser : public QWidget {
    Q_OBJECT
public:
    explicit CatalogBrowser(QWidget *parent = nullptr);
    // The items in the caller's order.
    void setItems(std::shared_ptr<const std::vector<OrderLibraryItem>> items);
    void setItems(std::vector<OrderLibraryItem> items);

    // The brand and category in force (the first ones when none is chosen or the
    // chosen one is gone).
    QString brand() const;
    QString category() const;
    void chooseBrand(const QString &brand);
    void chooseCategory(const QString &category);
    static constexpr int kChipsShown = 30;

signals:
    void picked(const OrderLibraryItem &item);
    // The pills and chips were made anew.
    void rebuilt();

private:
    // Groups of positions in the items, made once per item list.
    struct Line {
        QString title;
        QString caption;
        std::vector<size_t> items;
    };
    struct Category {
        QString key;
        size_t count = 0;
        std::vector<Line> lines;
    };
    struct Brand {
        QString key;
        size_t count = 0;
        std::vector<Category> categories;
    };
    // The items with their groups; shared by browsers over the same items.
    struct Grouped {
        std::shared_ptr<const std::vector<OrderLibraryItem>> items;
        std::vector<Brand> brands; // most items first
    };
    static std::shared_ptr<const Grouped> grouped(std::shared_ptr<const std::vector<OrderLibraryItem>> items);
    const std::vector<OrderLibraryItem> &items() const { return *m_grouped->items; }
    void rebuild();
    const Brand *brandGroup() const;
    const Category *categoryGroup() const;
    QWidget *section(const Line &line);

    std::shared_ptr<const Grouped> m_grouped;
    QString m_brand;
    QString m_category;
    std::set<QString> m_expanded;
    FlowLayout *m_brandPills;
    FlowLayout *m_categoryPills;
    QVBoxLayout *m_sections;
    QWidget *m_sectionsHolder;
};

// The tooltip of an item's chip: "{name}｜色號 {code}｜{price}".
QString chipToolTip(const OrderLibraryItem &item);

} // namespace corvane::ui
