/*
 * Holds the base font size as state of the whole process and derives the program's pixel sizes
 * from it. applyFontScale sets the base first, then the application font, then the style sheet,
 * which reads the base through em(). A size taken from em() is a plain number, so code that keeps
 * one must ask again after the scale changes. The choice goes to the settings as an id, and
 * loadFontScale checks it against the table when it is read back.
 */
#include "views/shell/theme.h"

#include <QApplication>
#include <QFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvane::ui {

namespace {
// The same size as "large", so em() gives usable sizes even before applyFontScale has run.
int g_basePx = 18;
}

const std::array<FontScale, 3> &fontScales()
{
    // The ids are what the settings hold: rename one, and a user who had chosen it falls back to
    // "large".
    static const std::array<FontScale, 3> scales{{
        {"normal", "標準", 16},
        {"large", "大", 18},
        {"xlarge", "特大", 20},
    }};
    return scales;
}

QString loadFontScale(QSettings *settings)
{
    // Without settings there is no stored choice to look up.
    if (!settings)
        return QStringLiteral("large");
    const QString id = settings->value(QLatin1String(kFontScaleKey)).toString();
    // Only an id from the table is returned, so a missing or unknown stored value ends at the
    // fallback below.
    for (const FontScale &s : fontScales())
        if (id == QLatin1String(s.id))
            return id;
    return QStringLiteral("large");
}

void applyFontScale(QSettings *settings, const QString &id)
{
    // Reset before the search, so an unknown id gives 18 px instead of leaving the previous size
    // in force.
    g_basePx = 18;
    for (const FontScale &s : fontScales())
        if (id == QLatin1String(s.id))
            g_basePx = s.basePx;
    // Without an application object there is no font or style sheet to set, but em() already
    // follows the new base.
    if (qApp) {
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Noto Sans TC"),
                          QStringLiteral("Noto Sans CJK TC"), QStringLiteral("PingFang TC"),
                          QStringLiteral("Microsoft JhengHei"), QStringLiteral("sans-serif")});
        font.setPixelSize(g_basePx);
        QApplication::setFont(font);
        // This must come after g_basePx is set: the sheet holds finished pixel values and does not
        // follow later changes by itself.
        qApp->setStyleSheet(styleSheet());
    }
    if (settings) {
        // The id is stored as given, even an unknown one. loadFontScale then reads it as "large",
        // which is the same 18 px used here.
        settings->setValue(QLatin1String(kFontScaleKey), id);
        settings->sync(); // a failure to store is of no consequence
    }
}

int basePx()
{
    return g_basePx;
}

int em(double factor)
{
    // Rounds to the nearest pixel, halves away from zero: at a base of 18, a factor of 1.125 is
    // 20.25 and gives 20, while 1.25 is 22.5 and gives 23.
    return static_cast<int>(std::lround(g_basePx * factor));
}

