/*
 * Checks the top-level window by showing it for real: its default and smallest sizes, its content
 * slot, the icon that arrives after painting, and the screenshot written from it. Tests that need
 * a window build their own, so no state passes between them.
 */
#include "views/kit/main_window.h"
#include "app/screenshot.h"
#include "support/temp_folder.h"

#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

TEST(MainWindow, SizeTitleContentAndTheIconAfterTheFirstFrame)
{
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("案務簿"));
    EXPECT_EQ(window.size(), QSize(1280, 820));
    EXPECT_EQ(window.minimumSize(), QSize(960, 640));
    window.resize(500, 300);
    // Both sides are below the minimum, so 500 × 300 is raised to 960 × 640.
    EXPECT_EQ(window.size(), QSize(960, 640));
    EXPECT_EQ(window.content(), nullptr);
    window.setContent(makeLoadingLine());
    auto *line = window.findChild<QLabel *>(QStringLiteral("loadingLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("載入中…"));
    // The content is the widget wrapped round the label, not the label itself.
    EXPECT_EQ(window.content(), line->parentWidget());

    // Drawn first, then given its icon in every size it comes in.
    EXPECT_TRUE(window.windowIcon().isNull());
    // repaint() paints at once; the icon may follow later, hence the wait.
    window.repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.windowIcon().isNull(); }, 5000));
    EXPECT_EQ(window.windowIcon().availableSizes(), (QList<QSize>{{32, 32}, {128, 128}, {256, 256}}));
}

TEST(MainWindow, ChineseGlyphsAreAvailable)
{
    // Without a CJK font the loading line and every screen would show boxes.
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::TraditionalChinese).isEmpty());
}

TEST(MainWindow, ScreenshotIsAPngOfTheWindow)
{
    corvane::test::TempFolder dir;
    MainWindow window;
    window.show();
    const QString path = dir.file(QStringLiteral("shot.png"));
    // An empty string means success; a failure returns the message to show, as the missing folder
    // does below.
    EXPECT_EQ(saveScreenshot(&window, path), QString());
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(1280, 820));
    EXPECT_TRUE(saveScreenshot(&window, dir.file(QStringLiteral("no/such/dir/x.png")))
                    .startsWith(QStringLiteral("無法寫入截圖檔")));
}
