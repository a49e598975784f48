/*
 * Wraps another storage and tallies the requests that pass through, as a total and by method name,
 * so a test can reset, run an operation and see what it cost. Each counted method records its name
 * first and then forwards its arguments unchanged to the inner storage. Three queries about the
 * storage itself (lockFilesOnly, staleSizeMs and isNetworkFolder) are forwarded without being
 * counted. Counting may happen on several threads at once: the total is atomic and the table of
 * names has a mutex.
 */
#pragma once

#include "storage/folder_storage.h"

#include <QHash>

#include <atomic>
#include <memory>
#include <mutex>

namespace corvane::test {

// Another storage, every call to it counted: one call is one request to the file system
// (a listing, a stat, a read, a write).
class CountingStorage final : public FolderStorage {
public:
    explicit CountingStorage(std::shared_ptr<FolderStorage> inner) : m_inner(std::move(inner)) {}

    qint64 calls() const { return m_calls; }
    // The calls by name ("signature", "listDirsSigned", …).
    QHash<QString, qint64> callsByName() const
    {
        // Returns a copy made under the lock, so the caller can go through it while other threads
        // keep counting.
        const std::lock_guard guard(m_mutex);
        return m_byName;
    }
    // Call this while no storage call is running: count raises the total before it takes the lock,
    // so a reset in between would leave the name counted but not the total.
    void reset()
    {
        const std::lock_guard guard(m_mutex);
        m_calls = 0;
        m_byName.clear();
    }

    // The comma operator runs count first and returns the value on its right. A call is therefore
    // counted even when the inner storage throws.
    bool exists(const QString &p) override { return count("exists"), m_inner->exists(p); }
    std::optional<std::string> readText(const QString &p) override { return count("readText"), m_inner->readText(p); }
    void writeText(const QString &p, std::string_view t) override { count("writeText"), m_inner->writeText(p, t); }
    std::optional<QByteArray> readBytes(const QString &p) override { return count("readBytes"), m_inner->readBytes(p); }
    void writeBytes(const QString &p, const QByteArray &b) override { count("writeBytes"), m_inner->writeBytes(p, b); }
    QStringList listDirs(const QString &p) override { return count("listDirs"), m_inner->listDirs(p); }
    QStringList listFiles(const QString &p) override { return count("listFiles"), m_inner->listFiles(p); }
    void mkdir(const QString &p) override { count("mkdir"), m_inner->mkdir(p); }
    void remove(const QString &p) override { count("remove"), m_inner->remove(p); }
    void writeTextChecked(const QString &p, std::string_view t, const std::function<void()> &c) override
    {
        // Whatever the inner storage does for itself during this call goes uncounted, as it does
        // not come back through this object.
        count("writeTextChecked"), m_inner->writeTextChecked(p, t, c);
    }
    bool createBytes(const QString &p, const QByteArray &b) override { return count("createBytes"), m_inner->createBytes(p, b); }
    bool renameNew(const QString &from, const QString &to) override { return count("renameNew"), m_inner->renameNew(from, to); }
    bool renameFolderNew(const QString &from, const QString &to) override
    {
        return count("renameFolderNew"), m_inner->renameFolderNew(from, to);
    }
    // Taking the lock counts as one call, and calls the work makes on this object add their own: a
    // locked block with one writeText counts two.
    void withWriteLock(const std::function<void()> &work) override { count("withWriteLock"), m_inner->withWriteLock(work); }
    int removeStaleTemporaries() override { return count("removeStaleTemporaries"), m_inner->removeStaleTemporaries(); }
    bool lockFilesOnly() const override { return m_inner->lockFilesOnly(); }
    int staleSizeMs() override { return m_inner->staleSizeMs(); } // asked once, then kept
    QStringList listTopFiles() override { return count("listTopFiles"), m_inner->listTopFiles(); }
    QStringList listTopDirs() override { return count("listTopDirs"), m_inner->listTopDirs(); }
    // Counts the opening only. The inner storage's object is returned as it is, so reads made
    // through it are not seen here.
    std::unique_ptr<FilePieces> openPieces(const QString &p) override { return count("openPieces"), m_inner->openPieces(p); }
    std::optional<FileSignature> signature(const QString &p) override { return count("signature"), m_inner->signature(p); }
    std::optional<FileSignature> folderSignature(const QString &p) override
    {
        return count("folderSignature"), m_inner->folderSignature(p);
    }
    std::vector<SignedFolder> listDirsSigned(const QString &p) override
    {
        return count("listDirsSigned"), m_inner->listDirsSigned(p);
    }
    bool isNetworkFolder() override { return m_inner->isNetworkFolder(); } // asked once, then kept

private:
    void count(const char *name)
    {
        ++m_calls;
        const std::lock_guard guard(m_mutex);
        // A name not seen before starts at zero, so methods never called are absent from the
        // table.
        ++m_byName[QLatin1String(name)];
    }
    std::shared_ptr<FolderStorage> m_inner;
    std::atomic<qint64> m_calls{0};
    // Mutable because callsByName is const and still has to lock it.
    mutable std::mutex m_mutex;
    QHash<QString, qint64> m_byName;
};

} // namespace corvane::test
