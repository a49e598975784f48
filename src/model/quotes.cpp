/*
 * Prices quotes, drafts them from a case's windows, fills their lines from the order library and
 * gives the texts that screens show for them. Amounts come from computeQuoteTotals, and
 * applyQuoteTotals writes them back into the quote and its lines. Functions that return a single
 * line leave its lineTotal alone or at 0, so the totals must be applied after a line has changed.
 * A line billed from its window carries a snapshot of the measurements, rule and result, and the
 * later checks for typed or outdated quantities compare against that snapshot.
 */
#include "model/quotes.h"

#include <algorithm>
#include <cmath>

#include "model/errors.h"
#include "model/json.h"
#include "model/numbers.h"
#include "model/utf8.h"
#include "model/vocabulary.h"

#include <QLocale>
#include <QRegularExpression>

namespace corvane {

// The table is built on the first call and the same one is returned by reference from then on, as
// in the other fields() functions here.
const RecordFields<QuoteLineBilling> &QuoteLineBilling::fields()
{
    using B = QuoteLineBilling;
    static const RecordFields<B> f{
        field<&B::widthCm>("widthCm"),
        field<&B::heightCm>("heightCm"),
        field<&B::windowQuantity>("windowQuantity"),
        field<&B::quantity>("quantity"),
        field<&B::explanation>("explanation"),
        field<&B::rule>("rule"),
    };
    return f;
}

const RecordFields<QuoteLine> &QuoteLine::fields()
{
    using L = QuoteLine;
    // The library members and billing use absentable because they exist only on some lines.
    // windowId is optional too but stays a plain field, since a line added by hand holds null
    // there.
    static const RecordFields<L> f{
        field<&L::id>("id"),
        field<&L::windowId>("windowId"),
        field<&L::name>("name"),
        field<&L::spec>("spec"),
        field<&L::unit>("unit"),
        field<&L::quantity>("quantity"),
        field<&L::unitPrice>("unitPrice"),
        field<&L::lineTotal>("lineTotal"),
        absentable<&L::libraryItemId>("libraryItemId"),
        absentable<&L::libraryOriginalSpec>("libraryOriginalSpec"),
        absentable<&L::libraryPricePending>("libraryPricePending"),
        absentable<&L::librarySourceNote>("librarySourceNote"),
        absentable<&L::billing>("billing"),
    };
    return f;
}

const RecordFields<QuoteSignature> &QuoteSignature::fields()
{
    using S = QuoteSignature;
    static const RecordFields<S> f{
        field<&S::method>("method"),       field<&S::signerName>("signerName"),
        field<&S::signedAt>("signedAt"),   field<&S::imagePath>("imagePath"),
        field<&S::acceptedTerms>("acceptedTerms"),
    };
    return f;
}

const RecordFields<SignRequest> &SignRequest::fields()
{
    using R = SignRequest;
    static const RecordFields<R> f{
        field<&R::id>("id"),         field<&R::url>("url"),
        field<&R::expiresAt>("expiresAt"), field<&R::status>("status"),
        field<&R::createdAt>("createdAt"),
    };
    return f;
}

const RecordFields<Quote> &Quote::fields()
{
    using Q = Quote;
    static const RecordFields<Q> f{
        field<&Q::id>("id"),
        field<&Q::number>("number"),
        field<&Q::title>("title"),
        field<&Q::status>("status"),
        field<&Q::items>("items"),
        field<&Q::discount>("discount"),
        field<&Q::taxRateBasisPoints>("taxRateBasisPoints"),
        field<&Q::subtotal>("subtotal"),
        field<&Q::taxAmount>("taxAmount"),
        field<&Q::total>("total"),
        field<&Q::validUntil>("validUntil"),
        field<&Q::paymentTerms>("paymentTerms"),
        field<&Q::notes>("notes"),
        field<&Q::signature>("signature"),
        absentable<&Q::signRequest>("signRequest"),
        field<&Q::createdAt>("createdAt"),
        field<&Q::updatedAt>("updatedAt"),
    };
    return f;
}

const RecordFields<QuoteDefaults> &QuoteDefaults::fields()
{
    using D = QuoteDefaults;
    static const RecordFields<D> f{
        field<&D::phone>("phone"),
        field<&D::address>("address"),
        field<&D::taxId>("taxId"),
        field<&D::bankInfo>("bankInfo"),
        field<&D::paymentTerms>("paymentTerms"),
        field<&D::taxRateBasisPoints>("taxRateBasisPoints"),
        field<&D::validDays>("validDays"),
        absentable<&D::billingRounding>("billingRounding"),
    };
    return f;
}

// The values are the member initialisers of QuoteDefaults, such as 500 basis points and 14 days.
const QuoteDefaults &defaultQuoteDefaults()
{
    static const QuoteDefaults defaults;
    return defaults;
}

// The shop's defaults are taken whole or not at all: a field left empty in them is not filled from
// the built-in ones.
QuoteDefaults effectiveQuoteDefaults(const Settings *settings)
{
    if (settings && settings->quoteDefaults)
        return *settings->quoteDefaults;
    return defaultQuoteDefaults();
}

const std::array<std::string, 3> &quoteAcknowledgements()
{
    static const std::array<std::string, 3> sentences{
        "我已詳閱本報價單的品項、規格、數量與金額",
        "我同意本報價單所載之付款條件",
        "我瞭解尺寸、材質與施作內容以最終確認為準",
    };
    return sentences;
}

std::string quoteStatusLabel(const std::string &status)
{
    static const LabelTable labels{
        {"draft", "草稿"}, {"sent", "已送出"}, {"accepted", "已簽認"}, {"void", "作廢"}};
    return std::string(labelOf(labels, status));
}

// Gray covers drafts and any status not named here.
std::string quoteStatusTone(const std::string &status)
{
    if (status == "sent")
        return "blue";
    if (status == "accepted")
        return "green";
    if (status == "void")
        return "red";
    return "gray";
}

QuoteLine newQuoteLine()
{
    QuoteLine line;
    line.id = createId();
    return line;
}

// Each line is rounded before it is added, so the printed line totals add up to the printed
// subtotal. Example: 2.5 × 333 = 832.5 becomes 833, and with a line of 1000 the subtotal is 1833.
// A discount of 33 leaves 1800, tax at 500 basis points is 90 and the total 1890.
QuoteTotals computeQuoteTotals(const std::vector<QuoteLine> &lines, double discount,
                               long long taxRateBasisPoints)
{
    QuoteTotals totals;
    totals.discount = discount;
    for (const QuoteLine &line : lines) {
        const double lineTotal = roundHalfUp(line.quantity * line.unitPrice);
        totals.lineTotals.push_back(lineTotal);
        totals.subtotal += lineTotal;
    }
    // A discount above the subtotal brings the base, the tax and the total to 0, never below.
    // totals.discount still holds the discount as given.
    const double base = std::max(0.0, totals.subtotal - discount);
    totals.taxAmount = roundHalfUp(base * static_cast<double>(taxRateBasisPoints) / 10000);
    totals.total = base + totals.taxAmount;
    return totals;
}

Quote applyQuoteTotals(Quote quote)
{
    const QuoteTotals totals = computeQuoteTotals(quote.items, quote.discount, quote.taxRateBasisPoints);
    // lineTotals has one entry per item in the same order, which makes the shared index valid.
    for (size_t i = 0; i < quote.items.size(); ++i)
        quote.items[i].lineTotal = totals.lineTotals[i];
    quote.subtotal = totals.subtotal;
    quote.taxAmount = totals.taxAmount;
    quote.total = totals.total;
    return quote;
}

// A signed quote is passed over, so its figures stay as they were when the customer signed.
void refreshQuoteTotals(CaseRecord &record)
{
    if (!record.quotes)
        return;
    for (Quote &quote : *record.quotes)
        if (!quote.signature)
            quote = applyQuoteTotals(std::move(quote));
}

QString formatMoney(double amount)
{
    // Rounding before formatting keeps the display to the program's own rule, so 2.5 shows as 3.
    // An infinite amount or NaN shows as 0.
    const double rounded = std::isfinite(amount) ? roundHalfUp(amount) : 0;
    const QLocale taiwan(QLocale::Chinese, QLocale::Taiwan);
    return QStringLiteral("NT$ ") + taiwan.toString(rounded, 'f', 0);
}

// Counts on from the largest suffix, not from how many quotes there are: with Q1 and Q3 present
// the next is Q4, where a count would give Q3 a second time. Numbers that do not end in "-Q" and
// digits are ignored, and a case without quotes starts at Q1.
std::string nextQuoteNumber(const CaseRecord &record)
{
    static const QRegularExpression suffix(QStringLiteral("-Q([0-9]+)\\z"));
    double largest = 0;
    if (record.quotes)
        for (const Quote &q : *record.quotes) {
            const auto match = suffix.match(qs(q.number));
            if (match.hasMatch())
                largest = std::max(largest, match.captured(1).toDouble());
        }
    return record.id + "-Q" + formatJsNumber(largest + 1);
}

// Makes one line per window, in the order of the windows. Prices are not known here and stay 0, so
// the totals are 0 until they are entered.
Quote createQuoteFromItems(const CaseRecord &record, const QuoteDefaults &defaults,
                           bool curtainFields, const QDateTime &now)
{
    Quote quote;
    quote.id = createId();
    quote.number = nextQuoteNumber(record);
    quote.title = record.title;
    quote.taxRateBasisPoints = defaults.taxRateBasisPoints;
    quote.paymentTerms = defaults.paymentTerms;
    quote.createdAt = formatTimestamp(now);
    quote.updatedAt = quote.createdAt;
    // A stored value far out of range (1e300) would overflow the conversion: a century at most.
    const double days = std::isfinite(defaults.validDays) ? std::clamp(defaults.validDays, -36500.0, 36500.0) : 14.0;
    const qint64 validMs = static_cast<qint64>(days * 24 * 3600 * 1000);
    // Only the date is kept, which relies on formatTimestamp beginning with a date of ten
    // characters.
    quote.validUntil = formatTimestamp(now.addMSecs(validMs)).substr(0, 10);

    for (const WindowItem &w : record.windows) {
        QuoteLine line = newQuoteLine();
        line.windowId = w.id;
        line.name = u8s(qs(w.code + " " + w.room + " " + w.name).trimmed());
        // Both sides must be filled for a size to appear in the spec.
        const std::string size = w.widthCm != 0 && w.heightCm != 0
                                     ? formatJsNumber(w.widthCm) + "×" + formatJsNumber(w.heightCm) + "cm"
                                     : std::string();
        std::vector<std::string> parts;
        if (curtainFields) {
            parts.emplace_back(labelOf(windowTypes(), w.windowType));
            if (w.curtainType)
                parts.emplace_back(labelOf(curtainTypes(), *w.curtainType));
            parts.push_back(size);
            if (w.needsMotorControl)
                parts.emplace_back("含馬達");
        } else {
            parts.push_back(size);
            parts.push_back(w.note);
        }
        // Empty parts are skipped so that no stray "／" appears; a size and a motor alone give
        // "180×220cm／含馬達".
        for (const std::string &part : parts) {
            if (part.empty())
                continue;
            if (!line.spec.empty())
                line.spec += "／";
            line.spec += part;
        }
        line.unit = curtainFields ? "窗" : "式";
        // A window whose quantity is 0 is quoted as one.
        line.quantity = w.quantity == 0 ? 1 : w.quantity;
        quote.items.push_back(std::move(line));
    }
    return applyQuoteTotals(std::move(quote));
}

// Fills a line from a library item without looking at any window. A target keeps its id and
// window; without one a new line is made. An inactive item throws before anything is built.
QuoteLine quoteLineFromLibraryItem(const OrderLibraryItem &item, const std::optional<QuoteLine> &target)
{
    if (!item.active)
        throw AppError(QStringLiteral("停用品項不可新增至報價"));
    const std::string priceUnit = item.publicListPriceUnit.value_or("");
    const std::string unit = priceUnit.empty() ? item.unit : priceUnit;
    // The spec as it was before any library item is remembered and reused. Choosing item A and
    // then item B on one line thus replaces A's series and codes instead of adding B's after them.
    const std::string baseSpec =
        target ? (target->libraryOriginalSpec ? *target->libraryOriginalSpec : target->spec) : std::string();
    // -1 stands for a price that is absent or null, so the single test below rejects it along with
    // negative and non-finite prices. A price of 0 is usable.
    const double price = item.publicListPrice && item.publicListPrice->has_value() ? **item.publicListPrice : -1;
    const bool usable = std::isfinite(price) && price >= 0;

    const auto joined = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string &part : parts) {
            if (part.empty())
                continue;
            if (!text.empty())
                text += "／";
            text += part;
        }
        return text;
    };
    QuoteLine line = target ? *target : newQuoteLine();
    line.name = joined({item.brand, item.productName.empty() ? item.series : item.productName});
    line.spec = joined({baseSpec, item.series, "品號 " + (item.productCode.empty() ? std::string("待補") : item.productCode),
                        "色號 " + (item.colorCode.empty() ? std::string("待補") : item.colorCode)});
    // A quantity means nothing in another unit: 3 窗 must not become 3 of the new unit. It falls to
    // 0, which quoteLineBlocks refuses until a quantity is filled in.
    line.quantity = target && target->unit == unit ? target->quantity : 0;
    line.unit = unit;
    line.unitPrice = usable ? price : 0;
    line.lineTotal = 0;
    line.libraryItemId = item.id;
    line.libraryOriginalSpec = baseSpec;
    // Tells a missing price from a real price of 0, since unitPrice is 0 in both cases.
    line.libraryPricePending = !usable;
    line.librarySourceNote = item.note;
    line.billing.reset(); // a rule belongs to the item it came with
    return line;
}

