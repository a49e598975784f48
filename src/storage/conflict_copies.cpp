// Cloud drives' conflict copies beside the folder's files, and keeping one version.
#include "storage/data_folder_repository.h"

#include "model/utf8.h"
#include "storage/repository_io.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvane {

using namespace repository_io;

// --- cloud-drive conflict copies ---

bool isConflictCopyName(const QString &name, const QString &original)
{
    const qsizetype dot = original.lastIndexOf(u'.');
    const QString stem = original.left(dot);
    const QString ext = original.mid(dot);
    if (name == original || name.startsWith(u'.') || !name.endsWith(ext, Qt::CaseInsensitive))
        return false;
    const QString middle = name.mid(stem.size(), name.size() - stem.size() - ext.size());
    if (!name.startsWith(stem, Qt::CaseInsensitive) || middle.isEmpty())
        return false;
    // Dropbox and most others: "case (conflicted copy 2026-09-10).json", "case (1).json".
    if (middle.startsWith(QStringLiteral(" (")) && middle.endsWith(u')'))
        return true;
    // Syncthing: "case.sync-conflict-20260910-120000-ABCDEFG.json".
    if (middle.startsWith(QStringLiteral(".sync-conflict-")))
        return true;
    // OneDrive: "case-DESKTOP-AB12.json".
    return middle.startsWith(u'-') && middle.size() > 1;
}

std::vector<ConflictCopy> DataFolderRepository::findConflictCopies()
{
    std::vector<ConflictCopy> found;
    const QStringList top = m_storage->listTopFiles();
    for (const QString &original : {kSettingsFile, kCustomersFile, kOrderLibraryFile})
        for (const QString &name : top)
            if (isConflictCopyName(name, original))
                found.push_back({original, name});
    for (const QString &folder : m_storage->listDirs(kCasesFolder))
        for (const QString &name : m_storage->listFiles(kCasesFolder + u'/' + folder))
            if (isConflictCopyName(name, kCaseFile))
                found.push_back({casePath(folder, kCaseFile), casePath(folder, name)});
    return found;
}

std::optional<QByteArray> DataFolderRepository::readFile(const QString &path)
{
    return m_storage->readBytes(path);
}

QString DataFolderRepository::resolveConflict(const ConflictCopy &c, bool keepCopy, Time time)
{
    QString backup;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        const qsizetype cut = c.original.lastIndexOf(u'/');
        const QString folder = c.original.left(cut + 1);
        const QString stamp = QString::fromStdString(time ? *time : nowTimestamp()).remove(u':').remove(u'.');
        // The version set aside stays beside the other, hidden, under a name of its own.
        const QString setAside = keepCopy ? c.original : c.copy;
        const QString setAsideName = setAside.mid(cut + 1);
        for (int n = 1; backup.isEmpty(); ++n) {
            const QString candidate = folder + u'.' + setAsideName + QStringLiteral(".backup-") + stamp
                                      + (n > 1 ? u'-' + QString::number(n) : QString());
            if (m_storage->renameNew(setAside, candidate))
                backup = candidate;
        }
        if (keepCopy && !m_storage->renameNew(c.copy, c.original))
            conflict(QStringLiteral("%1 已被其他裝置修改，請重新載入").arg(c.original));
    });
    return backup;
}

} // namespace corvane
