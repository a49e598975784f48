// Sizes, numbers, amounts, dates and times typed through the keyboard, half- and
// full-width, into the program's fields: what is stored is what the model reads, and a
// text it cannot read is refused at the field and changes nothing.
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "support/calendar_reader.h"
#include "support/manual_clock.h"
#include "support/typing.h"
#include "views/case/case_detail_view.h"
#include "views/items/item_dialog.h"
#include "views/items/items_tab.h"
#include "views/quotes/quote_editor_dialog.h"
#include "views/quotes/quote_tab.h"
#include "views/kit/date_field.h"
#include "views/kit/elements.h"
#include "views/kit/number_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Bases are constructed in the order they are listed, so keeping the clock in a base placed before
// AppFixture means it exists when its address is handed over, and outlives the fixture. As a
// member of Shop it would be constructed after AppFixture.
struct WithClock {
    corvane::test::ManualClock clock;
};

// One customer's case with one window of 150 × 160 cm, measured on 2026-09-20.
struct Shop : WithClock, corvane::test::AppFixture {
    Shop() : AppFixture({}, &clock)
    {
        initialize("curtain");
        WindowItem w = makeWindowItem();
        w.code = "W01";
        w.room = "客廳";
        w.curtainType = "fabric";
        w.widthCm = 150;
        w.heightCm = 160;
        const Customer c = addCustomer("王小明");
        CaseRecord r = makeCaseRecord({.id = "CVC-1", .customerId = c.id, .title = "王宅", .windows = {w}},
                                      "2026-09-01T00:00:00.000Z");
        // These are the values a refused entry has to leave alone: 2026-09-20 in the date test and
        // 5000 in the amount test. The installation date is the day on which the calendar test's
        // events fall.
        r.measurementDate = "2026-09-20";
        r.installationDate = "2027-01-08";
        r.budget = 5000;
        repo.saveCase(r, "王小明", std::nullopt);
    }
    // Has to run before working(), because view is null until a case is open. Pending events are
    // handled before the caller looks for widgets.
    ui::CaseDetailView *open(const char *tab)
    {
        view = openCase("CVC-1", QString::fromUtf8(tab));
        QCoreApplication::processEvents();
        return view;
    }
    // Loads the case afresh from the folder, so it shows what was saved, while working() shows the
    // open draft with its unsaved edits.
    CaseRecord stored() { return repo.loadCase("CVC-1")->record; }
    const CaseRecord &working() { return view->draft()->working(); }
    ui::CaseDetailView *view = nullptr;
};

// Replaces the field's text by key presses: Latin-1 through QTest, the rest (full-width
// digits of an input method) as key events carrying the characters.
void retype(QLineEdit *edit, const QString &text)
{
    // Goes through key presses because setText() does not emit textEdited, and a field may treat
    // typing differently from text set by the program.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // A single character outside ASCII sends the whole text through typeText(). An empty text
    // stays on the first path and types nothing, which leaves the field cleared by the Backspace.
    bool latin = true;
    for (const QChar c : text)
        latin = latin && c.unicode() < 0x80;
    if (latin)
        QTest::keyClicks(edit, text);
    else
        corvane::test::typeText(edit, text);
}

// What the field's label box says under it.
QString refusalUnder(QWidget *control)
{
    // Climbs from the control to the nearest label box. An empty answer means that no refusal is
    // shown, but also that no label box was found.
    for (QWidget *up = control->parentWidget(); up; up = up->parentWidget())
        if (auto *field = qobject_cast<ui::LabeledField *>(up))
            return field->refusal();
    return {};
}

} // namespace

