#pragma once

#include "model/records.h"
#include "views/kit/modal_dialog.h"

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

class NumberField;

// One order-library item on a copy: "儲存" hands it to the store, which writes the
// library; a catalog row saved here becomes the user's own item under the row's id.
class OrderLibraryItemDialog : public ModalDialog {
    Q_OBJECT
public:
    OrderLibraryItemDialog(const OrderLibraryItem &item, AppStore *store, QWidget *opener);
    // The item as the fields have it now, names trimmed.
    OrderLibraryItem edited() const;
    void save();

protected:
    QWidget *initialFocus() const override;

private:
    void refresh();
    void addBillingFields(QWidget *content);
    std::optional<BillingRule> editedBilling() const;

    OrderLibraryItem m_item;
    AppStore *m_store;
    bool m_saving = false;
    bool m_priceTouched = false;
    SelectInput *m_type;
    QLineEdit *m_supplier;
    QLineEdit *m_brand;
    QLineEdit *m_series;
    QLineEdit *m_name;
    QLineEdit *m_productCode;
    QLineEdit *m_colorCode;
    QLineEdit *m_unit;
    QCheckBox *m_active;
    NumberField *m_price;
    QLineEdit *m_priceUnit;
    QPlainTextEdit *m_orderSpec;
    QPlainTextEdit *m_note;
    SelectInput *m_billingPer;
    SelectInput *m_rounding;
    NumberField *m_minimumArea;
    NumberField *m_minimumHeight;
    NumberField *m_minimumWidth;
    SelectInput *m_lengthUnit;
    NumberField *m_minimumLength;
    SelectInput *m_fabricUnit;
    NumberField *m_fabricWidth;
    NumberField *m_fullness;
    NumberField *m_sideHem;
    NumberField *m_heightHem;
    std::vector<std::pair<QWidget *, std::string>> m_billingFields; // field, the kind it belongs to
    QLabel *m_billingText;
    Button *m_save;
};

// A new item as "＋ 新增品項" makes it: fabric, active, no list price.
OrderLibraryItem newOrderLibraryItem(const std::string &now);

} // namespace corvane::ui
