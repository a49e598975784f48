// The customer list's export: the customers shown, with every case of theirs.
#include "views/customers/customer_list_view.h"

#include "store/app_store.h"
#include "views/kit/spreadsheet_export.h"

#include <unordered_set>

namespace corvane::ui {

void CustomerListView::exportShown()
{
    exportToSpreadsheet(this, context(), kCustomersSheet, kCustomersSheet, std::function<ExportSource()>([this] {
        // Read after the save dialog: positions in the store's list as it is now, which
        // the list follows when another computer's change comes in meanwhile.
        ExportSource source;
        const auto &customers = m_store->customers();
        source.caseCounts = countCasesByCustomer(m_store->cases());
        source.allCustomers = &customers;
        source.settings = m_store->settings() ? &*m_store->settings() : nullptr;
        std::unordered_set<std::string> ids;
        for (size_t position : m_shown) {
            if (position >= customers.size())
                continue;
            source.customers.push_back(&customers[position]);
            ids.insert(customers[position].id);
        }
        for (const CaseEntry &entry : m_store->cases())
            if (ids.count((*entry.record).customerId))
                source.cases.push_back(&*entry.record);
        return source;
    }));
}

} // namespace corvane::ui
