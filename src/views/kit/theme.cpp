/*
 * Turns one number, the pixel size of the application font, into the look of the whole program.
 * basePx() reads that size and em() multiplies it; the style sheet, scaled fonts and layout sizes
 * all derive from these two. Colours come from one table, used both by code and by the style sheet
 * template, whose $ and @ placeholders styleSheet() fills in. Sizes a style sheet does not set are
 * kept as factors in dynamic properties of the widgets and layouts. applyFontScale() therefore
 * sets the font first, then rebuilds the sheet, then has rescale() reapply the stored factors.
 */
#include "views/kit/theme.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QLayout>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvane::ui {

namespace {

// Ties the enum value used in code to the name used in the style sheet, so both give the same
// colour.
struct ColorToken {
    Color id;
    const char *name; // as the style sheet writes it: $name, or $name@50 for half alpha
    // The alpha sits in the top byte: qRgb() fills it with 255, qRgba() with the given value.
    QRgb value;
};

// Rows are found by id or by name, never by position, but the first row is also what token()
// returns for an id without a row. A new Color therefore needs a row here, or it shows as the text
// colour.
const ColorToken kColors[] = {
    {Color::Text, "text", qRgb(0x11, 0x18, 0x27)},
    {Color::Label, "label", qRgb(0x37, 0x41, 0x51)},
    {Color::Muted, "muted", qRgb(0x6B, 0x72, 0x80)},
    {Color::Faint, "faint", qRgb(0x9C, 0xA3, 0xAF)},
    {Color::Border, "border", qRgb(0xD1, 0xD5, 0xDB)},
    {Color::Divider, "divider", qRgb(0xE5, 0xE7, 0xEB)},
    {Color::Surface, "surface", qRgb(0xFF, 0xFF, 0xFF)},
    {Color::Subtle, "subtle", qRgb(0xF9, 0xFA, 0xFB)},
    {Color::Hover, "hover", qRgb(0xF3, 0xF4, 0xF6)},
    {Color::Page, "page", qRgb(0xF8, 0xFA, 0xFC)},
    {Color::Blue, "blue", qRgb(0x25, 0x63, 0xEB)},
    {Color::BlueDark, "blueDark", qRgb(0x1E, 0x40, 0xAF)},
    {Color::PaleBlue, "paleBlue", qRgb(0xEF, 0xF6, 0xFF)},
    {Color::BlueBorder, "blueBorder", qRgb(0x93, 0xC5, 0xFD)},
    {Color::AmberText, "amberText", qRgb(0x92, 0x40, 0x0E)},
    {Color::AmberBg, "amberBg", qRgb(0xFF, 0xFB, 0xEB)},
    {Color::AmberBorder, "amberBorder", qRgb(0xFD, 0xE6, 0x8A)},
    {Color::RedText, "redText", qRgb(0x99, 0x1B, 0x1B)},
    {Color::RedStrong, "redStrong", qRgb(0xDC, 0x26, 0x26)},
    {Color::RedButton, "redButton", qRgb(0xB9, 0x1C, 0x1C)},
    {Color::RedBg, "redBg", qRgb(0xFE, 0xF2, 0xF2)},
    {Color::RedBorder, "redBorder", qRgb(0xFE, 0xCA, 0xCA)},
    {Color::GreenText, "greenText", qRgb(0x16, 0x65, 0x34)},
    {Color::GreenBg, "greenBg", qRgb(0xF0, 0xFD, 0xF4)},
    {Color::Backdrop, "backdrop", qRgba(0, 0, 0, 77)},
    {Color::Shadow, "shadow", qRgba(0, 0, 0, 60)},
};

// Searches the table in order; the reference stays valid for the whole run because the table is
// static.
const ColorToken &token(Color c)
{
    for (const ColorToken &t : kColors)
        if (t.id == c)
            return t;
    return kColors[0];
}

// Writes a colour for a style sheet, with its own alpha reduced to `alphaPercent`. Full opacity
// gives the hex form, such as #2563EB; anything less gives rgba() with alpha on the 0 to 255
// scale. Blue at 50 percent has alpha 255 * 50 / 100 = 127 and becomes rgba(37,99,235,127).
QString cssOf(QRgb value, int alphaPercent = 100)
{
    const int alpha = qAlpha(value) * alphaPercent / 100;
    // The mask drops the alpha byte, and padding to six digits keeps the leading zeros of a colour
    // with little red.
    if (alpha == 255)
        return QStringLiteral("#%1").arg(value & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(value)).arg(qGreen(value)).arg(qBlue(value)).arg(alpha);
}

// Holds colour ids rather than values, so that toneColors() and the badge rules of the style sheet
// draw on the same row.
struct Tone {
    const char *name;
    Color text;
    Color background;
};
// The names are matched exactly, including case. Adding a row also adds a badge rule to the style
// sheet, since styleSheet() loops over this table.
const Tone kTones[] = {
    {"gray", Color::Label, Color::Hover},        {"blue", Color::BlueDark, Color::PaleBlue},
    {"green", Color::GreenText, Color::GreenBg}, {"amber", Color::AmberText, Color::AmberBg},
    {"red", Color::RedText, Color::RedBg},
};

// Size names of the style sheet and their factors of the base size.
struct SizeToken {
    // Includes the leading @, because the whole string is what gets replaced in the template.
    const char *name;
    double factor;
};
const SizeToken kSizes[] = {
    {"@base", 1},        {"@xl", 1.5},       {"@lg", 1.125},     {"@sm", 0.875},
    {"@xs", 0.75},       {"@ctl", 2.3},      {"@navh", 2.4},     {"@btnpad", 0.9},
    {"@ip", 0.5},        {"@p", 0.75},       {"@r", radius::control}, {"@rl", radius::card},
    {"@pill", 0.6},      {"@dd", 1.6},       {"@hs", 0.8},       {"@arrow", 0.7},
    {"@check", 1.05},    {"@sbar", 0.65},    {"@sbmin", 2},      {"@sbr", 0.3},
    {"@tiny", 0.7},      {"@cellp", 0.6},    {"@ctls", 1.8},
};

// Template for the whole program, not yet valid as a style sheet. A $ or @ name that no table
// knows stays in the text as written, so a new name needs its row first. Rules select on dynamic
// properties such as role, variant or active; Qt evaluates these when it polishes a widget, so
// changing such a property later shows only after the widget is polished again. Where two rules
// are equally specific, the later one wins, which makes their order matter.
const char *kSheet = R"(
* { font-family: @families; }
QWidget { color: $text; font-size: @base; }
QLabel { background: transparent; }
QLabel[role="title"] { font-size: @xl; font-weight: 700; }
QLabel[role="heading"] { font-size: @lg; font-weight: 700; }
QLabel[role="strong"] { font-weight: 700; }
QLabel[role="small"] { font-size: @sm; }
QLabel[role="muted"] { font-size: @sm; color: $muted; }
QLabel[role="loading"] { font-size: @sm; color: $muted; }
QLabel[role="tiny"] { font-size: @xs; color: $faint; }
QLabel[role="fieldLabel"] { font-size: @sm; font-weight: 600; color: $label; }
QLabel[role="hint"] { font-size: @xs; color: $muted; }
QLabel[role="fieldRefusal"] { font-size: @xs; color: $redText; }
QLabel[role="path"] { font-size: @sm; color: $muted; }
QLabel[role="notice-amber"] { background: $amberBg; border: 1px solid $amberBorder; color: $amberText;
    border-radius: @r; padding: @p; font-size: @sm; }
QFrame[role="notice-amber"] { background: $amberBg; border: 1px solid $amberBorder; border-radius: @r; }
QFrame[role="notice-amber"] QLabel { color: $amberText; }
QFrame[role="updateStrip"] { background: $amberBg; border-bottom: 1px solid $amberBorder; }
QFrame[role="updateStrip"] QLabel { color: $amberText; font-size: @sm; }
QFrame[role="danger"] { background: $redBg; border: 1px solid $redBorder; border-radius: @rl; }
QLabel[role="dangerHeading"] { color: $redText; font-weight: 700; }
QLabel[role="caseNumber"] { font-size: @sm; color: $muted; font-family: @monofamilies; }
QWidget[role="tabRow"] { border-bottom: 1px solid $divider; }
QPushButton[role="tab"] { border: none; border-bottom: 2px solid transparent; border-radius: 0; background: transparent;
    color: $label; font-size: @base; padding: 0 @p; min-height: @navh; }
QPushButton[role="tab"]:hover { color: $blue; background: transparent; }
QPushButton[role="tab"]:focus { background: $paleBlue; }
QPushButton[role="tab"][active="true"] { color: $blue; border-bottom-color: $blue; }
QToolButton[role="fieldButton"] { min-height: @ctl; min-width: @ctl; border: 1px solid $border; border-radius: @r;
    background: $surface; color: $label; font-size: @sm; }
QToolButton[role="fieldButton"]:hover, QToolButton[role="fieldButton"]:focus { border-color: $blue; background: $paleBlue; }
QLabel[role="overdueHeading"] { color: $redStrong; font-size: @lg; font-weight: 700; }
QTableView[role="dataTable"][tone="red"] { border: 1px solid $redBorder; }
QPushButton[tone="blue"] { color: $blue; border-color: $blueBorder; }
QPushButton[compact="true"] { min-height: @ctls; padding: 0 @ip; font-size: @xs; }
QLabel[role="filePath"] { font-size: @xs; color: $muted; font-family: @monofamilies; }
QLabel[role="filePath"]:focus { background: $paleBlue; }
QFrame[role="listRow"] { border: none; border-bottom: 1px solid $divider; background: transparent; }
QFrame[role="listRowLast"] { border: none; background: transparent; }
QFrame[role="listRow"][editing="true"], QFrame[role="listRowLast"][editing="true"] {
    border: 2px solid $blue; border-radius: @r; background: $paleBlue; }
QLabel[role="status"] { background: $greenBg; color: $greenText; border: 1px solid $greenText@30; border-radius: @r;
    padding: @ip @p; font-size: @sm; }
QFrame[role="updateStrip"] QLabel[role="status"] { background: transparent; border: none; padding: 0; color: $amberText; }
QFrame[role="group"] { background: $subtle; border: 1px solid $divider; border-radius: @rl; }
QFrame[role="group"] QLabel { background: transparent; }
QLabel[role="logoEmpty"] { border: 1px dashed $border; border-radius: @r; }
QLabel[role="columnTitle"] { font-weight: 700; font-size: @sm; }
QFrame[role="picker"] { background: $paleBlue; border: 1px solid $blueBorder; border-radius: @rl; }
QFrame[role="picker"] QLabel { background: transparent; }
QPushButton[role="pill"] { border-radius: @pill; min-height: @ctls; padding: 0 @p; }
QPushButton[role="pill"][on="true"] { background: $text; border-color: $text; color: $surface; }
QPushButton[role="pill"][on="true"]:focus { border-color: $blue; }
QPushButton[role="chip"] { min-height: @ctls; padding: 0 @ip; font-size: @xs; font-weight: 500; font-family: @monofamilies; }
QPushButton[role="chip"][inactive="true"] { border-style: dashed; color: $faint; text-decoration: line-through; }
QPushButton[role="link"] { border: 1px solid transparent; background: transparent; color: $blue; font-size: @xs;
    min-height: @ctls; padding: 0 2px; }
QPushButton[role="link"]:hover, QPushButton[role="link"]:focus { border-color: $blueBorder; background: $paleBlue; }
QFrame[role="linesBox"] { border: 1px solid $divider; border-radius: @rl; background: $surface; }
QFrame[role="linesBox"] QLabel { background: transparent; }
QWidget[role="linesHeading"] { background: $subtle; border: none; border-bottom: 1px solid $divider; }
QFrame[role="linesRow"] { border: none; border-bottom: 1px solid $divider; background: transparent; }
QFrame[role="linesRowLast"] { border: none; background: transparent; }
QLabel[role="total"] { color: $blue; font-weight: 700; font-size: @lg; }
QFrame[role="rule"] { border: none; border-top: 1px solid $border; background: transparent; max-height: 1px; }
QLabel[role="stepNumber"] { background: $text; color: $surface; border-radius: @stepr; font-size: @xs; font-weight: 700; }
QLabel[role="codeBox"] { background: $hover; color: $label; border: 1px solid $divider; border-radius: @r; padding: @ip;
    font-family: @monofamilies; font-size: @sm; }
QLabel[role="codeBox"]:focus { border-color: $blue; }
QFrame[role="cover"] { background: $hover; border: none; border-radius: 0; }
QLabel[role="stepCircle"] { border-radius: @stepr; border: 1px solid $border; font-size: @tiny; color: $faint; }
QLabel[role="stepCircle"][state="reached"] { border-color: $blue; color: $text; }
QLabel[role="stepCircle"][state="current"] { border-color: $blue; color: $blue; }
QLabel[role="stepName"] { font-size: @hs; color: $faint; }
QLabel[role="stepName"][state="reached"] { color: $text; }
QLabel[role="stepName"][state="current"] { color: $blue; font-weight: 700; }

QPushButton { min-height: @ctl; padding: 0 @btnpad; border-radius: @r; font-size: @sm;
    font-weight: 600; border: 1px solid $border; background: $surface; color: $label; }
QPushButton:hover { border-color: $blue; background: $paleBlue; }
QPushButton:focus { border-color: $blue; background: $paleBlue; }
QPushButton:disabled { color: $label@50; border-color: $border@50; background: $surface@50; }
QPushButton[variant="primary"] { background: $blue; border: 1px solid $blue; color: $surface; }
QPushButton[variant="primary"]:hover { background: $blueDark; border-color: $blueDark; }
QPushButton[variant="primary"]:focus { background: $blueDark; border-color: $text; }
QPushButton[variant="primary"]:disabled { background: $blue@50; border-color: $blue@10; color: $surface@80; }
QPushButton[variant="danger"] { background: $surface; border: 1px solid $redBorder; color: $redButton; }
QPushButton[variant="danger"]:hover { background: $redBg; }
QPushButton[variant="ghost"] { background: transparent; border: 1px solid transparent; color: $label; }
QPushButton[variant="ghost"]:hover { background: $hover; }
QPushButton[variant="ghost"]:focus { border-color: $blue; }
QPushButton[on="true"] { background: $text; color: $surface; border-color: $text; }
QPushButton[on="true"]:focus { border-color: $blueBorder; }

QPushButton[nav="true"] { text-align: left; border: 2px solid transparent; background: transparent; color: $label;
    font-size: @base; font-weight: 600; padding: 0 @p; min-height: @navh; }
QPushButton[nav="true"]:hover { background: $hover; }
QPushButton[nav="true"]:focus { border-color: $blue; }
QPushButton[nav="true"][active="true"] { background: $text; color: $surface; }
QPushButton[nav="true"][active="true"]:focus { border-color: $blueBorder; }

QLineEdit, QComboBox { min-height: @ctl; border: 1px solid $border; border-radius: @r;
    background: $surface; padding: 0 @ip; font-size: @sm; color: $text; }
QPlainTextEdit, QTextEdit { border: 1px solid $border; border-radius: @r; background: $surface;
    padding: @ip; font-size: @sm; color: $text; }
QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid $blue; }
QLineEdit:disabled, QComboBox:disabled { background: $hover; color: $muted; }
QLineEdit[compact="true"] { min-height: @ctls; }
QLineEdit[unusual="true"] { background: $amberBg; border: 1px solid $amberBorder; color: $amberText; }
QLineEdit[unusual="true"]:focus { border: 2px solid $amberText; }
QLineEdit[refused="true"] { border: 1px solid $redBorder; background: $redBg; }
QLineEdit[refused="true"]:focus { border: 2px solid $redText; }
QLabel[unusual="true"] { color: $amberText; }
QComboBox::drop-down { border: none; width: @dd; }
QComboBox::down-arrow { image: url(:/icons/chevron-down.png); width: @arrow; height: @arrow; }
QComboBox QAbstractItemView { border: 1px solid $border; background: $surface; selection-background-color: $paleBlue;
    selection-color: $text; outline: none; }
