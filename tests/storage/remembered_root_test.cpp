/*
 * Checks that the chosen data folder is kept in QSettings under one fixed key, can be cleared, and
 * that a store that cannot be written does no more than forget it.
 */
#include "storage/platform.h"
#include "support/temp_folder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvane;

TEST(RememberedRoot, StoredClearedAndReadBack)
{
    corvane::test::TempFolder dir;
    QSettings settings(dir.file(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EXPECT_FALSE(readRememberedRoot(settings).has_value());
    rememberDataRoot(settings, QStringLiteral("/home/user/雲端/案件"));
    {
        QSettings again(dir.file(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        EXPECT_EQ(readRememberedRoot(again).value(), QStringLiteral("/home/user/雲端/案件"));
        // Reads the raw key, since renaming it would lose the folder users have already chosen.
        EXPECT_EQ(again.value(QStringLiteral("corvane-case-manager:root")).toString(),
                  QStringLiteral("/home/user/雲端/案件"));
    }
    // No value means forget: reading then gives nothing rather than an empty path.
    rememberDataRoot(settings, std::nullopt);
    EXPECT_FALSE(readRememberedRoot(settings).has_value());
}

TEST(RememberedRoot, AnUnwritableStoreIsIgnored)
{
    corvane::test::TempFolder dir;
    dir.write(QStringLiteral("plain"), "x"); // a file where a folder would have to be
    const QString path = dir.file(QStringLiteral("plain/prefs.ini"));
    QSettings settings(path, QSettings::IniFormat);
    EXPECT_NO_THROW(rememberDataRoot(settings, QStringLiteral("/data")));
    // Shows that the write really failed, so the line above did not pass on a working store.
    EXPECT_NE(settings.status(), QSettings::NoError);
    EXPECT_EQ(dir.read(QStringLiteral("plain")), QByteArray("x"));
}
