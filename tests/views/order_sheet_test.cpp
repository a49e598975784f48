/*
 * Follows factory orders from the case data to the printed page and back into the stored cases.
 * The PDF tests write a sheet, read it back with the command line tools pdfinfo and pdftotext, and
 * compare the text with white space removed. The marking tests start from the Ordering fixture's
 * three stored cases, open a sheet from the progress tab or the case list, and press the button
 * that marks its lines as ordered. They then load the cases again from the repository, so what
 * they check is what was saved. The clock is set by hand just before marking, which makes the
 * stored times predictable.
 */
#include "model/order_sheet.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "support/host_tool.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"
#include "views/case/case_detail_view.h"
#include "views/cases/case_list_view.h"
#include "views/cases/factory_order_dialog.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/orders/order_sheet_document.h"
#include "views/orders/order_sheet_overlay.h"
#include "views/progress/progress_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// A tool that does not finish or exits with an error fails the test through ADD_FAILURE, but does
// not stop it: the caller goes on with an empty string.
QString run(const QString &tool, const QStringList &arguments)
{
    const test::ToolRun process = test::runTool(tool, arguments);
    if (!process.finished || process.exitCode != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.err.toStdString();
        return {};
    }
    return QString::fromUtf8(process.out);
}

// Page 0 stands for the whole document, otherwise pages count from 1. Passing the same number as
// first and last page limits the output to that page, and the closing "-" sends the text to
// standard output, where run() picks it up.
QString pdfText(const QString &pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
}

// The text with every run of white space taken out: pdftotext spaces a table its own way.
QString squeezed(QString text)
{
    // Expected text has to go through this as well when it contains spaces: "100 × 150 cm" is
    // found as "100×150cm".
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

WindowItem windowAt(const std::string &id, const std::string &code, double width, double height)
{
    WindowItem w = makeWindowItem();
    w.id = id;
    w.code = code;
    w.room = "客廳";
    w.widthCm = width;
    w.heightCm = height;
    w.curtainType = "roller";
    w.operation = "cord";
    w.installMethod = "inside";
    return w;
}

// Makes a line of type "system"; callers that need a track or fabric line change the type
// afterwards. An empty supplier gives a line that belongs to no factory.
WindowOrderItem line(const std::string &id, const std::string &windowId, const std::string &supplier,
                     const std::string &code, const std::string &color)
{
    WindowOrderItem l;
    l.id = id;
    l.windowId = windowId;
    l.type = "system";
    l.supplierName = supplier;
    l.brand = "APEX";
    l.series = "遮光捲簾";
    l.productCode = code;
    l.colorCode = color;
    l.quantity = std::optional<double>(12.5);
    l.unit = "才";
    return l;
}

// A case ordering from two factories, the first with enough lines to run on to a second page.
CaseRecord twoFactoryCase()
{
    CaseRecord r = makeCaseRecord({.id = "CVC-20270104-0001", .customerId = "c1", .title = "王宅", .address = "台中市西區民生路 10 號"},
                                  "2027-01-04T01:00:00.000Z");
    // Gives every window a size of its own, from 100 × 150 for the first to 303 × 179 for the
    // last, so a size found in the PDF points to one window. The product codes run from R71 to
    // R730.
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i + 1);
        r.windows.push_back(windowAt("w" + n, "W" + n, 100 + i * 7, 150 + i));
        r.windowOrderItems.push_back(line("l" + n, "w" + n, "晨光窗飾", "R7" + n, "C" + n));
    }
    // The second factory's only line, with a code and size that the first factory does not use, so
    // it can be told apart on the last page.
    r.windows.push_back(windowAt("t1", "T1", 333, 244));
    WindowOrderItem track = line("t", "t1", "大同軌道", "TR-88", "銀");
    track.type = "track";
    r.windowOrderItems.push_back(track);
    return r;
}

