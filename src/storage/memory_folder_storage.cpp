/*
 * Keeps a folder tree in two sorted containers: file contents under their full relative path, and
 * the set of folders. Writing or renaming to a path also enters the folders above it, so a stored
 * file's parents are found in `m_dirs`. Listing, removing and moving a folder walk the run of keys
 * that begin with "path/". Calls that take a path check it under the lock before using it.
 * `m_mutex` is recursive because some methods call others while holding it.
 */
#include "storage/memory_folder_storage.h"

namespace corvane {

namespace {

// Direct children of `path` among sorted keys: entries below "path/" with no further "/".
template <typename Keys> QStringList childrenOf(const Keys &keys, const QString &path)
{
    // The slash keeps siblings out: for "cases" the walk starts at "cases/", past "cases" and
    // "cases-old", and ends at the first key without that prefix.
    const QString prefix = path + u'/';
    QStringList names;
    for (auto it = keys.lower_bound(prefix); it != keys.end(); ++it) {
        const QString &key = [&]() -> const QString & {
            if constexpr (std::is_same_v<typename Keys::value_type, QString>)
                return *it;
            else
                return it->first;
        }();
        if (!key.startsWith(prefix))
            break;
        const QStringView rest = QStringView(key).mid(prefix.size());
        // With path "cases", the file "cases/12/case.json" leaves "12/case.json" and is skipped;
        // "12" is listed from `m_dirs`, where "cases/12" has its own entry.
        if (!rest.isEmpty() && !rest.contains(u'/'))
            names << rest.toString();
    }
    return names; // QString order is by UTF-16 code unit, as the map keeps them
}

// Removes what lies below `path` but not `path` itself. `erase` must return the iterator after the
// removed one, as the old one is no longer valid.
template <typename Keys, typename Erase> void eraseBelow(Keys &keys, const QString &path, Erase erase)
{
    const QString prefix = path + u'/';
    auto it = keys.lower_bound(prefix);
    while (it != keys.end()) {
        const QString &key = [&]() -> const QString & {
            if constexpr (std::is_same_v<typename Keys::value_type, QString>)
                return *it;
            else
                return it->first;
        }();
        if (!key.startsWith(prefix))
            break;
        it = erase(it);
    }
}

} // namespace

// Enters the folders above `path`, not its last part: "cases/12/case.json" adds "cases" and
// "cases/12". A path without "/" adds nothing.
void MemoryFolderStorage::registerParents(const QString &path)
{
    qsizetype cut = path.indexOf(u'/');
    while (cut > 0) {
        m_dirs.insert(path.left(cut));
        cut = path.indexOf(u'/', cut + 1);
    }
}

std::optional<FileSignature> MemoryFolderStorage::signature(const QString &path)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    const auto it = m_files.find(path);
    // A missing file gets a default signature, not nullopt: `listCases` remembers a folder without
    // case.json only when it has a signature.
    if (it == m_files.end())
        return FileSignature{};
    // No clock here: the content's hash stands for the time.
    return FileSignature{it->second.size(), 0, 0, static_cast<quint64>(qHash(it->second))};
}

bool MemoryFolderStorage::exists(const QString &path)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    return m_files.count(path) || m_dirs.count(path);
}

std::optional<QByteArray> MemoryFolderStorage::readBytes(const QString &path)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    const auto it = m_files.find(path);
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> MemoryFolderStorage::readText(const QString &path)
{
    // Takes no lock here: `readBytes` locks and hands back its own copy, so the decoding holds
    // nobody up.
    const auto bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    // Decoding replaces broken sequences, as a browser's decoder does.
    return QString::fromUtf8(*bytes).toStdString();
}

void MemoryFolderStorage::writeBytes(const QString &path, const QByteArray &bytes)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    registerParents(path);
    m_files[path] = bytes;
}

void MemoryFolderStorage::writeText(const QString &path, std::string_view text)
{
    writeBytes(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

QStringList MemoryFolderStorage::listDirs(const QString &path)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    return childrenOf(m_dirs, path);
}

QStringList MemoryFolderStorage::listFiles(const QString &path)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    return childrenOf(m_files, path);
}

