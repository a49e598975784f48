/*
 * Works the progress tab of a case through its real widgets and its order-lines model, then checks
 * the draft in memory and, where a test saves, the case.json on disk. A test builds a Progress
 * fixture, adds case CVC-1, opens the tab and edits; edits land in the draft and reach the file
 * with the view's save(). The order of calls matters: addCase() before openProgress(), and
 * openProgress() before draft(). Dialogs and programs outside the app are played by the fixture's
 * services, which are given their answers before the click that needs them.
 */
#include "catalog/catalog.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "support/manual_clock.h"
#include "support/calendar_reader.h"
#include "support/typing.h"
#include "views/case/case_detail_view.h"
#include "views/progress/order_lines.h"
#include "views/progress/progress_tab.h"
#include "views/frame/app_shell.h"
#include "views/kit/date_field.h"
#include "views/kit/elements.h"
#include "views/frame/main_frame.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::typeText;

namespace {

// A base and not a member of Progress: members are built after all bases, and AppFixture's
// constructor already needs the clock's address.
struct WithClock {
    corvane::test::ManualClock clock;
};

// WithClock stands first because bases are built in the order listed and destroyed in reverse, so
// the clock exists before AppFixture takes its address and outlives it.
struct Progress : WithClock, corvane::test::AppFixture {
    // The settings are saved before there is a case or a view, so the tab opened later meets this
    // industry and factory list. An empty list makes factoryName a text field, a filled one a
    // choice list.
    explicit Progress(const std::string &industry = "curtain", std::vector<std::string> factories = {})
        : AppFixture({}, &clock)
    {
        Settings s = initialize(industry);
        s.factories = std::move(factories);
        repo.saveSettings(s);
    }
    // A case with one fabric window (track, fabric and sewing lines) and one roller blind.
    CaseRecord addCase(bool withWindows = true)
    {
        std::vector<WindowItem> windows;
        if (withWindows) {
            WindowItem a = makeWindowItem();
            a.code = "W01";
            a.curtainType = "fabric";
            WindowItem b = makeWindowItem();
            b.code = "W02";
            b.curtainType = "roller";
            windows = {a, b};
        }
        const Customer c = addCustomer("王小明");
        // The fixed id and the customer's name give the folder CVC-1_王小明, whose path the tests
        // spell out when they read case.json.
        CaseRecord r = makeCaseRecord({.id = "CVC-1", .customerId = c.id, .title = "王宅", .address = "台北市",
                                       .windows = windows}, "2026-09-01T00:00:00.000Z");
        // makeCaseRecord() is not told the industry, so the lines are emptied here and a generic
        // case starts with none.
        if (repo.loadSettings()->industry != "curtain")
            r.windowOrderItems.clear();
        // No earlier time is passed because nothing is stored yet. The returned record is the
        // stored one; a test that saves it again passes its updatedAt as the version it started
        // from.
        return repo.saveCase(r, "王小明", std::nullopt).record;
    }
    // Opens CVC-1 at its 進度與下單 tab and keeps the view for draft() and save(). The result is null
    // if the view holds no progress tab.
    ui::ProgressTab *openProgress()
    {
        ui::CaseDetailView *view = openCase("CVC-1", QStringLiteral("進度與下單"));
        m_view = view;
        return view->findChild<ui::ProgressTab *>();
    }
    // Needs openProgress() first, as m_view is null until then.
    CaseDraft *draft() { return m_view->draft(); }
    ui::CaseDetailView *m_view = nullptr;
};

} // namespace

