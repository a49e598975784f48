/*
 * Connects the settings page's working copy to the store, and tells the user when another device's
 * settings were merged into unsaved edits, as an error if fields are still in conflict.
 */
#include "store/settings_draft.h"

#include "model/errors.h"
#include "store/app_store.h"

namespace corvane {

const Settings *SettingsSource::stored() const
{
    return store->settings() ? &*store->settings() : nullptr;
}

void SettingsSource::save(const Settings &base, const Settings &working) const
{
    Settings saving = working;
    // Without this, a version changed in the working copy would be handed to the store instead of
    // the base's.
    saving.updatedAt = base.updatedAt; // the version the edits were made on
    const ScopedFlag quiet = store->conflictsToldByCaller(); // the working copy merges and says so
    store->saveSettings(saving);
}

void SettingsSource::missing() const
{
    throw AppError(QStringLiteral("尚未開啟資料夾"));
}

void SettingsDraft::rebased(bool editsKept, const std::vector<MergeNote> &)
{
    if (editsKept && !conflicts().empty())
        m_store->notify(QStringLiteral("設定已被其他裝置修改，有 %1 個欄位兩邊都改了，請逐項確認後儲存").arg(conflicts().size()),
                        QStringLiteral("error"));
    else if (editsKept)
        m_store->notify(QStringLiteral("設定已被其他裝置修改，已合併你的變更，請確認後儲存"));
}

} // namespace corvane
