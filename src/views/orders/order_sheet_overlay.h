#pragma once

#include "views/orders/order_sheet_document.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/page.h"

#include <functional>
#include <memory>

class QLabel;

namespace corvane::ui {

// The factory order sheets over the whole window: printed (or saved as PDF) through the
// system's print dialog, then marked as ordered. `markOrdered` stores the marks and says
// whether it did; a refusal has been told by then.
class OrderSheetOverlay : public ModalDialog {
    Q_OBJECT
public:
    OrderSheetOverlay(const PageContext &context, OrderSheetPrintData data, std::function<bool()> markOrdered,
                      QWidget *opener);

    const OrderSheetPrintData &data() const { return *m_data; }
    void print();
    void markOrdered();

private:
    PageContext m_context;
    std::shared_ptr<const OrderSheetPrintData> m_data;
    std::function<bool()> m_markOrdered;
    Button *m_print;
    Button *m_mark;
};

// What the overlay says of the open lines that name no factory, or an empty text.
QString withoutFactoryText(const OrderSheets &sheets);

} // namespace corvane::ui
