/*
 * Plays a visit on site with the quick measurement page: sizes and photos go in, windows are
 * edited and deleted, and a case is opened on the spot. The Measure fixture writes a case to a
 * temporary folder, opens the program on it and finds the form's widgets by object name. After
 * save() has waited for the page, tests compare the status line and the last notice with the case
 * read back from the repository. Some tests write to that folder behind the program's back to act
 * as another computer. Answers for the file, camera and yes/no dialogs must be given before the
 * click that asks for them.
 */
#include "model/record_codec.h"
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/typing.h"
#include "support/pictures.h"
#include "views/cases/new_case_dialog.h"
#include "views/measure/quick_measurement_view.h"
#include "views/frame/app_shell.h"
#include "views/kit/elements.h"
#include "views/frame/main_frame.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// What tests vary in a window; room, name, size and curtain type are the same for all. photos is
// the number of picture files to make for it.
struct WindowSpec {
    const char *code;
    double quantity = 1;
    int photos = 0;
};

// A folder with one case whose windows are given, the program open on quick measurement
// with that case chosen.
struct Measure : corvane::test::AppFixture {
    // Files the user is said to pick lie here, apart from the program's data, so a photo found in
    // the case folder was put there by the program.
    corvane::test::TempFolder picked;
    // The case as the constructor stored it. Later saves do not refresh it, so tests read stored()
    // for the present state and use this for the folder.
    CaseEntry entry;

    // Everything is written before open(), so that the program finds the case when it starts.
    // Tests rely on this order and on the fixed id CVC-1.
    explicit Measure(std::vector<WindowSpec> windows = {})
    {
        // The order of the staff matters to one test: a case opened on site is assigned to the
        // first, 林師傅.
        initialize("curtain", {"林師傅", "王小姐"});
        const Customer c = addCustomer("王小明");
        std::vector<WindowItem> list;
        for (const WindowSpec &spec : windows) {
            WindowItem w = makeWindowItem();
            w.code = spec.code;
            w.room = "主臥";
            w.name = "落地窗";
            w.widthCm = 180;
            w.heightCm = 240;
            w.quantity = spec.quantity;
            w.curtainType = "fabric";
            list.push_back(w);
        }
        CaseRecord record = makeCaseRecord({.id = "CVC-1", .customerId = c.id, .title = "王宅", .windows = list},
                                           "2026-09-01T00:00:00.000Z");
        entry = repo.saveCase(record, "王小明", std::nullopt);
        // Photos with real files, as an earlier visit left them.
        bool photos = false;
        // Comes after the first save because writing a photo needs the folder that save returned.
        for (size_t i = 0; i < windows.size(); ++i)
            for (int n = 0; n < windows[i].photos; ++n) {
                const QString name = QStringLiteral("%1_old%2.jpg").arg(QString::fromUtf8(windows[i].code)).arg(n);
                const QString path = repo.writeCaseFile(entry.folder, QStringLiteral("photos"), name, "jpeg");
                // The size 4 is the length of the bytes "jpeg" written just above.
                entry.record->windows[i].photos.push_back(
                    makeAttachment(path.toStdString(), name.toStdString(), "image/jpeg", 4,
                                   "2026-09-01T00:00:00.000Z"));
                photos = true;
            }
        // The attachments were added in memory alone, so the record is saved a second time, with
        // the time of the first save as the version it builds on.
        if (photos)
            entry = repo.saveCase(entry.record, "王小明", entry.record->updatedAt);
        open();
        app->shell()->setView({ui::ViewKind::Measure, QStringLiteral("CVC-1")});
        // Lets waiting events run, so that the page is in place before a test looks for its
        // widgets.
        QCoreApplication::processEvents();
    }
    // Asked for anew on each call and never kept, since the frame may change its page. Null when
    // another page is showing.
    ui::QuickMeasurementView *view()
    {
        return qobject_cast<ui::QuickMeasurementView *>(app->shell()->mainFrame()->currentPage());
    }
    QLineEdit *field(const char *name) { return find<QLineEdit>(name); }
    // Replaces the whole text at once, without key presses or a change of focus. What happens on
    // leaving a field needs real keys, as the test on sizes uses.
    void type(const char *name, const char *text) { field(name)->setText(QString::fromUtf8(text)); }
    // Picks by stored key, not by label. An unknown key gives -1, which leaves the box with
    // nothing chosen.
    void choose(const char *name, const char *key)
    {
        auto *box = find<QComboBox>(name);
        box->setCurrentIndex(box->findData(QString::fromUtf8(key)));
    }
    // The click may only start the work, so this waits up to ten seconds for the page to be idle.
    // A refused form is idle at once, so the same call serves tests that expect a notice.
    void save()
    {
        find<QPushButton>("measureSave")->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view() && !view()->busy(); }, 10000));
    }
    // Read from the repository each time, not from the program's own store, so it shows what was
    // really saved.
    CaseRecord stored() { return repo.loadCase("CVC-1")->record; }
    QStringList codes()
    {
        QStringList list;
        for (const WindowItem &w : stored().windows)
            list << QString::fromStdString(w.code);
        return list;
    }
    // Empty while the label is hidden, so that an old text out of sight does not count as a
    // message.
    QString status() { return find<QLabel>("measureStatus")->isVisible() ? find<QLabel>("measureStatus")->text() : QString(); }
    QString lastNotice() { return store().toasts().empty() ? QString() : store().toasts().back().text; }
    QString pick(const QString &name, const QByteArray &bytes)
    {
        picked.write(name, bytes);
        return picked.file(name);
    }
    // Makes n small but real JPEG files named from the stem: images(2) gives p0.jpg and p1.jpg.
    // Calling it again with the same stem writes the same names again.
    QStringList images(int n, const char *stem = "p")
    {
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths << pick(QStringLiteral("%1%2.jpg").arg(QString::fromLatin1(stem)).arg(i),
                          corvane::test::jpeg(corvane::test::halves(8, 6)));
        return paths;
    }
    // Photos waiting to be saved are counted by their 移除 buttons, one for each.
    int pending() { return static_cast<int>(view()->findChildren<QPushButton *>(QStringLiteral("removePending")).size()); }
    // The button of that name in the given row of the page, counted from 0, or null when there are
    // fewer rows.
    QPushButton *rowButton(const char *name, int row)
    {
        const auto buttons = view()->findChildren<QPushButton *>(QString::fromLatin1(name));
        return row < buttons.size() ? buttons[row] : nullptr;
    }
};

} // namespace

