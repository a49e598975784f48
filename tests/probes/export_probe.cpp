// Makes a small data folder of awkward records and exports it the way the lists do, for
// other programs to read back (tests/storage/export_*.py).
//
//   export_probe FOLDER OUT     FOLDER: a new data folder; OUT gets cases.xlsx, 案件.csv, 客戶.csv
//
// Prints "ok" when every file is written, else "error TEXT".
#include "model/export_sheets.h"
#include "model/quotes.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/spreadsheet_file.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace corvane;

namespace {

// makeCustomer fills in the record and the fixed id then replaces the one it came with, so the
// cases built later can name their customer by a known string such as "c-wang".
Customer customer(const std::string &id, const std::string &name, const std::string &created)
{
    Customer c = makeCustomer(name, created);
    c.id = id;
    return c;
}

// The line total is worked out here, before applyQuoteTotals sees the line: 2 at 12345 gives
// 24690.
QuoteLine line(const std::string &name, const std::string &spec, double quantity, double price)
{
    QuoteLine l = newQuoteLine();
    l.name = name;
    l.spec = spec;
    l.quantity = quantity;
    l.unitPrice = price;
    l.lineTotal = quantity * price;
    return l;
}

// Each item gets an id of its own, while type, codes and unit are the same for all. An order made
// with empty names therefore still carries a product code, a colour code and a unit.
WindowOrderItem order(const std::string &supplier, const std::string &product, std::optional<double> quantity)
{
    WindowOrderItem item;
    item.id = createId();
    item.type = "fabric";
    item.supplierName = supplier;
    item.productName = product;
    item.productCode = "FB-2231";
    item.colorCode = "07";
    item.unit = "碼";
    // Without a quantity the field keeps the item's own default, so the export meets an order
    // whose quantity was not given.
    if (quantity)
        item.quantity = std::optional<double>(*quantity);
    return item;
}

// The folder is initialised first, then the customers are saved, then the cases that refer to
// them. Stamps are fixed, so the dates a reader should find do not depend on the day of the run.
void build(DataFolderRepository &repo)
{
    repo.initialize("青禾窗簾", "2026-12-01T00:00:00.000Z");
    std::vector<Customer> customers{
        customer("c-wang", "王小明", "2026-12-31T16:30:00.000Z"), // the next day in Taipei
        customer("c-formula", "=1+1 陳", "2026-11-02T03:00:00.000Z"),
        customer("c-wide", "ＡＢＣ窗簾行（大安店）", "2026-10-05T08:00:00.000Z"),
    };
    // Text that a careless export would damage: a phone number with a leading zero, and a note
    // with quotes, a comma and a line break, which a CSV field can hold only when quoted and with
    // its quotes doubled.
    customers[0].phone = "0912-345-678";
    customers[0].address = "臺北市大安區復興南路一段 100 號 5 樓之 2";
    customers[0].note = "說\"要\"快, 週末\n晚上再打";
    // A leading plus sign, like the equals sign in this customer's name, can make a spreadsheet
    // program read text as a formula or a number.
    customers[1].lineName = "+886912345678";
    customers[2].email = "abc@example.tw";
    // The list's present stamp is read back and handed over with the save, as the version this
    // save starts from.
    repo.saveCustomers(customers, repo.loadCustomers().updatedAt, "2026-12-31T16:30:00.000Z");

    CaseRecord first = makeCaseRecord({.id = "CVC-20270101-001", .customerId = "c-wang", .title = "客廳與主臥窗簾",
                                       .address = customers[0].address, .status = "measured", .assignedTo = "林師傅"},
                                      "2026-12-31T16:30:00.000Z");
    first.measurementStatus = "completed";
    first.measurementDate = "2026-12-31";
    first.factoryOrderStatus = "ordered";
    first.factoryName = "東昇布業";
    first.factoryOrderDate = "2027-01-03";
    first.installationDate = "2027-01-15";
    first.installationTime = "14:00-16:00";
    first.budget = 120000;
    // A fraction, and different from what the quote below adds up to, so the two amounts can be
    // told apart in the output.
    first.quotedAmount = 98765.4;
    first.nextAction = "打電話確認布樣\n週五前回覆";
    Quote signedQuote;
    signedQuote.id = createId();
    signedQuote.number = "CVC-20270101-001-Q1";
    signedQuote.title = "客廳, 主臥 \"遮光\"";
    signedQuote.status = "accepted";
    signedQuote.items = {line("遮光布 捲簾", "寬 240 × 高 260 cm", 2, 12345), line("安裝", "", 1, 3000)};
    // Items and discount must be in place before applyQuoteTotals, which works on the quote it is
    // given and returns the result. The lines come to 24690 + 3000 = 27690 before the discount of
    // 500.
    signedQuote.discount = 500;
    signedQuote = applyQuoteTotals(signedQuote);
    signedQuote.signature = QuoteSignature{.method = "in-person", .signerName = "王小明",
                                           .signedAt = "2027-01-02T01:02:03.000Z"};
    signedQuote.createdAt = "2027-01-01T02:00:00.000Z";
    // A second quote on the same case, later than the signed one, void and without lines or title.
    Quote voided;
    voided.id = createId();
    voided.number = "CVC-20270101-001-Q2";
    voided.status = "void";
    voided.createdAt = "2027-01-01T03:00:00.000Z";
    first.quotes = std::vector<Quote>{signedQuote, voided};
    // One order fully filled in, with a fractional quantity, beside one with no supplier, product,
    // quantity or order date.
    WindowOrderItem ordered = order("東昇布業", "亞麻遮光布", 3.5);
    ordered.ordered = true;
    ordered.orderedAt = "2027-01-03T09:30:00.000Z";
    first.windowOrderItems = {ordered, order("", "", std::nullopt)};

    // No customer has the id "c-gone", and the name passed to createCase is empty too, so this
    // case has nothing to look its customer up by.
    CaseRecord stray = makeCaseRecord({.id = "CVC-20270102-001", .customerId = "c-gone", .title = "只有案名"},
                                      "2027-01-02T05:00:00.000Z");
    CaseRecord closed = makeCaseRecord({.id = "CVC-20261102-001", .customerId = "c-formula", .title = "=HYPERLINK(\"x\")",
                                        .status = "closed"},
                                       "2026-11-02T03:00:00.000Z");
    // Zero is set explicitly, unlike the stray case, where the amount is left untouched.
    closed.quotedAmount = 0;
    CaseFolderIndex index(repo.storage());
    repo.createCase(first, "王小明", index, "2027-01-04T10:00:00.000Z");
    repo.createCase(stray, "", index, "2027-01-02T05:00:00.000Z");
    repo.createCase(closed, "=1+1 陳", index, "2026-11-02T03:00:00.000Z");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's own name counts, so two arguments make three. A wrong call ends with 2 and
    // prints nothing, apart from the 1 of a failed export.
    if (argc != 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    try {
        QDir().mkpath(folder);
        QDir().mkpath(out);
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(folder));
        build(repo);
        // The source below holds pointers into these locals instead of copies, so they must stay
        // alive and unchanged until the last sheet is built.
        const std::vector<CaseEntry> cases = repo.listCases();
        const CustomerEnvelope customers = repo.loadCustomers();
        const std::optional<Settings> settings = repo.loadSettings();
        ExportSource source;
        source.caseCounts = countCasesByCustomer(cases);
        source.allCustomers = &customers.customers;
        source.settings = settings ? &*settings : nullptr;
        source.zone = QTimeZone(8 * 3600); // Taipei, whether or not the zone database is installed
        for (const CaseEntry &entry : cases)
            source.cases.push_back(&*entry.record);
        // The loop variable has to be a reference: the address of a copy would dangle after each
        // turn.
        for (const Customer &c : customers.customers)
            source.customers.push_back(&c);
        const std::vector<Sheet> sheets = exportSheets(source);
        const QDir to(out);
        writeSpreadsheet(sheets, {to.filePath(QStringLiteral("cases.xlsx")), SpreadsheetFormat::Xlsx}, {}, {}, {});
        // A CSV file holds one table, so the sheet is picked by name and the same name becomes the
        // file's name. The workbook above takes all the sheets at once.
        for (const QString &name : {kCasesSheet, kCustomersSheet})
            writeSpreadsheet(sheets, {to.filePath(name + QStringLiteral(".csv")), SpreadsheetFormat::Csv}, name, {},
                             {});
    } catch (const std::exception &e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