QCheckBox { font-size: @sm; color: $label; spacing: @ip; }
QCheckBox::indicator { width: @check; height: @check; }

@badges
QFrame[role="emptyState"] { border: 1px dashed $border; border-radius: @rl; background: $surface@60; }
QFrame[role="card"] { background: $surface; border: 1px solid $divider; border-radius: @rl; }
QFrame[role="choice"] { background: $surface; border: 1px solid $divider; border-radius: @rl; }
QFrame[role="choice"][chosen="true"] { background: $paleBlue; border: 2px solid $blue; }
QFrame[role="choice"]:focus { border: 2px solid $blue; }
QFrame[role="choice"][chosen="true"]:focus { border: 2px solid $text; }
QFrame[role="choice"] QLabel { border: none; background: transparent; }
QFrame[role="panel"] { background: $surface; border-radius: @rl; }
QFrame[role="navColumn"] { background: $surface@85; border: none; border-right: 1px solid $divider; }
QFrame[role="boardColumn"] { background: $hover; border-radius: @rl; }
QListView[role="cards"] { background: transparent; border: none; outline: none; }
QLabel[role="notice"] { color: $surface; border-radius: @r; padding: @ip @p; font-size: @sm; }
QLabel[role="notice"][kind="info"] { background: $text; }
QLabel[role="notice"][kind="error"] { background: $redStrong; }
QTableView[role="dataTable"] { background: $surface; border: 1px solid $divider; border-radius: @rl; outline: none; }
QTableView[role="dataTable"]:focus { border: 2px solid $blue; }
QTableView[role="frozenColumn"] { background: $surface; border: none; border-right: 1px solid $divider;
    border-top-left-radius: @rl; outline: none; }
