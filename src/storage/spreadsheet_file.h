#pragma once

#include "model/spreadsheet.h"
#include "platform/file_commands.h"

#include <functional>
#include <vector>

namespace corvane {

// Writes `sheets` to `target`: a workbook of them all, or the CSV of the one named
// `csvSheet` (the first when none has that name). The file takes its place in one step
// through the file commands, so a failed or cancelled export leaves an earlier file as
// it was. Failures throw StorageError in the user's words; a cancel throws too and
// leaves nothing.
void writeSpreadsheet(const std::vector<Sheet> &sheets, const SpreadsheetTarget &target, const QString &csvSheet,
                      const std::function<bool()> &cancelled, const std::function<void(qint64, qint64)> &progress,
                      const FileCommands &commands = {});

// The message of a failed write of `fileName`; `replacing` when a file of that name was
// there in a folder open to writing (one open in Excel on Windows refuses to be replaced).
QString spreadsheetWriteFailure(const QString &fileName, const QString &reason, bool replacing);

} // namespace corvane
