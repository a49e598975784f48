/*
 * Runs the photos and attachments tab of a case inside the real window, with a temporary data
 * folder and scripted answers in place of the file chooser and the yes/no questions. A test picks
 * files, presses a button, waits for the background work and then compares three things that have
 * to agree: the record read back from disk, the files in the case folder and what the tab shows.
 * Storage can be told to fail or to be overtaken by another computer, which shows what is undone
 * and what the editor keeps. The thumbnail tests call the decoder and the loader directly.
 */
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "support/pictures.h"
#include "support/typing.h"
#include "views/attachments/attachments_tab.h"
#include "views/attachments/picked_files.h"
#include "views/attachments/thumbnails.h"
#include "views/case/case_detail_view.h"
#include "views/frame/app_shell.h"
#include "views/kit/elements.h"
#include "views/frame/main_frame.h"

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::typeText;

namespace {

// A folder with one case, the program open on its photos tab; `picked` holds the files
// the user will pick.
struct Photos : corvane::test::AppFixture {
    // Separate from the data folder, so a file found under the case was put there by the program
    // and not by the test.
    corvane::test::TempFolder picked;
    // The result of the first save, kept for its folder name. Its record is not refreshed by later
    // saves; stored() gives the current one.
    CaseEntry entry;

    // Saves the case before any program window is opened, so the tab reads it from disk. Codes run
    // from W01; the first window is in 客廳 and later ones in 主臥. With 0 the list stays empty and
    // the case has nothing a photo could belong to.
    explicit Photos(int windows = 2)
    {
        initialize();
        const Customer c = addCustomer("王小明");
        std::vector<WindowItem> list;
        for (int i = 1; i <= windows; ++i) {
            WindowItem w = makeWindowItem();
            w.code = "W0" + std::to_string(i);
            w.room = i == 1 ? "客廳" : "主臥";
            w.name = "落地窗";
            list.push_back(w);
        }
        entry = repo.saveCase(makeCaseRecord({.id = "CVC-1", .customerId = c.id, .title = "王宅", .windows = list},
                                             "2026-09-01T00:00:00.000Z"),
                              "王小明", std::nullopt);
    }
    ui::CaseDetailView *view() { return qobject_cast<ui::CaseDetailView *>(app->shell()->mainFrame()->currentPage()); }
    ui::AttachmentsTab *openTab()
    {
        openCase("CVC-1", QStringLiteral("照片與附件"));
        QCoreApplication::processEvents();
        return tab();
    }
    // Looked up again at each call, and null while no such tab exists; add() relies on that in its
    // wait.
    ui::AttachmentsTab *tab() { return window().findChild<ui::AttachmentsTab *>(); }
    // Writes the file to be chosen and returns its full path. Picking the same name twice
    // overwrites the first file, so equal names need different subfolders.
    QString pick(const QString &name, const QByteArray &bytes)
    {
        picked.write(name, bytes);
        return picked.file(name);
    }
    // Presses the button and waits until the pick is stored and saved.
    void add(const char *button, const QStringList &paths)
    {
        // The answer has to be in place before the click, because the click is what asks for
        // files. The wait runs the event loop for up to ten seconds and ends at once if nothing is
        // being added, as after an empty pick.
        services.answerFiles(paths);
        find<QPushButton>(button)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab() && !tab()->adding(); }, 10000));
    }
    // Reads the case from disk at each call, so it shows what was really saved and not what the
    // editor holds. The result is dereferenced unchecked: the case must exist.
    CaseRecord stored() { return repo.loadCase("CVC-1")->record; }
    QStringList filesIn(const char *area)
    {
        // Sorted by name, which lets tests compare whole lists. A folder that does not exist yet
        // gives an empty list, the same as an empty one.
        return QDir(data.file(QStringLiteral("cases/") + entry.folder + u'/' + QString::fromLatin1(area)))
            .entryList(QDir::Files, QDir::Name);
    }
    // Gives the newest notice alone, or an empty string before the first one.
    QString lastNotice() { return store().toasts().empty() ? QString() : store().toasts().back().text; }
};

} // namespace