QString styleSheet()
{
    // Sizes are multiples of the base font size.
    const auto px = [](double factor) { return QString::number(em(factor)) + QStringLiteral("px"); };
    // Qt style sheets have no variables, so the names starting with @ stand for sizes and are
    // replaced below. Selectors such as [role="title"] match dynamic properties of the widget; a
    // property changed after the widget is styled needs the style applied again to show.
    QString css = QStringLiteral(R"(
* { font-family: Arial, "Noto Sans TC", "Noto Sans CJK TC", "PingFang TC", "Microsoft JhengHei", sans-serif; }
QWidget { color: #111827; font-size: @base; }
QLabel { background: transparent; }
QLabel[role="title"] { font-size: @xl; font-weight: 700; }
QLabel[role="heading"] { font-size: @lg; font-weight: 700; }
QLabel[role="small"] { font-size: @sm; }
QLabel[role="muted"] { font-size: @sm; color: #6B7280; }
QLabel[role="tiny"] { font-size: @xs; color: #9CA3AF; }
QLabel[role="fieldLabel"] { font-size: @sm; font-weight: 600; color: #374151; }
QLabel[role="hint"] { font-size: @xs; color: #6B7280; }
QLabel[role="path"] { font-size: @sm; color: #6B7280; }
QLabel[role="notice-amber"] { background: #FFFBEB; border: 1px solid #FDE68A; color: #92400E;
    border-radius: @r; padding: @p; font-size: @sm; }

QPushButton { min-height: @ctl; padding: 0 @btnpad; border-radius: @r; font-size: @sm;
    font-weight: 600; border: 1px solid #D1D5DB; background: #FFFFFF; color: #374151; }
QPushButton:hover { border-color: #2563EB; background: #EFF6FF; }
QPushButton:disabled { color: rgba(55,65,81,0.5); border-color: rgba(209,213,219,0.5); background: rgba(255,255,255,0.5); }
QPushButton[variant="primary"] { background: #2563EB; border: 1px solid #2563EB; color: #FFFFFF; }
QPushButton[variant="primary"]:hover { background: #1E40AF; border-color: #1E40AF; }
QPushButton[variant="primary"]:disabled { background: rgba(37,99,235,0.5); border-color: rgba(37,99,235,0.1); color: rgba(255,255,255,0.8); }
QPushButton[variant="danger"] { background: #FFFFFF; border: 1px solid #FECACA; color: #B91C1C; }
QPushButton[variant="danger"]:hover { background: #FEF2F2; }
QPushButton[variant="ghost"] { background: transparent; border: 1px solid transparent; color: #374151; }
QPushButton[variant="ghost"]:hover { background: #F3F4F6; }

QPushButton[nav="true"] { text-align: left; border: none; background: transparent; color: #374151;
    font-size: @base; font-weight: 600; padding: 0 @p; min-height: @navh; }
QPushButton[nav="true"]:hover { background: #F3F4F6; }
QPushButton[nav="true"][active="true"] { background: #111827; color: #FFFFFF; }

QLineEdit, QComboBox { min-height: @ctl; border: 1px solid #D1D5DB; border-radius: @r;
    background: #FFFFFF; padding: 0 @ip; font-size: @sm; color: #111827; }
QPlainTextEdit, QTextEdit { border: 1px solid #D1D5DB; border-radius: @r; background: #FFFFFF;
    padding: @ip; font-size: @sm; color: #111827; }
QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid #2563EB; }
QComboBox::drop-down { border: none; width: @dd; }
QCheckBox { font-size: @sm; color: #374151; spacing: @ip; }

QLabel[badge="true"] { border-radius: @pill; padding: 1px @ip; font-size: @xs; font-weight: 600; }
QLabel[tone="gray"] { color: #374151; background: #F3F4F6; }
QLabel[tone="blue"] { color: #1E40AF; background: #EFF6FF; }
QLabel[tone="green"] { color: #166534; background: #F0FDF4; }
QLabel[tone="amber"] { color: #92400E; background: #FFFBEB; }
QLabel[tone="red"] { color: #991B1B; background: #FEF2F2; }

QFrame[role="emptyState"] { border: 1px dashed #D1D5DB; border-radius: @rl; background: rgba(255,255,255,0.6); }
QFrame[role="card"] { background: #FFFFFF; border: 1px solid #E5E7EB; border-radius: @rl; }
QFrame[role="panel"] { background: #FFFFFF; border-radius: @rl; }
QFrame[role="navColumn"] { background: rgba(255,255,255,0.85); border: none; border-right: 1px solid #E5E7EB; }
QLabel[role="notice"] { color: #FFFFFF; border-radius: @r; padding: @ip @p; font-size: @sm; }
QLabel[role="notice"][kind="info"] { background: #111827; }
QLabel[role="notice"][kind="error"] { background: #DC2626; }
QTableView[role="dataTable"] { background: #FFFFFF; border: 1px solid #E5E7EB; border-radius: @rl; }
QTableView[role="dataTable"] QHeaderView::section { background: #F9FAFB; color: #6B7280; border: none;
    border-bottom: 1px solid #E5E7EB; padding: @ip @p; font-size: @hs; font-weight: 600; }
QScrollArea { border: none; background: transparent; }
QScrollArea > QWidget > QWidget { background: transparent; }
)");
    // Every @ name in the sheet needs an entry here, or it stays in the text as it is. At a base
    // of 18, "@ctl" is 2.3 × 18 = 41.4 and becomes "41px".
    const std::pair<const char *, QString> sizes[] = {
        {"@base", px(1)},     {"@xl", px(1.5)},    {"@lg", px(1.125)},  {"@sm", px(0.875)},
        {"@xs", px(0.75)},    {"@ctl", px(2.5 - 0.2)}, {"@navh", px(2.4)}, {"@btnpad", px(0.9)},
        {"@ip", px(0.5)},     {"@p", px(0.75)},    {"@r", px(0.5)},     {"@rl", px(0.75)},
        {"@pill", px(0.6)},   {"@dd", px(1.4)},       {"@hs", px(0.8)},
    };
    // Longest names first, so "@p" never eats the start of "@pill".
    std::vector<std::pair<const char *, QString>> ordered(std::begin(sizes), std::end(sizes));
    // The same holds for "@rl" and "@r". Names of equal length may come in either order, since two
    // different ones cannot begin each other.
    std::sort(ordered.begin(), ordered.end(),
              [](const auto &a, const auto &b) { return std::strlen(a.first) > std::strlen(b.first); });
    // The values contain no @, so a later pass cannot alter what an earlier one put in.
    for (const auto &[key, value] : ordered)
        css.replace(QLatin1String(key), value);
    return css;
}

} // namespace corvane::ui
