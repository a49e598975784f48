#pragma once

#include "store/store_state.h"

#include <optional>
#include <string>

namespace corvane {

class DataFolderRepository;
struct CaseListing;

// Reads a folder into a state to show. With the state shown now (`previous`), unchanged
// case files are taken from it, not parsed again.
FolderState readFolder(DataFolderRepository &repo, FolderState *previous = nullptr);
// Settings, logo, customers and order library, with their signatures.
void readTop(DataFolderRepository &repo, FolderState &state, const std::optional<std::string> &logoPath);
// Whether the top files are as `state` read them, by their signatures alone.
bool topUnchanged(DataFolderRepository &repo, const FolderState &state);
// Whether `a` and `b` show the same settings, logo, customers and order library.
bool sameTop(const FolderState &a, const FolderState &b);
// What a listing renumbered and could not, to be told.
CaseNumbering numberingOf(const CaseListing &listing);

} // namespace corvane
