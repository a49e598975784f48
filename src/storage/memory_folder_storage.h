#pragma once

#include "storage/folder_storage.h"

#include <map>
#include <mutex>
#include <set>

namespace corvane {

// A data folder kept in memory: the preview and the demonstration data. Unlike the
// disk, names beginning with "." are listed.
class MemoryFolderStorage final : public FolderStorage {
public:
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
    std::optional<FileSignature> signature(const QString &path) override;
    void withWriteLock(const std::function<void()> &work) override;

private:
    void registerParents(const QString &path);

    // Long work (an import) may use the folder from another thread.
    std::recursive_mutex m_mutex;
    std::recursive_mutex m_writeLock;
    std::map<QString, QByteArray> m_files;
    std::set<QString> m_dirs;
};

} // namespace corvane