TEST(QuickMeasurement, NewWindowsTakeTheFirstFreeCode)
{
    // The gap at W03 is the point: the caption counts windows, three and so 新增第 4 扇, while the
    // code given is the first one free.
    Measure e({{"W01"}, {"W02"}, {"W04"}});
    EXPECT_EQ(e.find<QLabel>("measureCaption")->text(), QStringLiteral("新增第 4 扇"));
    e.type("measureWidth", "150");
    e.type("measureHeight", "160");
    e.save();
    // The window goes to the end of the list although its code fills a gap.
    EXPECT_EQ(e.codes(), (QStringList{"W01", "W02", "W04", "W03"}));
    e.type("measureWidth", "90");
    e.type("measureHeight", "100");
    e.save();
    // With W01 to W04 taken, the next free code is W05.
    EXPECT_EQ(e.codes(), (QStringList{"W01", "W02", "W04", "W03", "W05"}));
    EXPECT_EQ(e.find<QLabel>("measureCaption")->text(), QStringLiteral("新增第 6 扇"));
}

// Fills in nearly the whole form, saves once, and checks the message, the stored window, and which
// fields are kept for the next window and which start afresh.
TEST(QuickMeasurement, SavingTellsWhatWasStoredAndClearsTheSizesForTheNextWindow)
{
    Measure e;
    // A new form already has a room and a quantity, so the two sizes are all that is still needed
    // to save.
    EXPECT_EQ(e.field("measureRoom")->text(), QStringLiteral("客廳"));
    EXPECT_EQ(e.field("measureQuantity")->text(), QStringLiteral("1"));
    auto *save = e.find<QPushButton>("measureSave");
    EXPECT_FALSE(save->isEnabled()); // no sizes yet
    EXPECT_EQ(save->text(), QStringLiteral("儲存並量下一扇"));
    e.type("measureName", "陽台落地窗");
    e.type("measureWidth", "150");
    e.type("measureHeight", "160");
    e.type("measureQuantity", "2");
    e.choose("measureCurtainType", "double");
    e.choose("measureWindowType", "floor");
    e.choose("measureInstall", "box");
    e.choose("measureOperation", "electric");
    e.find<QCheckBox>("measureFloor")->setChecked(true);
    e.find<QCheckBox>("measureBox")->setChecked(true);
    e.type("measureBoxWidth", "170");
    e.find<QPlainTextEdit>("measureNote")->setPlainText(QStringLiteral("冷氣在右上"));
    EXPECT_TRUE(save->isEnabled());
    e.save();

    // × 2 is there because of the quantity; a single piece is reported without it, as the test on
    // units shows.
    EXPECT_EQ(e.status(), QStringLiteral("已儲存 客廳・W01：150 × 160 公分 × 2，0 張照片"));
    auto *status = QAccessible::queryAccessibleInterface(e.find<QLabel>("measureStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    // A screen reader must be given the same words as are seen on the page.
    EXPECT_EQ(status->text(QAccessible::Name), e.status());

    const CaseRecord r = e.stored();
    ASSERT_EQ(r.windows.size(), 1u);
    const WindowItem &w = r.windows[0];
    EXPECT_EQ(w.code, "W01");
    EXPECT_EQ(w.room, "客廳");
    EXPECT_EQ(w.name, "陽台落地窗");
    EXPECT_EQ(w.widthCm, 150);
    EXPECT_EQ(w.quantity, 2);
    EXPECT_EQ(w.curtainType, "double");
    EXPECT_EQ(w.boxWidthCm, 170);
    EXPECT_EQ(w.note, "冷氣在右上");
    // The curtain's order lines came with it.
    EXPECT_FALSE(r.windowOrderItems.empty());
    // The lines are tied to the window by its id and not by its code.
    for (const WindowOrderItem &line : r.windowOrderItems)
        EXPECT_EQ(line.windowId, w.id);

    // Kept: room, unit, install method, curtain type, operation. Emptied or reset: the rest.
    EXPECT_EQ(e.field("measureRoom")->text(), QStringLiteral("客廳"));
    EXPECT_EQ(e.find<QComboBox>("measureCurtainType")->currentData().toString(), QStringLiteral("double"));
    EXPECT_EQ(e.find<QComboBox>("measureInstall")->currentData().toString(), QStringLiteral("box"));
    EXPECT_EQ(e.find<QComboBox>("measureOperation")->currentData().toString(), QStringLiteral("electric"));
    // Set to floor above, so this shows a return to the first value and not a field that was never
    // touched.
    EXPECT_EQ(e.find<QComboBox>("measureWindowType")->currentData().toString(), QStringLiteral("standard"));
    for (const char *name : {"measureName", "measureWidth", "measureHeight", "measureBoxWidth", "measureBoxDepth"})
        EXPECT_TRUE(e.field(name)->text().isEmpty()) << name;
    EXPECT_EQ(e.field("measureQuantity")->text(), QStringLiteral("1"));
    EXPECT_TRUE(e.find<QPlainTextEdit>("measureNote")->toPlainText().isEmpty());
    for (const char *name : {"measureFloor", "measureBox", "measureInterference", "measureMotor"})
        EXPECT_FALSE(e.find<QCheckBox>(name)->isChecked()) << name;
    EXPECT_FALSE(save->isEnabled());
}

// Switching the unit rewrites what is already typed, while a save stores centimetres whatever the
// unit: 1500 typed in millimetres is stored as 150.
TEST(QuickMeasurement, SwitchingTheUnitConvertsNumbersAndLeavesOtherText)
{
    Measure e;
    e.type("measureWidth", "180.5");
    e.type("measureHeight", "abc");
    e.find<QCheckBox>("measureBox")->setChecked(true);
    e.type("measureBoxDepth", "18");
    e.choose("measureUnit", "mm");
    // 180.5 cm becomes 1805 mm and 18 becomes 180, while abc is no number and stays.
    EXPECT_EQ(e.field("measureWidth")->text(), QStringLiteral("1805"));
    EXPECT_EQ(e.field("measureHeight")->text(), QStringLiteral("abc"));
    EXPECT_EQ(e.field("measureBoxDepth")->text(), QStringLiteral("180"));
    EXPECT_EQ(e.field("measureWidth")->placeholderText(), QStringLiteral("例如1800"));
    EXPECT_EQ(e.field("measureHeight")->placeholderText(), QStringLiteral("例如2400"));
    EXPECT_EQ(e.field("measureBoxWidth")->accessibleName(), QStringLiteral("窗簾盒寬"));
    e.choose("measureUnit", "cm");
    // The way back gives exactly what was typed, with no rounding left over.
    EXPECT_EQ(e.field("measureWidth")->text(), QStringLiteral("180.5"));
    EXPECT_EQ(e.field("measureBoxDepth")->text(), QStringLiteral("18"));

    // Sizes typed in millimetres are stored and reported in centimetres.
    e.choose("measureUnit", "mm");
    e.type("measureWidth", "1500");
    e.type("measureHeight", "1600");
    // The box stays ticked with neither width nor depth, and the window is saved all the same.
    e.type("measureBoxDepth", "");
    e.save();
    EXPECT_EQ(e.status(), QStringLiteral("已儲存 客廳・W01：150 × 160 公分，0 張照片"));
    EXPECT_EQ(e.stored().windows[0].heightCm, 160);
    EXPECT_EQ(e.find<QComboBox>("measureUnit")->currentData().toString(), QStringLiteral("mm")); // kept
}

TEST(QuickMeasurement, AFormTheWindowCannotBeMadeFromStaysAsTyped)
{
    Measure e;
    // Blanks count as no room. The sizes are good, so the room is the one thing that can be
    // refused.
    e.type("measureRoom", "  ");
    e.type("measureWidth", "150");
    e.type("measureHeight", "160");
    e.save();
    EXPECT_EQ(e.lastNotice(), QStringLiteral("請填寫房間名稱"));
    EXPECT_TRUE(e.stored().windows.empty());
    EXPECT_EQ(e.field("measureWidth")->text(), QStringLiteral("150"));

    e.type("measureRoom", "書房");
    // Any text in the sizes enables the button, so abc gets as far as the check, which refuses it.
    e.type("measureWidth", "abc");
    e.save();
    EXPECT_EQ(e.lastNotice(), QStringLiteral("請輸入有效的正數尺寸"));
    EXPECT_TRUE(e.stored().windows.empty());
    // The status line speaks of what was stored; refusals go to the notices.
    EXPECT_EQ(e.status(), QString());
}

// The same reading of sizes as the window dialog: a unit of its own, and 寬 "180x220"
// filling both sizes when 高 is empty (on leaving 寬).
TEST(QuickMeasurement, SizesWithAUnitOrTwoSizesInWidth)
{
    // In the refused rows the two sizes are not looked at; an empty notice marks a row that must
    // be stored.
    struct Row { const char *width; const char *height; double widthCm; double heightCm; const char *notice; };
    // 1.8m and 2200mm are read by their own units as 180 and 220 cm. Two sizes in 寬 are refused
    // when 高 already has 240, which is not overwritten. 20000 without a unit is in centimetres, so
    // 200 metres and over the limit.
    const Row rows[] = {
        {"180x220", "", 180, 220, ""},
        {"１８０×２２０", "", 180, 220, ""},
        {"1.8m", "2200mm", 180, 220, ""},
        {"180x220", "240", 0, 0, "這一格只填一個尺寸"},
        {"20000", "240", 0, 0, "尺寸超過 100 公尺，請確認輸入單位"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.width);
        // A new fixture for each row, so that the case has no windows at the start and one at most
        // at the end.
        Measure e;
        QLineEdit *width = e.field("measureWidth");
        // 高 is filled before 寬 is left, because leaving 寬 is when it matters whether 高 is empty.
        e.type("measureHeight", r.height);
        // Focus, real keys and Return, because setting the text would not count as leaving the
        // field.
        width->setFocus();
        corvane::test::typeText(width, QString::fromUtf8(r.width));
        QTest::keyClick(width, Qt::Key_Return);
        e.save();
        if (*r.notice) {
            EXPECT_EQ(e.lastNotice(), QString::fromUtf8(r.notice));
            EXPECT_TRUE(e.stored().windows.empty());
            // A refused size stays in its field to be corrected.
            EXPECT_EQ(width->text(), QString::fromUtf8(r.width));
            continue;
        }
        const CaseRecord stored = e.stored();
        ASSERT_EQ(stored.windows.size(), 1u);
        EXPECT_EQ(stored.windows[0].widthCm, r.widthCm);
        EXPECT_EQ(stored.windows[0].heightCm, r.heightCm);
    }
}

// A window holds six photos at most, the stored ones included. Each refused batch must leave
// nothing waiting, even if some of its files were good.
TEST(QuickMeasurement, PhotoBatchesAreTakenWholeOrRefused)
{
    Measure e({{"W01", 1, 4}});
    e.rowButton("editMeasured", 0)->click();
    EXPECT_EQ(e.find<QLabel>("existingPhotos")->text(), QStringLiteral("已有 4 張照片（要刪照片請到案件頁）。"));
    EXPECT_EQ(e.find<QPushButton>("measureSave")->text(), QStringLiteral("更新 W01"));

    // 4 stored and 3 picked would make 7, so none of the three is taken.
    e.services.answerFiles(e.images(3));
    e.find<QPushButton>("measureAlbum")->click();
    EXPECT_EQ(e.lastNotice(), QStringLiteral("每扇窗最多6張照片"));
    EXPECT_EQ(e.pending(), 0);

    // One good picture and one text file: the good one is turned down with the other.
    QStringList mixed = e.images(1, "q");
    mixed << e.pick(QStringLiteral("清單.txt"), "not a photo");
    e.services.answerFiles(mixed);
    e.find<QPushButton>("measureAlbum")->click();
    EXPECT_EQ(e.lastNotice(), QStringLiteral("請選擇每張不超過20MB的照片"));
    EXPECT_EQ(e.pending(), 0);

    // Just over 20 MiB.
    const QString large = e.pick(QStringLiteral("large.jpg"), corvane::test::jpeg(corvane::test::halves(8, 6)));
    // The start of the file is still a real JPEG, so its length of 20971521 bytes, one over 20
    // MiB, is the one thing to refuse.
    QFile(large).resize(20 * 1024 * 1024 + 1);
    e.services.answerFiles({large});
    e.find<QPushButton>("measureAlbum")->click();
    EXPECT_EQ(e.lastNotice(), QStringLiteral("請選擇每張不超過20MB的照片"));
    EXPECT_EQ(e.pending(), 0);

    // 4 and 2 make 6, which is just allowed.
    e.services.answerFiles(e.images(2));
    e.find<QPushButton>("measureAlbum")->click();
    EXPECT_EQ(e.pending(), 2);
    // "移除" drops one; the same file may be picked again.
    e.rowButton("removePending", 0)->click();
    EXPECT_EQ(e.pending(), 1);
    // p0.jpg was the one removed, so the waiting photos are now p1 and then p0. The stored order
    // below follows that.
    e.services.answerFiles({e.picked.file(QStringLiteral("p0.jpg"))});
    e.find<QPushButton>("measureAlbum")->click();
    EXPECT_EQ(e.pending(), 2);

    e.save();
    EXPECT_EQ(e.status(), QStringLiteral("已更新 主臥・W01：180 × 240 公分，6 張照片"));
    const WindowItem w = e.stored().windows[0];
    ASSERT_EQ(w.photos.size(), 6u);
    EXPECT_EQ(w.photos[0].fileName, "W01_old0.jpg"); // the earlier ones first
    // Index 4 is the first new photo, after the four stored ones. The file on disk gets the
    // window's code in front, while fileName keeps the name it was picked under.
    const CaseAttachment &added = w.photos[4];
    EXPECT_EQ(added.fileName, "p1.jpg");
    EXPECT_EQ(added.relativePath, "photos/W01_p1.jpg");
    EXPECT_EQ(added.note, "快速丈量現場照片");
    EXPECT_EQ(added.category, "front");
    EXPECT_EQ(added.width, 0);
    EXPECT_EQ(added.mimeType, "image/jpeg");
    EXPECT_EQ(w.photos[5].relativePath, "photos/W01_p0.jpg");
    EXPECT_EQ(e.pending(), 0);
    EXPECT_EQ(e.find<QPushButton>("measureSave")->text(), QStringLiteral("儲存並量下一扇"));
}

// Goes through the four outcomes of the camera. Two lead to the picture chooser, and just one of
// these is announced to the user.
TEST(QuickMeasurement, TheCameraTakesAStillOrHandsOverToThePictureChooser)
{
    Measure e;
    // A computer without a camera: the button opens the picture chooser instead.
    e.services.answerCamera({ui::CameraShot::Outcome::NoCamera, {}});
    // For the chooser that opens in place of the camera.
    e.services.answerFiles(e.images(1));
    e.find<QPushButton>("measureCamera")->click();
    EXPECT_EQ(e.pending(), 1);
    EXPECT_EQ(e.services.fileTitles.back(), QStringLiteral("選取丈量照片"));

    // Another size than the pictures from images(), so that its bytes cannot be taken for theirs.
    const QByteArray still = corvane::test::jpeg(corvane::test::halves(16, 12));
    e.services.answerCamera({ui::CameraShot::Outcome::Taken, still});
    e.find<QPushButton>("measureCamera")->click();
    EXPECT_EQ(e.pending(), 2);
    // Giving up in the camera adds nothing, opens no chooser and says nothing.
    e.services.answerCamera({ui::CameraShot::Outcome::Cancelled, {}});
    e.find<QPushButton>("measureCamera")->click();
    EXPECT_EQ(e.pending(), 2);
    EXPECT_EQ(e.lastNotice(), QString());

    // A build without the camera says so, then offers the chooser.
    e.services.answerCamera({ui::CameraShot::Outcome::NotInBuild, {}});
    // An empty answer is a user who closes the chooser without picking.
    e.services.answerFiles({});
    e.find<QPushButton>("measureCamera")->click();
    EXPECT_EQ(e.lastNotice(), QStringLiteral("這個版本沒有相機功能，請從電腦上選取照片"));
    // One chooser for the missing camera and one for the build without it; the taken and the
    // cancelled shot opened none.
    EXPECT_EQ(e.services.fileTitles.size(), 2);
    EXPECT_EQ(e.pending(), 2);

    e.type("measureWidth", "100");
    e.type("measureHeight", "120");
    e.save();
    const WindowItem w = e.stored().windows[0];
    ASSERT_EQ(w.photos.size(), 2u);
    // A still has no file name of its own, so the program makes one starting with 相機_.
    EXPECT_TRUE(QString::fromStdString(w.photos[1].fileName).startsWith(QStringLiteral("相機_")));
    EXPECT_EQ(w.photos[1].size, still.size());
    // The bytes are stored as the camera gave them, not compressed again.
    EXPECT_EQ(e.repo.readCaseFile(e.entry.folder, QString::fromStdString(w.photos[1].relativePath)), still);
    EXPECT_EQ(e.status(), QStringLiteral("已儲存 客廳・W01：100 × 120 公分，2 張照片"));
}

// The window under edit is the one deleted, so the form has to leave editing as well. Otherwise it
// would go on offering to update a window that is gone.
TEST(QuickMeasurement, DeletingTheWindowBeingEditedEndsTheEditing)
{
    Measure e({{"W01"}, {"W02", 1, 2}});
    e.rowButton("editMeasured", 1)->click();
    EXPECT_EQ(e.find<QLabel>("measureCaption")->text(), QStringLiteral("修改 W02"));
    EXPECT_EQ(e.field("measureWidth")->text(), QStringLiteral("180"));
    EXPECT_TRUE(e.find<QPushButton>("measureCancelEdit")->isVisible());

    e.services.answerYesNo(true);
    e.rowButton("deleteMeasured", 1)->click();
    // The photos are mentioned because W02 has two; the question for W01 further down leaves that
    // part out.
    EXPECT_EQ(e.services.questions.back(), QStringLiteral("確定刪除 W02 主臥・落地窗？連同 2 張照片會一起刪除。"));
    const CaseRecord r = e.stored();
    ASSERT_EQ(r.windows.size(), 1u);
    // The order lines of the deleted window must go with it.
    for (const WindowOrderItem &line : r.windowOrderItems)
        EXPECT_EQ(line.windowId, r.windows[0].id);
    // W01 has no photos, so once the files of W02 are gone the folder is empty.
    EXPECT_TRUE(QDir(e.data.file(QStringLiteral("cases/") + e.entry.folder + QStringLiteral("/photos")))
                    .entryList(QDir::Files)
                    .isEmpty());
    EXPECT_EQ(e.status(), QStringLiteral("已刪除 W02"));
    EXPECT_EQ(e.find<QLabel>("measureCaption")->text(), QStringLiteral("新增第 2 扇"));
    EXPECT_EQ(e.find<QPushButton>("measureSave")->text(), QStringLiteral("儲存並量下一扇"));
    // The sizes of the deleted window must not be left behind as the start of a new one.
    EXPECT_TRUE(e.field("measureWidth")->text().isEmpty());
    EXPECT_FALSE(e.find<QPushButton>("measureCancelEdit")->isVisible());

    // "取消" keeps everything.
    e.services.answerYesNo(false);
    e.rowButton("deleteMeasured", 0)->click();
    EXPECT_EQ(e.services.questions.back(), QStringLiteral("確定刪除 W01 主臥・落地窗？"));
    EXPECT_EQ(e.stored().windows.size(), 1u);
}

// Deleted here while another computer changed that window: the merge keeps the window,
// so its photos keep their files and the screen says it stayed.
TEST(QuickMeasurement, AWindowChangedElsewhereIsNotDeletedNorItsPhotos)
{
    Measure e({{"W01"}, {"W02", 1, 2}});
    // Saved through the repository and not through the page, so the page still holds the version
    // from before the note.
    CaseRecord other = e.stored();
    other.windows[1].note = "窗框要補強";
    e.repo.saveCase(other, "王小明", other.updatedAt);
    e.services.answerYesNo(true);
    e.rowButton("deleteMeasured", 1)->click();
    ASSERT_EQ(e.stored().windows.size(), 2u);
    EXPECT_EQ(e.stored().windows[1].note, "窗框要補強");
    // The two files must outlast the attempt, because the window that refers to them is kept.
    EXPECT_EQ(QDir(e.data.file(QStringLiteral("cases/") + e.entry.folder + QStringLiteral("/photos")))
                  .entryList(QDir::Files)
                  .size(),
              2);
    EXPECT_EQ(e.status(), QStringLiteral("W02 已被其他裝置修改，沒有刪除"));
}

TEST(QuickMeasurement, TheListSummaryCountsRowsAndPieces)
{
    // Rows and pieces differ once a quantity is above one: 1 + 2 + 1 makes 4 pieces in 3 rows.
    // When the two are equal the total is left out.
    struct Row { std::vector<WindowSpec> windows; const char *summary; };
    const Row rows[] = {
        {{}, "尚未丈量"},
        {{{"W01"}, {"W02"}, {"W03"}}, "共 3 筆"},
        {{{"W01"}, {"W02", 2}, {"W03"}}, "共 3 筆，數量合計 4"},
    };
    for (const Row &r : rows) {
        Measure e(r.windows);
        EXPECT_EQ(e.find<QLabel>("measuredSummary")->text(), QString::fromUtf8(r.summary));
        // The number of windows in the list is checked apart from the summary's text.
        EXPECT_EQ(e.view()->findChildren<QFrame *>(QStringLiteral("measuredRow")).size(), r.windows.size());
    }
    Measure e({{"W01", 2, 1}});
    EXPECT_EQ(e.view()->findChild<QLabel *>(QStringLiteral("measuredTitle"))->text(), QStringLiteral("W01　主臥・落地窗"));
    EXPECT_EQ(e.view()->findChild<QLabel *>(QStringLiteral("measuredDetail"))->text(),
              QStringLiteral("180×240cm × 2｜布簾｜未定｜1 張照片"));
}

TEST(QuickMeasurement, ACaseOpenedOnSiteIsChosenForMeasuring)
{
    Measure e;
    // The first two entries are not cases: 0 asks for a choice and 1 opens a new case. CVC-1
    // therefore stands at 2.
    auto *choice = e.find<QComboBox>("measureCase");
    EXPECT_EQ(choice->accessibleName(), QStringLiteral("丈量案件"));
    EXPECT_EQ(choice->itemText(0), QStringLiteral("請選擇案件"));
    EXPECT_EQ(choice->itemText(1), QStringLiteral("＋ 現場開新案件"));
    EXPECT_EQ(choice->itemText(2), QStringLiteral("王宅（CVC-1）"));

    // Nothing chosen: neither form nor list.
    choice->setCurrentIndex(0);
    EXPECT_FALSE(e.find("measureForm")->isVisible());
    EXPECT_FALSE(e.find("measuredList")->isVisible());

    choice->setCurrentIndex(1);
    EXPECT_TRUE(e.find("newCaseOnSite")->isVisible());
    e.find<QLineEdit>("customerName")->setText(QStringLiteral("陳先生"));
    e.find<QLineEdit>("customerPhone")->setText(QStringLiteral("0911-000-111"));
    e.find<QPushButton>("createCase")->click();
    // Asserted before the new case is read from the front of the list.
    ASSERT_EQ(e.store().cases().size(), 2u);
    const CaseRecord &created = e.store().cases().front().record;
    // The first of the staff names given in the fixture.
    EXPECT_EQ(created.assignedTo, "林師傅");
    EXPECT_EQ(e.view()->chosenCase(), QString::fromStdString(created.id));
    // The title is made from the customer's name, and the new case is chosen without a further
    // click.
    EXPECT_EQ(choice->currentText(), QStringLiteral("陳先生 窗簾（%1）").arg(QString::fromStdString(created.id)));
    EXPECT_FALSE(e.find("newCaseOnSite")->isVisible());
    EXPECT_TRUE(e.find("measureForm")->isVisible());
    EXPECT_EQ(e.find<QLabel>("measuredSummary")->text(), QStringLiteral("尚未丈量"));
}

// Another computer saved the case meanwhile: the measured window and its photo are laid
// over that version and stored, with no refusal.
TEST(QuickMeasurement, ACaseChangedElsewhereIsMergedAndTheWindowStored)
{
    Measure e;
    e.type("measureWidth", "150");
    e.type("measureHeight", "160");
    // The photo is picked before the other computer saves, so both the sizes and the photo wait
    // while the case changes.
    e.services.answerFiles(e.images(1));
    e.find<QPushButton>("measureAlbum")->click();
    CaseRecord other = e.stored();
    other.title = "王宅（改）";
    // From here the version on the page is out of date, which is what save() has to cope with.
    e.repo.saveCase(other, "王小明", other.updatedAt);
    e.save();
    ASSERT_EQ(e.stored().windows.size(), 1u);
    // The other computer's title and this page's window must both be there after the merge.
    EXPECT_EQ(e.stored().title, "王宅（改）");
    ASSERT_EQ(e.stored().windows[0].photos.size(), 1u);
    // The folder is looked up in the store after the save, not taken from entry, which dates from
    // before it.
    const CaseEntry *entry = e.store().findCase(QString::fromStdString(e.stored().id));
    ASSERT_NE(entry, nullptr);
    // The stored path is relative to the case's folder; the file has to be found there and not
    // merely named in the record.
    EXPECT_TRUE(e.data.exists(QStringLiteral("cases/") + entry->folder + u'/'
                              + QString::fromStdString(e.stored().windows[0].photos[0].relativePath)));
    EXPECT_EQ(e.pending(), 0);
}

// Another computer gave the chosen case's number to a case it made earlier: the chosen
// case is followed to its new number, and what is measured goes into it.
TEST(QuickMeasurement, TheChosenCaseIsFollowedToItsNewNumber)
{
    // The form is filled before the number changes and not touched again, so the save below also
    // shows that the typed sizes came through.
    Measure e;
    e.type("measureWidth", "150");
    e.type("measureHeight", "160");
    // Made in 2020, before the fixture's case of 2026, so it keeps the number CVC-1 and ours has
    // to move.
    const CaseRecord theirs = makeCaseRecord({.id = "CVC-1", .customerId = "c9", .title = "陳宅"},
                                             "2020-01-01T00:00:00.000Z");
    const QString theirFile = QStringLiteral("cases/CVC-1_陳美玲/case.json");
    const QByteArray theirBytes = QByteArray::fromStdString(serializeRecord(recordToJson(theirs)));
    // Written as a bare file past the repository, so no code of this program has a chance to
    // settle the number beforehand.
    e.data.write(theirFile, theirBytes); // as the cloud drive brings it
    // Must report a change, since the rest relies on the new file having been noticed.
    ASSERT_TRUE(e.store().pickUpChanges());

    ASSERT_NE(e.view(), nullptr);
    EXPECT_EQ(e.view()->chosenCase(), QStringLiteral("CVC-0001"));
    // The choice list has to follow as well as the page, or it would point to the other customer's
    // case.
    EXPECT_EQ(e.find<QComboBox>("measureCase")->currentData().toString(), QStringLiteral("CVC-0001"));
    e.save();
    const CaseRecord ours = e.repo.loadCase("CVC-0001")->record;
    EXPECT_EQ(ours.title, "王宅");
    ASSERT_EQ(ours.windows.size(), 1u);
    EXPECT_EQ(ours.windows[0].widthCm, 150);
    // Byte for byte as it arrived: neither the new number nor the save may touch the other case's
    // file.
    EXPECT_EQ(e.data.read(theirFile), theirBytes);
}