TEST(Attachments, ACaseWithoutItemsRefusesPhotosButTakesAttachments)
{
    Photos e(0);
    ui::AttachmentsTab *tab = e.openTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(e.find<ui::EmptyState>("photosEmpty")->isVisible());
    EXPECT_EQ(e.find<ui::EmptyState>("photosEmpty")->text(),
              QStringLiteral("尚無照片。選擇窗戶與類別後加入，會存進案件資料夾的 photos/。"));
    EXPECT_EQ(e.find<QLabel>("photosHeading")->text(), QStringLiteral("窗戶照片"));

    // No chooser is shown: nothing could be filed.
    e.find<QPushButton>("addPhotos")->click();
    EXPECT_EQ(e.lastNotice(), QStringLiteral("請先在「窗戶」分頁登錄窗戶"));
    // The refusal has to come before anything is written, so the folder is checked as well as the
    // notice.
    EXPECT_TRUE(e.filesIn("photos").isEmpty());

    // An attachment belongs to the case and not to a window, so it is accepted here. The bytes are
    // no real PDF; the type expected below can therefore come only from the file's name.
    e.add("addAttachments", {e.pick(QStringLiteral("合約.pdf"), QByteArray(1536, 'x'))});
    const CaseRecord r = e.stored();
    ASSERT_EQ(r.attachments.size(), 1u);
    EXPECT_EQ(r.attachments[0].relativePath, "attachments/合約.pdf");
    EXPECT_EQ(r.attachments[0].fileName, "合約.pdf");
    EXPECT_EQ(r.attachments[0].mimeType, "application/pdf");
    EXPECT_EQ(r.attachments[0].size, 1536);
    // A category is the kind of a photo, so a plain attachment is stored with none instead of an
    // empty one.
    EXPECT_FALSE(r.attachments[0].category.has_value());
    EXPECT_EQ(e.filesIn("attachments"), QStringList{QStringLiteral("合約.pdf")});
}

TEST(Attachments, PhotosAreStoredUnderTheItemAndKindWithCleanUniqueNames)
{
    Photos e;
    e.openTab();
    auto *item = e.find<QComboBox>("photoItem");
    ASSERT_EQ(item->count(), 2);
    EXPECT_EQ(item->itemText(1), QStringLiteral("W02 主臥 落地窗"));
    // The position in the box matches the position in the record: index 1 is W02, whose photos are
    // checked as windows[1].
    item->setCurrentIndex(1);
    auto *kind = e.find<QComboBox>("photoKind");
    QStringList kinds;
    for (int i = 0; i < kind->count(); ++i)
        kinds << kind->itemText(i);
    // The order matters as well as the texts, since index 4, 干涉物, is chosen next and has to be
    // stored as "obstacle".
    EXPECT_EQ(kinds, (QStringList{"正面", "左側", "右側", "上方／窗簾盒", "干涉物", "手繪草圖", "其他"}));
    kind->setCurrentIndex(4);

    const QByteArray picture = corvane::test::jpeg(corvane::test::halves(64, 48));
    QDir(e.picked.path()).mkpath(QStringLiteral("other"));
    // The same file name from a second folder, so that both photos would get the same stored name.
    e.picked.write(QStringLiteral("other/窗.jpg"), picture);
    // A colon is allowed here but not on every system that shares the folder.
    e.add("addPhotos", {e.pick(QStringLiteral("窗.jpg"), picture), e.picked.file(QStringLiteral("other/窗.jpg")),
                        e.pick(QStringLiteral("a:b.jpg"), picture)});

    const CaseRecord r = e.stored();
    ASSERT_EQ(r.windows[1].photos.size(), 3u);
    EXPECT_TRUE(r.windows[0].photos.empty());
    const auto &photos = r.windows[1].photos;
    // The stored name is made of window code, kind and picked name. The second 窗.jpg gets _2
    // before its extension, and the colon of a:b.jpg becomes an underscore; fileName keeps the
    // name as it was picked.
    EXPECT_EQ(photos[0].relativePath, "photos/W02_obstacle_窗.jpg");
    EXPECT_EQ(photos[1].relativePath, "photos/W02_obstacle_窗_2.jpg");
    EXPECT_EQ(photos[2].relativePath, "photos/W02_obstacle_a_b.jpg");
    EXPECT_EQ(photos[0].fileName, "窗.jpg");
    EXPECT_EQ(photos[1].fileName, "窗.jpg");
    EXPECT_EQ(photos[2].fileName, "a:b.jpg");
    for (const CaseAttachment &p : photos) {
        EXPECT_EQ(p.category, "obstacle");
        EXPECT_EQ(p.mimeType, "image/jpeg");
        // Equal to the size of the picked bytes, so the picture was not encoded again on its way
        // into the folder.
        EXPECT_EQ(p.size, picture.size());
        EXPECT_EQ(p.width, 64);
        EXPECT_EQ(p.height, 48);
        EXPECT_TRUE(p.note.empty());
    }
    EXPECT_NE(photos[0].id, photos[1].id);
    // Sorted by character code: Latin letters come before 窗, and the dot of 窗.jpg before the
    // underscore of 窗_2.jpg.
    EXPECT_EQ(e.filesIn("photos"),
              (QStringList{"W02_obstacle_a_b.jpg", "W02_obstacle_窗.jpg", "W02_obstacle_窗_2.jpg"}));
    // The grid shows them with the item's code and the kind.
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.tab()->settled(); }, 10000));
    const auto captions = e.tab()->findChildren<QLabel *>(QStringLiteral("photoCaption"));
    ASSERT_EQ(captions.size(), 3);
    EXPECT_EQ(captions[0]->text(), QStringLiteral("W02｜干涉物"));
    // An image appears only after it has been decoded in the background, hence the wait for
    // settled() above.
    for (auto *frame : e.tab()->findChildren<ui::PhotoFrame *>())
        EXPECT_TRUE(frame->hasImage());
}

