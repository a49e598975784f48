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
    // For "case.json" the stem is "case" and the extension, dot included, is ".json".
    const qsizetype dot = original.lastIndexOf(u'.');
    const QString stem = original.left(dot);
    const QString ext = original.mid(dot);
    // Names with a leading dot include the backups setAside makes, so a resolved conflict is not
    // reported again.
    if (name == original || name.startsWith(u'.') || !name.endsWith(ext, Qt::CaseInsensitive))
        return false;
    // "case (1).json" has 13 characters; without the stem's 4 and the extension's 5, the middle is
    // the 4 characters " (1)". A name that differs only in case, such as "Case.json", has an empty
    // middle and is no copy.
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

namespace {

// A version set aside stays beside the other, hidden, under a name of its own; `put`
// tries one name and says whether it was free.
QString setAside(const QString &path, const std::string &time, const std::function<bool(const QString &)> &put)
{
    const qsizetype cut = path.lastIndexOf(u'/');
    const QString stamp = QString::fromStdString(time).remove(u':').remove(u'.');
    // Ends only when `put` takes a name or throws, so `put` must never replace an existing file.
    for (int n = 1;; ++n) {
        // "cases/X/case.json" set aside at "2026-09-10T12:00:00.000Z" becomes
        // "cases/X/.case.json.backup-2026-09-10T120000000Z", and "-2" is added if that is taken.
        // Colons go because Windows refuses them in file names. A path without a slash gives a cut
        // of -1, and the whole path then counts as the name.
        const QString candidate = path.left(cut + 1) + u'.' + path.mid(cut + 1) + QStringLiteral(".backup-") + stamp
                                  + (n > 1 ? u'-' + QString::number(n) : QString());
        if (put(candidate))
            return candidate;
    }
}

} // namespace

QString DataFolderRepository::resolveConflict(const ConflictCopy &c, bool keepCopy, Time time)
{
    QString backup;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        const QString aside = keepCopy ? c.original : c.copy;
        // The version not kept moves away first: when the copy is kept, this frees the original's
        // name for the rename below. Otherwise the original is not touched at all.
        backup = setAside(aside, time ? *time : nowTimestamp(),
                          [&](const QString &to) { return m_storage->renameNew(aside, to); });
        if (keepCopy && !m_storage->renameNew(c.copy, c.original))
            conflict(QStringLiteral("%1 已被其他裝置修改，請重新載入").arg(c.original));
    });
    return backup;
}

void DataFolderRepository::resolveConflictMerged(const ConflictCopy &c, const QByteArray &seenOriginal,
                                                 std::string_view merged, Time time)
{
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        // Both versions stay, hidden: the merge is the user's choice, not a loss.
        const std::optional<QByteArray> original = m_storage->readBytes(c.original);
        // The merge was made from these exact bytes; a file that is gone or differs in one byte
        // would lose a change the user never saw.
        if (!original || *original != seenOriginal)
            conflict(QStringLiteral("%1 已被其他裝置修改，請重新載入").arg(c.original));
        // One time for both backups, so they can be recognised as a pair.
        const std::string stamp = time ? *time : nowTimestamp();
        // The original is copied, not renamed, so its name stays occupied until the merged text is
        // written.
        setAside(c.original, stamp, [&](const QString &to) { return m_storage->createBytes(to, *original); });
        // Renaming takes the copy out of what findConflictCopies reports.
        setAside(c.copy, stamp, [&](const QString &to) { return m_storage->renameNew(c.copy, to); });
        // Last, once both versions are kept under their hidden names.
        m_storage->writeText(c.original, merged);
    });
}

} // namespace corvane
