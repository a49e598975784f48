#pragma once

#include "model/export_sheets.h"
#include "views/shell/page.h"

#include <QPointer>

#include <functional>

namespace corvane::ui {

class JobProgressDialog;

// "匯出…" of a list: the save dialog offers a workbook of every sheet or a CSV of the
// list's own sheet (`csvSheet`); the file is written off the window's thread behind a
// progress dialog with 取消, and the outcome is the store's notice. `sheets` is asked
// only once a file is chosen. Gives the progress dialog, or null when nothing started.
JobProgressDialog *exportToSpreadsheet(QWidget *opener, const PageContext &context, const QString &baseName,
                                       const QString &csvSheet, const std::function<std::vector<Sheet>()> &sheets);

// The file name the save dialog proposes: "案件-20270104.xlsx".
QString suggestedExportName(const QString &baseName, const QDate &today);

} // namespace corvane::ui
