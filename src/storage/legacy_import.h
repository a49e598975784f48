#pragma once

#include "model/legacy.h"
#include "storage/data_folder_repository.h"

namespace corvane {

struct LegacyImportResult {
    int customersCreated = 0;
    int casesCreated = 0;
    std::vector<LegacySkip> casesSkipped;
};

// Creates the customers and cases of an export that the folder does not have yet; an
// existing case is never overwritten. Throws AppError or StorageError; what was written
// before a failure stays.
LegacyImportResult importLegacyRecords(DataFolderRepository &repository, std::string_view text);

} // namespace corvane
