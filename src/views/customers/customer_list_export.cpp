// The customer list's export: the customers shown, with every case of theirs.
#include "views/customers/customer_list_view.h"

#include "store/app_store.h"
#include "views/shell/spreadsheet_export.h"

#include <unordered_set>

namespace corvane::ui {

void CustomerListView::exportShown()
{
    const std::vector<size_t> shown = m_shown;
    exportToSpreadsheet(this, context(), kCustomersSheet, kCustomersSheet, [this, shown] {
        ExportSource source;
        const auto &customers = m_store->customers();
        source.allCases = &m_store->cases();
        source.allCustomers = &customers;
        source.settings = m_store->settings() ? &*m_store->settings() : nullptr;
        std::unordered_set<std::string> ids;
        for (size_t position : shown) {
            if (position >= customers.size())
                continue;
            source.customers.push_back(&customers[position]);
            ids.insert(customers[position].id);
        }
        for (const CaseEntry &entry : m_store->cases())
            if (ids.count((*entry.record).customerId))
                source.cases.push_back(&*entry.record);
        return exportSheets(source);
    });
}

} // namespace corvane::ui
