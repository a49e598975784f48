// The case list's export: what the list shows, with the customers of those cases.
#include "views/cases/case_list_view.h"

#include "store/app_store.h"
#include "views/shell/spreadsheet_export.h"

#include <unordered_set>

namespace corvane::ui {

void CaseListView::exportShown()
{
    // Taken now: the list may change while the save dialog is open, and the file is to
    // hold what the user saw when asking.
    const std::vector<size_t> shown = m_shown;
    exportToSpreadsheet(this, context(), kCasesSheet, kCasesSheet, [this, shown] {
        ExportSource source;
        const auto &cases = m_store->cases();
        source.allCases = &cases;
        source.allCustomers = &m_store->customers();
        source.settings = m_store->settings() ? &*m_store->settings() : nullptr;
        std::unordered_set<std::string> customerIds;
        for (size_t position : shown) {
            if (position >= cases.size())
                continue;
            const CaseRecord &record = *cases[position].record;
            source.cases.push_back(&record);
            customerIds.insert(record.customerId);
        }
        for (const Customer &customer : m_store->customers())
            if (customerIds.count(customer.id))
                source.customers.push_back(&customer);
        return exportSheets(source);
    });
}

} // namespace corvane::ui
