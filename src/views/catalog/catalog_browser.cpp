/*
 * Lets the user narrow a list of catalogue items by brand and category and pick one from chips
 * grouped by product line. setItems() groups the items into brands, categories and lines that hold
 * positions in the item list, and rebuild() draws the pills and sections from that grouping. A
 * press on a pill or on a section's show-all button changes the stored choice or the set of
 * expanded sections, then rebuilds. A press on a chip emits picked() with the item and changes
 * nothing here. The stored choice may name a group that is gone, so readers go through
 * brandGroup() and categoryGroup(), which fall back to the first.
 */
#include "views/catalog/catalog_browser.h"

#include "model/quotes.h"
#include "model/utf8.h"
#include "views/kit/flow_layout.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

// The button's own text joins key and count, while paintEvent() draws the two parts separately
// from the members. The accessible name gives screen readers the count in words rather than as a
// bare number.
Pill::Pill(const QString &key, size_t count, QWidget *parent)
    : Button(key + QStringLiteral("  ") + QString::number(count), ButtonVariant::Secondary, parent), m_key(key),
      m_count(QString::number(count))
{
    setProperty("role", "pill");
    setCheckable(true);
    setAccessibleName(QStringLiteral("%1（%2 項）").arg(key, m_count));
}

// Sets both the checked state and the on mark, which have to agree: paintEvent() chooses the ink
// by the "on" property, not by the checked state.
void Pill::setChosen(bool chosen)
{
    setChecked(chosen);
    setOn(chosen);
}

void Pill::paintEvent(QPaintEvent *)
{
    // The frame as the style sheet draws it; the two texts in two sizes on top.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Emptied so that the style draws only the frame; otherwise the joined text would show beneath
    // the two drawn below.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const bool on = property("on").toBool();
    const QColor ink = on ? color(Color::Surface) : color(Color::Label);
    QFont keyFont = font();
    QFont countFont = scaledFont(font(), 0.85);
    const QFontMetrics keyMetrics(keyFont);
    const QFontMetrics countMetrics(countFont);
    const int gap = em(0.35);
    const int wanted = keyMetrics.horizontalAdvance(m_key) + gap + countMetrics.horizontalAdvance(m_count);
    // Centres key, gap and count as one block. In a pill 100 wide with a key of 40, a gap of 5 and
    // a count of 15, the block is 60 wide, the key starts at 20 and the count at 65.
    int x = (width() - wanted) / 2;
    // Centres the key's line height. With height 30, ascent 12 and descent 4 the baseline is at
    // 19, so the text reaches from 7 to 23 with 7 left on both sides. The smaller count shares
    // this baseline.
    const int baseline = (height() + keyMetrics.ascent() - keyMetrics.descent()) / 2;
    painter.setFont(keyFont);
    painter.setPen(ink);
    painter.drawText(x, baseline, m_key);
    x += keyMetrics.horizontalAdvance(m_key) + gap;
    painter.setFont(countFont);
    QColor light = ink;
    light.setAlphaF(0.6);
    painter.setPen(light);
    painter.drawText(x, baseline, m_count);
}

QString chipToolTip(const OrderLibraryItem &item)
{
    // The three texts go into one arg() call, which replaces in a single pass, so a product name
    // that contains "%2" is left as it is.
    return QStringLiteral("%1｜色號 %2｜%3")
        .arg(qs(item.productName), item.colorCode.empty() ? QStringLiteral("待補") : qs(item.colorCode),
             qs(listPriceText(item)));
}

namespace {

// The pills get a holder widget of their own, and rebuild() relies on it: the layout's
// parentWidget() is the parent for new pills and tells which row a focused pill belongs to. The
// returned row has no parent until the caller adds it to a layout.
QHBoxLayout *pillRow(const QString &label, FlowLayout *pills, QWidget *parent)
{
    auto *row = new QHBoxLayout();
    setEmSpacing(row, 0.5);
    auto *caption = makeLabel(label, "fieldLabel", parent);
    setEmMinimumWidth(caption, 2.5);
    row->addWidget(caption, 0, Qt::AlignTop);
    auto *holder = new QWidget(parent);
    holder->setLayout(pills);
    row->addWidget(holder, 1);
    return row;
}

} // namespace

