#pragma once

#include "app/app_options.h"

class QSettings;

namespace corvane {

// Writes one quote of one case as a PDF from the remembered folder (or the demonstration
// folder with --demo), without showing a window. Gives an empty text, or the reason it
// failed for the user.
QString runQuotePdfCommand(const AppOptions &options, QSettings *preferences);
// Writes the order sheets of the open lines of the cases asked for, one per factory, as
// a PDF, the same way; marks nothing.
QString runOrderSheetPdfCommand(const AppOptions &options, QSettings *preferences);

} // namespace corvane