QTableView[role="dataTable"] QHeaderView { background: transparent; }
QTableView[role="dataTable"] QHeaderView::section { background: $subtle; color: $muted; border: none;
    border-bottom: 1px solid $divider; padding: @ip @cellp; font-size: @hs; font-weight: 600; }
QTableView[role="dataTable"] QHeaderView::section:first { border-top-left-radius: @rl; }
QTableView[role="dataTable"] QHeaderView::section:last { border-top-right-radius: @rl; }
QScrollArea { border: none; background: transparent; }
QScrollArea > QWidget > QWidget { background: transparent; }

QScrollBar:vertical { background: transparent; width: @sbar; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: @sbar; margin: 2px; }
QScrollBar::handle { background: $faint@60; border-radius: @sbr; }
QScrollBar::handle:hover { background: $muted@80; }
QScrollBar::handle:vertical { min-height: @sbmin; }
QScrollBar::handle:horizontal { min-width: @sbmin; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolTip { background: $text; color: $surface; border: none; padding: @ip; font-size: @sm; }
QMenu { background: $surface; border: 1px solid $divider; padding: 4px; }
QMenu::item { padding: @ipv @p; border-radius: @r; font-size: @sm; }
QMenu::item:selected { background: $paleBlue; color: $text; }
QMenu::item:disabled { color: $faint; }
)";

} // namespace