TEST(Attachments, APictureThatCannotBeReadIsStoredWithoutASizeAndSaysSo)
{
    Photos e;
    e.openTab();
    // An iPhone photo's first bytes: no decoder here reads it.
    const QByteArray heic = QByteArray::fromHex("0000001c667479706865696300000000") + QByteArray(64, '\0');
    e.add("addPhotos", {e.pick(QStringLiteral("broken.jpg"), "not a picture at all"),
                        e.pick(QStringLiteral("IMG_0001.HEIC"), heic)});
    const CaseRecord r = e.stored();
    const auto &photos = r.windows[0].photos;
    ASSERT_EQ(photos.size(), 2u);
    for (const CaseAttachment &photo : photos) {
        // Zero by zero records that the size is unknown; the photo is still kept, under the first
        // window and the first kind, as neither box was touched.
        EXPECT_EQ(photo.width, 0);
        EXPECT_EQ(photo.height, 0);
        EXPECT_EQ(photo.category, "front");
    }
    EXPECT_EQ(e.filesIn("photos").size(), 2);
    // One notice names both files, joined by 、, instead of one notice for each.
    EXPECT_EQ(e.lastNotice(), QStringLiteral("broken.jpg、IMG_0001.HEIC 無法顯示預覽（此電腦不支援這種圖片格式），"
                                             "已照原檔存進案件資料夾；可先轉成 JPEG 再加入。"));
    // Each cell says it cannot be shown rather than staying blank.
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.tab()->settled(); }, 10000));
    const auto frames = e.tab()->findChildren<ui::PhotoFrame *>(QStringLiteral("photoFrame"));
    ASSERT_EQ(frames.size(), 2);
    for (const ui::PhotoFrame *frame : frames) {
        // Having no image is also true of a frame still waiting for its picture, so unavailable()
        // is checked as well.
        EXPECT_FALSE(frame->hasImage());
        EXPECT_TRUE(frame->unavailable());
    }
}

TEST(Attachments, TheChooserOffersOnlyPicturesThisComputerDecodes)
{
    Photos e;
    e.openTab();
    // An empty answer is a cancelled chooser. It was still asked, which is enough to record the
    // filter it was given.
    e.add("addPhotos", {});
    ASSERT_EQ(e.services.fileFilters.size(), 1);
    const QString filter = e.services.fileFilters[0];
    const QList<QByteArray> decodable = QImageReader::supportedImageFormats();
    // The packages the program depends on bring WebP and TIFF.
    for (const char *format : {"jpg", "png", "webp", "tif"}) {
        EXPECT_TRUE(decodable.contains(format)) << format;
        // The blank after the pattern ends it: without it "*.tif" would also be found inside
        // "*.tiff".
        EXPECT_TRUE(filter.contains(QStringLiteral("*.") + QString::fromLatin1(format) + u' ')) << format;
    }
    // Takes the text after the last opening bracket, drops the closing one and splits at blanks:
    // "(*.jpg *.png)" gives "*.jpg" and "*.png". Below, mid(2) cuts off "*." to leave the bare
    // format name.
    const QStringList offered = filter.section(u'(', -1).chopped(1).split(u' ');
    for (const QString &pattern : offered)
        EXPECT_TRUE(decodable.contains(pattern.mid(2).toLower().toLatin1())) << qPrintable(pattern);
    // The two sides must agree: the advice to convert HEIC appears exactly when this computer has
    // no decoder for it.
    EXPECT_EQ(filter.contains(QStringLiteral("HEIC 照片請先轉成 JPEG")), !decodable.contains("heic"));
}

