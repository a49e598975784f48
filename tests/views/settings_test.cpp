/*
 * Drives the settings page with simulated typing and clicks, then checks what lands in
 * settings.json, in the toasts and in the page's own widgets. Each test builds its own fixture
 * over a folder initialised for the curtain trade, opens the page and finds widgets by object
 * name. Answers to yes/no, file and folder questions are queued on the fixture's services before
 * the click that asks for them. Import, backup and restore carry on after the call that starts
 * them, so those tests wait for a condition, with a time limit, before they read the outcome.
 */
#include "model/quotes.h"
#include "model/signing.h"
#include "store/app_store.h"
#include "support/app_fixture.h"
#include "support/typing.h"
#include "views/settings/settings_view.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/kit/modal_dialog.h"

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
using corvane::test::typeText;

namespace {

// m_view stays null until openSettings has run, and field and saveButton go through it without a
// check, so openSettings has to come first in a test.
struct SettingsPage : corvane::test::AppFixture {
    SettingsPage() { initialize("curtain", {"林師傅"}); }
    // Opens the data folder, sends the shell to the settings view and keeps the page the main
    // frame then shows. The cast gives null if some other page is current; the next field call
    // would then crash instead of failing an expectation.
    ui::SettingsView *openSettings()
    {
        open();
        app->shell()->setView({ui::ViewKind::Settings, {}});
        m_view = qobject_cast<ui::SettingsView *>(app->shell()->mainFrame()->currentPage());
        return m_view;
    }
    // Searches below the settings page, so a dialog that hangs on the window is not found here.
    // The result is null unless both the object name and the type match.
    template <typename T = QWidget> T *field(const char *name) { return m_view->findChild<T *>(QString::fromLatin1(name)); }
    QPushButton *saveButton() { return field<QPushButton>("saveSettings"); }
    // Reads the file anew on each call, so it shows what a save has written and not the page's
    // working copy.
    Json storedSettings() { return Json::parse(data.read(QStringLiteral("settings.json")).toStdString()); }
    ui::SettingsView *m_view = nullptr;
};

} // namespace

TEST(SettingsPageTest, EditsAreCleanAgainWhenUndone)
{
    SettingsPage p;
    p.openSettings();
    EXPECT_EQ(p.saveButton()->text(), QStringLiteral("已儲存"));
    EXPECT_FALSE(p.saveButton()->isEnabled());
    auto *label = p.field<QLineEdit>("stageLabel-new");
    typeText(label, QStringLiteral("初次聯絡"));
    EXPECT_EQ(p.saveButton()->text(), QStringLiteral("儲存設定"));
    label->selectAll();
    // Emptying the field is enough for the button to say saved again: whether there is something
    // to save is judged by content, not by whether a key was pressed.
    QTest::keyClick(label, Qt::Key_Backspace);
    EXPECT_EQ(p.saveButton()->text(), QStringLiteral("已儲存"));

    QTest::mouseClick(p.field<QPushButton>("enableSigning"), Qt::LeftButton);
    EXPECT_TRUE(p.m_view->dirty());
    // The config is read from the page's working copy, since nothing has been saved yet: the key
    // exists as soon as the button is pressed.
    const std::optional<SigningConfig> config = signingConfig(&p.m_view->working());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->apiKey.size(), 43u);
    // The page shows the first six characters of the key and an ellipsis, so the whole key is not
    // on the screen.
    EXPECT_EQ(p.field<QLabel>("signingKey")->text(), QStringLiteral("金鑰 ") + QString::fromStdString(config->apiKey.substr(0, 6)) + u'…');
    // The answer must be waiting before the click, because the question is asked while the click
    // is handled; the line after it already reads the question's text.
    p.services.answerYesNo(true);
    QTest::mouseClick(p.field<QPushButton>("disableSigning"), Qt::LeftButton);
    EXPECT_EQ(p.services.questions.back(), QStringLiteral("停用後既有的簽署連結仍有效，但程式不會再抓回簽名。確定停用？"));
    // Switching signing on and off again leaves nothing behind in the working copy, so the page
    // counts as unchanged.
    EXPECT_FALSE(p.m_view->dirty());
}

