#pragma once

#include <QSettings>
#include <QString>

#include <optional>

namespace corvane {

inline constexpr const char *kRootSettingKey = "corvane-case-manager:root";

// The last data folder of this computer. Failures of the preference store are
// ignored: the program then simply asks for a folder again.
void rememberDataRoot(QSettings &settings, const std::optional<QString> &root);
std::optional<QString> readRememberedRoot(QSettings &settings);

bool isAppleMobileDevice();

} // namespace corvane
