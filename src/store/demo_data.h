#pragma once

#include <string>

namespace corvane {
class DataFolderRepository;
}

namespace corvane {

// Fills an empty folder with the sample company, six customers and six cases.
void fillDemonstrationData(DataFolderRepository &repo, const std::string &industry);

} // namespace corvane