ui::OrderSheetPrintData printData(const CaseRecord &record, bool showCustomer)
{
    ui::OrderSheetPrintData data;
    // The record goes in by address together with the customer's name, so it must stay alive while
    // the sheets are built. showCustomer decides whether the customer's details may appear on
    // them.
    data.sheets = buildOrderSheets({{&record, "王小明"}}, {showCustomer, {}});
    data.companyName = QStringLiteral("青禾窗簾");
    data.contact = QStringLiteral("電話 04-2222-3333");
    data.address = QStringLiteral("台中市北區一中街 1 號");
    data.date = QStringLiteral("2027/1/4");
    return data;
}

} // namespace

TEST(OrderSheetPdf, EachFactoryCodeAndSizeReadsBackFromAnA4Pdf)
{
    test::TempFolder folder;
    const QString pdf = folder.file(QStringLiteral("orders.pdf"));
    const CaseRecord record = twoFactoryCase();
    // An empty string is the result of a successful write; any other text ends the test here and
    // is shown in the failure.
    ASSERT_EQ(ui::writeOrderSheetPdf(printData(record, true), pdf), QString());

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // A4 measures 595 × 842 points; the pattern accepts decimals because the exact size is not a
    // whole number.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts \\(A4\\)"))))
        << info.toStdString();
    // If the pattern finds nothing, the capture is empty and toInt() gives 0, which the next check
    // rejects.
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    ASSERT_GE(pages, 3); // the first factory's 30 lines run on; the second starts a page of its own

    const QString all = squeezed(pdfText(pdf));
    // The customer appears with only the first character of the name, 王小明 becoming 王○○, while the
    // address is printed in full.
    for (const char *text : {"工廠：晨光窗飾", "工廠：大同軌道", "青禾窗簾", "CVC-20270104-0001", "王○○", "台中市西區民生路10號"})
        EXPECT_TRUE(all.contains(squeezed(QString::fromUtf8(text)))) << text;
    for (const WindowOrderItem &l : record.windowOrderItems) {
        SCOPED_TRACE(l.id);
        EXPECT_TRUE(all.contains(qs(*l.productCode))) << *l.productCode;
        // The iterator is used without a check, which holds because twoFactoryCase() adds a window
        // for every line it adds.
        const auto w = std::find_if(record.windows.begin(), record.windows.end(),
                                    [&](const WindowItem &x) { return x.id == l.windowId; });
        const QString size = squeezed(QStringLiteral("%1 × %2 cm").arg(w->widthCm).arg(w->heightCm));
        EXPECT_TRUE(all.contains(size)) << size.toStdString();
    }
    // Every page of the first factory carries the table's heading; the last page only the
    // second factory.
    for (int page = 1; page < pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = squeezed(pdfText(pdf, page));
        EXPECT_TRUE(text.contains(QStringLiteral("品號／色號")));
        EXPECT_TRUE(text.contains(QStringLiteral("晨光窗飾")));
        // A factory's lines must not share a page with another's, even where the first factory's
        // last page has room left.
        EXPECT_FALSE(text.contains(QStringLiteral("TR-88")));
    }
    const QString last = squeezed(pdfText(pdf, pages));
    EXPECT_TRUE(last.contains(QStringLiteral("TR-88")));
    // R71 is also the beginning of R710 to R719, so this one search rules out eleven of the first
    // factory's lines.
    EXPECT_FALSE(last.contains(QStringLiteral("R71")));
    // Page numbers count within one factory's sheet, so the last page of the document reads 1 of
    // 1.
    EXPECT_TRUE(last.contains(QStringLiteral("大同軌道下單單第1／1頁")));
}

