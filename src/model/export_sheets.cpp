/*
 * Turns case and customer records into five tables of typed cells for a spreadsheet. exportSheets
 * makes one pass over the customers and one over the cases, and each case also yields its quote,
 * quote line and order line rows, so those sheets follow the order of the cases. The small helpers
 * at the top choose the cell type and decide what an absent or unreadable value looks like.
 * ExportRecords copies what an ExportSource points to, and its source() gives a pointer view of
 * that copy, so the sheets can be built while the original lists change.
 */
#include "model/export_sheets.h"

#include "model/quotes.h"
#include "model/vocabulary.h"

#include <unordered_map>

namespace corvane {

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

SheetCell text(const std::string &value)
{
    return SheetCell::textCell(q(value));
}

SheetCell label(const LabelTable &table, const std::string &key)
{
    return SheetCell::textCell(q(std::string(labelOf(table, key))));
}

// An absent amount leaves the cell blank, while a stored 0 is written as a money cell, so "not
// entered" and "zero" stay apart in the sheet.
SheetCell money(const std::optional<double> &value)
{
    return value ? SheetCell::moneyCell(*value) : SheetCell{};
}

// A calendar date as fields store it (2026-09-10); a time stamp gives its day in the zone.
SheetCell day(const std::optional<std::string> &value, const QTimeZone &zone)
{
    if (!value || value->empty())
        return {};
    const QString raw = q(*value);
    // Read before the length is known to matter: it serves plain dates, and it is also the
    // fallback for a longer text that does not parse as a time stamp.
    const QDate date = QDate::fromString(raw.left(10), Qt::ISODate);
    // A stamp is converted before its day is taken, because the UTC day can differ:
    // "2026-09-10T18:30:00.000Z" in a zone at UTC+8 is 02:30 the next morning and gives
    // 2026-09-11, where the first ten characters would give the 10th.
    if (raw.size() > 10) {
        const QDateTime stamp = QDateTime::fromString(raw, Qt::ISODateWithMs);
        if (stamp.isValid())
            return SheetCell::dateCell(stamp.toTimeZone(zone).date());
    }
    // Text that is no date is shown as stored, so that a bad value stays visible in the export and
    // is not dropped.
    return date.isValid() ? SheetCell::dateCell(date) : SheetCell::textCell(raw);
}

SheetCell moment(const std::optional<std::string> &value, const QTimeZone &zone)
{
    if (!value || value->empty())
        return {};
    const QDateTime stamp = QDateTime::fromString(q(*value), Qt::ISODateWithMs);
    // As in day(), an unreadable stamp is kept as text.
    if (!stamp.isValid())
        return SheetCell::textCell(q(*value));
    // With a zone at UTC+8, 07:04:05Z becomes 15:04:05 here; the cell then carries 15:04:05
    // labelled as UTC, so turning it into UTC later cannot move it back.
    const QDateTime local = stamp.toTimeZone(zone);
    // The wall time alone: a spreadsheet shows what it is given.
    return SheetCell::timeCell(QDateTime(local.date(), local.time(), Qt::UTC));
}

SheetCell yesNo(bool value)
{
    return SheetCell::textCell(value ? QStringLiteral("是") : QStringLiteral("否"));
}

std::string optionalText(const std::optional<std::string> &value)
{
    return value.value_or(std::string());
}

} // namespace

// Counts over the cases given, so pass the whole folder's list when the figure must include cases
// that are not exported. A customer with no case gets no entry, which exportSheets reads as 0.
std::unordered_map<std::string, int> countCasesByCustomer(const std::vector<CaseEntry> &cases)
{
    std::unordered_map<std::string, int> counts;
    for (const CaseEntry &entry : cases)
        ++counts[(*entry.record).customerId];
    return counts;
}

// Copies the records behind the pointers, which must not be null in the two lists. Do this on the
// thread that owns the lists, before the work is handed over; afterwards nothing here refers to
// them.
ExportRecords::ExportRecords(const ExportSource &source)
    : caseCounts(source.caseCounts), zone(source.zone)
{
    cases.reserve(source.cases.size());
    for (const CaseRecord *c : source.cases)
        cases.push_back(*c);
    customers.reserve(source.customers.size());
    for (const Customer *c : source.customers)
        customers.push_back(*c);
    // A null pointer leaves the list empty, and exportSheets then names customers from the
    // exported ones alone.
    if (source.allCustomers)
        allCustomers = *source.allCustomers;
    // Null settings stay absent here and become null again in source().
    if (source.settings)
        settings = *source.settings;
}

