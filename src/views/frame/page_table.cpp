/*
 * Holds the table that turns a ViewKind into a new page and, where a label is given, a navigation
 * entry; the main frame walks it for entries, titles and pages.
 */
#include "views/frame/page_table.h"

#include "views/case/case_detail_view.h"
#include "views/cases/case_list_view.h"
#include "views/customers/customer_list_view.h"
#include "views/help/help_view.h"
#include "views/library/order_library_view.h"
#include "views/measure/quick_measurement_view.h"
#include "views/schedule/schedule_view.h"
#include "views/settings/settings_view.h"

namespace corvane::ui {

// Built on the first call and shared by later ones, so the reference stays valid. Row order is
// entry order. The lambdas capture nothing, which lets them convert to the plain function pointer
// in PageKind; what a page needs must come through the three parameters.
const std::vector<PageKind> &pageKinds()
{
    static const std::vector<PageKind> kinds{
        {ViewKind::Cases, "案件", false,
         [](const PageContext &c, const ViewState &, const ShellOptions &o) -> Page * {
             // The word board is unknown to initialView(), which falls back to the case list; the
             // list then learns of it here.
             return new CaseListView(c, o.view == u"board");
         }},
        {ViewKind::Case, nullptr, false,
         [](const PageContext &c, const ViewState &v, const ShellOptions &) -> Page * {
             return new CaseDetailView(c, v.caseId);
         }},
        {ViewKind::Measure, "快速丈量", true,
         [](const PageContext &c, const ViewState &v, const ShellOptions &) -> Page * {
             return new QuickMeasurementView(c, v.caseId);
         }},
        {ViewKind::Schedule, "行程", false,
         [](const PageContext &c, const ViewState &, const ShellOptions &) -> Page * { return new ScheduleView(c); }},
        {ViewKind::Customers, "客戶", false,
         [](const PageContext &c, const ViewState &, const ShellOptions &) -> Page * { return new CustomerListView(c); }},
        {ViewKind::Orders, "下單資料庫", true,
         [](const PageContext &c, const ViewState &, const ShellOptions &) -> Page * { return new OrderLibraryView(c); }},
        {ViewKind::Settings, "設定", false,
         [](const PageContext &c, const ViewState &, const ShellOptions &) -> Page * { return new SettingsView(c); }},
        {ViewKind::Help, "說明", false,
         [](const PageContext &c, const ViewState &, const ShellOptions &) -> Page * { return new HelpView(c); }},
    };
    return kinds;
}

} // namespace corvane::ui
