#pragma once

#include "model/legacy.h"
#include "storage/data_folder_repository.h"

#include <functional>

namespace corvane {

struct LegacyImportResult {
    int customersCreated = 0;
    int casesCreated = 0;
    std::vector<LegacySkip> casesSkipped;
    bool cancelled = false; // stopped on request; what was created so far stays
};

// Told after each case (`done` of `total`); answers false to stop the import there.
using LegacyImportProgress = std::function<bool(int done, int total)>;

// Creates the customers and cases of an export that the folder does not have yet; an
// existing case is never overwritten. Throws AppError or StorageError; what was written
// before a failure stays. Touches nothing but the repository, so it may run off the
// window's thread while nothing else writes to the folder.
LegacyImportResult importLegacyRecords(DataFolderRepository &repository, std::string_view text,
                                       const LegacyImportProgress &progress = {},
                                       const std::string &now = nowTimestamp());

} // namespace corvane