// Written with TEST and a fixture made by hand, so that one test can hold two programs with
// different industries.
TEST(Progress, SubStatusesChangeOnlyThemselves)
{
    Progress p;
    p.addCase();
    ui::ProgressTab *tab = p.openProgress();
    ASSERT_NE(tab, nullptr);
    auto *measurement = tab->findChild<QComboBox *>(QStringLiteral("measurementStatus"));
    // Looked up by the stored key and not by the label the user sees.
    const int completed = measurement->findData(QStringLiteral("completed"));
    measurement->setCurrentIndex(completed);
    // setCurrentIndex() does not send activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    emit measurement->activated(completed);
    EXPECT_EQ(p.draft()->working().measurementStatus, "completed");
    EXPECT_EQ(p.draft()->working().status, "new"); // the main status stays
    EXPECT_EQ(measurement->itemText(0), QStringLiteral("尚未安排"));
    // With no factories, 工廠 is free text; the generic template names the strands its way.
    EXPECT_NE(tab->findChild<QLineEdit *>(QStringLiteral("factoryName")), nullptr);
    Progress generic("generic", {"宏盛窗簾工廠"});
    generic.addCase(false);
    ui::ProgressTab *genericTab = generic.openProgress();
    auto *factory = genericTab->findChild<QComboBox *>(QStringLiteral("factoryName"));
    ASSERT_NE(factory, nullptr);
    // addCase() names no factory, and the list shows that as 未指定 instead of falling on the one
    // factory it offers.
    EXPECT_EQ(factory->currentText(), QStringLiteral("未指定"));
    QStringList headings;
    for (QLabel *label : genericTab->findChildren<QLabel *>())
        if (label->property("role") == QStringLiteral("heading"))
            headings << label->text();
    // Compares the first three headings and leaves those further down out of the test.
    EXPECT_EQ(headings.mid(0, 3), (QStringList{"勘場", "叫料／下單", "施工與驗收"}));
}

// The calendar export works from the draft: a typed date enables the button and the file is
// written while the case is still unsaved. What happens when the file is opened then decides what
// the user is told.
TEST(Progress, AnUnsavedDateGoesToTheCalendarAndAnEmptiedOneIsNull)
{
    Progress p;
    p.addCase();
    ui::ProgressTab *tab = p.openProgress();
    auto *date = tab->findChild<ui::DateField *>(QStringLiteral("measurementDate"));
    auto *calendar = tab->findChild<QPushButton *>(QStringLiteral("measurementCalendar"));
    EXPECT_FALSE(calendar->isEnabled());
    EXPECT_EQ(calendar->toolTip(), QStringLiteral("加入系統行事曆"));
    // Typed without a leading zero and kept in ISO form: 2026/9/20 becomes 2026-09-20 in the
    // draft.
    typeText(date->edit(), QStringLiteral("2026/9/20"));
    EXPECT_EQ(p.draft()->working().measurementDate.value_or(""), "2026-09-20");
    EXPECT_TRUE(calendar->isEnabled());
    // The note supplies the time of the event: 下午 2:00 together with the typed date gives the
    // start 2026-09-20T14:00:00+08:00 expected below.
    typeText(tab->findChild<QPlainTextEdit *>(QStringLiteral("measurementNote")), QStringLiteral("下午 2:00–4:00"));

    QTest::mouseClick(calendar, Qt::LeftButton);
    // Asserted rather than expected, since the next line reads element 0.
    ASSERT_EQ(p.services.openedPaths.size(), 1);
    const QString path = p.services.openedPaths[0];
    EXPECT_TRUE(path.endsWith(QStringLiteral("/cases/CVC-1_王小明/attachments/CVC-1_丈量.ics"))) << path.toStdString();
    EXPECT_EQ(p.store().toasts().back().text,
              QStringLiteral("已產生行事曆事件，請在行事曆程式中確認加入；檔案也存在此案件的附件：CVC-1_丈量.ics"));
    const QJsonArray events = corvane::test::readCalendarFile(path)["events"].toArray();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].toObject()["start"].toString().startsWith(QStringLiteral("2026-09-20T14:00:00+08:00")));
    EXPECT_EQ(events[0].toObject()["summary"].toString(), QStringLiteral("丈量｜王小明 王宅"));
    EXPECT_EQ(events[0].toObject()["location"].toString(), QStringLiteral("台北市"));
    EXPECT_TRUE(p.draft()->isDirty()); // the case itself is still unsaved

    // No program for calendar files: no success is claimed; the user learns where the file
    // went and may open its folder (which may fail too).
    struct Row { bool openFolder; bool folderOpens; const char *notice; };
    // The three ways it can go: folder wanted and opened, folder declined, folder wanted but not
    // opened. In the declined row folderOpens has no effect. The %1 of the notice takes the
    // folder's path.
    const Row rows[] = {
        {true, true, ""},
        {false, false, ""},
        {true, false, "無法開啟資料夾：%1"},
    };
    // Starts with the file from the successful export, so the first failing round must already
    // find a new name.
    QStringList written{path};
    for (const Row &r : rows) {
        // The number in the trace names the row: 3 for wanted and opened, 0 for declined, 2 for
        // wanted but not opened.
        SCOPED_TRACE(r.openFolder * 2 + r.folderOpens);
        const size_t notices = p.store().toasts().size();
        // The answers follow the order in which they are asked for: the calendar file fails to
        // open, the question is answered, and the folder opens or not. A declined row gets no
        // folder answer because nothing will ask for one.
        p.services.answerOpen(false);
        p.services.answerYesNo(r.openFolder);
        if (r.openFolder)
            p.services.answerOpen(r.folderOpens);
        // Paths and notices pile up over the rounds, so each round compares with the counts taken
        // before its own click.
        const int opened = p.services.openedPaths.size();
        QTest::mouseClick(calendar, Qt::LeftButton);
        // The first path of this click is the calendar file. If the folder is wanted it follows as
        // the next one, which makes opened + 2 in total.
        const QString file = p.services.openedPaths.at(opened);
        EXPECT_FALSE(written.contains(file)); // a second export never replaces the first
        written << file;
        // The file stays in the attachments although no program could open it.
        EXPECT_TRUE(QFile::exists(file));
        const QString name = QFileInfo(file).fileName();
        EXPECT_EQ(p.services.questions.back(),
                  QStringLiteral("沒有可開啟行事曆檔的程式，行事曆尚未加入。\n檔案已存到此案件的附件：%1\n"
                                 "要開啟它所在的資料夾嗎？")
                      .arg(name));
        const QString folder = QFileInfo(file).absolutePath();
        if (r.openFolder) {
            ASSERT_EQ(p.services.openedPaths.size(), opened + 2);
            EXPECT_EQ(p.services.openedPaths.back(), folder);
        } else {
            EXPECT_EQ(p.services.openedPaths.size(), opened + 1);
        }
        if (*r.notice) {
            ASSERT_EQ(p.store().toasts().size(), notices + 1);
            // Qt's paths use forward slashes; the notice shows the folder with the separators of
            // the platform.
            EXPECT_EQ(p.store().toasts().back().text,
                      QString::fromUtf8(r.notice).arg(QDir::toNativeSeparators(folder)));
            EXPECT_EQ(p.store().toasts().back().kind, QStringLiteral("error"));
        } else {
            EXPECT_EQ(p.store().toasts().size(), notices); // and no word of success
        }
    }

    date->edit()->clear();
    // clear() sends textChanged but not textEdited, which Qt keeps for the user's own typing, so
    // the signal is sent by hand.
    emit date->edit()->textEdited(QString());
    EXPECT_FALSE(p.draft()->working().measurementDate.has_value());
    EXPECT_FALSE(calendar->isEnabled());
    ASSERT_TRUE(p.m_view->save());
    const Json stored = Json::parse(p.data.read(QStringLiteral("cases/CVC-1_王小明/case.json")).toStdString());
    // An emptied date is stored as null and not as an empty string.
    EXPECT_TRUE(stored["measurementDate"].is_null());
}

