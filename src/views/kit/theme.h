#pragma once

#include <QColor>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <array>

class QFont;
class QGridLayout;
class QLayout;
class QWidget;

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
// Applies the choice to the whole program at once and stores it; an unknown id gives
// 18 px. Every window re-applies its sizes (see the em helpers below).
void applyFontScale(QSettings *settings, const QString &id);
// The id of the size in force now.
QString currentFontScale();

// The current base font size and sizes derived from it, so that every size scales.
int basePx();
int em(double factor);

// --- tokens: every colour, radius and font of the program is named here once ---

enum class Color {
    Text,          // near-black body text, the active navigation entry
    Label,         // field labels, secondary buttons
    Muted,         // grey secondary text
    Faint,         // very light grey text
    Border,        // control borders
    Divider,       // lines between rows, card borders
    Surface,       // white panels
    Subtle,        // table headers
    Hover,         // pale grey hover
    Page,          // page background
    Blue,
    BlueDark,
    PaleBlue,
    BlueBorder,    // a hovered card
    AmberText,
    AmberBg,
    AmberBorder,
    RedText,
    RedStrong,     // error notices
    RedButton,     // danger button text
    RedBg,
    RedBorder,
    GreenText,
    GreenBg,
    Backdrop,      // 30 % black behind dialogs
    Shadow,
};
QColor color(Color c);
// "#RRGGBB" or "rgba(…)", as a style sheet writes it.
QString cssColor(Color c);

// Radii and other shapes, in font heights.
namespace radius {
inline constexpr double control = 0.5;
inline constexpr double card = 0.75;
} // namespace radius

// gray, blue, green, amber or red: text and background of a badge.
struct ToneColors {
    QColor text;
    QColor background;
};
ToneColors toneColors(const QString &tone);

// The program's typefaces, most wanted first.
const QStringList &fontFamilies();
const QStringList &monoFamilies();
// `base` at `factor` font heights, optionally bold or in the monospaced face.
QFont scaledFont(const QFont &base, double factor, bool bold = false, bool mono = false);

// The program's style sheet for the current base size.
QString styleSheet();

// --- sizes that follow the base size, also when it changes while running ---
// Each helper applies its size now and remembers the factor; rescale() applies every
// remembered factor below a widget again (the window does it on a text-size change).
void setEmMargins(QLayout *layout, double left, double top, double right, double bottom);
void setEmMargins(QLayout *layout, double all);
void setEmSpacing(QLayout *layout, double spacing);
void setEmSpacing(QGridLayout *grid, double horizontal, double vertical);
void setEmFixedWidth(QWidget *widget, double width);
void setEmFixedHeight(QWidget *widget, double height);
void setEmFixedSize(QWidget *widget, double width, double height);
void setEmMinimumWidth(QWidget *widget, double width);
void setEmMaximumWidth(QWidget *widget, double width);
void setEmMinimumHeight(QWidget *widget, double height);
void setEmMaximumHeight(QWidget *widget, double height);
void rescale(QWidget *root);

} // namespace corvane::ui
