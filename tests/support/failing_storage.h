#pragma once

#include "storage/folder_storage.h"

#include <functional>
#include <memory>

namespace corvane::test {

// Another storage that fails its Nth write (1 = the next one) with an I/O error, as a
// full disk or a vanished network share would.
class FailingStorage final : public FolderStorage {
public:
    explicit FailingStorage(std::shared_ptr<FolderStorage> inner) : m_inner(std::move(inner)) {}

    void failWrite(int n) { m_failAt = m_writes + n; }
    // `edit` rewrites the stored text of each of the next `times` case files just before
    // they are replaced, behind the write lock: another computer whose tool ignores the
    // lock getting its save in first.
    void replaceBehindLock(int times, std::function<std::string(const std::string &)> edit)
    {
        m_behindLock = times;
        m_behindLockEdit = std::move(edit);
    }
    // `meanwhile` runs before each of the next `times` locked writes, outside the lock:
    // another computer getting its save in first.
    void beforeLockedWrites(int times, std::function<void()> meanwhile)
    {
        m_beforeLocked = times;
        m_meanwhile = std::move(meanwhile);
    }

    bool exists(const QString &p) override { return m_inner->exists(p); }
    std::optional<std::string> readText(const QString &p) override { return m_inner->readText(p); }
    std::optional<QByteArray> readBytes(const QString &p) override { return m_inner->readBytes(p); }
    QStringList listDirs(const QString &p) override { return m_inner->listDirs(p); }
    QStringList listFiles(const QString &p) override { return m_inner->listFiles(p); }
    void writeText(const QString &p, std::string_view t) override
    {
        countWrite();
        m_inner->writeText(p, t);
    }
    void writeBytes(const QString &p, const QByteArray &b) override
    {
        countWrite();
        m_inner->writeBytes(p, b);
    }
    void mkdir(const QString &p) override
    {
        countWrite();
        m_inner->mkdir(p);
    }
    void remove(const QString &p) override
    {
        countWrite();
        m_inner->remove(p);
    }
    void writeTextChecked(const QString &p, std::string_view t, const std::function<void()> &check) override
    {
        countWrite();
        if (m_behindLock > 0 && p.endsWith(QStringLiteral("/case.json"))) {
            if (const std::optional<std::string> stored = m_inner->readText(p)) {
                --m_behindLock;
                m_inner->writeText(p, m_behindLockEdit(*stored));
            }
        }
        m_inner->writeTextChecked(p, t, check);
    }
    bool createBytes(const QString &p, const QByteArray &b) override
    {
        countWrite();
        return m_inner->createBytes(p, b);
    }
    bool renameNew(const QString &from, const QString &to) override
    {
        countWrite();
        return m_inner->renameNew(from, to);
    }
    bool renameFolderNew(const QString &from, const QString &to) override
    {
        countWrite();
        return m_inner->renameFolderNew(from, to);
    }
    void withWriteLock(const std::function<void()> &work) override
    {
        if (m_lockDepth == 0 && m_beforeLocked > 0) {
            --m_beforeLocked;
            m_meanwhile();
        }
        ++m_lockDepth;
        try {
            m_inner->withWriteLock(work);
        } catch (...) {
            --m_lockDepth;
            throw;
        }
        --m_lockDepth;
    }
    int removeStaleTemporaries() override { return m_inner->removeStaleTemporaries(); }
    QStringList listTopFiles() override { return m_inner->listTopFiles(); }
    std::optional<FileSignature> signature(const QString &p) override { return m_inner->signature(p); }

private:
    void countWrite()
    {
        if (++m_writes == m_failAt)
            throw StorageError(QStringLiteral("No space left on device (os error 28)"));
    }

    std::shared_ptr<FolderStorage> m_inner;
    int m_writes = 0;
    int m_failAt = -1;
    int m_beforeLocked = 0;
    int m_behindLock = 0;
    std::function<std::string(const std::string &)> m_behindLockEdit;
    int m_lockDepth = 0;
    std::function<void()> m_meanwhile;
};

} // namespace corvane::test