TEST(FieldTyping, SizesInTheWindowDialog)
{
    // An empty refusal marks a row that is accepted. The two sizes are compared for accepted rows
    // alone, so the refused ones carry zeros.
    struct Row { const char *width; const char *height; double widthCm; double heightCm; const char *refusal; };
    // A bare number is in centimetres: 1.8m gives 180 and 1805mm gives 180.5. A pair in the width
    // field is split when the height is empty and refused when it is filled. 101m would be 10100
    // cm, over the limit of 100 metres.
    const Row rows[] = {
        {"180x220", "", 180, 220, ""},
        {"１８０×２２０", "", 180, 220, ""},
        {"180*220", "", 180, 220, ""},
        {"1.8m", "240", 180, 240, ""},
        {"１８０．５", "２４０", 180.5, 240, ""},
        {"1805mm", "240", 180.5, 240, ""},
        {"180x220", "240", 0, 0, "高已經填了：寬請只填一個尺寸"},
        {"180,5", "240", 0, 0, "請輸入有效的正數尺寸"},
        {"1.8.0", "240", 0, 0, "請輸入有效的正數尺寸"},
        {"101m", "240", 0, 0, "尺寸超過 100 公尺，請確認輸入單位"},
        {"0", "240", 0, 0, "尺寸必須大於零"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.width);
        // A new shop for each row, so that a saved size or a dialog left open by a refusal cannot
        // reach the next row.
        Shop shop;
        shop.open("項目");
        shop.view->findChild<ui::ItemsTab *>()->openItem(0);
        // A confirmed dialog may be deleted while events are processed. The guarded pointer then
        // turns null, which the checks below allow for.
        QPointer<ui::ItemDialog> dialog = shop.find<ui::ItemDialog>("itemDialog");
        ASSERT_TRUE(dialog);
        auto *width = dialog->findChild<QLineEdit *>(QStringLiteral("width"));
        auto *height = dialog->findChild<QLineEdit *>(QStringLiteral("height"));
        // The height goes in first because a pair such as 180x220 is judged by whether the height
        // is already filled.
        retype(height, QString::fromUtf8(r.height));
        retype(width, QString::fromUtf8(r.width));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmItem")), Qt::LeftButton);
        QCoreApplication::processEvents();
        if (*r.refusal) {
            ASSERT_TRUE(dialog && dialog->isVisible()) << "a refused size closed the dialog";
            EXPECT_EQ(refusalUnder(width), QString::fromUtf8(r.refusal));
            EXPECT_EQ(width->text(), QString::fromUtf8(r.width)); // kept for mending
            // Neither size may change, even when the height alone was readable, and the draft must
            // not count as edited.
            EXPECT_EQ(shop.working().windows[0].widthCm, 150);
            EXPECT_EQ(shop.working().windows[0].heightCm, 160);
            EXPECT_FALSE(shop.view->draft()->isDirty());
            continue;
        }
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        // Saves the draft to the folder, so that the sizes below are read back from storage and
        // not from memory.
        ASSERT_TRUE(shop.view->save());
        EXPECT_DOUBLE_EQ(shop.stored().windows[0].widthCm, r.widthCm);
        EXPECT_DOUBLE_EQ(shop.stored().windows[0].heightCm, r.heightCm);
    }
}

// 寬 "180x220" splits when the field is left, before anything is confirmed.
TEST(FieldTyping, TwoSizesInWidthFillBothFieldsOnLeavingIt)
{
    Shop shop;
    shop.open("項目");
    shop.view->findChild<ui::ItemsTab *>()->openItem(0);
    auto *dialog = shop.find<ui::ItemDialog>("itemDialog");
    auto *width = dialog->findChild<QLineEdit *>(QStringLiteral("width"));
    auto *height = dialog->findChild<QLineEdit *>(QStringLiteral("height"));
    // The window starts with a height of 160, and a filled height would turn the pair into a
    // refusal instead of a split.
    retype(height, QString());
    retype(width, QStringLiteral("１８０ｘ２２０"));
    // If Tab does move the focus, the signal is emitted once by the field and once more by hand.
    // The second time the width holds just 180, which has to leave both fields as they are.
    QTest::keyClick(width, Qt::Key_Tab);
    emit width->editingFinished(); // the offscreen window may not hand the focus on
    EXPECT_EQ(width->text(), QStringLiteral("180"));
    EXPECT_EQ(height->text(), QStringLiteral("220"));
    EXPECT_EQ(refusalUnder(width), QString());
}