// The ids are what gets stored in the settings, so renaming one makes an earlier choice unknown.
// The pixel sizes must differ from each other, because currentFontScale() finds the entry by its
// size alone.
const std::array<FontScale, 3> &fontScales()
{
    static const std::array<FontScale, 3> scales{{
        {"normal", "標準", 16},
        {"large", "大", 18},
        {"xlarge", "特大", 20},
    }};
    return scales;
}

// Checks the stored text against the known ids, so a missing, empty or outdated value gives the
// default instead of reaching the caller.
QString loadFontScale(QSettings *settings)
{
    if (!settings)
        return QStringLiteral("large");
    const QString id = settings->value(QLatin1String(kFontScaleKey)).toString();
    for (const FontScale &s : fontScales())
        if (id == QLatin1String(s.id))
            return id;
    return QStringLiteral("large");
}

// Either part can be missing: without an application object the choice is only stored, and with
// null settings it is only applied.
void applyFontScale(QSettings *settings, const QString &id)
{
    // Stays in force when no id matches; it equals the size of "large", the default of
    // loadFontScale().
    int px = 18;
    for (const FontScale &s : fontScales())
        if (id == QLatin1String(s.id))
            px = s.basePx;
    // The order matters here. styleSheet() and rescale() both measure through basePx(), which
    // reads the application font, so with the font set any later they would still produce the old
    // sizes.
    if (qApp) {
        QFont font = QApplication::font();
        font.setFamilies(fontFamilies());
        font.setPixelSize(px);
        QApplication::setFont(font);
        qApp->setStyleSheet(styleSheet());
        // A dialog that has a parent is reached twice, as a top-level widget and below its parent.
        // The result is the same, since sizes are computed from the stored factor and not from the
        // current size.
        for (QWidget *top : QApplication::topLevelWidgets())
            rescale(top);
    }
    if (settings) {
        // The id is written as given, even an unknown one; loadFontScale() turns that into "large"
        // when it reads it back.
        settings->setValue(QLatin1String(kFontScaleKey), id);
        settings->sync(); // a failure to store is of no consequence
    }
}

