// Cloud drives' conflict copies beside the folder's files, and keeping one version.
#include "storage/data_folder_repository.h"

#include "model/merge.h"
#include "model/record_codec.h"
#include "model/utf8.h"
#include "platform/path_rules.h"
#include "storage/repository_io.h"

#include <QCryptographicHash>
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
    // Ours, taken in and waiting for the user: "case.conflict-0123456789ab.json".
    if (middle.startsWith(QStringLiteral(".conflict-")))
        return true;
    // OneDrive: "case-DESKTOP-AB12.json".
    return middle.startsWith(u'-') && middle.size() > 1;
}

namespace {

std::vector<ConflictCopy> topConflictCopies(FolderStorage &storage)
{
    std::vector<ConflictCopy> found;
    const QStringList top = storage.listTopFiles();
    for (const QString &original : {kSettingsFile, kCustomersFile, kOrderLibraryFile})
        for (const QString &name : top)
            if (isConflictCopyName(name, original))
                found.push_back({original, name});
    return found;
}

} // namespace

std::vector<ConflictCopy> DataFolderRepository::findConflictCopies(bool onlyChanged, const QStringList *caseFolders)
{
    std::vector<ConflictCopy> found = topConflictCopies(*m_storage);
    const QStringList folders = caseFolders ? *caseFolders : m_storage->listDirs(kCasesFolder);
    for (ConflictCopy &copy : findCaseConflictCopies(onlyChanged, folders, [&](qsizetype at) {
             return m_storage->folderSignature(kCasesFolder + u'/' + folders[at]);
         }))
        found.push_back(std::move(copy));
    return found;
}

std::vector<ConflictCopy> DataFolderRepository::findConflictCopies(bool onlyChanged, const CaseFolderScan &scan)
{
    std::vector<ConflictCopy> found = topConflictCopies(*m_storage);
    // A copy arriving changes its folder's time, so its folder is among those looked into.
    if (onlyChanged && !scan.full) {
        for (qsizetype at : scan.lookedInto)
            addCaseConflictCopies(scan.folders[at], found);
    } else {
        for (const QString &folder : scan.folders)
            addCaseConflictCopies(folder, found);
    }
    return found;
}

void DataFolderRepository::addCaseConflictCopies(const QString &folder, std::vector<ConflictCopy> &found)
{
    if (isWindowsDeviceName(folder))
        return; // listed as damaged with the cases; nothing in it can be read
    for (const QString &name : m_storage->listFiles(kCasesFolder + u'/' + folder))
        if (isConflictCopyName(name, kCaseFile))
            found.push_back({casePath(folder, kCaseFile), casePath(folder, name)});
}

std::vector<ConflictCopy>
DataFolderRepository::findCaseConflictCopies(bool onlyChanged, const QStringList &folders,
                                             const std::function<std::optional<FileSignature>(qsizetype)> &signatureOf)
{
    std::vector<ConflictCopy> found;
    const std::lock_guard guard(m_copyLookMutex);
    QHash<QString, FileSignature> seen;
    seen.reserve(folders.size());
    for (qsizetype at = 0; at < folders.size(); ++at) {
        const QString &folder = folders[at];
        if (isWindowsDeviceName(folder))
            continue; // listed as damaged with the cases; nothing in it can be read
        const std::optional<FileSignature> signature = signatureOf(at);
        if (signature)
            seen.insert(folder, *signature);
        // A folder whose signature says nothing is always listed.
        if (onlyChanged && signature && m_copyLookFolders.value(folder, FileSignature{}) == *signature)
            continue;
        addCaseConflictCopies(folder, found);
    }
    m_copyLookFolders = std::move(seen);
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
        const std::string stamp = time ? *time : nowTimestamp();
        if (!keepCopy) {
            backup = setAside(c.copy, stamp, [&](const QString &to) { return m_storage->renameNew(c.copy, to); });
            return;
        }
        const std::optional<QByteArray> copy = m_storage->readBytes(c.copy);
        if (!copy)
            conflict(QStringLiteral("%1 已被其他裝置處理，請重新載入").arg(c.copy));
        if (const std::optional<QByteArray> original = m_storage->readBytes(c.original))
            backup = setAside(c.original, stamp, [&](const QString &to) { return m_storage->createBytes(to, *original); });
        // Written as a new file, not renamed into place: a rename keeps the copy's old
        // time, and a sync tool may then see nothing to send.
        m_storage->writeBytes(c.original, *copy);
        setAside(c.copy, stamp, [&](const QString &to) { return m_storage->renameNew(c.copy, to); });
    });
    return backup;
}