TEST(SettingsPageTest, FieldsAreCleanedAsTheRulesSayAndSaved)
{
    SettingsPage p;
    p.openSettings();
    auto *prefix = p.field<QLineEdit>("caseNumberPrefix");
    prefix->selectAll();
    QTest::keyClick(prefix, Qt::Key_Backspace);
    typeText(prefix, QStringLiteral("cv-9x"));
    // The prefix is cleaned while it is typed, before any save: cv-9x loses its hyphen and is put
    // in capitals, giving CV9X.
    EXPECT_EQ(prefix->text(), QStringLiteral("CV9X"));
    auto *days = p.field<QLineEdit>("quoteValidDays");
    days->selectAll();
    QTest::keyClick(days, Qt::Key_Backspace);
    typeText(days, QStringLiteral("0"));
    auto *staff = p.field<QPlainTextEdit>("staffText");
    staff->setFocus();
    // The fixture's 林師傅 is already in the box; moving the cursor to the end puts the new lines
    // after that name.
    staff->moveCursor(QTextCursor::End);
    typeText(staff, QStringLiteral("\n\n  王小姐  \n"));
    EXPECT_EQ(staff->toPlainText(), QStringLiteral("林師傅\n\n  王小姐  \n")); // as typed
    QTest::mouseClick(p.saveButton(), Qt::LeftButton);
    const Json stored = p.storedSettings();
    EXPECT_EQ(stored["caseNumberPrefix"], "CV9X");
    // The box holds four lines: 林師傅, an empty one, 王小姐 with spaces around it, and an empty one.
    // Saving trims them and drops the blank ones, so two names remain. Unlike the prefix, this
    // text is left alone until then.
    EXPECT_EQ(stored["assignees"], Json::array({"林師傅", "王小姐"}));
    // The 0 typed above is neither refused nor stored as it is: the file gets 1.
    EXPECT_EQ(stored["quoteDefaults"]["validDays"], 1);
    // One change stores the whole effective record.
    EXPECT_EQ(stored["quoteDefaults"]["paymentTerms"], "簽約付 50%，安裝完成付 50%。");
    // A basis point is a hundredth of a percent, so 500 is a rate of 5 %. The test never touched
    // this field, yet the file has it.
    EXPECT_EQ(stored["quoteDefaults"]["taxRateBasisPoints"], 500);
    EXPECT_EQ(p.saveButton()->text(), QStringLiteral("已儲存"));
    EXPECT_EQ(p.store().toasts().back().text, QStringLiteral("設定已儲存"));
}

TEST(SettingsPageTest, TheRoundingOfBilledQuantitiesIsAQuoteDefault)
{
    SettingsPage p;
    p.openSettings();
    auto *rounding = p.field<QComboBox>("quoteBillingRounding");
    EXPECT_EQ(rounding->currentText(), QStringLiteral("四捨五入至 0.1 才"));
    // The entry is looked up by the data behind it and not by its wording. findData gives -1 when
    // there is no such entry, which the next line catches before the index is used.
    const int half = rounding->findData(QString::fromLatin1(kRoundUpHalf));
    ASSERT_GE(half, 0);
    rounding->setCurrentIndex(half);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to stand for one.
    emit rounding->activated(half);
    QTest::mouseClick(p.saveButton(), Qt::LeftButton);
    const Json stored = p.storedSettings();
    EXPECT_EQ(stored["quoteDefaults"]["billingRounding"], kRoundUpHalf);
    // The second check goes through the store and the quote model, so the choice has to reach the
    // defaults worked out for quotes and not just the file.
    EXPECT_EQ(billingRounding(effectiveQuoteDefaults(&*p.store().settings())), kRoundUpHalf);
}

// Both computers changed the company name: the typing stays, both values are shown, and
// the other one can be taken.
TEST(SettingsPageTest, AFieldBothComputersChangedIsShownWithBothValues)
{
    SettingsPage p;
    p.openSettings();
    typeText(p.field<QLineEdit>("companyName"), QStringLiteral("（新）"));
    Settings other = *p.repo.loadSettings();
    other.companyName = "別台電腦改的";
    // Saving through the repository goes past the open page, which still holds the settings it
    // loaded earlier. That is the state a save from another computer leaves behind.
    p.repo.saveSettings(other);
    const QString typed = p.field<QLineEdit>("companyName")->text();
    // This press ends in a conflict and not in a finished save: the company name in the file is no
    // longer the one the page started from, and the page has changed it as well.
    QTest::mouseClick(p.saveButton(), Qt::LeftButton);
    EXPECT_EQ(p.store().toasts().back().text, QStringLiteral("設定已被其他裝置修改，有 1 個欄位兩邊都改了，請逐項確認後儲存"));
    EXPECT_EQ(p.field<QLineEdit>("companyName")->text(), typed);
    EXPECT_TRUE(p.m_view->dirty());
    auto *strip = p.field<QFrame>("settingsConflicts");
    ASSERT_NE(strip, nullptr);
    // isVisibleTo asks whether the strip would show if the page itself were shown, so the answer
    // does not hang on the state of the window around it.
    EXPECT_TRUE(strip->isVisibleTo(p.m_view));
    EXPECT_EQ(p.field<QLabel>("conflictLabel")->text(), QStringLiteral("公司名稱"));
    QTest::mouseClick(p.field<QPushButton>("takeTheirs"), Qt::LeftButton);
    EXPECT_EQ(p.field<QLineEdit>("companyName")->text(), QStringLiteral("別台電腦改的"));
    // With the other value taken, the field equals what is in the file. Nothing is left to save,
    // so the page is unchanged and the strip goes without another press of the save button.
    EXPECT_FALSE(p.m_view->dirty());
    EXPECT_FALSE(strip->isVisibleTo(p.m_view));
}

