/*
 * Exports the case and customer lists through their real widgets and reads back what lands on
 * disk. A test scripts the save dialog's answer, notes the newest notice, starts the export and
 * waits for a newer notice, since the job may still be running when the click returns. The file
 * and the notice are checked after that. Folder carries the store, the scripted services and the
 * output folder through these steps.
 */
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/typing.h"
#include "views/cases/case_list_view.h"
#include "views/customers/customer_list_view.h"
#include "views/kit/job_progress_dialog.h"
#include "views/kit/spreadsheet_export.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::typeText;

namespace {

// Exports go to a temporary folder of their own, so a snapshot of it shows nothing but what an
// export wrote. Records are added after construction and before open().
struct Folder : corvane::test::AppFixture {
    corvane::test::TempFolder out;
    Folder() { initialize(); }

    // The first field of each record of the CSV written to `name`.
    QStringList firstFields(const QString &name) const
    {
        // The three BOM bytes are checked and then cut off, or they would stick to the first
        // header. Quotes are not understood: a first field holding a comma or a line break would
        // be cut short.
        const QByteArray bytes = out.read(name);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList fields;
        for (const QString &line : QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            fields << line.section(u',', 0, 0);
        return fields;
    }
    // Take this before starting an export: toldSince() compares ids, so an earlier notice cannot
    // pass for the new one. Without notices it gives 0, which the first id must exceed.
    int lastNotice() { return store().toasts().empty() ? 0 : store().toasts().back().id; }
    // Waits for a notice after `seen`; true when it starts with `start`.
    bool toldSince(int seen, const QString &start)
    {
        // Runs the event loop for up to 20 seconds; a timeout and a notice that begins otherwise
        // both give false.
        if (!QTest::qWaitFor([&] { return !store().toasts().empty() && store().toasts().back().id > seen; }, 20000))
            return false;
        return store().toasts().back().text.startsWith(start);
    }
};

template <typename T = QWidget> T *child(const QObject *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// The case list's export holds the cases the list shows: the search and 顯示已結案 applied,
// in the list's order; the customer list's the customers its search shows.
TEST(SpreadsheetExport, ListsExportWhatTheyShow)
{
    Folder f;
    const Customer wang = f.addCustomer("王小明");
    const Customer lin = f.addCustomer("林美華");
    // The timestamps rise from CVC-1 to CVC-4 and the list puts the latest first. Searching 王宅
    // drops CVC-3, as 林宅 lacks the whole term; that leaves CVC-4 and CVC-2, with CVC-1 last once
    // closed cases are shown.
    f.addCase("CVC-1", wang.id, "王宅舊案", "closed", "", "2026-09-10T00:00:01.000Z");
    f.addCase("CVC-2", wang.id, "王宅客廳", "new", "", "2026-09-10T00:00:02.000Z");
    f.addCase("CVC-3", lin.id, "林宅", "new", "", "2026-09-10T00:00:03.000Z");
    f.addCase("CVC-4", wang.id, "王宅主臥", "measured", "", "2026-09-10T00:00:04.000Z");
    f.open();
    ui::CaseListView cases(f.context(), false, &f.window());
    cases.resize(1100, 700);
    cases.show();
    typeText(child<QLineEdit>(&cases, "caseSearch"), QStringLiteral("王宅"));

    struct Row { bool showClosed; std::vector<const char *> numbers; };
    const Row rows[] = {{false, {"CVC-4", "CVC-2"}}, {true, {"CVC-4", "CVC-2", "CVC-1"}}};
    for (const Row &r : rows) {
        child<QCheckBox>(&cases, "showClosed")->setChecked(r.showClosed);
        f.services.answerSaveFile(f.out.file(QStringLiteral("案件.csv")));
        const int seen = f.lastNotice();
        QTest::mouseClick(child<QPushButton>(&cases, "exportCases"), Qt::LeftButton);
        ASSERT_TRUE(f.toldSince(seen, QStringLiteral("已匯出到"))) << f.store().toasts().back().text.toStdString();
        QStringList want{QStringLiteral("案號")};
        for (const char *n : r.numbers)
            want << QString::fromLatin1(n);
        EXPECT_EQ(f.firstFields(QStringLiteral("案件.csv")), want);
    }
    // The suggested name ends in .xlsx although the answers above were .csv, and its date comes
    // from the store's clock.
    EXPECT_EQ(f.services.suggestedNames.back(),
              QStringLiteral("案件-%1.xlsx").arg(f.store().clock().today().toString(QStringLiteral("yyyyMMdd"))));

    // A name without .csv is a workbook; cancelling the save dialog writes nothing.
    f.services.answerSaveFile(f.out.file(QStringLiteral("全部")));
    int seen = f.lastNotice();
    QTest::mouseClick(child<QPushButton>(&cases, "exportCases"), Qt::LeftButton);
    ASSERT_TRUE(f.toldSince(seen, QStringLiteral("已匯出到")));
    // An .xlsx workbook is a ZIP archive, which begins with the letters PK.
    EXPECT_TRUE(f.out.read(QStringLiteral("全部.xlsx")).startsWith("PK"));
    const size_t told = f.store().toasts().size();
    f.services.answerSaveFile(std::nullopt);
    QTest::mouseClick(child<QPushButton>(&cases, "exportCases"), Qt::LeftButton);
    EXPECT_EQ(f.store().toasts().size(), told);
    EXPECT_EQ(f.window().findChild<ui::JobProgressDialog *>(), nullptr);

    ui::CustomerListView customers(f.context(), &f.window());
    customers.resize(1100, 700);
    customers.show();
    typeText(child<QLineEdit>(&customers, "customerSearch"), QStringLiteral("林"));
    f.services.answerSaveFile(f.out.file(QStringLiteral("客戶.csv")));
    seen = f.lastNotice();
    QTest::mouseClick(child<QPushButton>(&customers, "exportCustomers"), Qt::LeftButton);
    ASSERT_TRUE(f.toldSince(seen, QStringLiteral("已匯出到")));
    EXPECT_EQ(f.firstFields(QStringLiteral("客戶.csv")), (QStringList{QStringLiteral("姓名"), QStringLiteral("林美華")}));
}

// A long export shows its progress; 取消 stops it and nothing is written. A folder that is
// gone is told as an error.
TEST(SpreadsheetExport, CancelsAndTellsFailures)
{
    Folder f;
    f.open();
    const auto big = [] {
        Sheet sheet{kCasesSheet, {QStringLiteral("案號"), QStringLiteral("客戶"), QStringLiteral("金額")}, {}};
        // So many rows keep the job busy until the click on 取消 reaches it.
        for (int i = 0; i < 400000; ++i)
            sheet.rows.push_back({SheetCell::textCell(QStringLiteral("CVC-%1").arg(i)),
                                  SheetCell::textCell(QStringLiteral("王小明")), SheetCell::moneyCell(i)});
        return std::vector<Sheet>{sheet};
    };
    f.services.answerSaveFile(f.out.file(QStringLiteral("大.xlsx")));
    int seen = f.lastNotice();
    // QPointer turns null if the dialog is deleted when the job ends, so the later wait can accept
    // either a deleted or a hidden dialog.
    QPointer<ui::JobProgressDialog> progress = ui::exportToSpreadsheet(
        &f.window(), f.context(), kCasesSheet, kCasesSheet,
        std::function<SheetMaker()>([&] { return SheetMaker([&](const std::function<void()> &) { return big(); }); }));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    QTest::mouseClick(child<QPushButton>(progress, "cancel"), Qt::LeftButton);
    ASSERT_TRUE(f.toldSince(seen, QStringLiteral("已取消匯出")));
    EXPECT_EQ(f.store().toasts().back().text, QStringLiteral("已取消匯出，沒有寫入檔案"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isNull() || !progress->isVisible(); }, 5000));
    EXPECT_EQ(f.out.snapshot(), corvane::test::TempFolder::Snapshot{});

    // The subfolder 不在了 is never created, so the export fails on its path and an empty source is
    // enough.
    f.services.answerSaveFile(f.out.file(QStringLiteral("不在了/案件.csv")));
    seen = f.lastNotice();
    ui::exportToSpreadsheet(&f.window(), f.context(), kCasesSheet, kCasesSheet, std::function<ExportSource()>([] {
                                return ExportSource{};
                            }));
    ASSERT_TRUE(f.toldSince(seen, QStringLiteral("找不到資料夾")));
    EXPECT_EQ(f.store().toasts().back().kind, QStringLiteral("error"));
}
