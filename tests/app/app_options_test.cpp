/*
 * Checks how the command line is turned into options and which font folder the offscreen platform
 * is given. An accepted command line yields options; a refused one yields none and an error text
 * for the user. The font cases work on real temporary folders, because the answer depends on what
 * is on the disk.
 */
#include "app/app_options.h"
#include "app/console_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvane;

namespace {
ParsedOptions parse(QStringList args)
{
    // The list starts with the program's name, as argv does, so the tests write only what follows
    // it.
    args.prepend(QStringLiteral("corvane-case-manager"));
    return parseAppOptions(args);
}
} // namespace

TEST(AppOptions, ReadsEveryOption)
{
    const auto parsed = parse({"--demo", "--view=board", "--tab=quotes", "--industry=generic",
                               "--screenshot=/tmp/a.png"});
    ASSERT_TRUE(parsed.options.has_value());
    const AppOptions &o = *parsed.options;
    EXPECT_TRUE(o.demo);
    EXPECT_TRUE(o.preview); // the demonstration folder lives in memory
    EXPECT_EQ(o.view, QStringLiteral("board"));
    EXPECT_EQ(o.tab, QStringLiteral("quotes"));
    EXPECT_EQ(o.industry, QStringLiteral("generic"));
    EXPECT_EQ(o.screenshotPath, QStringLiteral("/tmp/a.png"));

    // An empty command line is valid and leaves preview off. The implication runs one way: --demo
    // turns preview on, but --preview does not turn demo on.
    const auto plain = parse({});
    ASSERT_TRUE(plain.options.has_value());
    EXPECT_FALSE(plain.options->preview);
    EXPECT_TRUE(parse({"--preview"}).options->preview);
    EXPECT_FALSE(parse({"--preview"}).options->demo);
}

TEST(AppOptions, RefusesWhatItDoesNotKnow)
{
    struct Row { QStringList args; const char *message; };
    const Row rows[] = {
        {{"--frobnicate"}, "不認得的選項：--frobnicate"},
        {{"stray"}, "不認得的參數：stray"},
        {{"--screenshot="}, "--screenshot 需要一個檔案路徑"},
        {{"--view"}, "命令列有誤"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const auto parsed = parse(r.args);
        EXPECT_FALSE(parsed.options.has_value());
        // Only the start of the message is fixed, so the text may go on with details of the error.
        EXPECT_TRUE(parsed.error.startsWith(QString::fromUtf8(r.message))) << parsed.error.toStdString();
    }
    EXPECT_TRUE(parse({"--help"}).helpShown);
}

// On Windows the offscreen platform reads fonts from one folder only: the one shipped
// beside the program, unless the user named another.
TEST(OffscreenFonts, TheFolderBesideTheProgramWhenThereAndNoneNamed)
{
    // One folder gets a "fonts" folder inside; the other has nothing of that name until the file
    // is created further down.
    QTemporaryDir program;
    QTemporaryDir bare;
    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("fonts")));
    const QString fonts = QDir(program.path()).absoluteFilePath(QStringLiteral("fonts"));
    QFile notAFolder(QDir(bare.path()).absoluteFilePath(QStringLiteral("fonts")));
    EXPECT_EQ(offscreenFontFolder(program.path(), false), std::optional<QString>(fonts));
    EXPECT_EQ(offscreenFontFolder(program.path(), true), std::nullopt);
    EXPECT_EQ(offscreenFontFolder(bare.path(), false), std::nullopt);
    // Opening for writing creates the file, so the same call as before now meets an existing path
    // that is not a folder.
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    EXPECT_EQ(offscreenFontFolder(bare.path(), false), std::nullopt); // a file of that name
    EXPECT_EQ(offscreenFontFolder(QString(), false), std::nullopt);
}
