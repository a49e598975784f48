/*
 * Adds the font files found beside the executable to the application's fonts, which needs the
 * application object to exist first.
 */
#include "app/bundled_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace corvane {

int registerBundledFonts()
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    // Counts files: a collection with several faces adds one, and a file Qt refuses adds none.
    int added = 0;
    for (const QString &name : folder.entryList({QStringLiteral("*.ttc"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                                QDir::Files))
        if (QFontDatabase::addApplicationFont(folder.filePath(name)) >= 0)
            ++added;
    return added;
}

} // namespace corvane