TEST(Attachments, AddingAPhotoSavesTheEditsOfOtherTabsWithIt)
{
    Photos e;
    e.openTab();
    e.view()->showTab(QStringLiteral("基本資料"));
    auto *title = e.find<QLineEdit>("title");
    ASSERT_NE(title, nullptr);
    // With everything selected, the typed text replaces the old title instead of being added to
    // it.
    title->selectAll();
    typeText(title, QStringLiteral("王宅新居"));
    // The button's label shows that the draft has unsaved edits, so the title saved below can only
    // have come along with the photo.
    EXPECT_EQ(e.find<QPushButton>("saveCase")->text(), QStringLiteral("儲存變更"));

    e.view()->showTab(QStringLiteral("照片與附件"));
    e.add("addPhotos", {e.pick(QStringLiteral("p.jpg"), corvane::test::jpeg(corvane::test::halves(8, 6)))});
    const CaseRecord r = e.stored();
    EXPECT_EQ(r.title, "王宅新居");
    EXPECT_EQ(r.windows[0].photos.size(), 1u);
    EXPECT_EQ(e.find<QPushButton>("saveCase")->text(), QStringLiteral("已儲存"));
    // The draft has to count the whole save as its own; otherwise the title would still look
    // unsaved although it is on disk.
    EXPECT_FALSE(e.view()->draft()->isDirty());
}

TEST(Attachments, AFailedWriteStopsThePickWithNothingRecorded)
{
    Photos e;
    e.openTab();
    const QByteArray picture = corvane::test::jpeg(corvane::test::halves(8, 6));
    // Kept to show that no save happened: a save of the case would move this time stamp on.
    const std::string before = e.stored().updatedAt;
    // The count starts at this call, so it is set after the case was saved and opened; the writes
    // needed for that do not use it up.
    e.storage->failWrite(2); // the second photo's file
    e.add("addPhotos", {e.pick(QStringLiteral("1.jpg"), picture), e.pick(QStringLiteral("2.jpg"), picture),
                        e.pick(QStringLiteral("3.jpg"), picture)});
    EXPECT_EQ(e.lastNotice(), QStringLiteral("無法存入 2.jpg：No space left on device (os error 28)"));
    EXPECT_EQ(e.stored().updatedAt, before);
    EXPECT_TRUE(e.stored().windows[0].photos.empty());
    // The first file goes again, as none of the pick is listed; the third was never written.
    EXPECT_TRUE(e.filesIn("photos").isEmpty());
    // The button must be usable again after a failure, so that the user can make room and repeat
    // the pick.
    EXPECT_TRUE(e.find<QPushButton>("addPhotos")->isEnabled());
}

