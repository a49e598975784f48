#pragma once

#include "platform/file_commands.h"
#include "storage/folder_storage.h"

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
    QStringList listTopFiles() override;
    void withWriteLock(const std::function<void()> &work) override;
    int removeStaleTemporaries() override;

private:
    template <typename Call> auto run(const QString &path, Call call);

    QString m_root;
    FileCommands m_commands;
};

} // namespace corvane
