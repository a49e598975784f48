#pragma once

#include "app/app_options.h"

#include <cstdio>

namespace corvane {

// --backup and --verify-backup, for the system's task scheduler: no window, progress
// lines on `progress` (standard error), the outcome's line there too. Gives the exit
// code: 0, or 1 with the reason printed.
int runBackupCommand(const AppOptions &options, std::FILE *progress);

} // namespace corvane
