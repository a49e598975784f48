/*
 * Finds Qt's own translation for Taiwan and installs it together with the matching default locale.
 * The locale is set first and stays set even when no translation is found.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace corvane {

namespace {

QLocale taiwan()
{
    return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
}

} // namespace

QTranslator *loadQtTranslation(const QStringList &folders, QObject *parent)
{
    // The folder counts before the name: qtbase in the first folder wins over qt in the second.
    for (const QString &folder : folders)
        for (const QString &name : {QStringLiteral("qt"), QStringLiteral("qtbase")}) {
            auto *translator = new QTranslator(parent);
            if (translator->load(taiwan(), name, QStringLiteral("_"), folder))
                return translator;
            // Otherwise every failed attempt would stay with the parent until the end.
            delete translator;
        }
    return nullptr;
}

bool installTraditionalChinese(QCoreApplication &app)
{
    QLocale::setDefault(taiwan());
    // Owned by the application, since installTranslator does not take ownership.
    QTranslator *translator = loadQtTranslation({QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)},
                                                &app);
    if (!translator)
        return false;
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace corvane