TEST(OrderSheetPdf, HiddenCustomerIsNowhereInTheText)
{
    test::TempFolder folder;
    const QString pdf = folder.file(QStringLiteral("hidden.pdf"));
    ASSERT_EQ(ui::writeOrderSheetPdf(printData(twoFactoryCase(), false), pdf), QString());
    const QString text = squeezed(pdfText(pdf));
    // The case number and a product code must be found first; otherwise an empty text would pass
    // the checks for what is hidden.
    EXPECT_TRUE(text.contains(QStringLiteral("CVC-20270104-0001")));
    EXPECT_TRUE(text.contains(QStringLiteral("R71")));
    // 王 covers both the customer's name and the case title 王宅. 客戶 is the label, which has to go
    // together with its value.
    for (const char *hidden : {"王", "民生路", "客戶"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(hidden))) << hidden;
}

namespace {

// A base class and not a member of Ordering, because AppFixture receives the clock's address in
// its constructor. Bases are built in the order they are listed and before any member, so the
// clock already exists by then.
struct WithClock {
    test::ManualClock clock;
};

// A curtain case whose roller blind and track name their factories, and a fabric line
// that names none.
struct Ordering : WithClock, test::AppFixture {
    Ordering() : AppFixture({}, &clock)
    {
        Settings s = initialize("curtain");
        // The order matters: the factory dialog is expected to offer its choices in the order of
        // the settings.
        s.factories = {"大同軌道", "晨光窗飾"};
        repo.saveSettings(s);
        const Customer c = addCustomer("王小明");
        CaseRecord r = makeCaseRecord({.id = "CVC-1", .customerId = c.id, .title = "王宅", .address = "台北市信義路 1 號"},
                                  "2027-01-04T01:00:00.000Z");
        r.windows = {windowAt("w1", "W1", 420, 260), windowAt("w2", "W2", 60, 90)};
        r.windowOrderItems = {line("a", "w1", "晨光窗飾", "R711", "C03"), line("b", "w2", "大同軌道", "TR-88", "銀"),
                              line("c", "w2", "", "F-1", "")};
        r.windowOrderItems[2].type = "fabric";
        // There is no earlier version to name for a case saved for the first time, hence nullopt;
        // later saves pass the updatedAt they loaded.
        repo.saveCase(r, "王小明", std::nullopt);
        // Another open case for the same factory, and a closed one that takes no part.
        CaseRecord other = makeCaseRecord({.id = "CVC-2", .customerId = c.id, .title = "王宅二樓"}, "2027-01-04T01:00:00.000Z");
        other.windows = {windowAt("x1", "W1", 150, 180)};
        other.windowOrderItems = {line("e", "x1", "晨光窗飾", "R712", "C04")};
        repo.saveCase(other, "王小明", std::nullopt);
        // Copied from the open case, so it has a line with the same id and factory. Its status is
        // the only reason for it to be left out.
        CaseRecord closed = other;
        closed.id = "CVC-3";
        closed = changeStatus(closed, "closed", "2027-01-04T02:00:00.000Z");
        repo.saveCase(closed, "王小明", std::nullopt);
    }
    // Also sets view, which is null until this has run; tests that look at the draft have to call
    // this first.
    ui::ProgressTab *openProgress()
    {
        view = openCase("CVC-1", QStringLiteral("進度與下單"));
        return view->findChild<ui::ProgressTab *>();
    }
    // Loads the case from the repository each time, so it shows what was saved and not what the
    // editor holds. The case must exist, as the result is dereferenced unchecked.
    CaseRecord stored(const char *id) { return *repo.loadCase(id)->record; }
    ui::CaseDetailView *view = nullptr;
};

// The reference points into the record passed in. With a temporary, as in
// lineOf(o.stored("CVC-2"), "e").ordered, it may be read within that expression but not kept. The
// id must be present.
const WindowOrderItem &lineOf(const CaseRecord &r, const char *id)
{
    return *std::find_if(r.windowOrderItems.begin(), r.windowOrderItems.end(),
                         [&](const WindowOrderItem &l) { return l.id == id; });
}

} // namespace

