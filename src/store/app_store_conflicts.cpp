// Sync tools' conflict copies: taken in as they arrive, merged three ways when this
// computer knows the version both came from, else kept waiting for the user's choice.
#include "store/app_store.h"

#include "model/record_codec.h"
#include "model/utf8.h"
#include "storage/data_folder_repository.h"
#include "storage/kept_versions.h"

#include <algorithm>

namespace corvane {

namespace {

KeptVersions *keptVersionsOf(DataFolderRepository &repo)
{
    auto *keeping = dynamic_cast<VersionKeepingStorage *>(&repo.storage());
    return keeping ? keeping->kept().get() : nullptr;
}

} // namespace

bool AppStore::takeInConflictCopies(const std::vector<ConflictCopy> &found)
{
    if (!m_repo)
        return false;
    const std::shared_ptr<DataFolderRepository> repo = m_repo;
    KeptVersions *kept = keptVersionsOf(*repo);
    const DataFolderRepository::BaseOf baseOf = [kept](const QString &path, const QByteArray &current,
                                                       const QByteArray &copy) -> std::optional<QByteArray> {
        return kept ? kept->commonBase(path, current, copy) : std::nullopt;
    };
    QStringList merged;
    bool waitingChanged = false;
    for (const ConflictCopy &copy : found) {
        // A copy already waiting is tried again only once its file has changed: another
        // save may have brought what makes the merge clean.
        // Both files as they are now: a new copy may come under the name of an old one.
        std::optional<std::array<qint64, 8>> original;
        try {
            const std::optional<FileSignature> file = repo->storage().signature(copy.original);
            const std::optional<FileSignature> copied = repo->storage().signature(copy.copy);
            if (file && copied)
                original = std::array<qint64, 8>{file->size,      file->modifiedNs,   file->changedNs,
                                                 qint64(file->identity), copied->size, copied->modifiedNs,
                                                 copied->changedNs, qint64(copied->identity)};
        } catch (const std::exception &) {
        }
        const auto tried = m_conflictsTried.constFind(copy.copy);
        if (tried != m_conflictsTried.cend() && original && tried.value() == *original)
            continue;
        if (original)
            m_conflictsTried.insert(copy.copy, *original);
        std::optional<DataFolderRepository::TakenCopy> taken;
        try {
            taken = repo->takeInConflictCopy(copy, baseOf, m_clock.timestamp());
        } catch (const std::exception &) {
            // Busy or away for a moment: the copy is still there, the next look tries again.
            const ConflictFile waiting{copy.original, copy.copy};
            if (std::find(m_conflicts.begin(), m_conflicts.end(), waiting) == m_conflicts.end()) {
                m_conflicts.push_back(waiting);
                waitingChanged = true;
            }
            continue;
        }
        const auto forget = [&] {
            m_conflictsTried.remove(copy.copy);
            if (std::erase_if(m_conflicts, [&](const ConflictFile &c) { return c.copy == copy.copy; }) > 0)
                waitingChanged = true;
        };
        if (!taken) {
            forget();
            continue;
        }
        if (taken->merged) {
            forget();
            const QString &original = taken->copy.original;
            if (original == u"settings.json")
                merged << QStringLiteral("設定");
            else if (original == u"customers.json")
                merged << QStringLiteral("客戶資料");
            else if (original == u"order-library.json")
                merged << QStringLiteral("下單資料庫");
            else {
                const QString folder = original.section(u'/', 1, 1);
                const auto it = std::find_if(m_state.cases.begin(), m_state.cases.end(),
                                             [&](const CaseEntry &e) { return e.folder == folder; });
                merged << QStringLiteral("案件 %1").arg(it != m_state.cases.end() ? qs(it->record->id) : folder);
            }
            continue;
        }
        const ConflictFile waiting{taken->copy.original, taken->copy.copy};
        if (waiting.copy != copy.copy) {
            m_conflictsTried.remove(copy.copy);
            original.reset(); // renamed: tried again once, under its new name, at the next look
        }
        if (original)
            m_conflictsTried.insert(waiting.copy, *original);
        if (std::find(m_conflicts.begin(), m_conflicts.end(), waiting) == m_conflicts.end()) {
            m_conflicts.push_back(waiting);
            waitingChanged = true;
        }
    }

    if (waitingChanged)
        emit folderChecked();
    if (merged.isEmpty())
        return false;
    merged.removeDuplicates();
    notify(QStringLiteral("已合併其他電腦同時修改的版本：%1").arg(merged.join(QStringLiteral("、"))));
    pickUp(nullptr); // what the merge wrote
    return true;
}

bool AppStore::forgetGoneConflicts()
{
    if (!m_repo || m_conflicts.empty())
        return false;
    const size_t before = m_conflicts.size();
    try {
        std::erase_if(m_conflicts, [&](const ConflictFile &c) { return !m_repo->storage().exists(c.copy); });
    } catch (const std::exception &) {
        return false;
    }
    if (m_conflicts.size() == before)
        return false;
    emit folderChecked();
    return true;
}

void AppStore::checkFolder()
{
    if (!m_repo)
        return;
    m_repo->storage().removeStaleTemporaries();
    m_conflicts.clear();
    m_conflictsTried.clear();
    try {
        takeInConflictCopies(m_repo->findConflictCopies());
    } catch (const std::exception &) {
        // A folder away for a moment: the next look tries again.
    }
    emit folderChecked();
}

std::pair<QByteArray, QByteArray> AppStore::conflictVersions(const ConflictFile &conflict)
{
    if (!m_repo)
        return {};
    return {m_repo->readFile(conflict.original).value_or(QByteArray()),
            m_repo->readFile(conflict.copy).value_or(QByteArray())};
}

std::optional<QByteArray> AppStore::conflictBase(const ConflictFile &conflict)
{
    if (!m_repo)
        return std::nullopt;
    KeptVersions *kept = keptVersionsOf(*m_repo);
    const auto [current, copy] = conflictVersions(conflict);
    return kept ? kept->commonBase(conflict.original, current, copy) : std::nullopt;
}

} // namespace corvane
