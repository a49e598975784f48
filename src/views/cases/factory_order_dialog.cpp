/*
 * Builds one factory's order sheet from the open lines of several cases and, once the sheet has
 * been printed, marks those lines as ordered. The constructor fills the factory choice, and
 * showCases() turns the chosen factory into ticked case boxes. makeSheet() copies the ticked
 * cases, builds the sheet from the copies and hands an overlay a callback that runs
 * markCasesOrdered(). The copies are also the base version for the later saves, so they have to
 * travel with the callback. The dialog is dismissed before the overlay opens, so the callback
 * holds nothing that belongs to the dialog.
 */
#include "views/cases/factory_order_dialog.h"

#include "model/order_sheet.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "views/orders/order_sheet_overlay.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

bool caseIsOpen(const CaseRecord &record)
{
    return record.status != "closed" && record.status != "cancelled";
}

// Works in two passes: it first collects the factories that have open lines, then orders them.
// With settings A, B, C and factories met in the order C, X, A, the result is A, C, X: B has no
// open line, and X is missing from the settings so it comes last. Without settings the order of
// meeting stands. The checks against `out` also drop a name that the settings list twice.
std::vector<std::string> factoriesWithOpenLines(const std::vector<CaseEntry> &cases, const Settings *settings)
{
    std::vector<std::string> met;
    for (const CaseEntry &entry : cases)
        if (caseIsOpen(*entry.record))
            for (const std::string &factory : openLineFactories(*entry.record))
                if (std::find(met.begin(), met.end(), factory) == met.end())
                    met.push_back(factory);
    std::vector<std::string> out;
    if (settings)
        for (const std::string &factory : settings->factories)
            if (std::find(met.begin(), met.end(), factory) != met.end() && std::find(out.begin(), out.end(), factory) == out.end())
                out.push_back(factory);
    for (const std::string &factory : met)
        if (std::find(out.begin(), out.end(), factory) == out.end())
            out.push_back(factory);
    return out;
}

FactoryOrderDialog::FactoryOrderDialog(const PageContext &context, QWidget *opener)
    : ModalDialog(opener, QStringLiteral("工廠下單單")), m_context(context), m_openerView(opener)
{
    setObjectName(QStringLiteral("factoryOrderDialog"));
    AppStore &store = *context.store;
    // Null while the store has no settings; the factories then come from the cases alone.
    const Settings *settings = store.settings() ? &*store.settings() : nullptr;
    m_factory = new SelectInput(this);
    m_factory->setObjectName(QStringLiteral("orderFactory"));
    m_factory->setAccessibleName(QStringLiteral("工廠"));
    for (const std::string &factory : factoriesWithOpenLines(store.cases(), settings))
        m_factory->addItem(qs(factory), qs(factory));
    body()->addWidget(new LabeledField(QStringLiteral("工廠"), m_factory,
                                       QStringLiteral("一張下單單列出所選案件中還沒下單、要給這間工廠的項目。"), this));
    body()->addWidget(makeLabel(QStringLiteral("案件"), "fieldLabel", this));
    auto *list = new QWidget(this);
    m_caseList = new QVBoxLayout(list);
    m_caseList->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_caseList, 0.35);
    body()->addWidget(list);
    m_empty = makeLabel(QStringLiteral("沒有尚未下單的項目：在案件的「進度與下單」填好工廠（供應商）後就會出現在這裡。"), "muted", this);
    m_empty->setWordWrap(true);
    body()->addWidget(m_empty);
    addCancelButton();
    m_make = addFooterButton(QStringLiteral("產生下單單"), ButtonVariant::Primary, "makeFactorySheet");
    connect(m_make, &QPushButton::clicked, this, &FactoryOrderDialog::makeSheet);
    // Connected only after the combo box is filled. Adding the first item already changes the
    // current index, and showCases() would then run before the layout, the empty note and the
    // button it uses exist. The direct call below does the first fill instead.
    connect(m_factory, &QComboBox::currentIndexChanged, this, &FactoryOrderDialog::showCases);
    showCases();
}

