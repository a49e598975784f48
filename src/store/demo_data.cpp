/*
 * Builds a demonstration data folder: settings, a customer list and one case per customer, each
 * case at a different status. fillDemonstrationData walks the case table by index k, which also
 * selects the customer, the dates, the quotes and the extra files, so the tables and the branches
 * on k have to stay in step. A case is assembled in memory, given its quotes and then saved.
 * Photos, note and signature need the folder that a first save returns, so those cases are saved
 * twice. Dates count from a fixed day, not from the clock.
 */
#include "store/demo_data.h"

#include "identity.h"

#include "catalog/catalog.h"
#include "model/industry.h"
#include "model/quotes.h"
#include "model/utf8.h"
#include "storage/data_folder_repository.h"

#include <QDateTime>

namespace corvane {

namespace {

// Day n of the sample data: 02:00 UTC on (1 + n) September 2026.
std::string day(int n)
{
    // 02:00 UTC is 10:00 in Taiwan, so the date is the same in both; day(2) falls on 3 September.
    return formatTimestamp(QDateTime(QDate(2026, 9, 1), QTime(2, 0), Qt::UTC).addDays(n));
}

struct DemoCustomer {
    const char *name, *phone, *address;
};

// Row k becomes the customer of case k. The filling loop indexes them without a check, so there
// must be at least as many rows here as cases in demoCases().
const DemoCustomer kCustomers[] = {
    {"王小明", "0912-345-678", "台北市信義區松仁路 100 號 8 樓"},
    {"林美惠", "0922-118-026", "新北市板橋區文化路一段 52 號"},
    {"陳志豪", "0935-770-412", "桃園市中壢區中央西路二段 18 號"},
    {"張雅婷", "0958-203-991", "台中市西屯區市政路 386 號 12 樓"},
    {"黃建宏", "0987-640-155", "新竹市東區光復路一段 89 號"},
    {"李淑芬", "0919-552-307", "台北市大安區復興南路二段 210 號"},
};

// Cases refer to these two lists by position, and the settings take them over whole, so a name
// used in a case is also one in the settings.
const char *kStaff[] = {"林師傅", "王小姐", "陳經理"};
const char *kFactories[] = {"宏盛窗簾工廠", "青禾布藝加工廠", "北區捲簾製造"};

// Fields not set here keep what makeWindowItem() gives them; callers override the manual ceiling
// mount where a window differs. Codes count within one case, so W01 turns up again in the next.
WindowItem window(const char *code, const char *room, const char *name, const char *windowType,
                  const char *curtainType, double width, double height)
{
    WindowItem w = makeWindowItem();
    w.code = code;
    w.room = room;
    w.name = name;
    w.windowType = windowType;
    w.curtainType = curtainType;
    w.widthCm = width;
    w.heightCm = height;
    w.installMethod = "ceiling";
    w.operation = "manual";
    return w;
}

struct DemoCase {
    const char *status;
    const char *title;
    const char *nextAction;
    // Empty while nothing is quoted. For the cases that get quotes, addDemoQuotes replaces it with
    // the amount upsertQuote gives.
    std::optional<double> quotedAmount;
    int factory; // index into kFactories, or -1
    int staff;   // index into kStaff, or -1
    std::vector<WindowItem> windows;
};

// The order matters: addDemoQuotes and the filling loop pick out entries 0, 2, 3 and 5 by index.
// Entries 1 and 4 have no windows and get no quote.
std::vector<DemoCase> demoCases()
{
    WindowItem living = window("W01", "客廳", "落地窗", "floor", "double", 420, 265);
    living.isFloorToCeiling = true;
    living.hasCurtainBox = true;
    living.boxWidthCm = 440;
    living.boxDepthCm = 18;
    living.installMethod = "box";
    living.needsMotorControl = true;
    living.operation = "electric";
    WindowItem bay = window("W02", "主臥", "凸窗", "bay", "honeycomb", 240, 150);
    WindowItem wave = window("W01", "客廳", "落地窗", "floor", "wave", 480, 270);
    wave.needsMotorControl = true;
    wave.operation = "electric";
    return {
        {"in-production", "王宅全室窗簾", "確認工廠出貨日", 86500, 0, 0,
         {living, window("W02", "主臥", "一般窗", "standard", "fabric", 180, 160),
          window("W03", "書房", "一般窗", "standard", "zebra", 120, 140)}},
        {"measurement-scheduled", "林宅客廳窗簾", "帶布樣到府丈量", std::nullopt, -1, 1, {}},
        {"factory-pending", "陳宅蜂巢簾", "客戶確認顏色後下單", 32000, -1, 2,
         {window("W01", "次臥", "一般窗", "standard", "honeycomb", 150, 120), bay}},
        {"installation-scheduled", "張宅新居窗簾", "安裝前一天電話提醒", 148000, 1, 0,
         {wave, window("W02", "主臥", "落地窗", "floor", "double", 300, 260),
          window("W03", "書房", "一般窗", "standard", "roller", 140, 150),
          window("W04", "餐廳", "一般窗", "standard", "wood-blind", 100, 130)}},
        {"new", "黃宅詢價", "回覆 LINE 詢問", std::nullopt, -1, -1, {}},
        {"installed", "李宅捲簾更換", "請款並結案", 18500, 2, 1,
         {window("W01", "廚房", "一般窗", "standard", "roller", 90, 110),
          window("W02", "浴室", "一般窗", "standard", "roller", 60, 80)}},
    };
}

// Photos spread over the windows with their kinds, and a note from the customer.
void addDemoFiles(DataFolderRepository &repo, const CaseEntry &entry, const std::string &customerName,
                  const std::vector<DemoPhoto> &photos, const std::string &time)
{
    static const char *const kinds[] = {"front", "left", "top", "obstacle", "right", "other"};
    CaseRecord record = entry.record;
    // The check for windows also keeps the modulo and the division below from dividing by zero.
    // Without photos the loop does nothing and the note is still added.
    for (size_t i = 0; i < photos.size() && !record.windows.empty(); ++i) {
        WindowItem &window = record.windows[i % record.windows.size()];
        // The kind moves on after each full round of the windows. With three windows, photos 0 to
        // 2 are "front", 3 to 5 "left", and photo 6 is "top" on the first window again; after 18
        // photos the kinds start over.
        const std::string kind = kinds[(i / record.windows.size()) % std::size(kinds)];
        const std::string fileName = "IMG_20260903_" + std::to_string(101 + i) + ".jpg";
        // The stored name carries window code and kind, as in W01_front_IMG_20260903_101.jpg,
        // while the attachment is given the plain file name. The path recorded is the one
        // writeCaseFile returns.
        const QString stored = repo.writeCaseFile(entry.folder, QStringLiteral("photos"),
                                                  qs(window.code + "_" + kind + "_" + fileName), photos[i].jpeg);
        CaseAttachment photo = makeAttachment(u8s(stored), fileName, "image/jpeg", photos[i].jpeg.size(), time);
        photo.category = kind;
        photo.width = photos[i].width;
        photo.height = photos[i].height;
        window.photos.push_back(photo);
    }
    // Held as bytes, because the attachment's size is the length in UTF-8 and not the number of
    // characters.
    const QByteArray note = QStringLiteral("客廳落地窗要遮光，主臥想要柔和一點的顏色。\n週末下午比較方便安裝。\n").toUtf8();
    const QString stored = repo.writeCaseFile(entry.folder, QStringLiteral("attachments"), QStringLiteral("客戶需求.txt"), note);
    record.attachments.push_back(makeAttachment(u8s(stored), "客戶需求.txt", "text/plain", note.size(), time));
    // The files are written by now, and this save makes the record refer to them. It passes the
    // updatedAt of the record it started from, where a first save passes nullopt.
    repo.saveCase(record, customerName, entry.record->updatedAt, time);
}

// The same instant as day(n), for calls that take a QDateTime and for adding days before
// formatting.
QDateTime moment(int n)
{
    return QDateTime(QDate(2026, 9, 1), QTime(2, 0), Qt::UTC).addDays(n);
}

// Prices laid over a prefilled quote, one per line in order.
Quote priced(Quote quote, const std::vector<double> &prices)
{
    // Stops at the shorter list: surplus prices are dropped, and surplus lines keep the price they
    // came with.
    for (size_t i = 0; i < quote.items.size() && i < prices.size(); ++i)
        quote.items[i].unitPrice = prices[i];
    return quote;
}

QuoteLine handLine(const char *name, const char *spec, double price)
{
    QuoteLine line = newQuoteLine();
    line.name = name;
    line.spec = spec;
    line.unitPrice = price;
    return line;
}

// 王宅: a sent quote from its three windows with an installation line, a discount and
// tax, and an earlier one voided. 張宅: a draft with a catalog line still without price.
void addDemoQuotes(CaseRecord &record, int k, const std::string &industry)
{
    const bool curtain = getIndustryTemplate(industry).curtainFields;
    const QuoteDefaults defaults = defaultQuoteDefaults();
    // Writes the quote list and the case's quoted amount back together. The next
    // createQuoteFromItems call is given the same record, so it sees the quotes kept before it.
    const auto keep = [&](const Quote &quote) {
        const QuoteUpsert upsert = upsertQuote(record, quote);
        record.quotes = upsert.quotes;
        record.quotedAmount = upsert.quotedAmount;
    };
    if (k == 0) {
        // Prices follow the windows in order: 52800 for W01, 12600 for W02, 6900 for W03. The
        // installation line is added after pricing and brings its own 4500. Totals come last, once
        // lines and discount are final.
        Quote sent = priced(createQuoteFromItems(record, defaults, curtain, moment(2)), {52800, 12600, 6900});
        sent.items.push_back(handLine("安裝及運費", "含舊簾拆除、軌道安裝與現場調整", 4500));
        sent.discount = 1800;
        sent.notes = "電動軌道保固兩年；布料以實際色卡為準。";
        sent.status = "sent";
        keep(applyQuoteTotals(sent));
        Quote earlier = priced(createQuoteFromItems(record, defaults, curtain, moment(3)), {56800, 13800, 7200});
        earlier.title = record.title + "（初估）";
        earlier.status = "void";
        keep(applyQuoteTotals(earlier));
    } else if (k == 3) {
        Quote draft = priced(createQuoteFromItems(record, defaults, curtain, moment(8)), {64200, 38600, 8800, 7400});
        const auto &catalog = materialsCatalog();
        // The first catalog row without a public list price. If every row has one, the draft keeps
        // its window lines.
        const auto unpriced = std::find_if(catalog.begin(), catalog.end(),
                                           [](const MaterialEntry &row) { return !row.publicListPrice; });
        if (curtain && unpriced != catalog.end() && !draft.items.empty())
            draft.items[2] = quoteLineFromLibraryItem(catalogRowToLibraryItem(*unpriced), draft.items[2]);
        keep(applyQuoteTotals(draft));
    } else if (k == 2 || k == 5) {
        // Without tax, so the quoted amounts stay those of the sample table.
        Quote quote = priced(createQuoteFromItems(record, defaults, curtain, moment(2 * k + 1)),
                             k == 2 ? std::vector<double>{18500, 13500} : std::vector<double>{9800, 8700});
        // 18500 + 13500 is the 32000 of case 2, and 9800 + 8700 the 18500 of case 5, so a price
        // changed here has to be changed in demoCases() too.
        quote.taxRateBasisPoints = 0;
        quote.status = k == 2 ? "sent" : "accepted";
        if (k == 2) {
            // Sent to the customer as a signing link that has not been signed yet.
            SignRequest request;
            request.id = "demo-0003";
            request.url = identity::signingServiceUrl + std::string("/s/demo-0003");
            // For k = 2 the quote is from day 5, the link from day 6 and its expiry on day 20. The
            // case itself is saved with day 7.
            request.createdAt = day(2 * k + 2);
            request.expiresAt = formatTimestamp(moment(2 * k + 2).addDays(14));
            quote.signRequest = request;
        }
        keep(applyQuoteTotals(quote));
    }
}

// The signed sample quote's signature: its picture kept with the case, as a signing
// in person leaves it.
CaseEntry addDemoSignature(DataFolderRepository &repo, const CaseEntry &entry, const std::string &customerName,
                           const QByteArray &png, const std::string &time)
{
    // A case without quotes goes back as it came, with nothing written or saved; otherwise the
    // last quote is the one signed.
    CaseRecord record = entry.record;
    if (!record.quotes || record.quotes->empty())
        return entry;
    // A reference into the local record, so the signature set through it is part of what is saved
    // below. Adding to the quotes while it is in use could leave it dangling.
    Quote &quote = record.quotes->back();
    // Without a picture (nothing to paint with) the signature is recorded all the same.
    const QString stored = png.isEmpty() ? QString()
                                         : repo.writeCaseFile(entry.folder, QStringLiteral("attachments"),
                                                              qs(quote.number + "_簽名_" + customerName + ".png"), png);
    QuoteSignature signature;
    signature.method = "in-person";
    signature.signerName = customerName;
    signature.signedAt = time;
    signature.imagePath = u8s(stored);
    const auto &terms = quoteAcknowledgements();
    signature.acceptedTerms.assign(terms.begin(), terms.end());
    quote.signature = signature;
    // Without a picture there is no file to list, and imagePath is empty as well.
    if (!stored.isEmpty()) {
        CaseAttachment attachment = makeAttachment(u8s(stored), u8s(stored.section(u'/', -1)), "image/png", png.size(), time);
        attachment.note = quote.number + " 簽名";
        record.attachments.push_back(attachment);
    }
    return repo.saveCase(record, customerName, entry.record->updatedAt, time);
}

} // namespace

void fillDemonstrationData(DataFolderRepository &repo, const std::string &industry,
                           const std::vector<DemoPhoto> &photos, const QByteArray &signature)
{
    // The changes are laid over the settings initialize() returns, so whatever else it filled in
    // is kept.
    Settings settings = repo.initialize("青禾設計", day(0));
    settings.industry = industry;
    settings.assignees.assign(std::begin(kStaff), std::end(kStaff));
    settings.factories.assign(std::begin(kFactories), std::end(kFactories));
    settings = repo.saveSettings(settings, day(0));

    std::vector<Customer> customers;
    for (const DemoCustomer &c : kCustomers) {
        Customer customer = makeCustomer(c.name, day(0));
        customer.phone = c.phone;
        customer.address = c.address;
        customer.source = "LINE 詢問";
        customers.push_back(customer);
    }
    // The list's current updatedAt is read just before the save and passed along. The cases below
    // take their customer ids from this same vector.
    repo.saveCustomers(customers, repo.loadCustomers().updatedAt, day(0));

    const auto cases = demoCases();
    for (int k = 0; k < static_cast<int>(cases.size()); ++k) {
        const DemoCase &d = cases[static_cast<size_t>(k)];
        const Customer &customer = customers[static_cast<size_t>(k)];
        // Case 0 is dated 10 September with sequence number 1, case 5 the 15th with number 6.
        const std::string number = formatCaseNumber("CVC", QDate(2026, 9, 10 + k), k + 1);
        CaseRecord record = makeCaseRecord({.id = number, .customerId = customer.id, .title = d.title,
                                            .address = customer.address,
                                            .assignedTo = d.staff >= 0 ? kStaff[d.staff] : "",
                                            .windows = d.windows},
                                           day(2 * k));
        record = changeStatus(record, d.status, day(2 * k));
        record.nextAction = d.nextAction;
        record.quotedAmount = d.quotedAmount;
        if (d.factory >= 0)
            record.factoryName = kFactories[d.factory];
        // The leading zero is fixed text, so this works for single-digit days: k = 5 gives
        // 2026-09-08, and k = 6 would be the last to fit.
        if (record.status != "new")
            record.measurementDate = "2026-09-0" + std::to_string(3 + k);
        const bool installing = record.status == "installation-scheduled" || record.status == "installed";
        if (installing)
            record.installationDate = "2026-09-22";
        // Cases without a factory have nothing ordered. In case 3 the second line becomes
        // PO-260931, ordered on day 7 and, as installation is planned, received on day 8.
        if (d.factory >= 0) {
            for (size_t i = 0; i < record.windowOrderItems.size(); ++i) {
                WindowOrderItem &line = record.windowOrderItems[i];
                line.supplierName = kFactories[d.factory];
                line.orderNumber = "PO-2609" + std::to_string(k) + std::to_string(i);
                line.ordered = true;
                line.orderedAt = day(2 * k + 1);
                if (installing) {
                    line.received = true;
                    line.receivedAt = day(2 * k + 2);
                }
            }
        }
        // Runs once the windows and the table's amount are in the record, since quotes are built
        // from the former and replace the latter.
        addDemoQuotes(record, k, industry);
        if (k == 0) {
            // Its files need its folder: saved once before, and last with the files.
            const CaseEntry saved = repo.saveCase(record, customer.name, std::nullopt, day(2 * k + 2));
            addDemoFiles(repo, saved, customer.name, photos, day(2 * k + 3));
        } else if (k == 5) {
            // This save gives the folder that the signature picture goes into; addDemoSignature
            // saves again a day later.
            const CaseEntry saved = repo.saveCase(record, customer.name, std::nullopt, day(2 * k + 2));
            addDemoSignature(repo, saved, customer.name, signature, day(2 * k + 3));
        } else {
            // Nothing goes into the folder here, so one save is enough, with the same day 2k + 3
            // that ends the other cases.
            repo.saveCase(record, customer.name, std::nullopt, day(2 * k + 3));
        }
    }
}

} // namespace corvane