// Another computer gets its save of the case in before every try, lock or not: the photos are
// recorded while tries are left, and removed again with a notice once none is; what was
// typed in other tabs stays in the editor either way.
TEST(Attachments, PhotosAreRecordedOrRemovedWhileAnotherComputerKeepsSaving)
{
    struct Case {
        const char *name;
        int refusals;
        bool recorded;
    };
    // With a constant of 3, for example, there would be 4 tries: 3 refusals leave the last one to
    // succeed, and 4 leave none. Deriving the number keeps both rows at the border if the constant
    // changes.
    const int tries = AppStore::kSaveAtOnceAttempts + 1; // the editor's save, then the tries of a change at once
    for (const Case &c : {Case{"refused all but the last try", tries - 1, true}, Case{"refused every try", tries, false}}) {
        SCOPED_TRACE(c.name);
        // Each row gets its own program and folder, so notices, files and saves of the first
        // cannot colour the second.
        Photos e;
        e.openTab();
        e.view()->showTab(QStringLiteral("基本資料"));
        auto *title = e.find<QLineEdit>("title");
        title->selectAll();
        typeText(title, QStringLiteral("王宅新居"));
        e.view()->showTab(QStringLiteral("照片與附件"));
        int theirs = 0;
        // A computer whose tool ignores the folder's lock: each try is overtaken just
        // before it writes.
        e.storage->replaceBehindLock(c.refusals, [&](const std::string &text) {
            Json json = Json::parse(text);
            // Each foreign save appends its own number, so the last one can be recognised
            // afterwards in the stored note.
            json["internalNote"] = json.value("internalNote", std::string()) + "別台-" + std::to_string(++theirs) + "\n";
            // One millisecond more makes the file newer than the version the program has read: a
            // stamp ending in .000Z becomes .001Z.
            const QDateTime was = QDateTime::fromString(qs(json.value("updatedAt", std::string())), Qt::ISODateWithMs);
            json["updatedAt"] = u8s(was.addMSecs(1).toString(Qt::ISODateWithMs));
            return json.dump();
        });
        const QByteArray picture = corvane::test::jpeg(corvane::test::halves(8, 6));
        e.add("addPhotos", {e.pick(QStringLiteral("1.jpg"), picture), e.pick(QStringLiteral("2.jpg"), picture)});
        // Ends the interference before the results are read.
        e.storage->replaceBehindLock(0, {});
        // The refusals must be used up exactly. Fewer would mean that the program gave up early,
        // and the border tested here would not have been reached.
        EXPECT_EQ(theirs, c.refusals);
        const CaseRecord stored = e.stored();
        // The other computer's last note is still there in both rows: a save that succeeds in the
        // end must build on the foreign version and not overwrite it.
        EXPECT_EQ(stored.internalNote.find("別台-" + std::to_string(theirs)) != std::string::npos, true);
        if (c.recorded) {
            EXPECT_EQ(stored.windows[0].photos.size(), 2u);
            EXPECT_EQ(e.filesIn("photos").size(), 2);
            EXPECT_EQ(stored.title, "王宅新居");
        } else {
            EXPECT_TRUE(stored.windows[0].photos.empty());
            EXPECT_TRUE(e.filesIn("photos").isEmpty());
            EXPECT_EQ(e.lastNotice(), QStringLiteral("案件 CVC-1 沒能記下剛存入的 2 個檔案，已把檔案移除，請稍後再加入一次"));
            // The draft must drop the photos too, or the next save would list files that are no
            // longer in the folder.
            EXPECT_TRUE(e.view()->draft()->working().windows[0].photos.empty());
            EXPECT_EQ(e.view()->draft()->working().title, "王宅新居"); // still unsaved, still there
        }
        EXPECT_TRUE(e.find<QPushButton>("addPhotos")->isEnabled());
    }
}

TEST(Attachments, DeletingAPhotoRemovesItsFileAndRecordAtOnce)
{
    Photos e;
    e.openTab();
    const QByteArray picture = corvane::test::jpeg(corvane::test::halves(8, 6));
    e.add("addPhotos", {e.pick(QStringLiteral("1.jpg"), picture), e.pick(QStringLiteral("2.jpg"), picture)});
    ASSERT_EQ(e.stored().windows[0].photos.size(), 2u);
    // These pointers serve up to the confirmed deletion; after it the buttons are looked up again,
    // because the tab then shows a different list.
    const auto removes = e.tab()->findChildren<QPushButton *>(QStringLiteral("removePhoto"));
    ASSERT_EQ(removes.size(), 2);
    EXPECT_EQ(removes[0]->accessibleName(), QStringLiteral("刪除照片 W01｜正面 1.jpg"));
    // The file goes for good: asked first; no keeps both.
    e.services.answerYesNo(false);
    removes[0]->click();
    EXPECT_EQ(e.services.questions.back(), QStringLiteral("刪除 1.jpg？檔案會從案件資料夾移除，無法復原。"));
    EXPECT_EQ(e.stored().windows[0].photos.size(), 2u);
    EXPECT_EQ(e.filesIn("photos").size(), 2);
    e.services.answerYesNo(true);
    // Pressed by keyboard this time, so the focus sits on the very button that disappears with its
    // photo.
    removes[0]->setFocus();
    QTest::keyClick(removes[0], Qt::Key_Space);
    const CaseRecord r = e.stored();
    ASSERT_EQ(r.windows[0].photos.size(), 1u);
    EXPECT_EQ(r.windows[0].photos[0].fileName, "2.jpg");
    EXPECT_EQ(e.filesIn("photos"), QStringList{QStringLiteral("W01_front_2.jpg")});
    EXPECT_EQ(e.tab()->findChildren<QPushButton *>(QStringLiteral("removePhoto")).size(), 1);
    // The keyboard did not pass on to the other photo's 刪除.
    QApplication::processEvents();
    // Qt may hand the focus of a vanishing widget to the next one in the chain. Here that could be
    // the other delete button, where one more press of Space would ask to remove another photo.
    EXPECT_EQ(QApplication::focusWidget(), e.find<QPushButton>("addPhotos"));
}

