/*
 * Gathers the order lines not yet ordered into one sheet per factory, and ticks them off once they
 * are sent. buildOrderSheets settles the factory of each open line, finds or starts that factory's
 * sheet and the case's heading on it, and turns the line into display text. linesByCase then
 * regroups the ids on the sheets by case, the form in which markLinesOrdered takes them, one
 * record at a time. Building only reads the records, so the same lines come out again until they
 * have been marked.
 */
#include "model/order_sheet.h"

#include "model/json.h"
#include "model/utf8.h"
#include "model/vocabulary.h"

#include <QString>

#include <algorithm>

namespace corvane {

namespace {

std::string trimmed(const std::string &text)
{
    return u8s(qs(text).trimmed());
}

// Blank parts leave no separator behind: "A", " " and "C" joined by "｜" give "A｜C".
std::string joined(const std::vector<std::string> &parts, const std::string &separator)
{
    std::string out;
    for (const std::string &part : parts) {
        const std::string t = trimmed(part);
        if (t.empty())
            continue;
        if (!out.empty())
            out += separator;
        out += t;
    }
    return out;
}

// Points into record.windows, so it holds only until that vector changes. Null when no window has
// the id.
const WindowItem *windowOf(const CaseRecord &record, const WindowOrderItem &line)
{
    const auto found = std::find_if(record.windows.begin(), record.windows.end(),
                                    [&](const WindowItem &w) { return w.id == line.windowId; });
    return found == record.windows.end() ? nullptr : &*found;
}

// The window's code and name have columns of their own; of a label made as "W01 一般窗｜系統簾"
// only what follows the bar says what the line is.
std::string typeText(const WindowOrderItem &line)
{
    // A type missing from the table becomes empty text, and the line's own label then has to
    // describe it.
    const std::string type = hasKey(orderItemTypes(), line.type) ? std::string(labelOf(orderItemTypes(), line.type)) : std::string();
    static const std::string bar = "｜";
    // The last bar counts, and its length in bytes is added because "｜" takes more than one byte
    // in UTF-8: "W01 一般窗｜系統簾" leaves "系統簾".
    const std::size_t at = line.label.rfind(bar);
    const std::string what = trimmed(at == std::string::npos ? line.label : line.label.substr(at + bar.size()));
    // A label that only repeats the type would otherwise print as "軌道 軌道".
    if (what.empty() || what == type)
        return type;
    return joined({type, what}, " ");
}

OrderSheetLine sheetLine(const CaseRecord &record, const WindowOrderItem &line)
{
    OrderSheetLine out;
    out.lineId = line.id;
    out.typeLabel = typeText(line);
    out.product = joined({line.brand.value_or(""), line.series.value_or(""), line.productName.value_or("")}, "｜");
    out.productCode = trimmed(line.productCode.value_or(""));
    out.colorCode = trimmed(line.colorCode.value_or(""));
    if (out.colorCode == out.productCode) // catalog rows name one code for both
        out.colorCode.clear();
    // Two levels are tested, the member being absent and its value being null; both read "待補". A
    // quantity of 0 is a value and is printed as such.
    if (line.quantity && *line.quantity)
        out.quantity = joined({formatJsNumber(**line.quantity), line.unit.value_or("")}, " ");
    else
        out.quantity = "待補";
    std::string windowNote;
    if (const WindowItem *w = windowOf(record, line)) {
        out.windowCode = w->code.empty() ? "?" : w->code;
        out.room = w->room;
        // One measured side is enough for a size to be shown; with neither, the column stays
        // empty.
        if (w->widthCm > 0 || w->heightCm > 0) {
            out.size = formatJsNumber(w->widthCm) + " × " + formatJsNumber(w->heightCm) + " cm";
            if (w->quantity != 1)
                out.size += " × " + formatJsNumber(w->quantity);
        }
        // A choice not yet made leaves its column empty instead of printing a label for it. The
        // same goes for the installation and the curtain type below.
        if (w->operation != "undecided")
            out.operation = labelOf(operations(), w->operation);
        if (w->installMethod != "unknown")
            out.installation = labelOf(installMethods(), w->installMethod);
        if (w->curtainType && *w->curtainType != "undecided")
            out.curtainType = labelOf(curtainTypes(), *w->curtainType);
        windowNote = w->note;
    } else {
        // The line stays on the sheet without its window; room, size and the window's choices are
        // then empty.
        out.windowCode = "?";
    }
    out.notes = joined({line.supplierNote, windowNote}, "；");
    return out;
}

bool isOpen(const WindowOrderItem &line)
{
    return !line.ordered;
}

} // namespace

// One case can stand on the sheets of several factories. Its ids are collected under a single
// entry, placed where the case was first met.
std::vector<std::pair<std::string, std::vector<std::string>>> OrderSheets::linesByCase() const
{
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const OrderSheet &sheet : sheets)
        for (const OrderSheetCase &c : sheet.cases) {
            auto found = std::find_if(out.begin(), out.end(), [&](const auto &p) { return p.first == c.caseId; });
            if (found == out.end()) {
                out.push_back({c.caseId, {}});
                // push_back may move the elements and invalidate iterators, so the new entry is
                // looked up again from the end.
                found = out.end() - 1;
            }
            for (const OrderSheetLine &line : c.lines)
                found->second.push_back(line.lineId);
        }
    return out;
}