// Works backwards from the font in use rather than from the settings, so it is right even when the
// choice could not be stored. A size outside the table reads as "large".
QString currentFontScale()
{
    for (const FontScale &s : fontScales())
        if (s.basePx == basePx())
            return QString::fromLatin1(s.id);
    return QStringLiteral("large");
}

// The application font is the only place where the current size is kept; there is no separate
// variable to hold in step with it.
int basePx()
{
    if (!qApp)
        return 18;
    const int px = QApplication::font().pixelSize();
    // Qt reports -1 for a font whose size was given in points, as may be the case before
    // applyFontScale() has run.
    return px > 0 ? px : 18;
}

// Rounds to the nearest pixel, halves away from zero. A factor of 0.875 gives 14 at base 16, 16 at
// base 18 (15.75) and 18 at base 20 (17.5).
int em(double factor)
{
    return static_cast<int>(std::lround(basePx() * factor));
}

// fromRgba() keeps the alpha, which QColor's plain QRgb constructor would ignore; without it the
// backdrop and the shadow would be solid black.
QColor color(Color c)
{
    return QColor::fromRgba(token(c).value);
}

// For style sheets put together outside the template. A translucent colour keeps its own alpha:
// the backdrop gives rgba(0,0,0,77).
QString cssColor(Color c)
{
    return cssOf(token(c).value);
}