void FactoryOrderDialog::showCases()
{
    // The old boxes live on until the event loop deletes them, so m_boxes, not the layout, says
    // which cases are on offer.
    for (QCheckBox *box : m_boxes)
        box->deleteLater();
    m_boxes.clear();
    // With no factory in the combo box the current data is empty, so no case is listed and the
    // note shows.
    const std::string factory = u8s(m_factory->currentData().toString());
    AppStore &store = *m_context.store;
    if (!factory.empty())
        for (const CaseEntry &entry : store.cases()) {
            const CaseRecord &record = *entry.record;
            if (!caseIsOpen(record))
                continue;
            // Runs the same builder as makeSheet(), for this one case and factory, so the number
            // on the box counts the lines the sheet would take. No sheet means the case has
            // nothing open for this factory. Otherwise the single source gives a single case to
            // read the lines from.
            const OrderSheets sheets = buildOrderSheets({{&record, {}}}, {false, factory});
            if (sheets.sheets.empty())
                continue;
            const size_t count = sheets.sheets.front().cases.front().lines.size();
            const Customer *customer = store.findCustomer(record.customerId);
            QStringList parts{qs(record.id)};
            if (customer && !customer->name.empty())
                parts << qs(customer->name);
            if (!record.title.empty())
                parts << qs(record.title);
            auto *box = new QCheckBox(QStringLiteral("%1（%2 項）").arg(parts.join(QStringLiteral("　"))).arg(count), this);
            box->setObjectName(QStringLiteral("orderCase"));
            box->setProperty("caseId", qs(record.id));
            box->setChecked(true);
            // Looks at all boxes, not just the toggled one: the button stays on while at least one
            // case is ticked.
            connect(box, &QCheckBox::toggled, this, [this] {
                m_make->setEnabled(std::any_of(m_boxes.begin(), m_boxes.end(), [](QCheckBox *b) { return b->isChecked(); }));
            });
            m_caseList->addWidget(box);
            m_boxes.push_back(box);
        }
    m_empty->setVisible(m_boxes.empty());
    m_factory->setEnabled(m_factory->count() > 0);
    m_make->setEnabled(!m_boxes.empty());
}

bool markCasesOrdered(AppStore &store, const std::map<std::string, CaseRecord> &printed,
                      const std::vector<std::pair<std::string, std::vector<std::string>>> &lines,
                      std::vector<std::string> &done)
{
    // Read once before the loop, so the cases stored in one try carry the same time and date.
    const std::string at = store.clock().timestamp();
    const std::string date = u8s(store.clock().today().toString(Qt::ISODate));
    QStringList refused;
    for (const auto &[caseId, lineIds] : lines) {
        // Makes a second press harmless for cases already stored. If case 2 of 1, 2, 3 is refused,
        // `done` holds 1 and 3 and the result is false; the next press saves only case 2, and the
        // notice then counts 3.
        if (std::find(done.begin(), done.end(), caseId) != done.end())
            continue;
        const auto base = printed.find(caseId);
        // The try block is inside the loop so that one refused case does not keep the following
        // ones from being saved.
        try {
            // Against the version printed: another computer's change meanwhile is merged
            // under the folder's lock, never overwritten.
            const std::vector<std::string> ids = lineIds;
            saveCaseChange(store, nullptr, qs(caseId),
                           [&](CaseRecord &record) { markLinesOrdered(record, ids, at, date); },
                           base == printed.end() ? nullptr : &base->second);
            done.push_back(caseId);
        } catch (const std::exception &) {
            refused << qs(caseId);
        }
    }
    if (!refused.isEmpty()) {
        store.notify(QStringLiteral("這些案件沒有標記為已下單：%1。其他案件已標記；請稍後再按一次。")
                         .arg(refused.join(QStringLiteral("、"))),
                     QStringLiteral("error"));
        return false;
    }
    store.notify(QStringLiteral("已將 %1 件案件標記為已下單").arg(done.size()));
    return true;
}

void FactoryOrderDialog::makeSheet()
{
    const std::string factory = u8s(m_factory->currentData().toString());
    AppStore &store = *m_context.store;
    std::vector<QString> chosen;
    for (QCheckBox *box : m_boxes)
        if (box->isChecked())
            chosen.push_back(box->property("caseId").toString());
    // Copies: the store's list changes under the sheet once a case is saved.
    std::map<std::string, CaseRecord> printed;
    // The map sorts by id, so this list keeps the order of the boxes for the sheet.
    std::vector<std::string> order;
    for (const QString &id : chosen)
        if (const CaseEntry *entry = store.findCase(id)) {
            printed.emplace(entry->record->id, *entry->record);
            order.push_back(entry->record->id);
        }
    std::vector<OrderSheetSource> sources;
    for (const std::string &id : order) {
        const CaseRecord &record = printed.at(id);
        const Customer *customer = store.findCustomer(record.customerId);
        // Points into `printed`, whose elements stay in place, so the map must outlive the
        // building of the sheets.
        sources.push_back({&record, customer ? customer->name : std::string()});
    }
    const Settings *settings = store.settings() ? &*store.settings() : nullptr;
    OrderSheets sheets = buildOrderSheets(sources, {orderSheetShowsCustomer(settings), factory});
    if (sheets.sheets.empty()) {
        store.notify(QStringLiteral("沒有尚未下單的項目。"));
        return;
    }
    // Has to be read before the sheets are moved into the print data on the next line.
    const auto lines = sheets.linesByCase();
    OrderSheetPrintData data = orderSheetPrintData(store, std::move(sheets), store.clock().today());
    if (!m_openerView)
        return;
    // Shared with the callback, so that the cases stored by one press are still known at the next,
    // after this function has returned.
    auto done = std::make_shared<std::vector<std::string>>();
    AppStore *storePointer = &store;
    auto *overlay = new OrderSheetOverlay(
        m_context, std::move(data),
        [storePointer, printed, lines, done] { return markCasesOrdered(*storePointer, printed, lines, *done); },
        m_openerView);
    dismiss();
    overlay->open();
}

} // namespace corvane::ui