// Trimming makes a supplier of spaces count as unfilled, and lets names that differ only in outer
// spaces share one sheet.
std::string orderLineFactory(const CaseRecord &record, const WindowOrderItem &line)
{
    const std::string supplier = trimmed(line.supplierName);
    return supplier.empty() ? trimmed(record.factoryName) : supplier;
}

// With lines for factories A, B, A in one case, the result is sheet A with one heading and two
// lines, then sheet B with one of each.
OrderSheets buildOrderSheets(const std::vector<OrderSheetSource> &sources, const OrderSheetOptions &options)
{
    OrderSheets out;
    const std::string only = trimmed(options.onlyFactory);
    for (const OrderSheetSource &source : sources) {
        // The record is dereferenced without a test, so each source must have its pointer set.
        const CaseRecord &record = *source.record;
        for (const WindowOrderItem &line : record.windowOrderItems) {
            if (!isOpen(line))
                continue;
            const std::string factory = orderLineFactory(record, line);
            if (factory.empty()) {
                // When a single factory is asked for, lines naming none are left out altogether
                // rather than reported.
                if (only.empty()) {
                    const OrderSheetLine described = sheetLine(record, line);
                    out.withoutFactory.push_back(
                        {record.id, line.id, joined({described.windowCode, described.typeLabel}, " ")});
                }
                continue;
            }
            if (!only.empty() && factory != only)
                continue;
            auto sheet = std::find_if(out.sheets.begin(), out.sheets.end(),
                                      [&](const OrderSheet &s) { return s.factory == factory; });
            if (sheet == out.sheets.end()) {
                out.sheets.push_back({factory, {}});
                sheet = out.sheets.end() - 1;
            }
            // Looking at the last heading is enough because the lines of one source are handled
            // together. The same case given again later, after another case on this sheet, would
            // get a second heading.
            if (sheet->cases.empty() || sheet->cases.back().caseId != record.id) {
                OrderSheetCase heading;
                heading.caseId = record.id;
                if (options.showCustomer) {
                    heading.customer = customerSurname(source.customerName);
                    heading.address = trimmed(record.address);
                }
                sheet->cases.push_back(std::move(heading));
            }
            sheet->cases.back().lines.push_back(sheetLine(record, line));
        }
    }
    return out;
}

// Each factory is listed once, however many lines go to it.
std::vector<std::string> openLineFactories(const CaseRecord &record)
{
    std::vector<std::string> out;
    for (const WindowOrderItem &line : record.windowOrderItems) {
        const std::string factory = isOpen(line) ? orderLineFactory(record, line) : std::string();
        if (!factory.empty() && std::find(out.begin(), out.end(), factory) == out.end())
            out.push_back(factory);
    }
    return out;
}

std::string customerSurname(const std::string &name)
{
    const QString text = qs(name).trimmed();
    if (text.isEmpty())
        return {};
    // In UTF-32 each code point is one element, so a rare character that needs two UTF-16 units
    // still counts as one.
    const std::u32string points = text.toStdU32String();
    const auto isHan = [](char32_t c) { return (c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || c >= 0x20000; };
    if (isHan(points.front())) {
        std::u32string out(1, points.front());
        size_t rest = 0;
        for (size_t i = 1; i < points.size(); ++i)
            rest += isHan(points[i]) ? 1 : 0;
        // One circle stands for each further Han character, and at least one is added, so a lone
        // "王" becomes "王○". Spaces and Latin letters after the surname are not counted.
        out.append(std::max<size_t>(rest, 1), U'○');
        return u8s(QString::fromStdU32String(out));
    }
    // "Amy Lin": the first word only.
    return u8s(text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
}

bool orderSheetShowsCustomer(const Settings *settings)
{
    return !settings || settings->orderSheetShowsCustomer.value_or(true);
}

bool markLinesOrdered(CaseRecord &record, const std::vector<std::string> &lineIds, const std::string &timestamp,
                      const std::string &date)
{
    bool any = false;
    for (WindowOrderItem &line : record.windowOrderItems) {
        // A line ordered earlier is skipped and keeps its first orderedAt.
        if (line.ordered || std::find(lineIds.begin(), lineIds.end(), line.id) == lineIds.end())
            continue;
        line.ordered = true;
        line.orderedAt = timestamp;
        any = true;
    }
    if (!any)
        return false;
    // As a change of status does: an order the factory has already confirmed is not taken back.
    if (record.factoryOrderStatus == "not-ordered" || record.factoryOrderStatus.empty())
        record.factoryOrderStatus = "ordered";
    // The date is replaced even when the status above is left as it was.
    record.factoryOrderDate = date;
    return true;
}

} // namespace corvane