std::string billingRounding(const QuoteDefaults &defaults)
{
    return defaults.billingRounding.value_or(kRoundTenth);
}

// Null for a line added by hand and for one whose window has been removed. The pointer goes into
// `windows` and must not outlive it.
const WindowItem *lineWindow(const QuoteLine &line, const std::vector<WindowItem> &windows)
{
    if (!line.windowId)
        return nullptr;
    const auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowItem &w) { return w.id == *line.windowId; });
    return it == windows.end() ? nullptr : &*it;
}

namespace {

// Keeps the inputs next to the result so that a later change of the window can be noticed. The
// rule is copied too, which lets rebillQuoteLine work without the library item.
std::optional<QuoteLineBilling> billingFor(const BillingRule &rule, const WindowItem &window, const std::string &rounding)
{
    const auto billed = billedQuantity(rule, window.widthCm, window.heightCm, window.quantity, rounding);
    if (!billed)
        return std::nullopt;
    QuoteLineBilling billing;
    billing.widthCm = window.widthCm;
    billing.heightCm = window.heightCm;
    billing.windowQuantity = window.quantity;
    billing.quantity = billed->quantity;
    billing.explanation = billed->explanation;
    billing.rule = rule;
    return billing;
}

} // namespace

// Starts from the plain version above and adds a computed quantity when the line has a window, the
// item has a rule and the rule yields a result; otherwise the plain line is returned. A new line
// made without a target has no window and so is never billed here.
QuoteLine quoteLineFromLibraryItem(const OrderLibraryItem &item, const std::optional<QuoteLine> &target,
                                   const std::vector<WindowItem> &windows, const std::string &rounding)
{
    QuoteLine line = quoteLineFromLibraryItem(item, target);
    const WindowItem *window = lineWindow(line, windows);
    if (!window || !item.billing)
        return line;
    const auto billing = billingFor(*item.billing, *window, rounding);
    if (!billing)
        return line;
    // What the user typed in this unit stays (and shows as typed); a computed one is redone.
    const bool keepTyped = target && target->unit == line.unit && target->quantity > 0
                           && (!target->billing || quantityTyped(*target));
    // The billing is stored even when the typed quantity stays, and the difference between the two
    // is what marks it as typed. With 5 typed and 3.6 computed, the line keeps 5 and its billing
    // says 3.6.
    line.billing = billing;
    if (!keepTyped)
        line.quantity = billing->quantity;
    return line;
}