TEST(Attachments, APhotoWhoseFileCannotBeRemovedKeepsItsRecord)
{
    Photos e;
    e.openTab();
    e.add("addPhotos", {e.pick(QStringLiteral("1.jpg"), corvane::test::jpeg(corvane::test::halves(8, 6)))});
    const std::string before = e.stored().updatedAt;
    // Removing a file counts as a write for this switch, so the very next storage step, the
    // deletion, fails.
    e.storage->failWrite(1);
    e.services.answerYesNo(true);
    e.find<QPushButton>("removePhoto")->click();
    EXPECT_EQ(e.lastNotice(), QStringLiteral("無法刪除照片 1.jpg：No space left on device (os error 28)"));
    EXPECT_EQ(e.stored().updatedAt, before);
    // The record may go only once the file is gone; a failed removal leaves both, and the case is
    // not saved again.
    EXPECT_EQ(e.stored().windows[0].photos.size(), 1u);
    EXPECT_FALSE(e.view()->draft()->isDirty());
}

TEST(Attachments, TheListShowsKilobytesDateAndTheSelectablePath)
{
    struct Row { long long bytes; const char *kb; };
    // Kilobytes of 1024 bytes, rounded to the nearest with halves going up: 511 is just under one
    // half and gives 0, 512 is one half and gives 1, 1535 gives 1 and 1536, exactly 1.5, gives 2.
    for (const Row &r : {Row{0, "0"}, Row{100, "0"}, Row{511, "0"}, Row{512, "1"}, Row{1536, "2"}, Row{1535, "1"},
                         Row{10 * 1024 * 1024, "10240"}})
        EXPECT_EQ(ui::kilobytesText(r.bytes), QString::fromLatin1(r.kb)) << r.bytes;

    Photos e;
    e.openTab();
    EXPECT_EQ(e.find<ui::EmptyState>("attachmentsEmpty")->text(),
              QStringLiteral("尚無附件（報價單、合約、圖面…），會存進 attachments/。"));
    e.add("addAttachments", {e.pick(QStringLiteral("a.txt"), QByteArray(1536, 'a')),
                             e.pick(QStringLiteral("b.txt"), QByteArray(100, 'b'))});
    const auto details = e.tab()->findChildren<QLabel *>(QStringLiteral("attachmentDetail"));
    ASSERT_EQ(details.size(), 2);
    // The date comes from the stored record instead of the clock, so the check does not depend on
    // when it runs.
    const QString today = ui::formatDisplayDate(QString::fromStdString(e.stored().attachments[0].createdAt));
    EXPECT_EQ(details[0]->text(), QStringLiteral("2 KB · ") + today);
    EXPECT_EQ(details[1]->text(), QStringLiteral("0 KB · ") + today);
    const auto paths = e.tab()->findChildren<QLabel *>(QStringLiteral("attachmentPath"));
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0]->text(), QStringLiteral("attachments/a.txt"));
    EXPECT_TRUE(paths[0]->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(e.find<ui::EmptyState>("attachmentsEmpty")->isVisible());
}

