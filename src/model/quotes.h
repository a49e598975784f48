#pragma once

#include "model/quote.h"
#include "model/records.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

const QuoteDefaults &defaultQuoteDefaults();
// The stored defaults, or the built-in ones until the settings page first saves them.
QuoteDefaults effectiveQuoteDefaults(const Settings *settings);

// The three sentences an in-person signer ticks, in this order.
const std::array<std::string, 3> &quoteAcknowledgements();

std::string quoteStatusLabel(const std::string &status);
// The badge tone: gray, blue, green or red.
std::string quoteStatusTone(const std::string &status);

// Defaults with a fresh id; callers lay their fields over it.
QuoteLine newQuoteLine();

struct QuoteTotals {
    std::vector<double> lineTotals;
    double subtotal = 0;
    double discount = 0;
    double taxAmount = 0;
    double total = 0;
};

QuoteTotals computeQuoteTotals(const std::vector<QuoteLine> &lines, double discount = 0,
                               long long taxRateBasisPoints = 500);
Quote applyQuoteTotals(Quote quote);
// Every unsigned quote's totals worked out again from its lines (after a merge).
void refreshQuoteTotals(CaseRecord &record);
// "NT$ 1,234"; a negative amount keeps its sign after the prefix.
QString formatMoney(double amount);
std::string nextQuoteNumber(const CaseRecord &record);
Quote createQuoteFromItems(const CaseRecord &record, const QuoteDefaults &defaults,
                           bool curtainFields, const QDateTime &now);

// A line filled from an order-library item, replacing `target` (which keeps its id and
// window) or new. Throws AppError for an inactive item.
QuoteLine quoteLineFromLibraryItem(const OrderLibraryItem &item, const std::optional<QuoteLine> &target = std::nullopt);
// The same for a line that may know its window (`windows` are the case's): when the item
// has a usable billing rule and the window the sizes it needs, the quantity is computed
// and recorded in `billing`; a quantity the user typed on the target in the same unit is kept
// (and then shows as typed).
QuoteLine quoteLineFromLibraryItem(const OrderLibraryItem &item, const std::optional<QuoteLine> &target,
                                   const std::vector<WindowItem> &windows, const std::string &rounding);
// The rounding of billed quantities the defaults ask for (the nearest tenth when unset).
std::string billingRounding(const QuoteDefaults &defaults);
// A computed line whose quantity the user changed.
bool quantityTyped(const QuoteLine &line);
// The window a line was prefilled from, if the case still has it.
const WindowItem *lineWindow(const QuoteLine &line, const std::vector<WindowItem> &windows);
// The quantity the window gives now, when its size or count changed since the line was computed.
std::optional<BilledQuantity> billingRecompute(const QuoteLine &line, const std::vector<WindowItem> &windows,
                                               const std::string &rounding);
// The line computed again from its window as it is now (typed quantity replaced).
QuoteLine rebillQuoteLine(QuoteLine line, const std::vector<WindowItem> &windows, const std::string &rounding);
// "{price} 元／{unit}", or "牌價待補" without a list price.
std::string listPriceText(const OrderLibraryItem &item);
// How the catalog picker names an item: "{brand}／{series}" with empty parts left out, else
// the product name the library shows, else its product code.
std::string pickerTitle(const OrderLibraryItem &item);
// "品號 …・色號 …・{list price}", leaving out empty codes.
std::string pickerDetail(const OrderLibraryItem &item);
// A library line that cannot be billed yet: pending price, blank unit, a quantity not
// above 0 or a price below 0. Hand-typed lines never block.
bool quoteLineBlocks(const QuoteLine &line);
bool quoteBlocked(const Quote &quote);

struct QuoteUpsert {
    std::vector<Quote> quotes;
    std::optional<double> quotedAmount;
};
// The case's quotes with this one replaced or appended, and the amount of the last quote
// that is not void.
QuoteUpsert upsertQuote(const CaseRecord &record, const Quote &quote);

} // namespace corvane