// An unknown or empty tone falls back to the same pair as "gray".
ToneColors toneColors(const QString &tone)
{
    for (const Tone &t : kTones)
        if (tone == QLatin1String(t.name))
            return {color(t.text), color(t.background)};
    return {color(Color::Label), color(Color::Hover)};
}

// The order is a fallback chain: a character that the first family lacks is looked for in the next
// ones. Arial has no Chinese glyphs, so Chinese text takes its face from the families after it.
const QStringList &fontFamilies()
{
    static const QStringList families{
        QStringLiteral("Arial"),      QStringLiteral("Noto Sans TC"),       QStringLiteral("Noto Sans CJK TC"),
        QStringLiteral("PingFang TC"), QStringLiteral("Microsoft JhengHei"), QStringLiteral("sans-serif")};
    return families;
}

const QStringList &monoFamilies()
{
    static const QStringList families{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"),
                                      QStringLiteral("Menlo"), QStringLiteral("monospace")};
    return families;
}

// Keeps the other attributes of `base`, such as italics, but always replaces size and weight, so a
// bold `base` becomes normal unless `bold` is set. The size is fixed at the time of the call and
// nothing remembers the factor, so a caller has to ask again after a change of the text size.
QFont scaledFont(const QFont &base, double factor, bool bold, bool mono)
{
    QFont font = base;
    font.setPixelSize(em(factor));
    font.setBold(bold);
    // The ordinary families follow the monospaced ones, so that Chinese characters still find a
    // face from the program's own list.
    if (mono)
        font.setFamilies(monoFamilies() + fontFamilies());
    return font;
}

