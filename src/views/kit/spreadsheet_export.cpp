/*
 * Takes an export from the choice of a file to a running job. The overload given records wraps
 * them as a factory of sheet makers and hands over to the other one, which asks for the file,
 * opens the progress dialog and starts the job. Neither callback runs until a file has been
 * chosen, so a cancelled choice returns null with nothing copied.
 */
#include "views/kit/spreadsheet_export.h"

#include "store/app_store.h"
#include "views/kit/job_progress_dialog.h"
#include "views/kit/services.h"

namespace corvane::ui {

QString suggestedExportName(const QString &baseName, const QDate &today)
{
    return QStringLiteral("%1-%2.xlsx").arg(baseName, today.toString(QStringLiteral("yyyyMMdd")));
}

JobProgressDialog *exportToSpreadsheet(QWidget *opener, const PageContext &context, const QString &baseName,
                                       const QString &csvSheet, const std::function<ExportSource()> &source)
{
    // Capturing `source` by reference works because the other overload calls this factory before
    // it returns; only the shared copy made inside outlives the call.
    return exportToSpreadsheet(opener, context, baseName, csvSheet, std::function<SheetMaker()>([&source] {
        // Copied here: the store's lists may change while the job runs.
        auto records = std::make_shared<const ExportRecords>(source());
        return SheetMaker([records](const std::function<void()> &checkpoint) {
            return exportSheets(records->source(), checkpoint);
        });
    }));
}

JobProgressDialog *exportToSpreadsheet(QWidget *opener, const PageContext &context, const QString &baseName,
                                       const QString &csvSheet, const std::function<SheetMaker()> &make)
{
    const std::optional<QString> chosen = context.services->chooseSaveFile(
        opener, QStringLiteral("匯出到試算表"), suggestedExportName(baseName, context.store->clock().today()),
        QStringLiteral("Excel 活頁簿（全部工作表） (*.xlsx);;CSV，UTF-8（只有「%1」） (*.csv)").arg(csvSheet));
    if (opener)
        opener->setFocus(); // the system's file dialog took it
    if (!chosen)
        return nullptr;
    const SpreadsheetTarget target = spreadsheetTarget(*chosen);
    auto *progress = new JobProgressDialog(
        opener, QStringLiteral("匯出中"),
        target.format == SpreadsheetFormat::Csv
            ? QStringLiteral("正在寫出「%1」的 CSV 檔。按「取消」會停下，原有的檔案不會被改動。").arg(csvSheet)
            : QStringLiteral("正在寫出 Excel 檔（客戶、案件、報價、報價明細、下單）。按「取消」會停下，原有的檔案不會被改動。"));
    progress->open();
    // `make()` runs here, on the caller's thread with the dialog already open, and only the maker
    // it returns goes to the job.
    progress->follow(startSpreadsheetExport(context.store, progress, make(), target, csvSheet));
    return progress;
}

} // namespace corvane::ui