// Exact comparison works because a computed quantity is copied unchanged from the billing. A line
// without billing gives false, even if its quantity was typed.
bool quantityTyped(const QuoteLine &line)
{
    return line.billing && line.quantity != line.billing->quantity;
}

// Offers a new quantity without changing the line. Nothing comes back when the line has no billing
// or window, when the window still has the measurements billed, or when the rule yields no result.
std::optional<BilledQuantity> billingRecompute(const QuoteLine &line, const std::vector<WindowItem> &windows,
                                               const std::string &rounding)
{
    const WindowItem *window = lineWindow(line, windows);
    if (!line.billing || !window)
        return std::nullopt;
    const QuoteLineBilling &b = *line.billing;
    // Only the window is compared, so a change of the rounding setting alone does not call for a
    // new quantity.
    if (b.widthCm == window->widthCm && b.heightCm == window->heightCm && b.windowQuantity == window->quantity)
        return std::nullopt;
    return billedQuantity(b.rule, window->widthCm, window->heightCm, window->quantity, rounding);
}

// Replaces the quantity even if it was typed, unlike filling from the library. If the rule gives
// no result, the line keeps its old quantity and billing.
QuoteLine rebillQuoteLine(QuoteLine line, const std::vector<WindowItem> &windows, const std::string &rounding)
{
    const WindowItem *window = lineWindow(line, windows);
    if (!line.billing || !window)
        return line;
    if (const auto billing = billingFor(line.billing->rule, *window, rounding)) {
        line.billing = billing;
        line.quantity = billing->quantity;
    }
    return line;
}

