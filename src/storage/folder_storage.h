#pragma once

#include "storage/storage_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The data folder as the repository sees it. Paths are relative ("cases/X/case.json")
// and pass checkRelativePath before anything else happens; text is UTF-8. Every
// failure is a StorageError; a missing file reads as nothing, a missing folder lists
// as empty.
class FolderStorage {
public:
    virtual ~FolderStorage() = default;

    virtual bool exists(const QString &path) = 0;
    virtual std::optional<std::string> readText(const QString &path) = 0;
    virtual void writeText(const QString &path, std::string_view text) = 0;
    virtual std::optional<QByteArray> readBytes(const QString &path) = 0;
    virtual void writeBytes(const QString &path, const QByteArray &bytes) = 0;
    virtual QStringList listDirs(const QString &path) = 0;
    virtual QStringList listFiles(const QString &path) = 0;
    virtual void mkdir(const QString &path) = 0;
    virtual void remove(const QString &path) = 0;
};

// Returns the path unchanged, or throws StorageError "不合法的路徑：…" (invalid-path).
const QString &checkRelativePath(const QString &path);

} // namespace corvane
