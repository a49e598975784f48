/*
 * Edits one order-library item on a private copy and hands the result to the store. The
 * constructor fills the fields, addBillingFields adds the pricing inputs, and refresh then sets
 * which inputs show, the hint below them and the state of the save button. Edits to the name or
 * the pricing inputs lead back to refresh. It builds its rule with editedBilling, as edited does,
 * so the hint describes the rule that would be stored. save hands the store the edited item with
 * the updatedAt the dialog was opened with, and closes the dialog only on success.
 */
#include "views/library/order_library_item_dialog.h"

#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/app_store.h"
#include "views/kit/elements.h"
#include "views/kit/number_field.h"
#include "views/kit/theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

namespace corvane::ui {

// The product name stays empty, and that is what makes the dialog title itself as a new item. Both
// times start equal; the dialog later hands updatedAt to the store as the version it was opened
// from.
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
    // Connected after text() has set the first value. Otherwise filling the field would run
    // refresh while the pricing inputs and m_save are still unset pointers.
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
    // The stored price has three states: absent, null and a number. The first two both show as an
    // empty field here; edited() tells them apart again from m_item and m_priceTouched.
    const std::optional<double> price =
        item.publicListPrice && item.publicListPrice->has_value() ? **item.publicListPrice : std::optional<double>();
    m_price->setValue(price, true);
    // QLineEdit sends textEdited for the user's typing and not for setText, so filling the field
    // does not count as touching it.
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
    addBillingFields(content);

    addCancelButton();
    m_save = addFooterButton(QStringLiteral("儲存"), ButtonVariant::Primary, "saveItem");
    connect(m_save, &QPushButton::clicked, this, &OrderLibraryItemDialog::save);
    // Has to come last: refresh reads the pricing inputs and writes to m_billingText and m_save,
    // which now all exist.
    refresh();
}

