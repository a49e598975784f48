#include "store/store_change.h"

#include "storage/data_folder_repository.h"
#include "storage/storage_error.h"
#include "store/notices.h"
#include "store/store_state.h"

namespace corvane {

StoreChanges::StoreChanges(StoreState &state, Notices &notices, Reload reload)
    : m_state(state), m_notices(notices), m_reload(std::move(reload))
{
}

void StoreChanges::apply(const std::function<void(DataFolderRepository &)> &step, Shown shown)
{
    if (!m_state.repo())
        throw StorageError(QStringLiteral("尚未開啟資料夾"));
    const std::shared_ptr<DataFolderRepository> repo = m_state.repo();
    struct Warn {
        StoreChanges *changes;
        DataFolderRepository &repo;
        ~Warn()
        {
            if (const std::optional<QString> &root = changes->m_state.root())
                changes->m_notices.warnIfLockFilesOnly(*root, repo);
        }
    } warn{this, *repo};
    try {
        step(*repo);
        if (shown == Shown::ByStep)
            emit m_state.changed();
        else
            m_reload(*repo);
    } catch (const StorageError &e) {
        if (e.code() == StorageErrorCode::Conflict) {
            // Said before the reload, so that what an editor says of its merged edits
            // while the newer version comes in is the last word.
            if (!m_quietConflicts)
                m_notices.notify(refusedNotice(e), QStringLiteral("error"));
            try {
                m_reload(*repo);
            } catch (const std::exception &) {
                // The conflict is what the user must hear about.
            }
        } else {
            m_notices.notify(messageOr(e, QStringLiteral("操作失敗")), QStringLiteral("error"));
        }
        throw;
    } catch (const std::exception &e) {
        m_notices.notify(messageOr(e, QStringLiteral("操作失敗")), QStringLiteral("error"));
        throw;
    }
}

} // namespace corvane