// Checks the choices at three levels: the list the model gives for a line, the combo box the
// delegate makes from it, and what setData() accepts. The track line is linked to an inactive
// entry before the tab opens, which is the case the rules bend for.
TEST(Progress, TheLibraryChoiceOffersTheLinesOwnKind)
{
    Progress p;
    // Supplier, codes, unit and spec are the same for every entry, so the id, kind, state and name
    // passed in are what tells them apart.
    const auto item = [](const char *id, const char *type, bool active, const char *name) {
        OrderLibraryItem i;
        i.id = id;
        i.type = type;
        i.active = active;
        i.productName = name;
        i.supplierName = "宏盛";
        i.productCode = "R-1";
        i.colorCode = "03";
        i.unit = "碼";
        i.orderSpec = "打雙摺";
        return i;
    };
    p.repo.upsertOrderLibraryItem(item("own-track", "track", true, "鋁軌"));
    p.repo.upsertOrderLibraryItem(item("old-track", "track", false, "舊軌"));
    p.repo.upsertOrderLibraryItem(item("own-fabric", "fabric", true, "遮光布"));
    CaseRecord r = p.addCase();
    // The link is an optional inside an optional: the outer one says whether the field is present,
    // and an empty inner one is a link that was cleared. It has to be stored before openProgress()
    // for the draft to carry it.
    r.windowOrderItems[0].libraryItemId = std::optional<std::string>("old-track");
    p.repo.saveCase(r, "", r.updatedAt);
    ui::ProgressTab *tab = p.openProgress();
    ui::OrderLinesModel *lines = tab->lines();
    const int spec = 2;
    // Pins the column number, so a moved column fails here and not in some puzzling expectation
    // further down.
    ASSERT_EQ(lines->columnAt(spec), ui::OrderLinesModel::LibrarySpec);

    // The track line: 手動填寫, the active track entries and its own inactive link, which
    // cannot be chosen; then every other active entry of the catalog and library.
    QStringList ids, texts;
    std::vector<bool> enabled;
    // Each choice is a list of three: the id, the text shown and whether it may be picked.
    for (const QVariant &c : lines->index(0, spec).data(ui::OrderLinesModel::LibraryChoicesRole).toList()) {
        ids << c.toList()[0].toString();
        texts << c.toList()[1].toString();
        enabled.push_back(c.toList()[2].toBool());
    }
    EXPECT_EQ(texts.first(), QStringLiteral("手動填寫／待補"));
    EXPECT_TRUE(ids.contains(QStringLiteral("own-track")));
    ASSERT_TRUE(ids.contains(QStringLiteral("old-track")));
    // indexOf() gives -1 for a missing id, so being greater than a found index also proves that
    // own-fabric is in the list.
    EXPECT_GT(ids.indexOf(QStringLiteral("own-fabric")), ids.indexOf(QStringLiteral("own-track")));
    EXPECT_GT(ids.indexOf(QStringLiteral("own-fabric")), ids.indexOf(QStringLiteral("old-track")));
    const qsizetype old = ids.indexOf(QStringLiteral("old-track"));
    EXPECT_TRUE(texts[old].endsWith(QStringLiteral("（已停用）")));
    EXPECT_FALSE(enabled[static_cast<size_t>(old)]);
    // The editor's list shows it but does not let it be picked.
    auto *table = tab->findChild<ui::OrderLinesTable *>();
    // The delegate is asked directly, without the table opening an editor, so the test owns the
    // widget and deletes it itself.
    QWidget *editor = table->itemDelegate()->createEditor(table->viewport(), QStyleOptionViewItem(), lines->index(0, spec));
    auto *choice = editor->findChild<QComboBox *>();
    auto *model = static_cast<QStandardItemModel *>(choice->model());
    // The combo box keeps the order of the model's choices, so the index found above also names
    // its row here.
    EXPECT_FALSE(model->item(static_cast<int>(old))->isEnabled());
    delete editor;
    // The other lines do not see the inactive entry.
    bool offered = false;
    // Row 3 comes after the three lines of the fabric window and so belongs to the roller blind.
    for (const QVariant &c : lines->index(3, spec).data(ui::OrderLinesModel::LibraryChoicesRole).toList())
        offered = offered || c.toList()[0].toString() == QStringLiteral("old-track");
    EXPECT_FALSE(offered);

    // Choosing copies; 手動填寫 then clears only the link.
    ASSERT_TRUE(lines->setData(lines->index(1, spec), QStringLiteral("own-fabric"), ui::OrderLinesModel::LibraryIdRole));
    const WindowOrderItem &fabric = p.draft()->working().windowOrderItems[1];
    // The first value() opens the field, the second the link inside it.
    EXPECT_EQ(fabric.libraryItemId.value().value(), "own-fabric");
    EXPECT_EQ(fabric.productName.value(), "遮光布");
    // The entry's orderSpec arrives in the line's supplierNote.
    EXPECT_EQ(fabric.supplierNote, "打雙摺");
    EXPECT_EQ(fabric.unit.value(), "碼");
    // Refused even though the line already carries this very link: an inactive entry can stay but
    // cannot be chosen.
    EXPECT_FALSE(lines->setData(lines->index(0, spec), QStringLiteral("old-track"), ui::OrderLinesModel::LibraryIdRole));
    // An empty id is how 手動填寫 reaches the model.
    lines->setData(lines->index(1, spec), QString(), ui::OrderLinesModel::LibraryIdRole);
    // Read again from the draft instead of through the earlier reference, which would not outlive
    // a replacement of the lines.
    const WindowOrderItem &cleared = p.draft()->working().windowOrderItems[1];
    EXPECT_TRUE(cleared.libraryItemId.has_value());
    EXPECT_FALSE(cleared.libraryItemId->has_value()); // null: cleared
    EXPECT_EQ(cleared.productName.value(), "遮光布");
    EXPECT_EQ(cleared.colorCode.value(), "03");
}

