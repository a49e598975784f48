#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace corvane {

class DataFolderRepository;

// The files kept with the cases of one data folder (photos, attachments). Usable off the
// window's thread: it keeps its folder's repository alive, so a folder opened meanwhile
// never receives files meant for the one before. Failures throw StorageError with the
// message the user is shown.
class CaseFiles {
public:
    explicit CaseFiles(std::shared_ptr<DataFolderRepository> repo) : m_repo(std::move(repo)) {}

    // Stores the bytes in `area` ("photos", "attachments") of the case folder under a
    // cleaned, unused name; gives the path relative to the case folder.
    QString write(const QString &caseFolder, const QString &area, const QString &name, const QByteArray &bytes) const;
    // Nothing when the file is missing.
    std::optional<QByteArray> read(const QString &caseFolder, const QString &relativePath) const;
    bool exists(const QString &caseFolder, const QString &relativePath) const;
    void remove(const QString &caseFolder, const QString &relativePath) const;

private:
    std::shared_ptr<DataFolderRepository> m_repo;
};

} // namespace corvane