// A price of 0 is shown as a price; only an absent or null one reads "牌價待補". The price's own unit
// goes before the item's unit.
std::string listPriceText(const OrderLibraryItem &item)
{
    if (!item.publicListPrice || !item.publicListPrice->has_value())
        return "牌價待補";
    const std::string priceUnit = item.publicListPriceUnit.value_or("");
    const std::string unit = !priceUnit.empty() ? priceUnit : !item.unit.empty() ? item.unit : std::string("待補");
    return formatJsNumber(**item.publicListPrice) + " 元／" + unit;
}

namespace {

// Only empty parts are dropped, not blank ones, so text from the library is trimmed before it gets
// here.
std::string joinNonEmpty(std::initializer_list<std::string> parts, std::string_view separator)
{
    std::string joined;
    for (const std::string &part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += separator;
        joined += part;
    }
    return joined;
}

std::string trimmed(const std::string &text)
{
    return u8s(qs(text).trimmed());
}

} // namespace

// Falls back from brand and series to the product name and then the code. The title is empty when
// all four are blank.
std::string pickerTitle(const OrderLibraryItem &item)
{
    std::string title = joinNonEmpty({trimmed(item.brand), trimmed(item.series)}, "／");
    if (title.empty())
        title = trimmed(item.productName);
    if (title.empty())
        title = trimmed(item.productCode);
    return title;
}