// Fills the template in passes: badge rules, font families, colours, then sizes. The badge rules
// must come first because they contain $ and @ names themselves, which the later passes resolve.
// The result holds plain pixel values, so it has to be built again whenever the base size changes.
QString styleSheet()
{
    QString css = QString::fromUtf8(kSheet);

    // One rule for each tone, still with colour names. The blue row gives QLabel[tone="blue"] {
    // color: $blueDark; background: $paleBlue; }. It matches any label with that tone, whether or
    // not it is marked as a badge.
    QString badges;
    for (const Tone &t : kTones)
        badges += QStringLiteral("QLabel[tone=\"%1\"] { color: $%2; background: $%3; }\n")
                      .arg(QLatin1String(t.name), QLatin1String(token(t.text).name),
                           QLatin1String(token(t.background).name));
    css.replace(QStringLiteral("@badges"),
                QStringLiteral("QLabel[badge=\"true\"] { border-radius: @pill; padding: 1px @ip; font-size: @xs; font-weight: 600; }\n")
                    + badges);

    // Only names with a space are quoted. The generic names sans-serif and monospace have none and
    // stay bare, as generic families must in CSS.
    const auto familyList = [](const QStringList &families) {
        QStringList quoted;
        for (const QString &family : families)
            quoted << (family.contains(u' ') ? u'"' + family + u'"' : family);
        return quoted.join(QStringLiteral(", "));
    };
    css.replace(QStringLiteral("@monofamilies"), familyList(monoFamilies()));
    css.replace(QStringLiteral("@families"), familyList(fontFamilies()));

    // Colours: $name or $name@alpha-percent.
    static const QRegularExpression colorToken(QStringLiteral("\\$([A-Za-z]+)(?:@([0-9]+))?"));
    // The result is collected in a second string because the match positions refer to `css`, which
    // must stay unchanged during the loop. `last` marks the end of the text already copied.
    QString withColors;
    qsizetype last = 0;
    for (auto it = colorToken.globalMatch(css); it.hasNext();) {
        const auto match = it.next();
        withColors += css.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        // Starts as the whole match, so an unknown name is put back as it was. The pattern takes
        // all letters of a name, so $blueDark is never read as $blue.
        QString value = match.captured(0);
        for (const ColorToken &t : kColors)
            if (name == QLatin1String(t.name))
                value = cssOf(t.value, match.hasCaptured(2) ? match.captured(2).toInt() : 100);
        withColors += value;
        last = match.capturedEnd();
    }
    // Copies what follows the last match; without any match this is the whole text.
    withColors += css.mid(last);
    css = withColors;

    // Sizes are multiples of the base font size. Longest names first, so "@p" never
    // eats the start of "@pill".
    std::vector<std::pair<QString, QString>> sizes;
    // The values contain no @, so text already replaced cannot match a later name.
    for (const SizeToken &s : kSizes)
        sizes.emplace_back(QString::fromLatin1(s.name), QString::number(em(s.factor)) + QStringLiteral("px"));
    // Half of em(1.4) less one pixel, in whole numbers, which a single factor cannot express. At
    // base 18, em(1.4) is 25, half of it is 12, and the radius becomes 11px.
    sizes.emplace_back(QStringLiteral("@stepr"), QString::number(em(1.4) / 2 - 1) + QStringLiteral("px"));
    sizes.emplace_back(QStringLiteral("@ipv"), QString::number(em(0.35)) + QStringLiteral("px"));
    // Names of equal length cannot be the start of one another, so their order among themselves
    // does not matter.
    std::sort(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const auto &[key, value] : sizes)
        css.replace(key, value);
    return css;
}

// --- sizes that follow the base size ---

namespace {

// Names of the dynamic properties that hold the factors, not pixels. Stored on the object itself,
// a factor disappears together with it and needs no list elsewhere.
constexpr const char *kMargins = "_emMargins";
constexpr const char *kSpacing = "_emSpacing";
constexpr const char *kGridSpacing = "_emGridSpacing";
constexpr const char *kFixedWidth = "_emFixedWidth";
constexpr const char *kFixedHeight = "_emFixedHeight";
constexpr const char *kMinWidth = "_emMinWidth";
constexpr const char *kMaxWidth = "_emMaxWidth";
constexpr const char *kMinHeight = "_emMinHeight";
constexpr const char *kMaxHeight = "_emMaxHeight";

// Sets every size the object has a factor for, at the current base size. A property that was never
// set reads as an invalid QVariant, and that size is left alone. Running it again changes nothing
// unless the base size or a factor has changed.
void applyRemembered(QObject *object)
{
    if (auto *layout = qobject_cast<QLayout *>(object)) {
        const QVariant margins = layout->property(kMargins);
        if (margins.isValid()) {
            // Relies on exactly four entries in the order left, top, right, bottom, as
            // setEmMargins() stores them.
            const QVariantList m = margins.toList();
            layout->setContentsMargins(em(m[0].toDouble()), em(m[1].toDouble()), em(m[2].toDouble()),
                                       em(m[3].toDouble()));
        }
        const QVariant spacing = layout->property(kSpacing);
        if (spacing.isValid())
            layout->setSpacing(em(spacing.toDouble()));
        // Comes after the general spacing, which on a grid sets both directions. A grid that
        // remembers both kinds therefore always ends with its separate horizontal and vertical
        // values, whichever was set last.
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            const QVariant both = grid->property(kGridSpacing);
            if (both.isValid()) {
                grid->setHorizontalSpacing(em(both.toList()[0].toDouble()));
                grid->setVerticalSpacing(em(both.toList()[1].toDouble()));
            }
        }
        return;
    }
    auto *widget = qobject_cast<QWidget *>(object);
    // rescale() passes every kind of child object, so those that are neither layout nor widget end
    // here.
    if (!widget)
        return;
    // The fixed sizes go before the limits because setFixedWidth() sets both minimum and maximum.
    // A remembered minimum or maximum then replaces its own side, for instance fixed 10 with
    // maximum 12 leaves a range of 10 to 12 font heights.
    if (const QVariant v = widget->property(kFixedWidth); v.isValid())
        widget->setFixedWidth(em(v.toDouble()));
    if (const QVariant v = widget->property(kFixedHeight); v.isValid())
        widget->setFixedHeight(em(v.toDouble()));
    if (const QVariant v = widget->property(kMinWidth); v.isValid())
        widget->setMinimumWidth(em(v.toDouble()));
    if (const QVariant v = widget->property(kMaxWidth); v.isValid())
        widget->setMaximumWidth(em(v.toDouble()));
    if (const QVariant v = widget->property(kMinHeight); v.isValid())
        widget->setMinimumHeight(em(v.toDouble()));
    if (const QVariant v = widget->property(kMaxHeight); v.isValid())
        widget->setMaximumHeight(em(v.toDouble()));
}

