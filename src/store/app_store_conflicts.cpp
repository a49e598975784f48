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
        // A copy already waiting was tried when it was taken in; it waits for the user.
        if (std::any_of(m_conflicts.begin(), m_conflicts.end(),
                        [&](const ConflictFile &c) { return c.copy == copy.copy; }))
            continue;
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
        if (!taken)
            continue;
        if (taken->merged) {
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