// The result points into this object: keep the object alive and unmoved, and its lists unchanged,
// for as long as the returned source is used.
ExportSource ExportRecords::source() const
{
    ExportSource source;
    for (const CaseRecord &c : cases)
        source.cases.push_back(&c);
    for (const Customer &c : customers)
        source.customers.push_back(&c);
    source.allCustomers = &allCustomers;
    source.caseCounts = caseCounts;
    // The address of the value inside the optional, not a copy of it.
    source.settings = settings ? &*settings : nullptr;
    source.zone = zone;
    return source;
}

// Reads the source without changing it. The returned sheets own their cells, so the records may go
// once this returns.
std::vector<Sheet> exportSheets(const ExportSource &source, const std::function<void()> &checkpoint)
{
    const QTimeZone &zone = source.zone;
    // Maps ids to records without copying them. emplace keeps the first entry of an id, so the
    // folder's full list takes precedence and the exported customers only fill in ids it lacks.
    std::unordered_map<std::string, const Customer *> customerOf;
    if (source.allCustomers)
        for (const Customer &c : *source.allCustomers)
            customerOf.emplace(c.id, &c);
    for (const Customer *c : source.customers)
        customerOf.emplace(c->id, c);
    // A case whose customer id is not in the map still gets its rows, under a placeholder name.
    auto customerName = [&](const std::string &id) {
        const auto found = customerOf.find(id);
        return found == customerOf.end() ? QStringLiteral("（未知客戶）") : q(found->second->name);
    };
    const std::unordered_map<std::string, int> &caseCount = source.caseCounts;

    // Sized once, before references to its elements are taken below; adding a sheet with push_back
    // later could reallocate the vector and leave those references dangling.
    std::vector<Sheet> sheets(5);
    Sheet &customers = sheets[0];
    customers.name = kCustomersSheet;
    customers.columns = {QStringLiteral("姓名"), QStringLiteral("電話"), QStringLiteral("LINE"),
                         QStringLiteral("Email"), QStringLiteral("地址"), QStringLiteral("來源"),
                         QStringLiteral("備註"), QStringLiteral("案件數"), QStringLiteral("建立日期")};
    for (const Customer *c : source.customers) {
        const auto count = caseCount.find(c->id);
        // Cells are matched to columns by position alone, here and in the other sheets, so a
        // column added or moved above needs the same change in the row.
        customers.rows.push_back({text(c->name), text(c->phone), text(c->lineName), text(c->email), text(c->address),
                                  text(c->source), text(c->note),
                                  SheetCell::numberCell(count == caseCount.end() ? 0 : count->second),
                                  day(c->createdAt, zone)});
    }

    Sheet &cases = sheets[1];
    cases.name = kCasesSheet;
    cases.columns = {QStringLiteral("案號"), QStringLiteral("客戶"), QStringLiteral("案名"), QStringLiteral("地址"),
                     QStringLiteral("階段"), QStringLiteral("丈量"), QStringLiteral("丈量日期"),
                     QStringLiteral("工廠下單"), QStringLiteral("工廠"), QStringLiteral("下單日期"),
                     QStringLiteral("安裝"), QStringLiteral("安裝日期"), QStringLiteral("安裝時間"),
                     QStringLiteral("預算"), QStringLiteral("報價金額"), QStringLiteral("負責人"),
                     QStringLiteral("下一步"), QStringLiteral("建立日期"), QStringLiteral("更新時間")};
    Sheet &quotes = sheets[2];
    quotes.name = QStringLiteral("報價");
    quotes.columns = {QStringLiteral("報價單號"), QStringLiteral("案號"), QStringLiteral("客戶"),
                      QStringLiteral("標題"), QStringLiteral("狀態"), QStringLiteral("小計"),
                      QStringLiteral("折扣"), QStringLiteral("稅額"), QStringLiteral("總計"),
                      QStringLiteral("有效期限"), QStringLiteral("簽署人"), QStringLiteral("簽署時間"),
                      QStringLiteral("建立日期")};
    Sheet &lines = sheets[3];
    lines.name = QStringLiteral("報價明細");
    lines.columns = {QStringLiteral("報價單號"), QStringLiteral("案號"), QStringLiteral("項次"),
                     QStringLiteral("品名"), QStringLiteral("規格"), QStringLiteral("數量"),
                     QStringLiteral("單位"), QStringLiteral("單價"), QStringLiteral("小計")};
    Sheet &orders = sheets[4];
    orders.name = QStringLiteral("下單");
    orders.columns = {QStringLiteral("案號"), QStringLiteral("客戶"), QStringLiteral("工廠"),
                      QStringLiteral("品項"), QStringLiteral("品名"), QStringLiteral("型號"),
                      QStringLiteral("色號"), QStringLiteral("數量"), QStringLiteral("單位"),
                      QStringLiteral("訂單號碼"), QStringLiteral("已下單"), QStringLiteral("下單時間"),
                      QStringLiteral("已到貨"), QStringLiteral("到貨時間")};

    for (const CaseRecord *c : source.cases) {
        // Runs before each case, the first included, but after the customer rows are done. If it
        // throws, the unfinished sheets are discarded with the stack and the caller gets none of
        // them.
        if (checkpoint)
            checkpoint();
        // Looked up once per case and reused for its case, quote and order rows.
        const QString name = customerName(c->customerId);
        cases.rows.push_back({text(c->id), SheetCell::textCell(name), text(c->title), text(c->address),
                              SheetCell::textCell(q(statusLabel(c->status, source.settings))),
                              label(measurementStatuses(), c->measurementStatus), day(c->measurementDate, zone),
                              label(factoryOrderStatuses(), c->factoryOrderStatus), text(c->factoryName),
                              day(c->factoryOrderDate, zone), label(installationStatuses(), c->installationStatus),
                              day(c->installationDate, zone), text(c->installationTime), money(c->budget),
                              money(c->quotedAmount), text(c->assignedTo), text(c->nextAction),
                              day(c->createdAt, zone), moment(c->updatedAt, zone)});
        // A case without quotes is treated as one with an empty list. value_or returns a copy,
        // which lives until the loop ends, so the references taken inside stay valid.
        for (const Quote &quote : c->quotes.value_or(std::vector<Quote>{})) {
            quotes.rows.push_back(
                {text(quote.number), text(c->id), SheetCell::textCell(name), text(quote.title),
                 SheetCell::textCell(q(quoteStatusLabel(quote.status))), SheetCell::moneyCell(quote.subtotal),
                 SheetCell::moneyCell(quote.discount), SheetCell::moneyCell(quote.taxAmount),
                 SheetCell::moneyCell(quote.total), day(quote.validUntil, zone),
                 quote.signature ? text(quote.signature->signerName) : SheetCell{},
                 quote.signature ? moment(quote.signature->signedAt, zone) : SheetCell{},
                 day(quote.createdAt, zone)});
            // Line numbers restart for each quote: two quotes of three lines each are both
            // numbered 1 to 3.
            int position = 0;
            for (const QuoteLine &line : quote.items)
                lines.rows.push_back({text(quote.number), text(c->id), SheetCell::numberCell(++position),
                                      text(line.name), text(line.spec), SheetCell::numberCell(line.quantity),
                                      text(line.unit), SheetCell::moneyCell(line.unitPrice),
                                      SheetCell::moneyCell(line.lineTotal)});
        }
        for (const WindowOrderItem &item : c->windowOrderItems) {
            // The quantity is an optional inside an optional, and both levels must hold a value.
            // Otherwise the pointer is null and the cell stays blank, which keeps an unknown
            // quantity apart from 0.
            const double *quantity = item.quantity && *item.quantity ? &**item.quantity : nullptr;
            // The item's own label wins; the general name of its type is used only when the label
            // is empty.
            const std::string kind = item.label.empty() ? std::string(labelOf(orderItemTypes(), item.type)) : item.label;
            orders.rows.push_back({text(c->id), SheetCell::textCell(name), text(item.supplierName), text(kind),
                                   text(optionalText(item.productName)), text(optionalText(item.productCode)),
                                   text(optionalText(item.colorCode)),
                                   quantity ? SheetCell::numberCell(*quantity) : SheetCell{},
                                   text(optionalText(item.unit)), text(item.orderNumber), yesNo(item.ordered),
                                   moment(item.orderedAt, zone), yesNo(item.received),
                                   moment(item.receivedAt, zone)});
        }
    }
    return sheets;
}

} // namespace corvane