TEST(OrderSheetMarking, PrintsThenTicksTheLinesAndStoresStatusAndDate)
{
    Ordering o;
    ui::ProgressTab *tab = o.openProgress();
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("makeOrderSheet")), Qt::LeftButton);
    ui::OrderSheetOverlay *overlay = tab->orderSheet();
    ASSERT_NE(overlay, nullptr);
    // One sheet for each of the two factories; the line without a supplier makes no sheet of its
    // own.
    ASSERT_EQ(overlay->data().sheets.sheets.size(), 2u);
    // The line without a factory is named, not dropped.
    auto *missing = overlay->findChild<QLabel *>(QStringLiteral("linesWithoutFactory"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->text().contains(QStringLiteral("CVC-1 W2 布料"))) << missing->text().toStdString();

    test::TempFolder out;
    const QString pdf = out.file(QStringLiteral("printed.pdf"));
    // The answer to the printer question has to be in place before the click that asks it. It
    // accepts and directs the output to a PDF that can be read back.
    o.services.answerPrinter(true, pdf);
    QTest::mouseClick(overlay->findChild<QPushButton *>(QStringLiteral("printOrderSheet")), Qt::LeftButton);
    const QString printed = squeezed(pdfText(pdf));
    EXPECT_TRUE(printed.contains(QStringLiteral("R711")));
    EXPECT_TRUE(printed.contains(QStringLiteral("王○○")));

    o.clock.set(QDateTime(QDate(2027, 1, 4), QTime(2, 30), Qt::UTC));
    auto *mark = overlay->findChild<QPushButton *>(QStringLiteral("markOrdered"));
    QTest::mouseClick(mark, Qt::LeftButton);
    const CaseRecord stored = o.stored("CVC-1");
    EXPECT_TRUE(lineOf(stored, "a").ordered);
    // The line keeps the full time of the click, while the case's own order date further down
    // keeps only the day.
    EXPECT_EQ(lineOf(stored, "a").orderedAt, "2027-01-04T02:30:00.000Z");
    EXPECT_TRUE(lineOf(stored, "b").ordered);
    EXPECT_FALSE(lineOf(stored, "c").ordered);
    EXPECT_EQ(stored.factoryOrderStatus, "ordered");
    EXPECT_EQ(stored.factoryOrderDate, "2027-01-04");
    // Marking saves the case by itself, so nothing may be left for the user to save afterwards.
    EXPECT_FALSE(o.view->draft()->isDirty());
    EXPECT_FALSE(mark->isEnabled());
    EXPECT_EQ(mark->text(), QStringLiteral("已標記為已下單"));
    // Another case's lines for the same factory are not touched from here.
    EXPECT_FALSE(lineOf(o.stored("CVC-2"), "e").ordered);
}

TEST(OrderSheetMarking, ARefusedSaveMarksNothing)
{
    Ordering o;
    ui::ProgressTab *tab = o.openProgress();
    QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("makeOrderSheet")), Qt::LeftButton);
    ui::OrderSheetOverlay *overlay = tab->orderSheet();
    ASSERT_NE(overlay, nullptr);
    // Another computer saves the case first, changing the same fields.
    CaseRecord theirs = o.stored("CVC-1");
    theirs.factoryOrderNumber = "PO-9";
    theirs.factoryOrderStatus = "confirmed";
    // This save is accepted because it names the version it just loaded. The editor still holds
    // the one before it, and marking would change the same status field, so the two cannot be
    // merged.
    o.repo.saveCase(theirs, "王小明", theirs.updatedAt, "2026-09-10T05:00:00.000Z");

    o.clock.set(QDateTime(QDate(2027, 1, 4), QTime(2, 30), Qt::UTC));
    auto *mark = overlay->findChild<QPushButton *>(QStringLiteral("markOrdered"));
    QTest::mouseClick(mark, Qt::LeftButton);
    const CaseRecord stored = o.stored("CVC-1");
    for (const WindowOrderItem &l : stored.windowOrderItems)
        EXPECT_FALSE(l.ordered) << l.id;
    EXPECT_EQ(stored.factoryOrderStatus, "confirmed");
    // Nor is anything left marked in the editor, waiting to be saved.
    for (const WindowOrderItem &l : o.view->draft()->working().windowOrderItems)
        EXPECT_FALSE(l.ordered) << l.id;
    // The marks have to be taken back in the working copy too, or the user's next save would
    // record an order that was refused here.
    EXPECT_EQ(o.view->draft()->working().factoryOrderDate, std::nullopt);
    // The button stays usable, so the user can try again after the error message.
    EXPECT_TRUE(mark->isEnabled());
    ASSERT_FALSE(o.store().toasts().empty());
    EXPECT_EQ(o.store().toasts().back().kind, QStringLiteral("error"));
}

