#pragma once

#include "app/app_options.h"

class QSettings;

namespace corvane {

// Writes one quote of one case as a PDF from the remembered folder (or the demonstration
// folder with --demo), without showing a window. Gives an empty text, or the reason it
// failed for the user.
QString runQuotePdfCommand(const AppOptions &options, QSettings *preferences);

} // namespace corvane
