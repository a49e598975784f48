#include "app/translations.h"
#include "support/app_fixture.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/shell/notice_list.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;

TEST(Application, BuildsTheWholeProgramOverTheServicesItIsGiven)
{
    AppOptions options;
    options.preview = options.demo = true;
    options.caseId = QStringLiteral("CVC-20260912-0003");
    corvane::test::AppFixture f(options);
    EXPECT_NE(f.find<ui::NoticeList>("noticeList"), nullptr);
    EXPECT_EQ(f.app->shell()->screen(), ui::AppShell::Screen::Loading);
    f.app->start();
    EXPECT_EQ(f.app->shell()->screen(), ui::AppShell::Screen::Main);
    EXPECT_EQ(f.store().cases().size(), 6u);
    // --case opens that case first.
    EXPECT_EQ(f.app->shell()->view(), (ui::ViewState{ui::ViewKind::Case, QStringLiteral("CVC-20260912-0003")}));

    // The store asks for a folder through the services: a cancelled chooser changes nothing.
    corvane::test::AppFixture desktop;
    desktop.app->start();
    desktop.services.answerFolder(std::nullopt);
    desktop.store().chooseRoot();
    EXPECT_FALSE(desktop.store().root().has_value());
}

TEST(Application, QtsOwnTextsAreInTraditionalChinese)
{
    ASSERT_TRUE(installTraditionalChinese(*qApp)) << "Qt's zh_TW translation is not installed";
    QLineEdit field;
    field.setText(QStringLiteral("字"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_FALSE(texts.filter(QStringLiteral("復原")).isEmpty()) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Undo")).isEmpty());
    EXPECT_EQ(QLocale().territory(), QLocale::Taiwan);
}