// Types into the delegate's combo box and reads what its completer offers, then picks from the
// popup by keyboard. Spelling variants, inactive entries and other kinds each have a library entry
// made for them.
TEST(Progress, TypingInTheLibraryChoiceFindsAnItemByNameCodeOrColour)
{
    Progress p;
    // All entries share the code ZQ-77, so a search by code must bring every one on offer, while
    // names and colours tell them apart.
    const auto item = [](const char *id, const char *type, bool active, const char *name, const char *color) {
        OrderLibraryItem i;
        i.id = id;
        i.type = type;
        i.active = active;
        i.productName = name;
        i.productCode = "ZQ-77";
        i.colorCode = color;
        i.unit = "碼";
        return i;
    };
    p.repo.upsertOrderLibraryItem(item("own-track", "track", true, "靜音鋁軌", "香檳金"));
    p.repo.upsertOrderLibraryItem(item("old-track", "track", false, "舊款鋁軌", "白"));
    // Inactive and linked to no line, so no search may bring it up.
    p.repo.upsertOrderLibraryItem(item("gone-track", "track", false, "停產鋁軌", "黑"));
    p.repo.upsertOrderLibraryItem(item("own-fabric", "fabric", true, "遮光布", "香檳金"));
    // Holds the characters 臺 and 黄 and a dash in 08-15; the searches below type 台, 黃 and 0815.
    p.repo.upsertOrderLibraryItem(item("tw-track", "track", true, "臺製鋁軌", "黄銅 08-15"));
    CaseRecord r = p.addCase();
    r.windowOrderItems[0].libraryItemId = std::optional<std::string>("old-track");
    p.repo.saveCase(r, "", r.updatedAt);
    ui::ProgressTab *tab = p.openProgress();
    ui::OrderLinesModel *lines = tab->lines();
    const int spec = 2;
    auto *table = tab->findChild<ui::OrderLinesTable *>();
    // Declared after p, so the editor is destroyed before the viewport that is its parent. In the
    // other order the viewport would delete it first and the pointer a second time.
    std::unique_ptr<QWidget> editor(
        table->itemDelegate()->createEditor(table->viewport(), QStyleOptionViewItem(), lines->index(0, spec)));
    // A view calls this after createEditor(); with the delegate used directly the test has to do
    // it.
    table->itemDelegate()->setEditorData(editor.get(), lines->index(0, spec));
    editor->show();
    auto *choice = editor->findChild<QComboBox *>();
    ASSERT_TRUE(choice->isEditable());
    QCompleter *completer = choice->completer();
    ASSERT_TRUE(completer);
    // Reads the completer's filtered rows, not the full list of the combo box.
    const auto found = [&] {
        QStringList texts;
        for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
            texts << completer->completionModel()->index(row, 0).data().toString();
        return texts;
    };
    // Empties the field first, so that one search does not run on from the last.
    const auto search = [&](const QString &text) {
        choice->lineEdit()->clear();
        typeText(choice->lineEdit(), text);
        return found();
    };
    // Name, product code and colour, full-width forms and capitals alike; the line's own
    // inactive link is found (and stays unpickable), other inactive entries not; entries
    // of other kinds are found too.
    struct Row { QString typed; QStringList expected; };
    // The text is name, code and colour, with no supplier in front because these entries have
    // none.
    const QString own = QStringLiteral("靜音鋁軌｜ZQ-77｜香檳金");
    const QString linked = QStringLiteral("舊款鋁軌｜ZQ-77｜白（已停用）");
    const QString taiwan = QStringLiteral("臺製鋁軌｜ZQ-77｜黄銅 08-15");
    const QString fabric = QStringLiteral("遮光布｜ZQ-77｜香檳金");
    // zq-77 brings four rows and not five, since gone-track has the code but is not offered. 停產 is
    // found in that entry alone and so brings nothing. 香檳 is a colour here and crosses kinds, from
    // the track to the fabric.
    const Row rows[] = {
        {QStringLiteral("靜音"), {own}},
        {QStringLiteral("zq-77"), {own, linked, taiwan, fabric}},
        {QStringLiteral("ＺＱ－７７"), {own, linked, taiwan, fabric}},
        {QStringLiteral("台製"), {taiwan}},
        {QStringLiteral("黃銅"), {taiwan}},
        {QStringLiteral("0815"), {taiwan}},
        {QStringLiteral("香檳"), {own, fabric}},
        {QStringLiteral("停產"), {}},
        {QStringLiteral("遮光布"), {fabric}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(qPrintable(row.typed));
        QStringList texts = search(row.typed);
        // Both lists are sorted, as this test is about which entries are found and not about their
        // order. A row offered twice would still fail.
        texts.sort();
        QStringList expected = row.expected;
        expected.sort();
        EXPECT_EQ(texts, expected);
    }
    // Every match of the library screen's search, of any kind, is offered.
    const QStringList all = search(QStringLiteral("軌"));
    // Taken from the library listing instead of a fixed number, because the library also holds the
    // catalog's own entries. The listing leaves inactive entries out, hence the one more expected
    // next.
    const std::vector<size_t> listed =
        libraryListing(p.store().orderLibrary(), normalizedSearch(QStringLiteral("軌")), "all", false);
    EXPECT_EQ(all.size(), static_cast<qsizetype>(listed.size()) + 1); // and the linked inactive one
    EXPECT_FALSE(all.contains(QStringLiteral("手動填寫／待補")));

    // Choosing from the found list links the line; typing alone changed nothing.
    EXPECT_EQ(p.draft()->working().windowOrderItems[0].libraryItemId.value().value(), "old-track");
    search(QStringLiteral("靜音"));
    ASSERT_TRUE(completer->popup()->isVisible());
    // 靜音 leaves a single row, own-track, so row 0 is the one to take.
    completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    // The editor is still open here: the choice reaches the draft at once, without waiting for it
    // to close.
    const WindowOrderItem &chosen = p.draft()->working().windowOrderItems[0];
    EXPECT_EQ(chosen.libraryItemId.value().value(), "own-track");
    EXPECT_EQ(chosen.productName.value(), "靜音鋁軌");
    EXPECT_EQ(chosen.colorCode.value(), "香檳金");
}

// Shows that a line's kind sets the order of its choices and does not limit them, first with
// nothing typed, then by comparing a search with the quote's catalog picker, and last by storing a
// blind from the catalog on a fabric line.
TEST(Progress, EveryLinePicksFromTheWholeLibraryItsOwnTypeFirst)
{
    Progress p;
    // active is left at its default, and the entries are still offered below, so an entry is
    // active unless told otherwise.
    const auto item = [](const char *id, const char *type, const char *name) {
        OrderLibraryItem i;
        i.id = id;
        i.type = type;
        i.productName = name;
        i.supplierName = "宏盛";
        return i;
    };
    p.repo.upsertOrderLibraryItem(item("own-track", "track", "靜音鋁軌"));
    p.repo.upsertOrderLibraryItem(item("own-blackout", "fabric", "遮光布"));
    p.addCase();
    ui::ProgressTab *tab = p.openProgress();
    ui::OrderLinesModel *lines = tab->lines();
    const int spec = 2;
    // The rest of the test depends on row 0 being the track and row 1 the fabric.
    ASSERT_EQ(p.draft()->working().windowOrderItems[0].type, "track");
    ASSERT_EQ(p.draft()->working().windowOrderItems[1].type, "fabric");
    auto *table = tab->findChild<ui::OrderLinesTable *>();
    // Makes, fills and shows the editor of a row's library column. The caller owns it and must let
    // it go before the fixture.
    const auto openEditor = [&](int row) {
        std::unique_ptr<QWidget> editor(
            table->itemDelegate()->createEditor(table->viewport(), QStyleOptionViewItem(), lines->index(row, spec)));
        table->itemDelegate()->setEditorData(editor.get(), lines->index(row, spec));
        editor->show();
        return editor;
    };
    const auto listed = [](QAbstractItemModel *model) {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString();
        return texts;
    };
    const std::vector<OrderLibraryItem> &library = p.store().orderLibrary();
    // The catalog's R711 as a choice reads (no supplier; the name made from series and code).
    const QString r711 = QStringLiteral("APEX｜捲簾／遮光系列｜捲簾／遮光系列 R711｜R711｜R711");

    // The track line, nothing typed: 手動填寫, its own kind, then every other active entry,
    // the catalog's blind rows among them.
    {
        // The block closes the track line's editor before the fabric line's is opened.
        std::unique_ptr<QWidget> editor = openEditor(0);
        const QStringList all = listed(editor->findChild<QComboBox *>()->model());
        ASSERT_GE(all.size(), 3);
        EXPECT_EQ(all[0], QStringLiteral("手動填寫／待補"));
        EXPECT_EQ(all[1], QStringLiteral("宏盛｜靜音鋁軌"));
        EXPECT_GT(all.indexOf(QStringLiteral("宏盛｜遮光布")), 1);
        EXPECT_GT(all.indexOf(r711), 1);
        // With no inactive link on the line, the list is exactly the active entries and 手動填寫.
        const qsizetype active = std::count_if(library.begin(), library.end(), [](const auto &i) { return i.active; });
        EXPECT_EQ(all.size(), active + 1);
    }

    // The fabric line finds by "遮光" its own blackout fabric first, then every row the
    // quote's catalog picker finds for the same text.
    std::unique_ptr<QWidget> editor = openEditor(1);
    auto *choice = editor->findChild<QComboBox *>();
    QCompleter *completer = choice->completer();
    choice->lineEdit()->clear();
    typeText(choice->lineEdit(), QStringLiteral("遮光"));
    const QStringList found = listed(completer->completionModel());
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found[0], QStringLiteral("宏盛｜遮光布"));
    EXPECT_TRUE(found.contains(r711));
    const std::vector<OrderLibraryItem> candidates = pickerCandidates(library);
    // The limit is the number of candidates, so that no match is cut from the result.
    const PickerMatches picked = searchCandidates(candidates, normalizedSearch(QStringLiteral("遮光")), candidates.size());
    // Without a match the loop below would check nothing and pass.
    ASSERT_GT(picked.count, 0u);
    for (size_t at : picked.shown) {
        const OrderLibraryItem &c = candidates[at];
        SCOPED_TRACE(c.id);
        bool offered = false;
        // Compared by the id each row carries, since the text alone need not tell two entries
        // apart.
        for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
            offered = offered
                      || completer->completionModel()->index(row, 0).data(Qt::UserRole).toString() == QString::fromStdString(c.id);
        EXPECT_TRUE(offered);
    }

    // Keyboard alone: type the code, arrow down to it, Enter; the line is filled and saved.
    choice->lineEdit()->clear();
    // Full-width and in small letters, yet it must find R711.
    typeText(choice->lineEdit(), QStringLiteral("ｒ７１１"));
    ASSERT_TRUE(completer->popup()->isVisible());
    // value(0) gives an empty string for an empty list, so a search without results fails the
    // comparison instead of reading past the end.
    ASSERT_EQ(listed(completer->completionModel()).value(0), r711);
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    const WindowOrderItem &chosen = p.draft()->working().windowOrderItems[1];
    // Both layers are checked here because the id is read through both just below.
    ASSERT_TRUE(chosen.libraryItemId && *chosen.libraryItemId);
    EXPECT_EQ(chosen.brand.value(), "APEX");
    EXPECT_EQ(chosen.productCode.value(), "R711");
    // A copy, as it is still needed after the save, when chosen may no longer refer to a living
    // line.
    const std::string id = **chosen.libraryItemId;
    editor.reset();
    ASSERT_TRUE(p.m_view->save());
    const Json stored = Json::parse(p.data.read(QStringLiteral("cases/CVC-1_王小明/case.json")).toStdString());
    const Json &line = stored["windowOrderItems"][1];
    EXPECT_EQ(line["libraryItemId"], id);
    EXPECT_EQ(line["productCode"], "R711");
    EXPECT_EQ(line["series"], "捲簾／遮光系列");
}

