#include "views/kit/document_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace corvane::ui {

namespace {

// Qt's PDF writer names a shared glyph by its lowest code point, which turns 小 into the
// radical ⼩ (and drops digits) when the text is copied out of the PDF of a pan-CJK face.
// The font files the program carries in "fonts" beside it (the portable folder, a
// Windows install, the build tree). Registered when the first document is drawn, not at
// start-up: the Chinese face alone is several megabytes.
void registerCarriedFonts()
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString &name : folder.entryList({QStringLiteral("*.ttc"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                                QDir::Files))
        QFontDatabase::addApplicationFont(folder.filePath(name));
}

} // namespace

const QStringList &documentFamilies()
{
    // WenQuanYi Micro Hei, which the program carries, maps its glyphs back one to one;
    // faces that share glyphs between 一 and the radical ⼀ (Noto Sans CJK) write the
    // radical instead.
    static const QStringList families = [] {
        registerCarriedFonts();
        return QStringList{QStringLiteral("Arial"),           QStringLiteral("Liberation Sans"),
                           QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft JhengHei"),
                           QStringLiteral("PingFang TC"),       QStringLiteral("Noto Sans CJK TC"),
                           QStringLiteral("sans-serif")};
    }();
    return families;
}

} // namespace corvane::ui
