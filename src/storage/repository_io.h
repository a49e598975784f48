#pragma once

// What the parts of the data-folder repository share: the layout's names, the reading and
// writing of record files and the rules of stored names. For the storage layer's own
// files only.

#include "storage/data_folder_repository.h"

#include "model/record_codec.h"

#include <functional>
#include <optional>
#include <string>

namespace corvane::repository_io {

inline const QString kSettingsFile = QStringLiteral("settings.json");
inline const QString kCustomersFile = QStringLiteral("customers.json");
inline const QString kOrderLibraryFile = QStringLiteral("order-library.json");
inline const QString kCasesFolder = QStringLiteral("cases");
inline const QString kCaseFile = QStringLiteral("case.json");
inline const QString kFolderGone = QStringLiteral("找不到資料夾，可能已被移動、刪除或尚未連線");

[[noreturn]] void conflict(const QString &message);

// Clocks of computers sharing a folder disagree: a save is stamped after the version it
// replaces, so versions only move forward whatever the local clock says.
std::string stampAfter(const std::string &stored, const std::optional<std::string> &time);

// Read as bytes: a half-synchronised file full of stray bytes is damaged JSON to the
// user, not an encoding error.
std::optional<Json> readJsonFile(FolderStorage &storage, const QString &path, const QString &displayName);

template <typename R> R readRecordFile(FolderStorage &storage, const QString &path,
                                       const QString &displayName, bool *found = nullptr)
{
    auto json = readJsonFile(storage, path, displayName);
    if (found)
        *found = json.has_value();
    if (!json)
        return R{};
    return recordFromJson<R>(std::move(*json));
}

template <typename R> void writeRecordFile(FolderStorage &storage, const QString &path, const R &record)
{
    storage.writeText(path, serializeRecord(recordToJson(record)));
}

// The save's last look, under the folder's write lock: the stored version must still be
// the one the save started from.
template <typename R>
void writeRecordFileIfUnchanged(FolderStorage &storage, const QString &path, const R &record,
                                const std::function<void()> &stillUnchanged)
{
    storage.writeTextChecked(path, serializeRecord(recordToJson(record)), stillUnchanged);
}

// The folder is named by the number, alone or followed by "_" and a customer part.
bool namedBy(const QString &folder, const QString &number);
// Whether a stored case.json is this case: its number and, for a record that knows it,
// when and for whom it was made (two computers can give one number to two cases).
bool holdsCase(const Json &stored, const CaseRecord &record);
// The largest four-digit sequence among case folder names.
int largestSequence(const QStringList &folders);

// A case number becomes one folder name; anything that would make it a path is refused.
void checkCaseNumber(const std::string &caseNumber);
// A picked or given file name as it can be stored on every file system.
QString cleanCaseFileName(const QString &name);
// `cleaned` with `suffix` ("_2") before its extension, cut by whole characters to fit.
QString fittedCandidate(const QString &cleaned, const QString &suffix);

} // namespace corvane::repository_io
