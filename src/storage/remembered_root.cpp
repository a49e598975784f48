/*
 * Keeps the last data folder under a single settings key and tells whether the program was built
 * for iOS.
 */
#include "storage/platform.h"

namespace corvane {

void rememberDataRoot(QSettings &settings, const std::optional<QString> &root)
{
    if (root)
        settings.setValue(QLatin1String(kRootSettingKey), *root);
    else
        settings.remove(QLatin1String(kRootSettingKey));
    // Writes the change out at once; the outcome is not looked at.
    settings.sync();
}

std::optional<QString> readRememberedRoot(QSettings &settings)
{
    const QVariant value = settings.value(QLatin1String(kRootSettingKey));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    // An empty text counts as nothing remembered, so a returned root is never empty.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isAppleMobileDevice()
{
#ifdef Q_OS_IOS
    return true;
#else
    return false;
#endif
}

} // namespace corvane