// Another computer changed other settings meanwhile: the typing is laid over them.
TEST(SettingsPageTest, EditsOfOtherFieldsAreMergedOntoAnotherComputersSave)
{
    SettingsPage p;
    p.openSettings();
    typeText(p.field<QLineEdit>("companyName"), QStringLiteral("（新）"));
    const QString typed = p.field<QLineEdit>("companyName")->text();
    Settings other = *p.repo.loadSettings();
    // The other save changes the factories while the typing changes the company name. No field
    // differs on both sides, so there is nothing to decide one by one.
    other.factories = {"北區工廠"};
    p.repo.saveSettings(other);
    QTest::mouseClick(p.saveButton(), Qt::LeftButton);
    EXPECT_EQ(p.store().toasts().back().text, QStringLiteral("設定已被其他裝置修改，已合併你的變更，請確認後儲存"));
    EXPECT_EQ(p.field<QLineEdit>("companyName")->text(), typed);
    // Merging alone does not finish the save: the typing now lies over the newer settings, but it
    // takes a second press to write them.
    EXPECT_TRUE(p.m_view->dirty());
    QTest::mouseClick(p.saveButton(), Qt::LeftButton);
    // Read from the folder again, so the check is on the file: it must hold the typed name and the
    // other computer's factory together.
    const Settings stored = *p.repo.loadSettings();
    EXPECT_EQ(QString::fromStdString(stored.companyName), typed);
    EXPECT_EQ(stored.factories, (std::vector<std::string>{"北區工廠"}));
    EXPECT_FALSE(p.m_view->dirty());
}

TEST(SettingsPageTest, OldRecordsAreImportedOffTheWindowsThread)
{
    SettingsPage p;
    p.openSettings();
    p.m_view->importFile(QStringLiteral(CORVANE_TEST_SOURCE "/data/legacy/old-records.json"));
    // The flag is already set when importFile returns. The wait below relies on that: if it were
    // set later, the wait could end before the import had begun.
    EXPECT_TRUE(p.m_view->importing());
    // qWaitFor keeps the event loop running while it waits, so results handed to the window's
    // thread can arrive. The limit is 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.m_view->importing(); }, 20000));
    EXPECT_EQ(p.store().toasts().back().text, QStringLiteral("匯入完成：新增客戶 1、新增案件 2、略過 1"));
    // The record left out is named with its reason, so the count of 1 in the toast can be traced
    // to OLD-0003.
    EXPECT_EQ(p.field<QLabel>("importSkipped")->text(), QStringLiteral("・OLD-0003：缺少案號或客戶姓名"));
    EXPECT_NE(p.store().findCase(QStringLiteral("OLD-0001")), nullptr);
    EXPECT_EQ(p.store().findCase(QStringLiteral("OLD-0002"))->record->title, "林美惠 窗簾");

    // The same file again adds nothing: the two cases imported before are now skipped along with
    // OLD-0003, which makes 0, 0 and 3.
    p.m_view->importFile(QStringLiteral(CORVANE_TEST_SOURCE "/data/legacy/old-records.json"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.m_view->importing(); }, 20000));
    EXPECT_EQ(p.store().toasts().back().text, QStringLiteral("匯入完成：新增客戶 0、新增案件 0、略過 3"));

    p.data.write(QStringLiteral("bad.json"), "{not json");
    p.m_view->importFile(p.data.file(QStringLiteral("bad.json")));
    // A file that cannot be parsed must end the import too, or the flag would stay set and this
    // wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.m_view->importing(); }, 20000));
    EXPECT_EQ(p.store().toasts().back().text, QStringLiteral("檔案不是合法的 JSON"));
    EXPECT_EQ(p.store().toasts().back().kind, QStringLiteral("error"));
}