TEST(FieldTyping, AmountsInTheCase)
{
    // budget is what the draft holds afterwards: nullopt for a cleared field, and the original
    // 5000 for a refused text.
    struct Row { const char *text; std::optional<double> budget; const char *refusal; };
    // A comma counts as a thousands separator and has to stand where one belongs: 15,000 is read
    // as 15000, while 180,5 is refused and not taken for 180.5. Currency marks around the number
    // are dropped.
    const Row rows[] = {
        {"15000", 15000, ""},
        {"１５０００", 15000, ""},
        {"15,000", 15000, ""},
        {"１５，０００．５", 15000.5, ""},
        {"NT$12,000元", 12000, ""},
        {"", std::nullopt, ""},
        {"180,5", 5000, "千分位逗號的位置不對；小數請用小數點，例如 180.5"},
        {"-5", 5000, "請輸入 0 以上的數字"},
        {"一萬", 5000, "請輸入數字，例如 1,234.5"},
        {"1e5", 5000, "請輸入數字，例如 1,234.5"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Shop shop;
        shop.open("");
        auto *budget = shop.view->findChild<ui::NumberField *>(QStringLiteral("budget"));
        ASSERT_NE(budget, nullptr);
        retype(budget, QString::fromUtf8(r.text));
        QTest::keyClick(budget, Qt::Key_Return);
        EXPECT_EQ(refusalUnder(budget), QString::fromUtf8(r.refusal));
        // An empty optional equals no number, so clearing the field has to remove the budget, not
        // set it to 0 or keep 5000.
        EXPECT_EQ(shop.working().budget, r.budget);
        if (*r.refusal) {
            EXPECT_EQ(budget->text(), QString::fromUtf8(r.text)); // stays for mending
            continue;
        }
        ASSERT_TRUE(shop.view->save());
        EXPECT_EQ(shop.stored().budget, r.budget);
    }
}

TEST(FieldTyping, NumbersAndPricesInAQuoteLine)
{
    // An empty value marks a refused text, after which the line has to keep the number it had
    // before.
    struct Row { const char *field; const char *text; std::optional<double> value; const char *refusal; };
    const Row rows[] = {
        {"lineQuantity", "２", 2, ""},
        {"lineQuantity", "2.5", 2.5, ""},
        {"lineQuantity", "１，２００", 1200, ""},
        {"lineQuantity", "1.2.3", std::nullopt, "請輸入數字，例如 1,234.5"},
        {"linePrice", "１５０００", 15000, ""},
        {"linePrice", "15,000", 15000, ""},
        {"linePrice", "$１２０", 120, ""},
        {"linePrice", "1000000000000", std::nullopt, "數字太大，請確認輸入"},
        {"linePrice", "abc", std::nullopt, "請輸入數字，例如 1,234.5"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.field) + " " + r.text);
        Shop shop;
        shop.open("報價");
        auto *tab = shop.view->findChild<ui::QuoteTab *>();
        QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("newQuote")), Qt::LeftButton);
        ui::QuoteEditorDialog *editor = tab->editor();
        ASSERT_NE(editor, nullptr);
        // A copy of the new line before anything is typed; it supplies the number expected after a
        // refusal.
        const QuoteLine before = editor->edited().items.at(0);
        // The list's value(0) gives null when no field has this name, and the check below then
        // stops the test.
        auto *field = editor->findChildren<ui::NumberField *>(QString::fromLatin1(r.field)).value(0);
        ASSERT_NE(field, nullptr);
        retype(field, QString::fromUtf8(r.text));
        // Read right after the typing, with no Return in between: the edited quote follows the
        // field key by key.
        const QuoteLine after = editor->edited().items.at(0);
        const bool quantity = std::string(r.field) == "lineQuantity";
        EXPECT_EQ(ui::fieldRefusal(field), QString::fromUtf8(r.refusal));
        // The quantity is a plain number and the price an optional one, so both are brought to an
        // optional for one comparison.
        const std::optional<double> stored = quantity ? std::optional<double>(after.quantity) : after.unitPrice;
        const std::optional<double> kept = quantity ? std::optional<double>(before.quantity) : before.unitPrice;
        EXPECT_EQ(stored, r.value ? r.value : kept);
        // Saving is expected to work for the refused rows too. The saved line then carries the
        // earlier number and not the text left in the field.
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveQuote")), Qt::LeftButton);
        ASSERT_TRUE(shop.working().quotes && !shop.working().quotes->empty());
        const QuoteLine &saved = shop.working().quotes->at(0).items.at(0);
        EXPECT_EQ(quantity ? std::optional<double>(saved.quantity) : saved.unitPrice, r.value ? r.value : kept);
    }
}

