/*
 * Opens the data folder through a store of its own, finds the requested case and quote, and writes
 * the PDF. Each step that fails returns its reason at once, so no file is written after a failed
 * start or lookup.
 */
#include "app/quote_pdf_command.h"

#include "app/demo_photos.h"

#include "model/utf8.h"
#include "store/app_store.h"
#include "views/quotes/quote_sheet.h"

#include <algorithm>

namespace corvane {

QString runQuotePdfCommand(const AppOptions &options, QSettings *preferences)
{
    // The request must be set; main calls this only when it is.
    const QuotePdfRequest &request = *options.quotePdf;
    const SystemClock clock;
    AppStore store(!options.preview, preferences, clock);
    StartOptions start{options.demo, options.industry, {}, {}};
    if (options.demo)
        start.demoSignature = drawDemoSignature();
    store.start(start);
    // Problems in start() are read from the store's notices; the search runs from the end, so the
    // last error in the list is reported.
    const auto error = std::find_if(store.toasts().rbegin(), store.toasts().rend(),
                                    [](const Notice &n) { return n.kind == u"error"; });
    if (error != store.toasts().rend())
        return error->text;
    if (!store.root() || !store.initialized())
        return QStringLiteral("尚未開啟資料夾：請先在程式裡選好資料夾，或加上 --demo 使用示範資料。");
    const CaseEntry *entry = store.findCase(request.caseId);
    if (!entry)
        return QStringLiteral("找不到案件 %1。").arg(request.caseId);
    // Static, so the reference below has something to refer to when the case has no quotes.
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

} // namespace corvane
