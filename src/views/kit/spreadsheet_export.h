#pragma once

#include "model/export_sheets.h"
#include "store/spreadsheet_export.h"
#include "views/kit/page.h"

#include <QPointer>

#include <functional>

namespace corvane::ui {

class JobProgressDialog;

// "匯出…" of a list: the save dialog offers a workbook of every sheet or a CSV of the
// list's own sheet (`csvSheet`); the records `source` gives once a file is chosen are
// copied, made into sheets and written off the window's thread behind a progress dialog
// with 取消, and the outcome is the store's notice. Gives the progress dialog, or null
// when nothing started.
JobProgressDialog *exportToSpreadsheet(QWidget *opener, const PageContext &context, const QString &baseName,
                                       const QString &csvSheet, const std::function<ExportSource()> &source);
// The same for sheets made by `make`.
JobProgressDialog *exportToSpreadsheet(QWidget *opener, const PageContext &context, const QString &baseName,
                                       const QString &csvSheet, const std::function<SheetMaker()> &make);

// The file name the save dialog proposes: "案件-20270104.xlsx".
QString suggestedExportName(const QString &baseName, const QDate &today);

} // namespace corvane::ui