// 立即備份… writes and checks a backup of the real folder behind a progress dialog; the
// section then says when and where. 從備份還原… unpacks it into an empty folder and opens
// that; a damaged backup is refused and the open folder stays.
TEST(SettingsPageTest, BacksUpAndRestoresThroughTheSection)
{
    SettingsPage p;
    p.addCase("CVC-1", "", "王宅");
    // The size and the single repeated letter matter further down, where one byte inside this
    // photo is changed in a copy of the backup.
    p.data.write(QStringLiteral("cases/CVC-1/photos/W01.jpg"), QByteArray(50000, 'j'));
    p.openSettings();
    // The backup is kept outside the data folder, so it cannot turn up in the snapshot of that
    // folder compared at the end.
    corvane::test::TempFolder elsewhere;
    const QString zip = elsewhere.file(QStringLiteral("備份.zip"));
    p.services.answerSaveFile(zip);
    QTest::mouseClick(p.field<QPushButton>("backUpNow"), Qt::LeftButton);
    // The dialog belongs to the window and not to the settings page, so field would not find it.
    auto *progress = p.app->window().findChild<ui::ModalDialog *>(QStringLiteral("jobProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    QTest::mouseClick(progress, Qt::LeftButton, {}, QPoint(2, 2)); // a stray press beside it cancels nothing
    // The size is tested first because back() on an empty list is undefined, and there may be no
    // toast yet while the job runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.store().toasts().size() > 0 && p.store().toasts().back().text.startsWith(QStringLiteral("備份完成")); }, 20000));
    EXPECT_TRUE(p.store().toasts().back().text.endsWith(QStringLiteral("，已驗證")));
    EXPECT_TRUE(p.store().toasts().back().text.contains(QStringLiteral("備份完成：5 個檔案")))
        << p.store().toasts().back().text.toStdString();
    EXPECT_TRUE(QFile::exists(zip));
    // The label shows the path with the platform's own separators, so the expected path is
    // converted as well.
    EXPECT_TRUE(p.field<QLabel>("lastBackup")->text().contains(QDir::toNativeSeparators(zip)));
    // The toast can come before the dialog is gone. The next job's dialog has the same object
    // name, so this one must have left the window first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.app->window().findChild<ui::ModalDialog *>(QStringLiteral("jobProgress")); }, 5000));

    // No backup at all is told at once, before a folder is asked for.
    elsewhere.write(QStringLiteral("not-a-backup.zip"), "garbage");
    p.services.answerFile(elsewhere.file(QStringLiteral("not-a-backup.zip")));
    // Just a file answer is queued, and the toast is read straight after the click, without a
    // wait.
    QTest::mouseClick(p.field<QPushButton>("restoreBackup"), Qt::LeftButton);
    EXPECT_EQ(p.store().toasts().back().text, QStringLiteral("無法開啟備份檔：檔案已損壞或不是 zip 檔"));
    // The focus returns to the button after the refusal, so someone using the keyboard can try
    // again from there.
    EXPECT_TRUE(p.field<QPushButton>("restoreBackup")->hasFocus());

    // A damaged copy is refused; nothing is opened.
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // In a zip the entry's name stands in its local header with the data close behind, so 1000
    // bytes past the first mention aims into the 50000 byte photo. Writing k over a j leaves the
    // archive's structure whole, so it still opens and the damage shows when the contents are
    // checked.
    const qsizetype photo = bytes.indexOf("W01.jpg") + 1000;
    bytes[photo] = 'k';
    const QString damaged = elsewhere.file(QStringLiteral("damaged.zip"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const QString first = elsewhere.file(QStringLiteral("還原一"));
    p.services.answerFile(damaged);
    // One press of the restore button asks for the backup and then for the target folder, so both
    // answers are queued beforehand.
    p.services.answerFolder(first);
    QTest::mouseClick(p.field<QPushButton>("restoreBackup"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.store().toasts().back().text.startsWith(QStringLiteral("備份檔已損壞")); }, 20000));
    EXPECT_EQ(p.store().toasts().back().kind, QStringLiteral("error"));
    // The store must still be on the fixture's folder: a failed restore does not switch to the
    // target.
    EXPECT_EQ(p.store().root(), p.data.path());
    // Hidden is needed so that files such as the lock, whose name begins with a dot, would be
    // noticed too. Without NoDotAndDotDot the entries for the folder itself and its parent would
    // count as content.
    EXPECT_TRUE(QDir(first).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.app->window().findChild<ui::ModalDialog *>(QStringLiteral("jobProgress")); }, 5000));

    const QString second = elsewhere.file(QStringLiteral("還原二"));
    p.services.answerFile(zip);
    p.services.answerFolder(second);
    QTest::mouseClick(p.field<QPushButton>("restoreBackup"), Qt::LeftButton);
    // Both conditions are needed: the root must be the new folder and its reading must be over
    // before a case can be looked up in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.store().root() == second && !p.store().opening(); }, 20000));
    EXPECT_NE(p.store().findCase(QStringLiteral("CVC-1")), nullptr);
    auto original = corvane::test::TempFolder::snapshotOf(p.data.path());
    original.erase(QStringLiteral(".corvane-write.lock")); // hidden: never in a backup
    auto restored = corvane::test::TempFolder::snapshotOf(second);
    restored.erase(QStringLiteral(".corvane-write.lock")); // the restored folder's own, now it is open
    // The snapshots pair each path with the file's bytes, so this compares contents as well as
    // names, the photo included.
    EXPECT_EQ(restored, original);
}