// The calendar export writes into attachments/ without listing the file; only records show.
TEST(Attachments, OnlyRecordedFilesAreListed)
{
    Photos e;
    // Written through the repository before the program opens, with no record added to the case.
    e.repo.writeCaseFile(e.entry.folder, QStringLiteral("attachments"), QStringLiteral("行程.ics"), "BEGIN:VCALENDAR");
    e.openTab();
    EXPECT_TRUE(e.find<ui::EmptyState>("attachmentsEmpty")->isVisible());
    EXPECT_TRUE(e.tab()->findChildren<QLabel *>(QStringLiteral("attachmentName")).isEmpty());
}

// --- thumbnails ---

TEST(Thumbnails, PhonePhotosAreTurnedUprightAndCroppedToTheCell)
{
    // Stored sideways (400 × 200, red left) with "turn 90° clockwise": shown 200 × 400,
    // red on top.
    const QByteArray bytes = corvane::test::jpegWithOrientation(corvane::test::halves(400, 200), 6);
    // The size is the one shown after turning, so width and height are swapped against the stored
    // 400 × 200.
    EXPECT_EQ(ui::pictureSize(bytes), QSize(200, 400));
    // The picture fills the cell and the rest is cut off evenly. 200 × 400 shrinks to 40 × 80, of
    // which the middle 30 rows, 25 to 54, remain. The colours meet at row 40, which is row 15 of
    // the result, so row 3 is red and row 26 blue.
    const QImage thumb = ui::decodeThumbnail(bytes, QSize(40, 30));
    ASSERT_EQ(thumb.size(), QSize(40, 30));
    // The middle of a tall picture: red above its centre line, blue below.
    const QColor top = thumb.pixelColor(20, 3);
    const QColor bottom = thumb.pixelColor(20, 26);
    // JPEG loses a little colour, so the test asks for clearly red and clearly blue instead of
    // exact values.
    EXPECT_GT(top.red(), 200) << top.name().toStdString();
    EXPECT_LT(top.blue(), 80) << top.name().toStdString();
    EXPECT_GT(bottom.blue(), 200) << bottom.name().toStdString();
    EXPECT_LT(bottom.red(), 80) << bottom.name().toStdString();

    const QByteArray plain = corvane::test::jpeg(corvane::test::halves(400, 200));
    EXPECT_EQ(ui::pictureSize(plain), QSize(400, 200));
    // Here the sides are cut: 400 × 200 shrinks to 60 × 30, columns 10 to 49 remain, and the
    // colours meet at column 20 of the result. Column 2 is therefore red and column 37 blue.
    const QImage wide = ui::decodeThumbnail(plain, QSize(40, 30));
    EXPECT_EQ(wide.size(), QSize(40, 30));
    EXPECT_GT(wide.pixelColor(2, 15).red(), 200);
    EXPECT_GT(wide.pixelColor(37, 15).blue(), 200);

    // Bytes that are no picture give a null image and an invalid size, which callers can test for.
    EXPECT_TRUE(ui::decodeThumbnail("nope", QSize(40, 30)).isNull());
    EXPECT_FALSE(ui::pictureSize("nope").isValid());
}

