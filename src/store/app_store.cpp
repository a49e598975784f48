#include "store/app_store.h"

#include "storage/platform.h"

namespace corvane {

AppStore::AppStore(bool desktop, QSettings *preferences, const Clock &clock, QObject *parent)
    : StoreState(desktop, preferences, clock, parent), m_notices(clock), m_renumberings(*this, m_notices),
      m_changes(*this, m_notices, [this](DataFolderRepository &repo) { m_watch.reload(repo); }),
      m_conflicts(*this, m_notices, m_changes, m_watch), m_watch(*this, m_notices, m_renumberings, m_conflicts),
      m_backups(*this, m_notices, m_opening),
      m_opening(*this, m_notices, m_renumberings, m_conflicts, m_watch, m_backups),
      m_cases(*this, m_notices, m_changes), m_records(*this, m_notices, m_changes, m_watch)
{
    connect(&m_notices, &Notices::changed, this, &AppStore::toastsChanged);
    connect(&m_conflicts, &ConflictFiles::changed, this, &AppStore::folderChecked);
    connect(&m_watch, &FolderWatch::lookFinished, this, &AppStore::lookFinished);
}

bool AppStore::onAppleMobileDevice()
{
    return isAppleMobileDevice();
}

} // namespace corvane
