/*
 * Keeps a list of timed notices and one single-shot timer aimed at the earliest expiry. Adding or
 * pruning re-arms that timer, and its timeout prunes again, so the cycle runs until the list is
 * empty. The free functions at the end choose the wording for failures.
 */
#include "store/notices.h"

#include "model/errors.h"
#include "storage/data_folder_repository.h"
#include "storage/storage_error.h"

#include <algorithm>

namespace corvane {

Notices::Notices(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Notices::prune);
}

int Notices::notify(const QString &text, const QString &kind)
{
    const bool error = kind == u"error";
    // A kind other than "error" is stored as "info", and only errors get 6000 ms instead of 3000.
    m_toasts.push_back({++m_lastId, error ? kind : QStringLiteral("info"), text,
                        m_clock.msecsSinceEpoch() + (error ? 6000 : 3000)});
    scheduleTimer();
    emit changed();
    return m_lastId;
}

void Notices::prune()
{
    const qint64 t = m_clock.msecsSinceEpoch();
    const auto before = m_toasts.size();
    std::erase_if(m_toasts, [&](const Notice &n) { return n.expiresAtMs <= t; });
    scheduleTimer();
    if (m_toasts.size() != before)
        emit changed();
}

void Notices::scheduleTimer()
{
    if (m_toasts.empty()) {
        m_timer.stop();
        return;
    }
    qint64 next = m_toasts.front().expiresAtMs;
    // The list is in order of arrival, not expiry: an error added at 0 ends at 6000, an info added
    // at 1000 ends at 4000, so all are scanned.
    for (const Notice &n : m_toasts)
        next = std::min(next, n.expiresAtMs);
    m_timer.start(static_cast<int>(std::clamp<qint64>(next - m_clock.msecsSinceEpoch(), 0, 60000)));
}

void Notices::warnIfLockFilesOnly(const QString &root, DataFolderRepository &repo)
{
    // The folder is remembered only when the warning is really given, because insert runs after
    // the lock test.
    if (!repo.storage().lockFilesOnly() || !m_lockWarned.insert(root).second)
        return;
    notify(QStringLiteral("這個資料夾不支援檔案鎖定（部分 NAS 與雲端硬碟如此），已改用鎖定檔保護；"
                          "請避免兩台電腦同時儲存"),
           QStringLiteral("error"));
}

QString messageOr(const std::exception &e, const QString &fallback)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e); app && !app->message().isEmpty())
        return app->message();
    return fallback;
}

QString refusedNotice(const StorageError &e)
{
    return e.message() + QStringLiteral("（已重新載入最新資料）");
}

} // namespace corvane