TEST(FieldTyping, DatesInTheProgressTab)
{
    struct Row { const char *text; const char *date; const char *refusal; };
    // Separators, missing zeros and full-width digits all lead to one stored form. A date without
    // a year takes it from the clock, so 1/8 becomes 2030-01-08. 2/30 has the shape of a date but
    // names no real day, and so gets a different refusal from 2027-1.
    const Row rows[] = {
        {"2027-01-08", "2027-01-08", ""},
        {"2027/1/8", "2027-01-08", ""},
        {"20270108", "2027-01-08", ""},
        {"２０２７０１０８", "2027-01-08", ""},
        {"２０２７／１／８", "2027-01-08", ""},
        {"1/8", "2030-01-08", ""},   // the year of the program's clock
        {"１／８", "2030-01-08", ""},
        {"2/30", "2026-09-20", "日期不存在，請確認月與日"},
        {"2027-1", "2026-09-20", "請輸入日期，例如 2027-01-08、20270108 或 1/8"},
        {"明天", "2026-09-20", "請輸入日期，例如 2027-01-08、20270108 或 1/8"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Shop shop;
        // Set before the case is opened. The year differs from those of the stored dates, so a
        // year taken from the case instead of the clock would show.
        shop.clock.set(QDateTime(QDate(2030, 6, 1), QTime(3, 0), Qt::UTC));
        shop.open("進度與下單");
        auto *date = shop.view->findChild<ui::DateField *>(QStringLiteral("measurementDate"));
        ASSERT_NE(date, nullptr);
        retype(date->edit(), QString::fromUtf8(r.text));
        // Return makes the field take the text. An accepted date is then rewritten in its stored
        // form, while a refused one stays as typed.
        QTest::keyClick(date->edit(), Qt::Key_Return);
        EXPECT_EQ(refusalUnder(date->edit()), QString::fromUtf8(r.refusal));
        EXPECT_EQ(shop.working().measurementDate.value_or(""), r.date);
        if (*r.refusal) {
            EXPECT_EQ(date->edit()->text(), QString::fromUtf8(r.text));
            EXPECT_FALSE(shop.view->draft()->isDirty());
            continue;
        }
        EXPECT_EQ(date->edit()->text(), QString::fromUtf8(r.date)); // shown as stored
        ASSERT_TRUE(shop.view->save());
        EXPECT_EQ(shop.stored().measurementDate.value_or(""), r.date);
    }
}

// A time text that holds no time is kept, and the field says the event will be all day.
TEST(FieldTyping, ATimeTextWithoutATimeSaysItWillBeAllDay)
{
    Shop shop;
    shop.open("進度與下單");
    auto *time = shop.view->findChild<QLineEdit *>(QStringLiteral("installationTime"));
    auto *read = shop.view->findChild<QLabel *>(QStringLiteral("installationTimeRead"));
    // isHidden() reports the label's own state, whereas isVisible() would also depend on whether
    // its parents are shown.
    EXPECT_TRUE(read->isHidden());
    retype(time, QStringLiteral("等客戶通知"));
    // The draft takes the text while it is typed, without Return, even though no time can be read
    // from it.
    EXPECT_EQ(shop.working().installationTime, "等客戶通知");
    EXPECT_FALSE(read->isHidden());
    EXPECT_EQ(read->text(), QStringLiteral("讀不出時間，加入行事曆時會排成整天"));
    retype(time, QString());
    EXPECT_TRUE(read->isHidden());
}

// The calendar file of an installation at "PM 2:00" and its kin, read by two parsers
// nobody here wrote, starts at 14:00 Taipei time.
TEST(FieldTyping, TimesInTheCalendarFile)
{
    struct Row { const char *text; const char *start; const char *end; };
    // A single time gets an end two hours later, so 9:30 am runs until 11:30. The range 2-4pm
    // states its own end, which comes to the same 14:00 to 16:00 as the rows above it.
    const Row rows[] = {
        {"PM 2:00", "2027-01-08T14:00:00", "2027-01-08T16:00:00"},
        {"2pm", "2027-01-08T14:00:00", "2027-01-08T16:00:00"},
        {"2:00 PM", "2027-01-08T14:00:00", "2027-01-08T16:00:00"},
        {"14:00", "2027-01-08T14:00:00", "2027-01-08T16:00:00"},
        {"１４：００", "2027-01-08T14:00:00", "2027-01-08T16:00:00"},
        {"下午２點", "2027-01-08T14:00:00", "2027-01-08T16:00:00"},
        {"2-4pm", "2027-01-08T14:00:00", "2027-01-08T16:00:00"},
        {"9:30 am", "2027-01-08T09:30:00", "2027-01-08T11:30:00"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Shop shop;
        shop.open("進度與下單");
        auto *time = shop.view->findChild<QLineEdit *>(QStringLiteral("installationTime"));
        ASSERT_NE(time, nullptr);
        retype(time, QString::fromUtf8(r.text));
        // The draft keeps the text exactly as typed, full-width characters included. Reading it as
        // a time affects the label and the calendar file, not the stored text.
        EXPECT_EQ(shop.working().installationTime, r.text);
        // Five characters from position 11 of 2027-01-08T14:00:00 are 14:00, so the first row
        // expects 14:00–16:00 after the prefix.
        EXPECT_EQ(shop.view->findChild<QLabel *>(QStringLiteral("installationTimeRead"))->text(),
                  QStringLiteral("行事曆時間：") + QString::fromLatin1(r.start).mid(11, 5) + QStringLiteral("–")
                      + QString::fromLatin1(r.end).mid(11, 5));
        QTest::mouseClick(shop.view->findChild<QPushButton *>(QStringLiteral("installationCalendar")), Qt::LeftButton);
        // The fixture's services record the path they are asked to open, which is how the test
        // gets at the file. One click has to open exactly one.
        ASSERT_EQ(shop.services.openedPaths.size(), 1);
        const QString path = shop.services.openedPaths[0];

        // This reader reports times with their offset, hence the added +08:00. The second one
        // gives local time without an offset, so its zone is checked by name.
        const QJsonObject python = corvane::test::readCalendarFile(path)["events"].toArray().first().toObject();
        EXPECT_EQ(python["start"].toString(), QString::fromLatin1(r.start) + QStringLiteral("+08:00"));
        EXPECT_EQ(python["end"].toString(), QString::fromLatin1(r.end) + QStringLiteral("+08:00"));
        EXPECT_EQ(python["startTzid"].toString(), QStringLiteral("Asia/Taipei"));

        const std::optional<QJsonObject> ical = corvane::test::readCalendarFileWithIcalJs(path);
        if (!ical)
            continue; // not installed here; scripts/test.sh requires it
        const QJsonObject event = (*ical)["events"].toArray().first().toObject();
        EXPECT_EQ(event["start"].toString(), QString::fromLatin1(r.start));
        EXPECT_EQ(event["end"].toString(), QString::fromLatin1(r.end));
        EXPECT_EQ(event["startTzid"].toString(), QStringLiteral("Asia/Taipei"));
        // An all-day event would mean that the typed time was lost on its way into the file.
        EXPECT_FALSE(event["allDay"].toBool());
    }
}
