/*
 * Hands each call on unchanged to the data folder's repository, which does the file work; nothing
 * is cached or checked here, and the const methods still write and delete files because only the
 * pointer to the repository is const.
 */
#include "store/case_files.h"

#include "storage/data_folder_repository.h"

namespace corvane {

QString CaseFiles::write(const QString &caseFolder, const QString &area, const QString &name,
                         const QByteArray &bytes) const
{
    return m_repo->writeCaseFile(caseFolder, area, name, bytes);
}

std::optional<QByteArray> CaseFiles::read(const QString &caseFolder, const QString &relativePath) const
{
    return m_repo->readCaseFile(caseFolder, relativePath);
}

bool CaseFiles::exists(const QString &caseFolder, const QString &relativePath) const
{
    return m_repo->caseFileExists(caseFolder, relativePath);
}

void CaseFiles::remove(const QString &caseFolder, const QString &relativePath) const
{
    m_repo->removeCaseFile(caseFolder, relativePath);
}

} // namespace corvane