// Adds the pricing inputs and records in m_billingFields which kinds each one belongs to, as a
// string of kind keys separated by spaces. A new kind needs its key in the table below, in those
// strings and in a branch of editedBilling that copies its values.
void OrderLibraryItemDialog::addBillingFields(QWidget *content)
{
    // The keys are what is stored in rule.per. The empty key stands for having no rule at all:
    // editedBilling turns it into nullopt.
    static const LabelTable kinds{{"", "不自動計算（報價時自行輸入數量）"},
                                  {"area", "依面積（才）"},
                                  {"length", "依寬度（尺、cm）"},
                                  {"fabric", "依布料（幅、碼）"},
                                  {"piece", "依窗數"}};
    static const LabelTable roundings{{"", "依報價預設"},
                                      {kRoundTenth, "四捨五入至 0.1"},
                                      {kRoundUpTenth, "無條件進位至 0.1"},
                                      {kRoundUpHalf, "無條件進位至 0.5"},
                                      {kRoundUpWhole, "無條件進位至整數"}};
    static const LabelTable lengthUnits{{"尺", "尺"}, {"cm", "cm"}};
    static const LabelTable fabricUnits{{"幅", "幅"}, {"碼", "碼"}};
    const BillingRule rule = m_item.billing.value_or(BillingRule{});
    // Not taken from the default rule: an item without billing must start on the empty key,
    // whatever a fresh BillingRule holds in per.
    const std::string per = m_item.billing ? rule.per : std::string();

    body()->addWidget(makeLabel(QStringLiteral("報價計價方式"), "heading", content));
    FieldGrid grid;
    m_billingPer = SelectInput::fromTable(kinds, per, "billingPer", content);
    grid.add(new LabeledField(QStringLiteral("計價方式"), m_billingPer,
                              QStringLiteral("報價從窗戶帶入此品項時，依窗戶寬高與數量算出計價數量。"), content));
    m_rounding = SelectInput::fromTable(roundings, rule.rounding.value_or(""), "billingRounding", content);
    auto *roundingField = new LabeledField(QStringLiteral("進位方式"), m_rounding, {}, content);
    grid.add(roundingField);
    // Left out for "piece", in step with editedBilling, which stores no rounding for that kind.
    m_billingFields.push_back({roundingField, "area length fabric"});

    // Makes one number input, fills it and registers it for the kinds it serves. The value is set
    // before the signal is connected, so refresh does not run on a half-built dialog. The
    // placeholder tells the user that an empty field means no limit; inputs where that is untrue
    // replace it afterwards.
    const auto number = [&](const char *name, const QString &label, const std::optional<double> &value,
                            const char *kinds, double step = 1) {
        auto *field = new NumberField(content, step);
        field->setObjectName(QString::fromLatin1(name));
        field->setValue(value, true);
        field->setPlaceholderText(QStringLiteral("不限"));
        auto *labeled = new LabeledField(label, field, {}, content);
        grid.add(labeled);
        m_billingFields.push_back({labeled, kinds});
        connect(field, &NumberField::valueEdited, this, &OrderLibraryItemDialog::refresh);
        return field;
    };
    const auto select = [&](const char *name, const QString &label, const LabelTable &table,
                            const std::optional<std::string> &value, const char *kinds) {
        auto *choice = SelectInput::fromTable(table, value.value_or(""), name, content);
        auto *labeled = new LabeledField(label, choice, {}, content);
        grid.add(labeled);
        m_billingFields.push_back({labeled, kinds});
        connect(choice, &QComboBox::currentIndexChanged, this, &OrderLibraryItemDialog::refresh);
        return choice;
    };
    m_minimumArea = number("minimumArea", QStringLiteral("基本才數"), rule.minimumArea, "area", 0.5);
    m_minimumHeight = number("minimumHeightCm", QStringLiteral("基本高（cm）"), rule.minimumHeightCm, "area");
    m_minimumWidth = number("minimumWidthCm", QStringLiteral("最小寬度（cm）"), rule.minimumWidthCm, "area");
    m_lengthUnit = select("lengthUnit", QStringLiteral("長度單位"), lengthUnits, rule.lengthUnit, "length");
    m_minimumLength = number("minimumLength", QStringLiteral("最短長度"), rule.minimumLength, "length");
    m_fabricUnit = select("fabricUnit", QStringLiteral("布料單位"), fabricUnits, rule.fabricUnit, "fabric");
    m_fabricWidth = number("fabricWidthCm", QStringLiteral("布寬（cm）"), rule.fabricWidthCm, "fabric");
    m_fabricWidth->setPlaceholderText(QStringLiteral("例：150、280"));
    // A rule without a fullness opens with 2, so saving a fabric rule stores 2 unless the user
    // changes it. The other number inputs show a missing value as an empty field.
    m_fullness = number("fullness", QStringLiteral("倍數（褶份）"), rule.fullness.value_or(2), "fabric", 0.1);
    m_sideHem = number("sideHemCm", QStringLiteral("兩側縫份合計（cm）"), rule.sideHemCm, "fabric");
    m_sideHem->setPlaceholderText(QStringLiteral("0"));
    m_heightHem = number("heightHemCm", QStringLiteral("上下縫份合計（cm，碼計）"), rule.heightHemCm, "fabric");
    m_heightHem->setPlaceholderText(QStringLiteral("0"));
    body()->addLayout(grid.layout());
    m_billingText = makeLabel(QString(), "hint", content);
    m_billingText->setObjectName(QStringLiteral("billingText"));
    m_billingText->setWordWrap(true);
    body()->addWidget(m_billingText);
    // Connected at the end for the same reason as the inputs above: choosing the stored kind must
    // not call refresh before the dialog is complete.
    connect(m_billingPer, &QComboBox::currentIndexChanged, this, &OrderLibraryItemDialog::refresh);
    connect(m_rounding, &QComboBox::currentIndexChanged, this, &OrderLibraryItemDialog::refresh);
}

// Builds the rule from the inputs of the chosen kind alone. Hidden inputs keep their values but
// are not read: after typing a minimum area of 10 and switching to "length", the rule has no
// minimum area, yet the 10 is back when the user returns to "area" before saving.
std::optional<BillingRule> OrderLibraryItemDialog::editedBilling() const
{
    const std::string per = m_billingPer->currentKey();
    if (per.empty())
        return std::nullopt;
    BillingRule rule;
    // Members this dialog does not know, stored by a newer program, stay.
    if (m_item.billing)
        rule.extra = m_item.billing->extra;
    rule.per = per;
    // The empty key leaves rounding unset, which the list presents as following the quote's
    // default.
    if (const std::string r = m_rounding->currentKey(); !r.empty() && per != "piece")
        rule.rounding = r;
    if (per == "area") {
        rule.minimumArea = m_minimumArea->value();
        rule.minimumHeightCm = m_minimumHeight->value();
        rule.minimumWidthCm = m_minimumWidth->value();
    } else if (per == "length") {
        rule.lengthUnit = m_lengthUnit->currentKey();
        rule.minimumLength = m_minimumLength->value();
    } else if (per == "fabric") {
        rule.fabricUnit = m_fabricUnit->currentKey();
        rule.fabricWidthCm = m_fabricWidth->value();
        rule.fullness = m_fullness->value();
        rule.sideHemCm = m_sideHem->value();
        rule.heightHemCm = m_heightHem->value();
    }
    return rule;
}