TEST(OrderSheetMarking, FromTheCaseListOneFactoryOverSeveralCases)
{
    Ordering o;
    o.open();
    // The case list is the page the app opens on, so no navigation is needed; the cast gives null
    // if that changes.
    auto *list = qobject_cast<ui::CaseListView *>(o.app->shell()->mainFrame()->currentPage());
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->findChild<QPushButton *>(QStringLiteral("factoryOrders")), Qt::LeftButton);
    auto *dialog = o.window().findChild<ui::FactoryOrderDialog *>();
    ASSERT_NE(dialog, nullptr);
    auto *factory = dialog->factoryChoice();
    // The settings' order first; only factories with open lines.
    ASSERT_EQ(factory->count(), 2);
    EXPECT_EQ(factory->itemText(0), QStringLiteral("大同軌道"));
    // Index 1 is 晨光窗飾, the factory with lines in both open cases.
    factory->setCurrentIndex(1);
    ASSERT_EQ(dialog->caseBoxes().size(), 2u); // CVC-1 and CVC-2; the closed case is left out
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("makeFactorySheet")), Qt::LeftButton);
    // Lets pending events run before the overlay is looked up in the window.
    QCoreApplication::processEvents();
    auto *overlay = o.window().findChild<ui::OrderSheetOverlay *>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->data().sheets.sheets.size(), 1u);
    const OrderSheet &sheet = overlay->data().sheets.sheets[0];
    EXPECT_EQ(sheet.factory, "晨光窗飾");
    ASSERT_EQ(sheet.cases.size(), 2u);
    // Only one factory's order: the other factory's lines and the line without one are
    // not this sheet's business.
    EXPECT_EQ(overlay->findChild<QLabel *>(QStringLiteral("linesWithoutFactory")), nullptr);

    // The second case was changed elsewhere since: merged, not overwritten.
    CaseRecord theirs = o.stored("CVC-2");
    // Marking does not touch this field, so both changes can be kept. In the refused save above,
    // both sides changed the status.
    theirs.nextAction = "等工廠回覆";
    o.repo.saveCase(theirs, "王小明", theirs.updatedAt, "2026-09-10T05:00:00.000Z");
    o.clock.set(QDateTime(QDate(2027, 1, 4), QTime(2, 30), Qt::UTC));
    QTest::mouseClick(overlay->findChild<QPushButton *>(QStringLiteral("markOrdered")), Qt::LeftButton);
    const CaseRecord first = o.stored("CVC-1");
    EXPECT_TRUE(lineOf(first, "a").ordered);
    EXPECT_FALSE(lineOf(first, "b").ordered);
    EXPECT_EQ(first.factoryOrderDate, "2027-01-04");
    const CaseRecord second = o.stored("CVC-2");
    EXPECT_TRUE(lineOf(second, "e").ordered);
    EXPECT_EQ(second.nextAction, "等工廠回覆");
    EXPECT_EQ(second.factoryOrderStatus, "ordered");
    // Line e of the closed case has the same id as the one just marked in CVC-2, so this also
    // shows that marking goes by case and not by line id alone.
    EXPECT_FALSE(lineOf(o.stored("CVC-3"), "e").ordered);
    // Counts cases, not lines: one line was marked in each of CVC-1 and CVC-2.
    EXPECT_EQ(o.store().toasts().back().text, QStringLiteral("已將 2 件案件標記為已下單"));
}
