/*
 * Writes a quote or a set of order sheets to a PDF without a window. Both commands open the folder
 * through a store of their own, look up the cases asked for, build the print data and hand it to a
 * PDF writer. An empty text means success; any other text is the reason for the user, and the
 * first problem met ends the command.
 */
#include "app/quote_pdf_command.h"

#include "app/demo_photos.h"

#include "model/order_sheet.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "views/orders/order_sheet_overlay.h"
#include "views/quotes/quote_sheet.h"

#include <algorithm>
#include <cstdio>

namespace corvane {

namespace {

// The remembered folder (or the demonstration) opened without a window; an empty text,
// or why it could not be.
QString openFolder(AppStore &store, const AppOptions &options)
{
    StartOptions start{options.demo, options.industry, {}, {}};
    if (options.demo)
        start.demoSignature = drawDemoSignature();
    store.start(start);
    // With no window to show them, the store's notices are searched here for an error. The search
    // runs backwards, so the last error in the list is the one reported.
    const auto error = std::find_if(store.toasts().rbegin(), store.toasts().rend(),
                                    [](const Notice &n) { return n.kind == u"error"; });
    if (error != store.toasts().rend())
        return error->text;
    // Opening can end without an error notice and still leave no usable folder.
    if (!store.root() || !store.initialized())
        return QStringLiteral("尚未開啟資料夾：請先在程式裡選好資料夾，或加上 --demo 使用示範資料。");
    return {};
}

} // namespace

QString runQuotePdfCommand(const AppOptions &options, QSettings *preferences)
{
    // The caller must have checked that quotePdf is set; it is read here without a test.
    const QuotePdfRequest &request = *options.quotePdf;
    const SystemClock clock;
    AppStore store(!options.preview, preferences, clock);
    if (const QString problem = openFolder(store, options); !problem.isEmpty())
        return problem;
    const CaseEntry *entry = store.findCase(request.caseId);
    if (!entry)
        return QStringLiteral("找不到案件 %1。").arg(request.caseId);
    // A case without quotes is read as an empty list, so it ends in the same answer as an unknown
    // quote number. Being static, the list can be referred to without a copy.
    static const std::vector<Quote> none;
    const std::vector<Quote> &quotes = entry->record->quotes ? *entry->record->quotes : none;
    const auto quote = std::find_if(quotes.begin(), quotes.end(),
                                    [&](const Quote &q) { return qs(q.number) == request.quoteNumber; });
    if (quote == quotes.end())
        return QStringLiteral("案件 %1 沒有報價單 %2。").arg(request.caseId, request.quoteNumber);
    ui::QuoteSheetData data = ui::quoteSheetData(store, entry->record, *quote);
    data.signature = ui::readSignatureImage(store, entry->record, *quote);
    return ui::writeQuotePdf(data, request.output);
}

QString runOrderSheetPdfCommand(const AppOptions &options, QSettings *preferences)
{
    // As with quotePdf above, orderSheetPdf must be set before the call.
    const OrderSheetPdfRequest &request = *options.orderSheetPdf;
    const SystemClock clock;
    AppStore store(!options.preview, preferences, clock);
    if (const QString problem = openFolder(store, options); !problem.isEmpty())
        return problem;
    std::vector<OrderSheetSource> sources;
    for (const QString &id : request.caseIds) {
        // One unknown case stops the whole command before anything is written, rather than giving
        // sheets that lack its lines.
        const CaseEntry *entry = store.findCase(id);
        if (!entry)
            return QStringLiteral("找不到案件 %1。").arg(id);
        const Customer *customer = store.findCustomer(entry->record->customerId);
        // The source points into the store's record, so the store must not change until the sheets
        // are built. A customer that is not found gives an empty name.
        sources.push_back({&*entry->record, customer ? customer->name : std::string()});
    }
    const Settings *settings = store.settings() ? &*store.settings() : nullptr;
    OrderSheets sheets = buildOrderSheets(sources, {orderSheetShowsCustomer(settings), {}});
    // Nothing to print has two causes: no open lines at all, or open lines that all lack a
    // factory.
    if (sheets.sheets.empty())
        return sheets.withoutFactory.empty() ? QStringLiteral("這些案件沒有尚未下單的項目。")
                                             : ui::withoutFactoryText(sheets);
    // Taken before the sheets are moved into the print data below; afterwards they could no longer
    // be relied on.
    const QString missing = ui::withoutFactoryText(sheets);
    const QString problem = ui::writeOrderSheetPdf(ui::orderSheetPrintData(store, std::move(sheets), clock.today()),
                                                   request.output);
    // The sheets are written; the lines they could not hold are still worth a word.
    if (problem.isEmpty() && !missing.isEmpty())
        fprintf(stderr, "%s\n", missing.toLocal8Bit().constData());
    return problem;
}

} // namespace corvane
