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
    saving.updatedAt = base.updatedAt; // the version the edits were made on
    store->saveSettings(saving);
}

void SettingsSource::missing() const
{
    throw AppError(QStringLiteral("尚未開啟資料夾"));
}

} // namespace corvane
