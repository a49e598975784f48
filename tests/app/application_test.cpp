#include "app/camera_dialog.h"
#include "app/translations.h"
#include "platform/sha256.h"
#include "support/temp_folder.h"
#include "support/app_fixture.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/kit/notice_list.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;

namespace {

bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

bool mediaLibrariesMapped()
{
    return mapped("libQt6Multimedia");
}

// Before any test runs: what linking the program's layers loads by itself.
const bool kMediaMappedAtStart = mediaLibrariesMapped();
const bool kOpenSslMappedAtStart = mapped("libcrypto.so");
const bool kXlsxWriterMappedAtStart = mapped("libxlsxwriter.so");

} // namespace

// The camera is a module of its own: the program's libraries load no media library, and
// the module is taken only from the folders named.
TEST(Application, TheCameraIsAModuleLoadedWhenAPhotoIsTaken)
{
#ifndef CORVANE_MODULE_BUILD_DIR
    GTEST_SKIP() << "built without the camera module (no Qt Multimedia)";
#else
#ifdef Q_OS_LINUX
    EXPECT_FALSE(kMediaMappedAtStart);
#endif
    EXPECT_FALSE(loadCameraModule({QStringLiteral("/nonexistent"), QCoreApplication::applicationDirPath()}));
    const std::optional<CameraModule> module =
        loadCameraModule({QStringLiteral("/nonexistent"), QStringLiteral(CORVANE_MODULE_BUILD_DIR)});
    ASSERT_TRUE(module);
#ifdef Q_OS_LINUX
    EXPECT_TRUE(mediaLibrariesMapped());
#endif
    EXPECT_FALSE(module->available()); // the test machine has no camera
#endif
}

// OpenSSL, the largest library the program uses, is loaded by the first backup's hash,
// not at every start; nor does the workbook writer, which needs it, come at start.
TEST(Application, OpenSslIsLoadedByTheFirstHashNotAtStart)
{
#ifdef Q_OS_LINUX
    EXPECT_FALSE(kOpenSslMappedAtStart);
    EXPECT_FALSE(kXlsxWriterMappedAtStart);
    sha256("x");
    EXPECT_TRUE(mapped("libcrypto.so"));
#else
    GTEST_SKIP() << "reads /proc/self/maps";
#endif
}

TEST(Application, BuildsTheWholeProgramOverTheServicesItIsGiven)
{
    AppOptions options;
    options.preview = options.demo = true;
    options.caseId = QStringLiteral("CVC-20260912-0003");
    corvane::test::AppFixture f(options);
    EXPECT_NE(f.find<ui::NoticeList>("noticeList"), nullptr);
    EXPECT_EQ(f.app->shell()->screen(), ui::AppShell::Screen::Loading);
    f.start();
    EXPECT_EQ(f.app->shell()->screen(), ui::AppShell::Screen::Main);
    EXPECT_EQ(f.store().cases().size(), 6u);
    // --case opens that case first.
    EXPECT_EQ(f.app->shell()->view(), (ui::ViewState{ui::ViewKind::Case, QStringLiteral("CVC-20260912-0003")}));

    // The store asks for a folder through the services: a cancelled chooser changes nothing.
    corvane::test::AppFixture desktop;
    desktop.start();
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

// A deployed Windows folder carries Qt's texts merged into qt_zh_TW.qm; Linux installs
// qtbase_zh_TW.qm. Either layout gives the text field's menu in Chinese.
TEST(Application, QtsTextsAreFoundInEitherFolderLayout)
{
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString qtbase = qtFolder + QStringLiteral("/qtbase_zh_TW.qm");
    ASSERT_TRUE(QFile::exists(qtbase)) << "Qt's zh_TW translation is not installed";
    struct Layout {
        const char *what;
        const char *file; // what the folder holds
    };
    for (const Layout layout : {Layout{"deployed Windows folder", "qt_zh_TW.qm"}, Layout{"Linux folder", "qtbase_zh_TW.qm"}}) {
        SCOPED_TRACE(layout.what);
        corvane::test::TempFolder folder;
        ASSERT_TRUE(QFile::copy(qtbase, folder.file(QString::fromLatin1(layout.file))));
        QTranslator *translator = loadQtTranslation({folder.file(QStringLiteral("missing")), folder.path()}, qApp);
        ASSERT_NE(translator, nullptr);
        QCoreApplication::installTranslator(translator);
        QLineEdit field;
        field.setText(QStringLiteral("字"));
        field.selectAll();
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << action->text();
        QCoreApplication::removeTranslator(translator);
        delete translator;
        EXPECT_FALSE(texts.filter(QStringLiteral("複製")).isEmpty()) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.filter(QStringLiteral("Copy")).isEmpty());
    }
    corvane::test::TempFolder empty;
    EXPECT_EQ(loadQtTranslation({empty.path()}, qApp), nullptr);
}
