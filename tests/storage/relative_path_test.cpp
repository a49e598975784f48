/*
 * Pins which strings checkRelativePath returns unchanged and which it refuses with an invalid-path
 * error that quotes the string.
 */
#include "storage/folder_storage.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(RelativePath, RefusesWhatIsNotAPlainRelativePath)
{
    const char *refused[] = {"", "/cases", "C:/x", "c:x", "cases/", "cases//a", "./cases",
                             "cases/../x", "..", ".", "a/./b"};
    for (const char *path : refused) {
        SCOPED_TRACE(path);
        try {
            checkRelativePath(QString::fromUtf8(path));
            ADD_FAILURE() << "accepted";
        } catch (const StorageError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("不合法的路徑：") + QString::fromUtf8(path));
            EXPECT_EQ(e.codeName(), QStringLiteral("invalid-path"));
        }
    }
    // Apart from the list because a zero character would end a C string early, leaving just "a".
    EXPECT_THROW(checkRelativePath(QStringLiteral("a") + QChar(u'\0')), StorageError);
}

TEST(RelativePath, AcceptsNamesWithSpacesAndChinese)
{
    // A backslash is an ordinary character to this check, so "a\..\b" passes here and it is the
    // disk adapter that refuses it.
    for (const char *path : {"cases", "logo.png", "cases/CVC-20260910-0001_王小明/case.json",
                             "my file.txt", "a\\..\\b", ".hidden"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(checkRelativePath(QString::fromUtf8(path)), QString::fromUtf8(path));
    }
}
