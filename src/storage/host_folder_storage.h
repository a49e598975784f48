/*
 * Declares the storage that keeps the data in a real folder, and the state its calls share. That
 * state is the root, the commands working under it, what was learnt about locking and the mount,
 * and a table of the write locks held per thread. A save runs inside withWriteLock, and its writes
 * must happen on that same thread, or they will not find the lock to check again.
 */
#pragma once

#include "platform/file_commands.h"
#include "storage/folder_storage.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace corvane {

// The data folder on disk, through the confined file commands.
class HostFolderStorage final : public FolderStorage {
public:
    explicit HostFolderStorage(QString root, FileCommands commands = {})
        : m_root(std::move(root)), m_commands(std::move(commands)) {}

    const QString &root() const { return m_root; }

    bool exists(const QString &path) override;
    std::optional<std::string> readText(const QString &path) override;
    void writeText(const QString &path, std::string_view text) override;
    std::optional<QByteArray> readBytes(const QString &path) override;
    void writeBytes(const QString &path, const QByteArray &bytes) override;
    QStringList listDirs(const QString &path) override;
    QStringList listFiles(const QString &path) override;
    void mkdir(const QString &path) override;
    void remove(const QString &path) override;
    void writeTextChecked(const QString &path, std::string_view text,
                          const std::function<void()> &beforeReplace) override;
    bool createBytes(const QString &path, const QByteArray &bytes) override;
    bool renameNew(const QString &from, const QString &to) override;
    bool renameFolderNew(const QString &from, const QString &to) override;
    QStringList listTopFiles() override;
    QStringList listTopDirs() override;
    std::unique_ptr<FilePieces> openPieces(const QString &path) override;
    std::optional<FileSignature> signature(const QString &path) override;
    std::optional<FileSignature> folderSignature(const QString &path) override;
    std::vector<SignedFolder> listDirsSigned(const QString &path) override;
    bool isNetworkFolder() override;
    void withWriteLock(const std::function<void()> &work) override;
    int removeStaleTemporaries() override;
    // Stays false until withWriteLock has met a folder that gave a lock file but no system lock,
    // so it tells something only after a first locked save.
    bool lockFilesOnly() const override { return m_lockFilesOnly; }
    int staleSizeMs() override;

private:
    // Its return type is deduced, so the definition must come before the first use in the .cpp,
    // and it can be called only there.
    template <typename Call> auto run(const QString &path, Call call);
    // The lock this thread holds on the folder, if any: writes under it check it once
    // more before they replace a file.
    const FolderWriteLock *heldLock();
    BeforeReplace guarded(const std::function<void()> &beforeReplace);

    QString m_root;
    FileCommands m_commands;
    std::atomic<bool> m_lockFilesOnly = false;
    // Becomes 0 or 1 at the first staleSizeMs and is kept from then on.
    std::atomic<int> m_network = -1; // unknown yet
    // Guards m_held alone and is not held while the work runs.
    std::mutex m_heldMutex;
    // Pointers are borrowed from withWriteLock, which owns each lock and erases its entry before
    // releasing it.
    std::map<std::thread::id, const FolderWriteLock *> m_held;
};

} // namespace corvane
