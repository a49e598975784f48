// The case list's export: what the list shows, with the customers of those cases.
#include "views/cases/case_list_view.h"

#include "store/app_store.h"
#include "views/kit/spreadsheet_export.h"

#include <unordered_set>

namespace corvane::ui {

void CaseListView::exportShown()
{
    exportToSpreadsheet(this, context(), kCasesSheet, kCasesSheet, std::function<ExportSource()>([this] {
        // Read after the save dialog: positions in the store's list as it is now, which
        // the list follows when another computer's change comes in meanwhile.
        ExportSource source;
        const auto &cases = m_store->cases();
        source.caseCounts = countCasesByCustomer(cases);
        source.allCustomers = &m_store->customers();
        source.settings = m_store->settings() ? &*m_store->settings() : nullptr;
        std::unordered_set<std::string> customerIds;
        for (size_t position : m_shown) {
            if (position >= cases.size())
                continue;
            const CaseRecord &record = *cases[position].record;
            source.cases.push_back(&record);
            customerIds.insert(record.customerId);
        }
        for (const Customer &customer : m_store->customers())
            if (customerIds.count(customer.id))
                source.customers.push_back(&customer);
        return source;
    }));
}

} // namespace corvane::ui