CatalogBrowser::CatalogBrowser(QWidget *parent)
    : QWidget(parent),
      m_grouped(std::make_shared<const Grouped>(Grouped{std::make_shared<const std::vector<OrderLibraryItem>>(), {}}))
{
    setObjectName(QStringLiteral("catalogBrowser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.6);
    m_brandPills = new FlowLayout();
    m_categoryPills = new FlowLayout();
    layout->addLayout(pillRow(QStringLiteral("品牌"), m_brandPills, this));
    layout->addLayout(pillRow(QStringLiteral("類型"), m_categoryPills, this));
    m_sectionsHolder = new QWidget(this);
    m_sections = new QVBoxLayout(m_sectionsHolder);
    m_sections->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_sections, 0.75);
    layout->addWidget(m_sectionsHolder);
}

void CatalogBrowser::setItems(std::vector<OrderLibraryItem> items)
{
    setItems(std::make_shared<const std::vector<OrderLibraryItem>>(std::move(items)));
}

// The pointer must not be null. The chosen brand and category are kept, so new items show the same
// place if it still exists. Expanded sections fold up again.
void CatalogBrowser::setItems(std::shared_ptr<const std::vector<OrderLibraryItem>> items)
{
    m_grouped = grouped(std::move(items));
    m_expanded.clear();
    rebuild();
}

std::shared_ptr<const CatalogBrowser::Grouped>
CatalogBrowser::grouped(std::shared_ptr<const std::vector<OrderLibraryItem>> items)
{
    // The quote editor's picker opens again and again over the same items: they are
    // grouped once, until they change.
    static std::shared_ptr<const Grouped> last;
    // The pointers are compared first because that costs nothing; the contents are compared only
    // if they differ. On equal contents the earlier grouping is returned with its own item list,
    // and the new list is dropped. The one kept grouping is shared by all browsers, hence const.
    if (last && (last->items == items || *last->items == *items))
        return last;
    auto made = std::make_shared<Grouped>();
    // `items` is moved from here on, so the code below reads through `all`.
    made->items = std::move(items);
    const std::vector<OrderLibraryItem> &all = *made->items;
    using IndexGroup = Group<size_t>;
    // Groups positions instead of items, so a line can point back into the one item list. For
    // brands A, B, B the positions are 0, 1, 2; B becomes the group 1, 2 and, being larger, is
    // sorted before A with 0.
    std::vector<size_t> positions(all.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    std::vector<IndexGroup> brands =
        groupByKey<size_t>(positions, [&](const size_t &i) { return brandKey(all[i]); });
    // Most items first; equal counts keep the order they first occur in.
    std::stable_sort(brands.begin(), brands.end(),
                     [](const IndexGroup &a, const IndexGroup &b) { return a.items.size() > b.items.size(); });
    for (const IndexGroup &b : brands) {
        Brand brand{qs(b.key), b.items.size(), {}};
        // Only brands are sorted by size; categories and lines stay in the order groupByKey()
        // returns them.
        for (const IndexGroup &c : groupByKey<size_t>(b.items, [&](const size_t &i) { return browserCategory(all[i]); })) {
            Category category{qs(c.key), c.items.size(), {}};
            for (const IndexGroup &l : groupByKey<size_t>(c.items, [&](const size_t &i) { return browserLine(all[i]); })) {
                // Copied only because priceRangeText() is given whole items; the line itself keeps
                // the positions.
                std::vector<OrderLibraryItem> members;
                members.reserve(l.items.size());
                for (size_t i : l.items)
                    members.push_back(all[i]);
                const std::optional<std::string> price = priceRangeText(members);
                // Items without a line name are gathered under the category's name, and a line
                // without any price shows 待補 in its caption.
                category.lines.push_back({l.key.empty() ? category.key : qs(l.key),
                                          QStringLiteral("%1 個色號・牌價 %2")
                                              .arg(members.size())
                                              .arg(price ? qs(*price) : QStringLiteral("待補")),
                                          l.items});
            }
            brand.categories.push_back(std::move(category));
        }
        made->brands.push_back(std::move(brand));
    }
    last = made;
    return last;
}

// Returns the stored brand's group, or the first one if nothing is stored or the brand no longer
// occurs; null only when there are no brands. The pointer leads into m_grouped and is good only
// until setItems() replaces that.
const CatalogBrowser::Brand *CatalogBrowser::brandGroup() const
{
    if (m_grouped->brands.empty())
        return nullptr;
    for (const Brand &b : m_grouped->brands)
        if (b.key == m_brand)
            return &b;
    return &m_grouped->brands.front();
}

// Searches within the brand being shown, so a category stored for another brand also falls back to
// the first.
const CatalogBrowser::Category *CatalogBrowser::categoryGroup() const
{
    const Brand *brand = brandGroup();
    if (!brand || brand->categories.empty())
        return nullptr;
    for (const Category &c : brand->categories)
        if (c.key == m_category)
            return &c;
    return &brand->categories.front();
}

// Gives the key actually shown, which can differ from the stored m_brand after a fallback.
QString CatalogBrowser::brand() const
{
    const Brand *b = brandGroup();
    return b ? b->key : QString();
}

QString CatalogBrowser::category() const
{
    const Category *c = categoryGroup();
    return c ? c->key : QString();
}

void CatalogBrowser::chooseBrand(const QString &brand)
{
    m_brand = brand;
    m_category.clear(); // a new brand starts at its first category
    rebuild();
}

void CatalogBrowser::chooseCategory(const QString &category)
{
    m_category = category;
    rebuild();
}

void CatalogBrowser::rebuild()
{
    // The focus stays on the pill that was pressed, which is built anew.
    QWidget *focused = focusWidget();
    const auto *focusedPill = qobject_cast<const Pill *>(focused);
    // Remembers the row as well as the key, because a brand and a category could have the same
    // text. Both are read before the pills are cleared.
    const bool brandFocused = focusedPill && m_brandPills->parentWidget()->isAncestorOf(focused);
    const QString focusedKey = focusedPill ? focusedPill->key() : QString();
    QWidget *refocus = nullptr;

    const Brand *brand = brandGroup();
    const Category *category = categoryGroup();
    m_brandPills->clear();
    for (const Brand &b : m_grouped->brands) {
        auto *pill = new Pill(b.key, b.count, m_brandPills->parentWidget());
        pill->setObjectName(QStringLiteral("brandPill"));
        // Compares addresses, which works because brandGroup() returns a pointer into this same
        // list. Pressing the chosen pill toggles its checked state off, and building it anew here
        // puts that right.
        pill->setChosen(&b == brand);
        const QString key = b.key;
        connect(pill, &QPushButton::clicked, this, [this, key] { chooseBrand(key); });
        m_brandPills->addWidget(pill);
        if (brandFocused && key == focusedKey)
            refocus = pill;
    }
    m_categoryPills->clear();
    if (brand) {
        for (const Category &c : brand->categories) {
            auto *pill = new Pill(c.key, c.count, m_categoryPills->parentWidget());
            pill->setObjectName(QStringLiteral("categoryPill"));
            pill->setChosen(&c == category);
            const QString key = c.key;
            connect(pill, &QPushButton::clicked, this, [this, key] { chooseCategory(key); });
            m_categoryPills->addWidget(pill);
            if (focusedPill && !brandFocused && key == focusedKey)
                refocus = pill;
        }
    }
    // A layout item does not own its widget, so both are deleted; otherwise the old sections would
    // stay as children of the holder.
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (category)
        for (const Line &line : category->lines)
            m_sections->addWidget(section(line));
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
    // Emitted last, when pills, sections and focus are all in place.
    emit rebuilt();
}

QWidget *CatalogBrowser::section(const Line &line)
{
    auto *box = new QWidget(m_sectionsHolder);
    box->setObjectName(QStringLiteral("catalogSection"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.35);
    auto *head = new QHBoxLayout();
    setEmSpacing(head, 0.5);
    auto *name = makeLabel(line.title, "strong", box);
    name->setObjectName(QStringLiteral("sectionTitle"));
    head->addWidget(name);
    auto *caption = makeLabel(line.caption, "muted", box);
    caption->setObjectName(QStringLiteral("sectionCaption"));
    caption->setWordWrap(true);
    head->addWidget(caption, 1);
    layout->addLayout(head);

    auto *chipsHolder = new QWidget(box);
    auto *chips = new FlowLayout(chipsHolder, 0.3);
    // Built from the names shown, so lines with the same title under different brands or
    // categories expand separately. The control character between the parts keeps them from
    // running together.
    const QString key = brand() + u'\x1f' + category() + u'\x1f' + line.title;
    const bool expanded = m_expanded.count(key) > 0;
    const size_t shown = expanded ? line.items.size() : std::min<size_t>(line.items.size(), kChipsShown);
    for (size_t n = 0; n < shown; ++n) {
        const size_t index = line.items[n];
        const OrderLibraryItem &item = items()[index];
        auto *chip = new Button(qs(colorChipLabel(item)), ButtonVariant::Secondary, chipsHolder);
        chip->setObjectName(QStringLiteral("colorChip"));
        chip->setProperty("role", "chip");
        // An item that is no longer active is marked and struck through, but it can still be
        // picked.
        chip->setProperty("inactive", !item.active);
        if (!item.active) {
            QFont struck = chip->font();
            struck.setStrikeOut(true);
            chip->setFont(struck);
        }
        chip->setToolTip(chipToolTip(item));
        chip->setAccessibleDescription(chip->toolTip());
        // Keeps the position and looks the item up when pressed. That holds because setItems()
        // rebuilds all chips together with the list they point into.
        connect(chip, &QPushButton::clicked, this, [this, index] { emit picked(items()[index]); });
        chips->addWidget(chip);
    }
    layout->addWidget(chipsHolder);
    // Depends on the full number of items, not on the chips shown, so the button is still there to
    // fold an expanded section.
    if (line.items.size() > static_cast<size_t>(kChipsShown)) {
        auto *more = new Button(expanded ? QStringLiteral("收合") : QStringLiteral("顯示全部 %1 個").arg(line.items.size()),
                                ButtonVariant::Ghost, box);
        more->setObjectName(QStringLiteral("showAllChips"));
        more->setProperty("role", "link");
        connect(more, &QPushButton::clicked, this, [this, key] {
            // A toggle: erase() returns 0 if the section was not expanded, and the key is then
            // added.
            if (!m_expanded.erase(key))
                m_expanded.insert(key);
            const QString focusKey = key;
            rebuild();
            // Keep the keyboard on the section's button.
            for (auto *button : m_sectionsHolder->findChildren<QPushButton *>(QStringLiteral("showAllChips")))
                if (button->property("sectionKey").toString() == focusKey)
                    button->setFocus(Qt::OtherFocusReason);
        });
        // Lets the handler above find this section's new button after a rebuild, since all
        // sections use the same object name.
        more->setProperty("sectionKey", key);
        layout->addWidget(more, 0, Qt::AlignLeft);
    }
    return box;
}

} // namespace corvane::ui
