#pragma once

#include "model/spreadsheet.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace corvane {

class AppStore;
class Job;

// Makes the sheets off the window's thread; `checkpoint` throws once the job is cancelled.
using SheetMaker = std::function<std::vector<Sheet>(const std::function<void()> &checkpoint)>;

// Makes and writes the sheets off the window's thread (a workbook, or the CSV of
// `csvSheet`) and tells the outcome as the store's notice: written, cancelled or why
// not. `done` hears whether the file was written. The job belongs to `owner`.
Job *startSpreadsheetExport(AppStore *store, QObject *owner, SheetMaker make, SpreadsheetTarget target,
                            QString csvSheet, std::function<void(bool)> done = {});

} // namespace corvane