QWidget *OrderLibraryItemDialog::initialFocus() const
{
    return m_name;
}

// Starts from the copy, so members without a field here, such as the id and createdAt, pass
// through unchanged. Only the supplier and product names are trimmed; the other texts are kept as
// typed.
OrderLibraryItem OrderLibraryItemDialog::edited() const
{
    OrderLibraryItem item = m_item;
    item.type = m_type->currentKey();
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
    // An item that never had a price and was not typed in keeps the member absent. One stored with
    // 120 and then emptied gets null: assigning an empty optional<double> fills the outer optional
    // with an empty inner one, whereas std::nullopt would make the price absent.
    if (price || item.publicListPrice || m_priceTouched)
        item.publicListPrice = price ? std::optional<double>(*price) : std::optional<double>();
    const QString unit = m_priceUnit->text();
    // Once a price unit is stored, emptying the field stores an empty string and does not remove
    // the member.
    if (!unit.isEmpty() || item.publicListPriceUnit)
        item.publicListPriceUnit = u8s(unit);
    item.orderSpec = u8s(m_orderSpec->toPlainText());
    item.note = u8s(m_note->toPlainText());
    item.billing = editedBilling();
    return item;
}

// Brings everything that depends on the inputs up to date. It changes no item data, so it can run
// after any edit and at both ends of a save.
void OrderLibraryItemDialog::refresh()
{
    const std::string per = m_billingPer->currentKey();
    // The kind is looked up as a substring, so no kind's key may be contained in another's. The
    // empty key needs its own test because find("") matches every string, which would show all the
    // inputs.
    for (const auto &[field, kinds] : m_billingFields)
        field->setVisible(!per.empty() && kinds.find(per) != std::string::npos);
    const std::optional<BillingRule> rule = editedBilling();
    bool billable = true;
    if (!rule) {
        m_billingText->setText(QStringLiteral("報價時請自行輸入計價數量。"));
    } else if (!billingRuleUsable(*rule)) {
        // An unusable rule blocks saving through billable. Having no rule does not: the quantity
        // is then typed by hand in the quote.
        billable = false;
        m_billingText->setText(rule->per == "fabric" && !rule->fabricWidthCm
                                   ? QStringLiteral("請填寫布寬，才能依布料算出數量。")
                                   : QStringLiteral("倍數須大於 0，才能依布料算出數量。"));
    } else {
        m_billingText->setText(QStringLiteral("報價時自動計算：") + qs(describeBillingRule(*rule)) + QStringLiteral("。"));
    }
    m_billingText->setProperty("role", billable ? "hint" : "notice-amber");
    // Qt evaluates style sheet rules on a property when the widget is polished. Without this pair
    // the label would keep the look of its former role.
    m_billingText->style()->unpolish(m_billingText);
    m_billingText->style()->polish(m_billingText);
    m_save->setText(m_saving ? QStringLiteral("儲存中…") : QStringLiteral("儲存"));
    m_save->setEnabled(!m_saving && !m_name->text().trimmed().isEmpty() && billable);
}

// Public, so it can be called without a click on the button and repeats the button's conditions.
// The enabled state also carries the result of the billing check.
void OrderLibraryItemDialog::save()
{
    if (m_saving || m_name->text().trimmed().isEmpty() || !m_save->isEnabled())
        return;
    // Taken once, before the call begins, so whatever happens to the fields while it runs does not
    // reach the item being written.
    const OrderLibraryItem item = edited();
    const auto result = runWhileBusy(this, m_saving, [this] { refresh(); }, [&] {
        // A stored item is checked against the version it was opened from (another
        // computer's change is a conflict); a catalog row or a new item is not stored yet.
        return m_store->upsertOrderLibraryItem(item, m_item.updatedAt);
    });
    // On failure the dialog stays open with everything typed, ready for another try.
    if (result)
        dismiss();
}

} // namespace corvane::ui