std::string pickerDetail(const OrderLibraryItem &item)
{
    const std::string code = trimmed(item.productCode);
    const std::string color = trimmed(item.colorCode);
    // An empty code is passed on without its "品號 " prefix, since a bare prefix would not be
    // dropped. The price text is never empty, so the detail always has at least that part.
    return joinNonEmpty({code.empty() ? code : "品號 " + code, color.empty() ? color : "色號 " + color, listPriceText(item)},
                        "・");
}

// Only lines from the library can block; one added by hand passes whatever it holds. A price of 0
// passes unless it is marked as pending.
bool quoteLineBlocks(const QuoteLine &line)
{
    if (!line.libraryItemId)
        return false;
    return line.libraryPricePending.value_or(false) || qs(line.unit).trimmed().isEmpty()
           || !std::isfinite(line.quantity) || !(line.quantity > 0) || !std::isfinite(line.unitPrice)
           || line.unitPrice < 0;
}

bool quoteBlocked(const Quote &quote)
{
    return std::any_of(quote.items.begin(), quote.items.end(), quoteLineBlocks);
}

// Works on a copy of the record's quotes, leaving it to the caller to store the result. A quote
// with a known id is replaced in place and keeps its position; a new one goes to the end.
QuoteUpsert upsertQuote(const CaseRecord &record, const Quote &quote)
{
    QuoteUpsert result;
    result.quotes = record.quotes.value_or(std::vector<Quote>{});
    const auto it = std::find_if(result.quotes.begin(), result.quotes.end(),
                                 [&](const Quote &q) { return q.id == quote.id; });
    if (it != result.quotes.end())
        *it = quote;
    else
        result.quotes.push_back(quote);
    // The quoted amount is the total of the last quote that is not void: with 1000 accepted and
    // then 1200 void, it is 1000. The stored total is used as it stands, so the totals must be
    // applied beforehand. When all are void, this loop sets nothing.
    for (auto q = result.quotes.rbegin(); q != result.quotes.rend(); ++q)
        if (q->status != "void") {
            result.quotedAmount = q->total;
            break;
        }
    return result;
}

} // namespace corvane