// Stores the factor before applying, since applyRemembered() reads it back from the property. It
// applies the other remembered sizes of the object as well, not only this one. `object` must not
// be null.
void remember(QObject *object, const char *name, const QVariant &value)
{
    object->setProperty(name, value);
    applyRemembered(object);
}

} // namespace

void setEmMargins(QLayout *layout, double left, double top, double right, double bottom)
{
    remember(layout, kMargins, QVariantList{left, top, right, bottom});
}

// Stored as four equal factors, so applyRemembered() has only one form to read.
void setEmMargins(QLayout *layout, double all)
{
    setEmMargins(layout, all, all, all, all);
}

// On a grid this has no visible effect once the two-value overload has been used, because the
// grid's own values are applied after it.
void setEmSpacing(QLayout *layout, double spacing)
{
    remember(layout, kSpacing, spacing);
}

// The list order, horizontal then vertical, is the one applyRemembered() reads.
void setEmSpacing(QGridLayout *grid, double horizontal, double vertical)
{
    remember(grid, kGridSpacing, QVariantList{horizontal, vertical});
}

void setEmFixedWidth(QWidget *widget, double width)
{
    remember(widget, kFixedWidth, width);
}

void setEmFixedHeight(QWidget *widget, double height)
{
    remember(widget, kFixedHeight, height);
}

// The width is only stored; remembering the height then applies both in one pass.
void setEmFixedSize(QWidget *widget, double width, double height)
{
    widget->setProperty(kFixedWidth, width);
    remember(widget, kFixedHeight, height);
}

// Independent of a remembered fixed width: the factor is kept beside it and applied after it.
void setEmMinimumWidth(QWidget *widget, double width)
{
    remember(widget, kMinWidth, width);
}

void setEmMaximumWidth(QWidget *widget, double width)
{
    remember(widget, kMaxWidth, width);
}

void setEmMinimumHeight(QWidget *widget, double height)
{
    remember(widget, kMinHeight, height);
}

void setEmMaximumHeight(QWidget *widget, double height)
{
    remember(widget, kMaxHeight, height);
}

// Recomputes from the stored factors, so repeated changes of size add up no rounding errors: going
// from 18 to 20 and back gives the first sizes again. Sizes set directly in pixels have no factor
// and stay as they are. `root` must not be null.
void rescale(QWidget *root)
{
    applyRemembered(root);
    if (root->layout())
        applyRemembered(root->layout());
    // Searches all levels below `root`, and for QObject rather than QWidget so that nested
    // layouts, which are not widgets, are found too.
    for (QObject *child : root->findChildren<QObject *>())
        applyRemembered(child);
}

} // namespace corvane::ui