// Ticks and unticks 已到貨 through the model with a clock set by hand, then feeds the quantity column
// good, bad and empty text.
TEST(Progress, MarksRecordTheirMomentAndAnEmptiedQuantityIsNull)
{
    Progress p;
    p.addCase();
    ui::ProgressTab *tab = p.openProgress();
    ui::OrderLinesModel *lines = tab->lines();
    const int received = 8;
    ASSERT_EQ(lines->columnAt(received), ui::OrderLinesModel::Received);
    // The clock is set before the tick, and the tick takes its time from it: 01:02:03 UTC is
    // stored as 2026-09-10T01:02:03.000Z.
    p.clock.set(QDateTime(QDate(2026, 9, 10), QTime(1, 2, 3), Qt::UTC));
    lines->setData(lines->index(0, received), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(p.draft()->working().windowOrderItems[0].receivedAt.value(), "2026-09-10T01:02:03.000Z");
    lines->setData(lines->index(0, received), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(p.draft()->working().windowOrderItems[0].received);
    EXPECT_FALSE(p.draft()->working().windowOrderItems[0].receivedAt.has_value());
    p.clock.set(QDateTime(QDate(2026, 9, 12), QTime(8, 0, 0), Qt::UTC));
    lines->setData(lines->index(0, received), Qt::Checked, Qt::CheckStateRole);
    // Ticking again takes the new time; the moment removed by unticking does not come back.
    EXPECT_EQ(p.draft()->working().windowOrderItems[0].receivedAt.value(), "2026-09-12T08:00:00.000Z");
    EXPECT_FALSE(p.draft()->working().windowOrderItems[0].ordered); // the marks are independent

    const int quantity = 5;
    ASSERT_EQ(lines->columnAt(quantity), ui::OrderLinesModel::QuantityUnit);
    // Read as every number field reads; a text that is no number leaves the quantity.
    struct Row { const char *text; double quantity; };
    // The order of the rows matters: the first sets 1200, and the next two expect that 1200 to be
    // left alone. 1,5 is refused because the comma does not part off thousands, so it becomes
    // neither 1.5 nor 15.
    for (const Row &r : {Row{"１，２００", 1200}, Row{"1,5", 1200}, Row{"-3", 1200}, Row{"2.5", 2.5}}) {
        SCOPED_TRACE(r.text);
        lines->setData(lines->index(0, quantity), QString::fromUtf8(r.text), Qt::EditRole);
        EXPECT_EQ(p.draft()->working().windowOrderItems[0].quantity.value().value(), r.quantity);
    }
    // Empty text clears the quantity, unlike text that is no number.
    lines->setData(lines->index(0, quantity), QString(), Qt::EditRole);
    ASSERT_TRUE(p.m_view->save());
    const Json stored = Json::parse(p.data.read(QStringLiteral("cases/CVC-1_王小明/case.json")).toStdString());
    // The key has to be there with null in it; a missing key would not show that the quantity was
    // emptied.
    EXPECT_TRUE(stored["windowOrderItems"][0].contains("quantity"));
    EXPECT_TRUE(stored["windowOrderItems"][0]["quantity"].is_null());
    EXPECT_TRUE(lines->index(0, quantity).data().toString().isEmpty()); // the placeholder shows again
}

TEST(Progress, GenericLinesAreAddedAndDeletedByHand)
{
    // No factories are given, so factoryName is a text field below.
    Progress p("generic");
    p.addCase(false);
    ui::ProgressTab *tab = p.openProgress();
    EXPECT_EQ(tab->findChild<ui::EmptyState *>(QStringLiteral("orderLinesEmpty"))->text(),
              QStringLiteral("按「新增下單項目」登錄要叫料或下單的東西。"));
    auto *factory = tab->findChild<QLineEdit *>(QStringLiteral("factoryName"));
    // Typed before the button is clicked, because a new line takes its supplier from the factory
    // at that moment.
    typeText(factory, QStringLiteral("大同木材"));
    QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("addOrderLine")), Qt::LeftButton);
    ui::OrderLinesModel *lines = tab->lines();
    ASSERT_EQ(lines->rowCount(), 1);
    EXPECT_EQ(lines->index(0, 0).data().toString(), QStringLiteral("?")); // no item yet
    const WindowOrderItem &line = p.draft()->working().windowOrderItems[0];
    EXPECT_EQ(line.supplierName, "大同木材");
    EXPECT_EQ(line.type, "system");
    lines->setData(lines->index(0, 1), QStringLiteral("F1 板材 6 片"), Qt::EditRole);
    EXPECT_EQ(p.draft()->working().windowOrderItems[0].label, "F1 板材 6 片");
    // 刪除 from the keyboard.
    auto *table = tab->findChild<ui::OrderLinesTable *>();
    table->setFocus();
    // The last column holds 刪除, and the space key on its cell sets it off.
    table->setCurrentIndex(lines->index(0, lines->columnCount() - 1));
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(lines->rowCount(), 0);
    EXPECT_TRUE(p.draft()->working().windowOrderItems.empty());

    // A curtain case offers no way to add lines.
    Progress curtain;
    // Without windows the curtain case has no order lines, so the tab shows the text for an empty
    // list.
    curtain.addCase(false);
    ui::ProgressTab *curtainTab = curtain.openProgress();
    EXPECT_EQ(curtainTab->findChild<QPushButton *>(QStringLiteral("addOrderLine")), nullptr);
    EXPECT_EQ(curtainTab->findChild<ui::EmptyState *>(QStringLiteral("orderLinesEmpty"))->text(),
              QStringLiteral("登錄窗戶並選擇窗簾類型後，會自動展開要下單的項目。"));
}
