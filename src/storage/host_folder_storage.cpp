/*
 * Carries out storage calls on a disk folder by handing them to FileCommands together with the
 * root, and turns failures into StorageError. Most go through run, which checks the relative path
 * first and translates what is thrown. withWriteLock notes its lock under the calling thread's id;
 * text writes on that thread find it there through heldLock and guarded, and check it again just
 * before the replace. Folder signatures are taken straight from the file system instead.
 */
#include "storage/host_folder_storage.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>

namespace corvane {

// The path check stands outside the try, so its StorageError reaches the caller as it is. Whatever
// `call` returns is handed back, void included; only FileCommandError and std::bad_alloc are
// translated.
template <typename Call> auto HostFolderStorage::run(const QString &path, Call call)
{
    checkRelativePath(path);
    try {
        return call();
    } catch (const FileCommandError &e) {
        const QString &text = e.text();
        if (text.isEmpty())
            throw StorageError(QStringLiteral("檔案操作失敗"));
        // The kind of error is told from the message alone: one containing "outside" gives
        // InvalidPath, any other Io. Rewording such a message in FileCommands changes the code
        // that callers see.
        throw StorageError(text, text.contains(QStringLiteral("outside"))
                                     ? StorageErrorCode::InvalidPath
                                     : StorageErrorCode::Io);
    } catch (const std::bad_alloc &) {
        throw StorageError(QStringLiteral("檔案操作失敗：記憶體不足"));
    }
}

bool HostFolderStorage::exists(const QString &path)
{
    return run(path, [&] { return m_commands.exists(m_root, path); });
}

std::optional<std::string> HostFolderStorage::readText(const QString &path)
{
    return run(path, [&] { return m_commands.readText(m_root, path); });
}

// The mutex covers the lookup only. The pointer stays good afterwards because the entry belongs to
// this very thread, and withWriteLock removes it before the lock goes.
const FolderWriteLock *HostFolderStorage::heldLock()
{
    const std::lock_guard guard(m_heldMutex);
    const auto it = m_held.find(std::this_thread::get_id());
    return it == m_held.end() ? nullptr : it->second;
}

BeforeReplace HostFolderStorage::guarded(const std::function<void()> &beforeReplace)
{
    const FolderWriteLock *lock = heldLock();
    // With no lock, or one that uses no lock file, the caller's hook goes on unchanged, empty or
    // not.
    if (!lock || !lock->usesLockFile())
        return beforeReplace;
    // The lock is borrowed, so the result must be used before withWriteLock returns. It is checked
    // first: if that throws, the caller's hook does not run.
    return [lock, beforeReplace] {
        lock->checkStillHeld();
        if (beforeReplace)
            beforeReplace();
    };
}

void HostFolderStorage::writeText(const QString &path, std::string_view text)
{
    // Even without a hook of its own, a plain write goes through guarded, to get the last check
    // under a lock file.
    run(path, [&] { m_commands.writeText(m_root, path, text, guarded({})); });
}

std::optional<QByteArray> HostFolderStorage::readBytes(const QString &path)
{
    return run(path, [&] { return m_commands.readBytes(m_root, path); });
}

std::unique_ptr<FilePieces> HostFolderStorage::openPieces(const QString &path)
{
    struct Opened final : FilePieces {
        // Borrowed: the pieces must not outlive the storage that opened them.
        HostFolderStorage *storage = nullptr;
        QString path;
        std::unique_ptr<InputFile> file;
        qsizetype read(char *into, qsizetype size) override
        {
            // Through run again for each piece, so that a FileCommandError in the middle of a file
            // becomes a StorageError too.
            return storage->run(path, [&] { return file->read(into, size); });
        }
    };
    std::unique_ptr<InputFile> file = run(path, [&] { return m_commands.openInput(m_root, path); });
    if (!file)
        return nullptr;
    auto opened = std::make_unique<Opened>();
    opened->storage = this;
    opened->path = path;
    opened->file = std::move(file);
    return opened;
}

void HostFolderStorage::writeBytes(const QString &path, const QByteArray &bytes)
{
    run(path, [&] { m_commands.writeBytes(m_root, path, bytes); });
}

QStringList HostFolderStorage::listDirs(const QString &path)
{
    return run(path, [&] { return m_commands.listDirs(m_root, path); });
}

QStringList HostFolderStorage::listFiles(const QString &path)
{
    return run(path, [&] { return m_commands.listFiles(m_root, path); });
}

void HostFolderStorage::mkdir(const QString &path)
{
    run(path, [&] { m_commands.mkdir(m_root, path); });
}

void HostFolderStorage::remove(const QString &path)
{
    run(path, [&] { m_commands.remove(m_root, path); });
}

void HostFolderStorage::writeTextChecked(const QString &path, std::string_view text,
                                         const std::function<void()> &beforeReplace)
{
    run(path, [&] { m_commands.writeText(m_root, path, text, guarded(beforeReplace)); });
}

bool HostFolderStorage::createBytes(const QString &path, const QByteArray &bytes)
{
    return run(path, [&] { return m_commands.createBytes(m_root, path, bytes); });
}

bool HostFolderStorage::renameNew(const QString &from, const QString &to)
{
    // run checks a single path, here `to`, so `from` has to be checked by hand.
    checkRelativePath(from);
    return run(to, [&] { return m_commands.renameNew(m_root, from, to); });
}

bool HostFolderStorage::renameFolderNew(const QString &from, const QString &to)
{
    checkRelativePath(from);
    return run(to, [&] { return m_commands.renameFolderNew(m_root, from, to); });
}

void HostFolderStorage::withWriteLock(const std::function<void()> &work)
{
    std::unique_ptr<FolderWriteLock> lock;
    // The lock file's name gives run a path to check; run is used here for translating the errors
    // of taking the lock.
    run(FileCommands::lockFileName(), [&] { lock = m_commands.lockFolder(m_root); });
    // A network folder takes the lock file as well: that is no reason to warn anyone.
    if (lock->usesLockFile() && !lock->hasOsLock())
        m_lockFilesOnly = true;
    const auto thread = std::this_thread::get_id();
    {
        const std::lock_guard guard(m_heldMutex);
        m_held[thread] = lock.get();
    }
    // Declared after `lock` and so destroyed before it: the map entry goes while the lock still
    // exists, also when `work` throws.
    struct Forget {
        HostFolderStorage *self;
        std::thread::id thread;
        ~Forget()
        {
            const std::lock_guard guard(self->m_heldMutex);
            self->m_held.erase(thread);
        }
    } forget{this, thread};
    // Outside run, so what `work` throws arrives unchanged.
    work();
}

std::optional<FileSignature> HostFolderStorage::signature(const QString &path)
{
    const std::optional<FileStat> stat = run(path, [&] { return m_commands.stat(m_root, path); });
    // A missing file gives the default signature, size -1, which can be compared like any other;
    // nullopt would mean that the storage cannot tell.
    if (!stat)
        return FileSignature{};
    return FileSignature{stat->size, stat->modifiedNs, stat->changedNs, stat->identity};
}

std::optional<FileSignature> HostFolderStorage::folderSignature(const QString &path)
{
    checkRelativePath(path);
    // Only its time is looked at: nothing is read or written through this path.
#ifdef Q_OS_WIN
    // mingw's std::filesystem reads times to the second: a change within the same second
    // would go unseen. The file system's own time, to the millisecond and more.
    const QFileInfo info(m_root + u'/' + path);
    // Size -1 for a missing folder and 0 for an existing one keep the two apart whatever the times
    // are.
    if (!info.isDir())
        return FileSignature{};
    const QDateTime time = info.lastModified();
    if (!time.isValid())
        return std::nullopt;
    // Milliseconds to nanoseconds: 1500 becomes 1500000000.
    return FileSignature{0, time.toMSecsSinceEpoch() * 1000000, 0, 0};
#else
    std::error_code error;
    const std::filesystem::path folder(QFile::encodeName(m_root + u'/' + path).toStdString());
    if (!std::filesystem::is_directory(folder, error))
        return FileSignature{};
    const auto time = std::filesystem::last_write_time(folder, error);
    if (error)
        return std::nullopt;
    // The clock's epoch is left to the library, so the number serves for comparing with others
    // taken this way, not as a date.
    return FileSignature{0, qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count()),
                         0, 0};
#endif
}

QStringList HostFolderStorage::listTopFiles()
{
    // The empty path lists the root itself; the lock file's name is only what run checks.
    return run(FileCommands::lockFileName(), [&] { return m_commands.listFiles(m_root, QString()); });
}

QStringList HostFolderStorage::listTopDirs()
{
    return run(FileCommands::lockFileName(), [&] { return m_commands.listDirs(m_root, QString()); });
}

int HostFolderStorage::staleSizeMs()
{
    // Asked on first use and remembered, so later calls do not query the mount again.
    if (m_network < 0)
        m_network = m_commands.isNetworkFolder(m_root) ? 1 : 0;
    // sshfs and rclone keep a file's attributes for a second by default.
    return m_network == 1 ? 1200 : 0;
}

int HostFolderStorage::removeStaleTemporaries()
{
    try {
        return m_commands.removeStaleTemporaries(m_root);
    } catch (const std::exception &) {
        return 0; // tidying up is no reason to fail anything
    }
}

} // namespace corvane
