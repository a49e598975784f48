#pragma once

#include "model/records.h"
#include "store/working_copy.h"

namespace corvane {

// Where the settings page's working copy comes from and goes to: the open folder's
// settings.
struct SettingsSource {
    AppStore *store = nullptr;

    const Settings *stored() const;
    static std::string version(const Settings &settings) { return settings.updatedAt; }
    // The working copy against the base's version.
    void save(const Settings &base, const Settings &working) const;
    [[noreturn]] void missing() const;
    MergeOptions mergeOptions() const { return {}; }
    std::string journalKey() const { return "settings"; }
};

// The working copy of the folder's settings while the settings page shows them.
class SettingsDraft final : public WorkingCopy<Settings, SettingsSource> {
public:
    explicit SettingsDraft(AppStore *store, QObject *parent = nullptr)
        : WorkingCopy(store, SettingsSource{store}, parent)
    {
    }

protected:
    void rebased(bool editsKept, const std::vector<MergeNote> &notes) override;
};

} // namespace corvane