namespace {

// The shop's record a file holds, read back as the program reads it; what would not
// read back is no merge to store.
std::optional<Json> asStoredRecord(const QString &original, Json json)
{
    try {
        if (original == kSettingsFile)
            return recordToJson(recordFromJson<Settings>(std::move(json)));
        if (original == kCustomersFile)
            return recordToJson(recordFromJson<CustomerEnvelope>(std::move(json)));
        if (original == kOrderLibraryFile)
            return recordToJson(recordFromJson<OrderLibraryEnvelope>(std::move(json)));
        if (original.endsWith(u'/' + kCaseFile))
            return recordToJson(recordFromJson<CaseRecord>(std::move(json)));
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

std::optional<Json> parsedObject(const QByteArray &bytes)
{
    try {
        Json json = parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (json.is_object())
            return json;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

std::string updatedAtOf(const Json &record)
{
    const auto it = record.find("updatedAt");
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The name a waiting copy is kept under: the same on every computer for the same text,
// so two computers taking in one copy at once end with one file.
QString waitingName(const QString &original, const QByteArray &copy)
{
    const qsizetype dot = original.lastIndexOf(u'.');
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(copy, QCryptographicHash::Sha256).toHex().left(12));
    return original.left(dot) + QStringLiteral(".conflict-") + hash + original.mid(dot);
}

} // namespace

std::optional<DataFolderRepository::TakenCopy>
DataFolderRepository::takeInConflictCopy(const ConflictCopy &c, const BaseOf &baseOf, Time time)
{
    std::optional<TakenCopy> taken;
    m_storage->withWriteLock([&] {
        requireOpenFolder();
        const std::optional<QByteArray> copy = m_storage->readBytes(c.copy);
        if (!copy)
            return; // another computer took it in
        const std::string stamp = time ? *time : nowTimestamp();
        const std::optional<QByteArray> current = m_storage->readBytes(c.original);
        const auto setCopyAside = [&] {
            setAside(c.copy, stamp, [&](const QString &to) { return m_storage->renameNew(c.copy, to); });
            taken = TakenCopy{c, true};
        };
        if (current && *current == *copy) {
            setCopyAside();
            return;
        }
        const std::optional<Json> mine = current ? parsedObject(*current) : std::nullopt;
        const std::optional<Json> theirs = parsedObject(*copy);
        const std::optional<QByteArray> baseBytes = mine && theirs && baseOf ? baseOf(c.original, *current, *copy)
                                                                            : std::nullopt;
        const std::optional<Json> base = baseBytes ? parsedObject(*baseBytes) : std::nullopt;
        // Each save is stamped after the version it replaced: a side stamped no later than
        // the base cannot have come from it, so the base is not theirs in common.
        const auto cameFromBase = [&](const Json &side) {
            return side == *base || updatedAtOf(side) > updatedAtOf(*base);
        };
        if (base && cameFromBase(*mine) && cameFromBase(*theirs)) {
            MergeOptions options;
            const qsizetype cut = c.original.lastIndexOf(u'/');
            if (cut > 0) {
                const QString folder = c.original.left(cut);
                options.fileExists = [&](const std::string &relative) {
                    return m_storage->exists(folder + u'/' + qs(relative));
                };
            }
            MergeResult merge = mergeRecords(base, *mine, *theirs, options);
            if (merge.conflicts.empty()) {
                if (merge.merged == *mine) {
                    setCopyAside();
                    return;
                }
                if (merge.merged == *theirs) {
                    m_storage->writeBytes(c.original, *copy);
                    setCopyAside();
                    return;
                }
                // A new version: an editor still holding either side must not save over it.
                merge.merged["updatedAt"] = stampAfter(std::max(updatedAtOf(*mine), updatedAtOf(*theirs)), stamp);
                if (const std::optional<Json> record = asStoredRecord(c.original, std::move(merge.merged))) {
                    m_storage->writeText(c.original, serializeRecord(*record));
                    setCopyAside();
                    return;
                }
            }
        }
        // Waits for the user, under a name no sync tool prunes.
        const QString name = waitingName(c.original, *copy);
        if (c.copy == name || m_storage->renameNew(c.copy, name)) {
            taken = TakenCopy{{c.original, name}, false};
            return;
        }
        if (m_storage->readBytes(name) == copy) {
            // Taken in already, by another computer: this one is the same text again.
            setAside(c.copy, stamp, [&](const QString &to) { return m_storage->renameNew(c.copy, to); });
            taken = TakenCopy{{c.original, name}, false};
            return;
        }
        taken = TakenCopy{c, false};
    });
    return taken;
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