void MemoryFolderStorage::mkdir(const QString &path)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    // The "x" is a filler last part that is never stored; it makes `registerParents` enter `path`
    // itself along with its parents.
    registerParents(path + QStringLiteral("/x"));
}

void MemoryFolderStorage::remove(const QString &path)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    // Works for a file or a folder, and a path that is not there is no error. The folders above
    // stay, even when left empty.
    m_files.erase(path);
    m_dirs.erase(path);
    eraseBelow(m_files, path, [this](auto it) { return m_files.erase(it); });
    eraseBelow(m_dirs, path, [this](auto it) { return m_dirs.erase(it); });
}

void MemoryFolderStorage::writeTextChecked(const QString &path, std::string_view text,
                                           const std::function<void()> &beforeReplace)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    // Runs under the lock, so no other thread can change the file between this check and the
    // write. If it throws, the old text stays.
    if (beforeReplace)
        beforeReplace();
    writeText(path, text);
}

bool MemoryFolderStorage::createBytes(const QString &path, const QByteArray &bytes)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(path);
    // The test and the write share one lock, so of two threads creating the same path only one
    // gets true.
    if (m_files.count(path) || m_dirs.count(path))
        return false;
    writeBytes(path, bytes);
    return true;
}

bool MemoryFolderStorage::renameNew(const QString &from, const QString &to)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(from);
    checkRelativePath(to);
    const auto it = m_files.find(from);
    if (it == m_files.end())
        throw StorageError(QStringLiteral("No such file or directory (os error 2)"));
    if (m_files.count(to) || m_dirs.count(to))
        return false;
    // Copied before the erase, which destroys the entry `it` points to.
    const QByteArray bytes = it->second;
    m_files.erase(it);
    registerParents(to);
    m_files[to] = bytes;
    return true;
}

bool MemoryFolderStorage::renameFolderNew(const QString &from, const QString &to)
{
    const std::lock_guard guard(m_mutex);
    checkRelativePath(from);
    checkRelativePath(to);
    if (!m_dirs.count(from))
        throw StorageError(QStringLiteral("No such file or directory (os error 2)"));
    // A taken target answers false with nothing moved, also when `from` equals `to`; a missing
    // source has already thrown.
    if (m_files.count(to) || m_dirs.count(to))
        return false;
    const QString below = from + u'/';
    // The renamed entries are gathered apart and merged after the walks, so the loops meet old
    // names only. Moving "a" to "b" turns "a/c/d" into "b" + "/c/d".
    std::map<QString, QByteArray> files;
    for (auto it = m_files.lower_bound(below); it != m_files.end() && it->first.startsWith(below);) {
        files.emplace(to + it->first.mid(from.size()), std::move(it->second));
        it = m_files.erase(it);
    }
    std::set<QString> dirs{to};
    for (auto it = m_dirs.lower_bound(below); it != m_dirs.end() && it->startsWith(below);) {
        dirs.insert(to + it->mid(from.size()));
        it = m_dirs.erase(it);
    }
    m_dirs.erase(from);
    registerParents(to);
    m_files.merge(files);
    m_dirs.merge(dirs);
    return true;
}

QStringList MemoryFolderStorage::listTopFiles()
{
    const std::lock_guard guard(m_mutex);
    QStringList names;
    // The top level has its own listing because `checkRelativePath` refuses the empty path
    // `listFiles` would need.
    for (const auto &[path, bytes] : m_files)
        if (!path.contains(u'/') && !path.startsWith(u'.'))
            names << path;
    return names;
}

QStringList MemoryFolderStorage::listTopDirs()
{
    const std::lock_guard guard(m_mutex);
    QStringList names;
    for (const QString &path : m_dirs)
        if (!path.contains(u'/') && !path.startsWith(u'.'))
            names << path;
    return names;
}

void MemoryFolderStorage::withWriteLock(const std::function<void()> &work)
{
    // A lock apart from `m_mutex`: it holds off other callers of `withWriteLock`, while single
    // reads and writes from other threads go on.
    const std::lock_guard guard(m_writeLock);
    work();
}

} // namespace corvane
