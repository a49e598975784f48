#pragma once

#include "storage/folder_storage.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace corvane {

// What this computer wrote into a data folder's record files (settings, customers, order
// library, every case.json), kept on this computer and never in the shared folder, so
// that a sync tool's conflict copy can be merged three ways. For every write it keeps
// which version it replaced, and the texts of the latest versions. The version two
// conflicting copies both came from lies on this computer's own line of saves: it is the
// newest of them whose every change the other copy holds. The last version read or
// written is no base: it is one of the two sides.
class KeptVersions {
public:
    // `folder` on this computer holds the records of every data folder; `dataFolder` names
    // the one these belong to.
    KeptVersions(QString folder, QString dataFolder);

    // Failures are swallowed: keeping versions must never stop a save.
    void wrote(const QString &path, const QByteArray &written, const std::optional<QByteArray> &replaced);
    // The version `a` and `b` of the file both came from, when this computer's saves
    // tell it: one of them is this computer's, and what its saves started from is kept.
    // None when that is not known for sure.
    std::optional<QByteArray> commonBase(const QString &path, const QByteArray &a, const QByteArray &b) const;

    // How many writes, and how many versions' texts, a file keeps.
    static constexpr int kWrites = 256;
    static constexpr int kVersions = 32;

private:
    QString fileOf(const QString &path) const;
    QString versionFileOf(const QString &path, const std::string &hash) const;

    QString m_folder;
    QString m_dataFolder;
    mutable std::mutex m_mutex; // saves run on the window's thread and in import jobs
};

// Whether `path` (relative to the data folder) is a record file whose versions are kept.
bool isKeptRecordFile(const QString &path);

// A folder's storage that tells `kept` of every write of a record file. Everything else
// goes straight to `inner`: every member of FolderStorage is passed on, defaults too.
class VersionKeepingStorage final : public FolderStorage {
public:
    VersionKeepingStorage(std::shared_ptr<FolderStorage> inner, std::shared_ptr<KeptVersions> kept)
        : m_inner(std::move(inner)), m_kept(std::move(kept)) {}

    FolderStorage &inner() { return *m_inner; }
    const std::shared_ptr<KeptVersions> &kept() const { return m_kept; }

    bool exists(const QString &path) override { return m_inner->exists(path); }
    std::optional<std::string> readText(const QString &path) override { return m_inner->readText(path); }
    void writeText(const QString &path, std::string_view text) override;
    std::optional<QByteArray> readBytes(const QString &path) override { return m_inner->readBytes(path); }
    void writeBytes(const QString &path, const QByteArray &bytes) override;
    QStringList listDirs(const QString &path) override { return m_inner->listDirs(path); }
    QStringList listFiles(const QString &path) override { return m_inner->listFiles(path); }
    void mkdir(const QString &path) override { m_inner->mkdir(path); }
    void remove(const QString &path) override { m_inner->remove(path); }
    void writeTextChecked(const QString &path, std::string_view text,
                          const std::function<void()> &beforeReplace) override;
    bool createBytes(const QString &path, const QByteArray &bytes) override { return m_inner->createBytes(path, bytes); }
    bool renameNew(const QString &from, const QString &to) override { return m_inner->renameNew(from, to); }
    bool renameFolderNew(const QString &from, const QString &to) override { return m_inner->renameFolderNew(from, to); }
    void withWriteLock(const std::function<void()> &work) override { m_inner->withWriteLock(work); }
    int removeStaleTemporaries() override { return m_inner->removeStaleTemporaries(); }
    bool lockFilesOnly() const override { return m_inner->lockFilesOnly(); }
    int staleSizeMs() override { return m_inner->staleSizeMs(); }
    std::unique_ptr<FilePieces> openPieces(const QString &path) override { return m_inner->openPieces(path); }
    QStringList listTopFiles() override { return m_inner->listTopFiles(); }
    QStringList listTopDirs() override { return m_inner->listTopDirs(); }
    std::optional<FileSignature> signature(const QString &path) override { return m_inner->signature(path); }
    std::optional<FileSignature> folderSignature(const QString &path) override { return m_inner->folderSignature(path); }
    std::vector<SignedFolder> listDirsSigned(const QString &path) override { return m_inner->listDirsSigned(path); }
    bool isNetworkFolder() override { return m_inner->isNetworkFolder(); }

private:
    std::shared_ptr<FolderStorage> m_inner;
    std::shared_ptr<KeptVersions> m_kept;
};

} // namespace corvane
