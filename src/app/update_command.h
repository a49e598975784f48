#pragma once

namespace corvane {

// --update: checks, installs a newer version with progress lines and restarts with the
// other arguments. The process's exit code.
int runUpdateCommand();

// In a portable copy that an update just replaced: the version before it is no longer
// needed once this one runs.
void removeReplacedVersion();

} // namespace corvane
