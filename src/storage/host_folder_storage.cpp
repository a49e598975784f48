#include "storage/host_folder_storage.h"

namespace corvane {

template <typename Call> auto HostFolderStorage::run(const QString &path, Call call)
{
    checkRelativePath(path);
    try {
        return call();
    } catch (const FileCommandError &e) {
        const QString &text = e.text();
        if (text.isEmpty())
            throw StorageError(QStringLiteral("檔案操作失敗"));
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

void HostFolderStorage::writeText(const QString &path, std::string_view text)
{
    run(path, [&] { m_commands.writeText(m_root, path, text); });
}

std::optional<QByteArray> HostFolderStorage::readBytes(const QString &path)
{
    return run(path, [&] { return m_commands.readBytes(m_root, path); });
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

} // namespace corvane
