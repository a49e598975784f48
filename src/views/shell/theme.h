#pragma once

#include <QSettings>
#include <QString>

#include <array>

namespace corvane::ui {

struct FontScale {
    const char *id;
    const char *label;
    int basePx;
};

inline constexpr const char *kFontScaleKey = "corvane-case-manager:font-scale";

// 標準, 大 and 特大, in this order.
const std::array<FontScale, 3> &fontScales();
// The stored choice, or "large" when nothing usable is stored.
QString loadFontScale(QSettings *settings);
// Applies the choice to the whole program and stores it; an unknown id gives 18 px.
void applyFontScale(QSettings *settings, const QString &id);

// The current base font size and sizes derived from it, so that every size scales.
int basePx();
int em(double factor);

// The program's style sheet for the current base size.
QString styleSheet();

namespace colors {
inline constexpr const char *text = "#111827";
inline constexpr const char *textMuted = "#6B7280";
inline constexpr const char *label = "#374151";
inline constexpr const char *border = "#D1D5DB";
inline constexpr const char *blue = "#2563EB";
inline constexpr const char *blueDark = "#1E40AF";
inline constexpr const char *paleBlue = "#EFF6FF";
inline constexpr const char *background = "#F8FAFC";
} // namespace colors

} // namespace corvane::ui
