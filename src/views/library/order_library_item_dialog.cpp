/*
 * Edits one order-library item through a form and hands the result to the store. The constructor
 * fills the fields from the item, edited() writes them back over the kept copy, so that values
 * without a field, such as the id, pass through unchanged, and save() sends that to the store.
 * refresh() ties the save button to the product name and to m_saving, and is also handed to the
 * busy wrapper that runs the save. The dialog closes only when the store call gives a result.
 */
#include "views/library/order_library_item_dialog.h"

#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/app_store.h"
#include "views/shell/elements.h"
#include "views/shell/number_field.h"
#include "views/shell/theme.h"

#include <QCheckBox>
#include <QGridLayout>

namespace corvane::ui {

// The product name stays empty, which is how the dialog knows to show its "新增" title, and saving
// is blocked until a name is typed. Both times start out equal.
OrderLibraryItem newOrderLibraryItem(const std::string &now)
{
    OrderLibraryItem item;
    item.id = createId();
    item.type = "fabric";
    item.active = true;
    item.createdAt = item.updatedAt = now;
    return item;
}

OrderLibraryItemDialog::OrderLibraryItemDialog(const OrderLibraryItem &item, AppStore *store, QWidget *opener)
    : ModalDialog(opener, item.productName.empty() ? QStringLiteral("新增下單品項") : QStringLiteral("編輯下單品項"), true),
      m_item(item), m_store(store)
{
    setObjectName(QStringLiteral("orderLibraryItemDialog"));
    // body() is a layout, so the fields need the widget it lays out as their parent.
    QWidget *content = body()->parentWidget();
    FieldGrid grid;
    const auto add = [&](LabeledField *field, bool full = false) { grid.add(field, full); };
    const auto text = [&](const char *name, const std::string &value, const QString &placeholder) {
        auto *edit = new TextInput(content);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setText(qs(value));
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    const QString pending = QStringLiteral("待補");

    m_type = SelectInput::fromTable(orderItemTypes(), item.type, "itemType", content);
    add(new LabeledField(QStringLiteral("類別"), m_type, {}, content));
    m_supplier = text("supplierName", item.supplierName, pending);
    add(new LabeledField(QStringLiteral("供應商／工廠"), m_supplier, {}, content));
    m_brand = text("brand", item.brand, pending);
    add(new LabeledField(QStringLiteral("品牌"), m_brand, {}, content));
    m_series = text("series", item.series, pending);
    add(new LabeledField(QStringLiteral("系列"), m_series, {}, content));
    m_name = text("productName", item.productName, QStringLiteral("例：遮光布、蛇形簾軌道、蜂巢簾"));
    // Connected after the name has been filled in: refresh() uses m_save, which is made only at
    // the end of the constructor.
    connect(m_name, &QLineEdit::textChanged, this, &OrderLibraryItemDialog::refresh);
    add(new LabeledField(QStringLiteral("品項名稱"), m_name, {}, content), true);
    m_productCode = text("productCode", item.productCode, pending);
    add(new LabeledField(QStringLiteral("品號"), m_productCode, {}, content));
    m_colorCode = text("colorCode", item.colorCode, pending);
    add(new LabeledField(QStringLiteral("色號"), m_colorCode, {}, content));
    m_unit = text("unit", item.unit, QStringLiteral("例：才、碼、米、組、支"));
    add(new LabeledField(QStringLiteral("下單單位"), m_unit, {}, content));
    m_active = new QCheckBox(QStringLiteral(" 品項可供案件選用"), content);
    m_active->setObjectName(QStringLiteral("itemActive"));
    m_active->setChecked(item.active);
    grid.addInCell(m_active, Qt::AlignBottom);
    m_price = new NumberField(content);
    m_price->setObjectName(QStringLiteral("publicListPrice"));
    // The price is an optional inside an optional: the outer one empty means the item has no such
    // field, the inner one empty means a null price. The form shows both as an empty field, so
    // edited() has to tell them apart again.
    const std::optional<double> price =
        item.publicListPrice && item.publicListPrice->has_value() ? **item.publicListPrice : std::optional<double>();
    m_price->setValue(price, true);
    // textEdited reports the user's typing but not text set by code, so filling the field does not
    // count as touching it.
    connect(m_price, &QLineEdit::textEdited, this, [this] { m_priceTouched = true; });
    add(new LabeledField(QStringLiteral("公開牌價"), m_price, QStringLiteral("依型錄，非採購成本；未知請留空。"), content));
    m_priceUnit = text("publicListPriceUnit", item.publicListPriceUnit.value_or(""), QStringLiteral("例：才"));
    add(new LabeledField(QStringLiteral("牌價單位"), m_priceUnit, {}, content));
    m_orderSpec = new TextArea(content, 3);
    m_orderSpec->setObjectName(QStringLiteral("orderSpec"));
    m_orderSpec->setPlainText(qs(item.orderSpec));
    add(new LabeledField(QStringLiteral("固定下單規格"), m_orderSpec,
                         QStringLiteral("例如固定倍數、車縫方式、軌道型號；未知內容請留空，畫面會顯示待補。"), content),
        true);
    m_note = new TextArea(content, 3);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setPlainText(qs(item.note));
    add(new LabeledField(QStringLiteral("內部備註"), m_note, {}, content), true);
    body()->addLayout(grid.layout());

    addCancelButton();
    m_save = addFooterButton(QStringLiteral("儲存"), ButtonVariant::Primary, "saveItem");
    connect(m_save, &QPushButton::clicked, this, &OrderLibraryItemDialog::save);
    refresh();
}

QWidget *OrderLibraryItemDialog::initialFocus() const
{
    return m_name;
}

OrderLibraryItem OrderLibraryItemDialog::edited() const
{
    OrderLibraryItem item = m_item;
    item.type = m_type->currentKey();
    // Of the text fields only the supplier and the product name are trimmed; the others are kept
    // as typed, spaces included.
    item.supplierName = u8s(m_supplier->text().trimmed());
    item.brand = u8s(m_brand->text());
    item.series = u8s(m_series->text());
    item.productName = u8s(m_name->text().trimmed());
    item.productCode = u8s(m_productCode->text());
    item.colorCode = u8s(m_colorCode->text());
    item.unit = u8s(m_unit->text());
    item.active = m_active->isChecked();
    // A new item has no list price fields until one is typed; an emptied price is null.
    const std::optional<double> price = m_price->value();
    // Typing 120 and clearing it again leaves no price but m_priceTouched set, so null is stored;
    // an untouched new item skips this step. The value assigned is itself an optional, so the
    // outer one is filled even when the inner one is empty.
    if (price || item.publicListPrice || m_priceTouched)
        item.publicListPrice = price ? std::optional<double>(*price) : std::optional<double>();
    const QString unit = m_priceUnit->text();
    // Clearing a unit the item already had stores an empty text, while one that was absent and is
    // still empty stays absent.
    if (!unit.isEmpty() || item.publicListPriceUnit)
        item.publicListPriceUnit = u8s(unit);
    item.orderSpec = u8s(m_orderSpec->toPlainText());
    item.note = u8s(m_note->toPlainText());
    return item;
}

void OrderLibraryItemDialog::refresh()
{
    m_save->setText(m_saving ? QStringLiteral("儲存中…") : QStringLiteral("儲存"));
    // A name of spaces alone counts as empty, as it does in save().
    m_save->setEnabled(!m_saving && !m_name->text().trimmed().isEmpty());
}

void OrderLibraryItemDialog::save()
{
    // The button's conditions are checked again because save() is public and can be called without
    // the button. m_saving also keeps a second call from starting while one is running.
    if (m_saving || m_name->text().trimmed().isEmpty())
        return;
    const OrderLibraryItem item = edited();
    const auto result = runWhileBusy(this, m_saving, [this] { refresh(); }, [&] {
        // A stored item is checked against the version it was opened from (another
        // computer's change is a conflict); a catalog row or a new item is not stored yet.
        return m_store->upsertOrderLibraryItem(item, m_item.updatedAt);
    });
    // Without a result the dialog stays open, so what was typed is still there for another try.
    if (result)
        dismiss();
}

} // namespace corvane::ui