TEST(Thumbnails, ANewListDropsTheResultsOfTheOldOne)
{
    Photos e;
    e.open();
    CaseEntry entry = *e.repo.loadCase("CVC-1");
    std::vector<CaseAttachment> first, second;
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i);
        const QByteArray bytes = corvane::test::jpeg(corvane::test::halves(800, 600));
        const QString path = e.repo.writeCaseFile(entry.folder, QStringLiteral("photos"), name, bytes);
        // These records are handed to the loader directly and not saved in the case. The first six
        // go into the first list and the last two into the second.
        CaseAttachment photo = makeAttachment(path.toStdString(), name.toStdString(), "image/jpeg", bytes.size(),
                                              "2026-09-01T00:00:00.000Z");
        (i < 6 ? first : second).push_back(photo);
    }
    CaseAttachment missing = makeAttachment("photos/gone.jpg", "gone.jpg", "image/jpeg", 10,
                                            "2026-09-01T00:00:00.000Z");
    // This path leads out of the case folder. The loader has to answer it like the missing file,
    // with no image, whatever lies there.
    CaseAttachment outside = makeAttachment("../../settings.json", "x.jpg", "image/jpeg", 10,
                                            "2026-09-01T00:00:00.000Z");
    second.push_back(missing);
    second.push_back(outside);

    // Declared before the loader, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the cache outlives its user.
    ui::ThumbnailCache cache;
    ui::ThumbnailLoader loader(&cache);
    QStringList answered;
    // A null image is an answer too and is marked ":none", so a photo that cannot be shown is told
    // apart from one that was never answered.
    QObject::connect(&loader, &ui::ThumbnailLoader::ready, [&](const QString &id, const QImage &image) {
        answered << id + (image.isNull() ? QStringLiteral(":none") : QString());
    });
    loader.load(e.store().caseFiles(), entry.folder, first, QSize(80, 60));
    // Follows without running the event loop in between, so the first list is replaced while its
    // results are still outstanding.
    loader.load(e.store().caseFiles(), entry.folder, second, QSize(80, 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return loader.settled(); }, 10000));
    // One more round of events gives a late result of the first list the chance to turn up and
    // fail the test.
    QCoreApplication::processEvents();
    // Two real pictures, the missing file and the path outside make four; none of the first six
    // may be among them.
    EXPECT_EQ(answered.size(), 4);
    for (const CaseAttachment &p : first)
        EXPECT_FALSE(answered.join(u',').contains(QString::fromStdString(p.id)));
    EXPECT_TRUE(answered.contains(QString::fromStdString(missing.id) + QStringLiteral(":none")));
    EXPECT_TRUE(answered.contains(QString::fromStdString(outside.id) + QStringLiteral(":none")));

    // Shown again: from the cache at once, before anything is decoded.
    answered.clear();
    loader.load(e.store().caseFiles(), entry.folder, {second[0]}, QSize(80, 60));
    // Checked straight after load() with no wait, so the signal must have been sent from within
    // that call.
    EXPECT_EQ(answered, QStringList{QString::fromStdString(second[0].id)});
    EXPECT_TRUE(loader.settled());
}

// After an addition the keyboard is on what it made (an attachment's row) or on the button
// that started it (photos have no control of their own), never on a photo's 刪除: also when
// the chooser hands the window back inactive, as a real file dialog does.
TEST(Attachments, TheKeyboardLandsOnWhatWasAddedNeverOnADelete)
{
    Photos e;
    e.openTab();
    const QByteArray picture = corvane::test::jpeg(corvane::test::halves(8, 6));
    // Puts a delete button on the tab, so that there is a wrong place for the focus to land.
    e.add("addPhotos", {e.pick(QStringLiteral("0.jpg"), picture)});
    ASSERT_EQ(e.tab()->findChildren<QPushButton *>(QStringLiteral("removePhoto")).size(), 1);

    struct Row { const char *button; const char *file; const char *focused; const char *path; };
    // The second attachment is added while the first is already listed, which shows that the focus
    // goes to the new row and not simply to the first. The photo row has an empty path, as the
    // focus returns to its button.
    const Row rows[] = {
        {"addAttachments", "合約.pdf", "attachmentPath", "attachments/合約.pdf"},
        {"addAttachments", "圖面.pdf", "attachmentPath", "attachments/圖面.pdf"},
        {"addPhotos", "1.jpg", "addPhotos", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file);
        auto *button = e.find<QPushButton>(r.button);
        button->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), button);
        QApplication::setActiveWindow(nullptr); // the chooser has the focus
        // The steps of add() are written out here because the focus has to be looked at while the
        // files are still being stored.
        e.services.answerFiles({e.pick(QString::fromUtf8(r.file), picture)});
        button->click();
        // The click returns before the work is done; this makes sure that the next check really
        // falls into that time.
        ASSERT_TRUE(e.tab()->adding());
        // The window is asked, not the application: QApplication::focusWidget() is null while no
        // window is active, but the window remembers which widget will get the keyboard back.
        QWidget *waiting = e.window().focusWidget();
        EXPECT_FALSE(waiting && waiting->objectName() == u"removePhoto");
        e.window().activateWindow();
        QApplication::setActiveWindow(&e.window());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !e.tab()->adding(); }, 10000));
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(r.focused));
        // Where a path is given, the focused label has to show it, since the object name is the
        // same for each attachment row.
        if (*r.path) {
            ASSERT_NE(qobject_cast<QLabel *>(focused), nullptr);
            EXPECT_EQ(qobject_cast<QLabel *>(focused)->text(), QString::fromUtf8(r.path));
        }
    }
}
