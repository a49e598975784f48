/*
 * Drives the quote screens with clicks and key presses and checks both what they show and what
 * reaches the case. The fixture stores a customer with one case and opens it on its quotes tab;
 * from there a test opens the editor, the catalog picker inside it, or the print overlay. Edits
 * stay in the editor until saveQuote puts them into the case draft, and save() on the case view
 * writes the draft to disk. addCase() must come before openQuotes(), and openQuotes() before
 * draft() or quotes(). Picker and browser are also tested on their own, without a case.
 */
#include "catalog/catalog.h"
#include "model/quotes.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/host_tool.h"
#include "support/app_fixture.h"
#include "support/typing.h"
#include "views/case/case_detail_view.h"
#include "views/catalog/catalog_browser.h"
#include "views/quotes/catalog_picker.h"
#include "views/quotes/quote_editor_dialog.h"
#include "views/quotes/quote_print_overlay.h"
#include "views/quotes/quote_tab.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/shell/date_field.h"
#include "views/shell/number_field.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::typeText;

namespace {

// The number is not padded. Callers that make codes start at 100, which gives all of them three
// digits: B100, B101 and so on.
std::string numbered(const char *prefix, int n)
{
    return QStringLiteral("%1%2").arg(QString::fromUtf8(prefix)).arg(n).toStdString();
}

// Product code and color code get the same value, so a search for it finds the item by either. A
// price of nullopt means that the list price is still pending, shown as 牌價待補. A series such as
// 捲簾／遮光 is listed by the browser under the category before the ／, here 捲簾.
OrderLibraryItem libraryItem(const std::string &id, const std::string &brand, const std::string &series,
                             const std::string &code, std::optional<double> price, const std::string &unit = "才")
{
    OrderLibraryItem item;
    item.id = id;
    item.brand = brand;
    item.series = series;
    item.productName = series;
    item.productCode = code;
    item.colorCode = code;
    item.publicListPrice = price;
    item.publicListPriceUnit = unit;
    item.createdAt = item.updatedAt = "2026-09-01T00:00:00.000Z";
    return item;
}

struct Quotes : corvane::test::AppFixture {
    Quotes() { initialize("curtain"); }

    // The case has one window of 420 × 260 cm, or of 0 × 0 when `measured` is false, which counts
    // as not measured. Without windows a new quote starts with no lines. Id and customer name
    // together make the folder cases/CVC-1_王小明, whose path later tests spell out.
    void addCase(bool withWindows = true, bool measured = true)
    {
        std::vector<WindowItem> windows;
        if (withWindows) {
            WindowItem a = makeWindowItem();
            a.code = "W01";
            a.room = "客廳";
            a.name = "落地窗";
            a.widthCm = measured ? 420 : 0;
            a.heightCm = measured ? 260 : 0;
            windows = {a};
        }
        const Customer c = addCustomer("王小明", "0912-345-678");
        CaseRecord r = makeCaseRecord({.id = "CVC-1", .customerId = c.id, .title = "王宅", .address = "台北市",
                                       .windows = windows});
        repo.saveCase(r, "王小明", std::nullopt);
    }
    // Sets m_view, which draft() and quotes() dereference, so it has to run before them. The
    // result is null if the view holds no such tab.
    ui::QuoteTab *openQuotes()
    {
        m_view = openCase("CVC-1", QStringLiteral("報價"));
        return m_view->findChild<ui::QuoteTab *>();
    }
    CaseDraft *draft() { return m_view->draft(); }
    // `quotes` is an optional that may be unset while the case has no quote. Dereferencing it then
    // is undefined, so a test that cannot be sure looks at has_value() first.
    const std::vector<Quote> &quotes() { return *draft()->working().quotes; }
    ui::CaseDetailView *m_view = nullptr;
};

// Searches the whole tree below `in` and gives null when nothing has that name. Buttons repeated
// on every line, such as chooseMaterial, share one name, so with several lines they are told apart
// by their lineId property instead.
QPushButton *button(QWidget *in, const char *name)
{
    return in->findChild<QPushButton *>(QString::fromLatin1(name));
}

// The editor's fields of the line with this id.
ui::NumberField *field(ui::QuoteEditorDialog *editor, const char *kind, const std::string &lineId)
{
    // The object name is the same on all lines, and the id at the end of the accessible name tells
    // which line a field belongs to. A pick makes the lines anew, so a field found before it must
    // be looked up again.
    for (auto *f : editor->findChildren<ui::NumberField *>(QString::fromLatin1(kind)))
        if (f->accessibleName().endsWith(qs(lineId)))
            return f;
    return nullptr;
}

QLineEdit *unitField(ui::QuoteEditorDialog *editor, const std::string &lineId)
{
    for (auto *f : editor->findChildren<QLineEdit *>(QStringLiteral("lineUnit")))
        if (f->accessibleName() == QStringLiteral("品項單位 ") + qs(lineId))
            return f;
    return nullptr;
}

// Clears a field and types `text` into it, as a person does.
void retype(QLineEdit *edit, const QString &text)
{
    // Selecting and pressing Backspace counts as editing by the user, while clear() or setText()
    // would not emit textEdited. With an empty `text` the field is left empty, which the tests use
    // to blank a value.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

} // namespace

TEST(QuoteTab, ANewQuoteJoinsTheCaseOnlyWhenSaved)
{
    Quotes q;
    q.addCase(false);
    ui::QuoteTab *tab = q.openQuotes();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(button(tab, "newQuote")->text(), QStringLiteral("＋ 新增報價（從窗戶預填）"));
    EXPECT_TRUE(tab->findChild<QWidget *>(QStringLiteral("quotesEmpty"))->isVisible());

    // Cancelled: nothing reaches the case.
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ASSERT_NE(tab->editor(), nullptr);
    EXPECT_TRUE(tab->editor()->edited().items.empty());
    QTest::mouseClick(button(tab->editor(), "cancel"), Qt::LeftButton);
    QTest::qWait(0);
    // After a cancel the list may be unset or empty, and both mean that there is no quote.
    // has_value() stands first because quotes() dereferences the optional.
    EXPECT_FALSE(q.draft()->working().quotes.has_value() && !q.quotes().empty());
    EXPECT_FALSE(q.draft()->isDirty());

    // A case without items gives a quote without lines, which saves as it is.
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ui::QuoteEditorDialog *editor = tab->editor();
    // The cancelled attempt has used up no number: this quote is Q1 again.
    EXPECT_EQ(editor->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("CVC-1-Q1 編輯報價"));
    EXPECT_TRUE(button(editor, "saveQuote")->isEnabled());
    QTest::mouseClick(button(editor, "saveQuote"), Qt::LeftButton);
    ASSERT_EQ(q.quotes().size(), 1u);
    EXPECT_EQ(q.quotes()[0].number, "CVC-1-Q1");
    EXPECT_TRUE(q.quotes()[0].items.empty());
    // No lines add up to 0, and 0 is stored as the amount. That differs from having no amount at
    // all, which is what voiding the only quote leaves.
    EXPECT_EQ(q.draft()->working().quotedAmount, std::optional<double>(0));
    EXPECT_TRUE(q.draft()->isDirty());
    EXPECT_EQ(tab->findChild<QLabel *>(QStringLiteral("quoteCount"))->text(), QStringLiteral("1 份報價"));
}

TEST(QuoteTab, StatusActionsFollowTheStatusAndVoidingTheOnlyQuoteClearsTheAmount)
{
    Quotes q;
    q.addCase();
    ui::QuoteTab *tab = q.openQuotes();
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ui::QuoteEditorDialog *editor = tab->editor();
    // The window has filled in one line, already with a quantity of 1, so typing the price is
    // enough. The line is addressed by its id, which stays the same while its widgets may be
    // replaced.
    const std::string lineId = editor->edited().items.at(0).id;
    retype(field(editor, "linePrice", lineId), QStringLiteral("52800"));
    QTest::mouseClick(button(editor, "saveQuote"), Qt::LeftButton);
    ASSERT_EQ(q.quotes().size(), 1u);
    EXPECT_EQ(q.quotes()[0].total, 55440); // 52,800 and 5 % tax
    EXPECT_EQ(q.draft()->working().quotedAmount, std::optional<double>(55440));

    // Gives the labels of the row actions in the order in which they are found. The quoteId
    // property marks a button as belonging to a quote, and isVisibleTo(tab) leaves out the ones
    // hidden for the present status.
    const auto shown = [&] {
        QApplication::processEvents(); // rows made anew are shown by the next turn of the loop
        QStringList names;
        for (QPushButton *b : tab->findChildren<QPushButton *>())
            if (b->property("quoteId").isValid() && b->isVisibleTo(tab))
                names << b->text();
        return names;
    };
    // Signing is off in this folder: no link button.
    EXPECT_EQ(shown(), (QStringList{"編輯", "列印／PDF", "標記已送出", "當面簽名", "作廢"}));
    QTest::mouseClick(button(tab, "markSent"), Qt::LeftButton);
    EXPECT_EQ(q.quotes()[0].status, "sent");
    // Once sent, a quote can no longer be edited or marked as sent; once void, it can just be
    // printed.
    EXPECT_EQ(shown(), (QStringList{"列印／PDF", "當面簽名", "作廢"}));
    QTest::mouseClick(button(tab, "voidQuote"), Qt::LeftButton);
    EXPECT_EQ(q.quotes()[0].status, "void");
    EXPECT_EQ(shown(), (QStringList{"列印／PDF"}));
    EXPECT_FALSE(q.draft()->working().quotedAmount.has_value());

    ASSERT_TRUE(q.m_view->save());
    // The draft reaches the disk through save(), so the file is read after it. The amount must be
    // null there and not 0, and the void quote stays in the list.
    const Json stored = Json::parse(q.data.read(QStringLiteral("cases/CVC-1_王小明/case.json")).toStdString());
    EXPECT_TRUE(stored["quotedAmount"].is_null());
    EXPECT_EQ(stored["quotes"][0]["status"], "void");
}

TEST(QuoteEditor, APickKeepsTheQuantityOnlyWhenTheUnitStaysTheSame)
{
    // A measured window gives R711 its quantity from its size (420×260cm → 118.9才) unless
    // one was typed in 才; an unmeasured one leaves it to be entered.
    const struct {
        // 12 is typed in each case. Typed as 才 it is kept, since R711 is also counted in 才; typed
        // as 窗 it says nothing about 才 and is replaced. 420 × 260 cm are 109,200 cm², which at
        // about 918 cm² to the 才 makes 118.9. Without a size there is nothing to compute from, so
        // the quantity becomes 0.
        const char *lineUnit;
        bool measured;
        double kept;
    } cases[] = {{"才", true, 12}, {"窗", true, 118.9}, {"才", false, 12}, {"窗", false, 0}};
    for (const auto &c : cases) {
        Quotes q;
        q.addCase(true, c.measured);
        ui::QuoteTab *tab = q.openQuotes();
        QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
        ui::QuoteEditorDialog *editor = tab->editor();
        const std::string lineId = editor->edited().items.at(0).id;
        retype(unitField(editor, lineId), QString::fromUtf8(c.lineUnit));
        retype(field(editor, "lineQuantity", lineId), QStringLiteral("12"));

        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("chooseMaterial")), Qt::LeftButton);
        ASSERT_NE(editor->picker(), nullptr);
        // The focus arrives through the event loop, so the check waits for it, for one second at
        // most.
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->picker()->searchField()->hasFocus(); }, 1000));
        typeText(editor->picker()->searchField(), QStringLiteral("R711"));
        EXPECT_EQ(editor->picker()->shownRows(), 1) << editor->picker()->hint().toStdString();
        QTest::mouseClick(editor->picker()->findChild<QPushButton *>(QStringLiteral("pickItem")), Qt::LeftButton);

        EXPECT_EQ(editor->picker(), nullptr); // the pick closes the picker
        ASSERT_EQ(editor->edited().items.size(), 1u);
        const QuoteLine &line = editor->edited().items[0];
        EXPECT_EQ(line.id, lineId); // replaced in place
        EXPECT_EQ(line.unit, "才");
        EXPECT_EQ(line.quantity, c.kept) << c.lineUnit << c.measured;
        EXPECT_EQ(line.unitPrice, 160);
        // A library line with quantity 0 cannot be saved, which here concerns the last case alone.
        EXPECT_EQ(editor->blocked(), c.kept == 0);
        // The billed quantity is what comes next.
        EXPECT_TRUE(QTest::qWaitFor([&] { return field(editor, "lineQuantity", lineId)->hasFocus(); }, 1000));
    }
}

TEST(QuoteEditor, TwoMeasuredWindowsFilledFromR711SaveWithoutTypingAQuantity)
{
    Quotes q;
    q.addCase();
    ui::QuoteTab *tab = q.openQuotes();
    // The second window goes into the draft before newQuote is clicked, because a new quote takes
    // its lines from the windows of the draft.
    q.draft()->patch([](CaseRecord &r) {
        WindowItem small = makeWindowItem();
        small.code = "W02";
        small.room = "浴室";
        small.name = "小窗";
        small.widthCm = 60;
        small.heightCm = 90;
        small.quantity = 2;
        r.windows.push_back(small);
    });
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ui::QuoteEditorDialog *editor = tab->editor();
    ASSERT_EQ(editor->edited().items.size(), 2u);
    for (size_t n = 0; n < 2; ++n) {
        // The lines are made anew after each pick: the button of line n, found each time.
        QPushButton *choose = nullptr;
        for (QPushButton *b : editor->findChildren<QPushButton *>(QStringLiteral("chooseMaterial")))
            if (b->property("lineId").toString() == qs(editor->edited().items[n].id))
                choose = b;
        // Ends the test here if line n has no button, since the click below needs one.
        ASSERT_NE(choose, nullptr);
        QTest::mouseClick(choose, Qt::LeftButton);
        ASSERT_NE(editor->picker(), nullptr);
        typeText(editor->picker()->searchField(), QStringLiteral("R711"));
        ASSERT_EQ(editor->picker()->shownRows(), 1);
        QTest::mouseClick(editor->picker()->findChild<QPushButton *>(QStringLiteral("pickItem")), Qt::LeftButton);
    }
    const std::vector<QuoteLine> &lines = editor->edited().items;
    // The basic 15 才 apply to one window before the number of windows does: 5.9 is raised to 15,
    // and twice that is 30. Doubling first would give 11.8, and raising that just 15.
    EXPECT_EQ(lines[0].quantity, 118.9);
    EXPECT_EQ(lines[1].quantity, 30); // 15 才 at least, each of the two
    // Gives the billing note of a line, or an empty string when it has none, so that a missing
    // note fails the comparison and does not crash.
    const auto note = [&](const std::string &lineId) {
        for (QLabel *label : editor->findChildren<QLabel *>(QStringLiteral("lineBilling")))
            if (label->property("lineId").toString() == qs(lineId))
                return label->text();
        return QString();
    };
    EXPECT_EQ(note(lines[0].id), QStringLiteral("計價數量：420×260cm → 118.9才"));
    EXPECT_EQ(note(lines[1].id), QStringLiteral("計價數量：60×90cm → 5.9才，以基本 15 才計；2 窗共 30才"));
    EXPECT_EQ(field(editor, "lineQuantity", lines[0].id)->text(), QStringLiteral("118.9"));
    EXPECT_FALSE(editor->blocked());
    QTest::mouseClick(button(editor, "saveQuote"), Qt::LeftButton);
    ASSERT_EQ(q.quotes().size(), 1u);
    const Quote &saved = q.quotes()[0];
    EXPECT_EQ(saved.items[0].lineTotal, 19024); // 118.9 × 160
    EXPECT_EQ(saved.items[1].lineTotal, 4800);
    EXPECT_EQ(saved.subtotal, 23824);
    // 5 % of 23,824 is 1,191.2, rounded to whole dollars. The total adds the rounded tax: 23,824 +
    // 1,191 = 25,015.
    EXPECT_EQ(saved.taxAmount, 1191);
    EXPECT_EQ(saved.total, 25015);
    EXPECT_EQ(q.draft()->working().quotedAmount, std::optional<double>(25015));

    // The big window measured again: the editor offers to compute anew, and a typed
    // quantity on the other line is kept and said to be typed.
    QTest::qWait(0);
    ASSERT_EQ(tab->editor(), nullptr);
    // 420 × 200 cm are 84,000 cm², or 91.5 才, while the saved line still holds 118.9. The small
    // window stays as it was, so its line must not get the button even after its quantity is typed
    // over.
    q.draft()->patch([](CaseRecord &r) { r.windows[0].heightCm = 200; });
    QApplication::processEvents();
    QTest::mouseClick(button(tab, "editQuote"), Qt::LeftButton);
    editor = tab->editor();
    ASSERT_NE(editor, nullptr);
    const std::string bigLine = editor->edited().items[0].id;
    const std::string smallLine = editor->edited().items[1].id;
    retype(field(editor, "lineQuantity", smallLine), QStringLiteral("32"));
    EXPECT_EQ(note(smallLine), QStringLiteral("計價數量：60×90cm → 5.9才，以基本 15 才計；2 窗共 30才（已手動改為 32才）"));
    QPushButton *recompute = nullptr;
    // A button on the wrong line fails inside the loop, and no button at all is caught by the
    // ASSERT behind it.
    for (QPushButton *b : editor->findChildren<QPushButton *>(QStringLiteral("recomputeQuantity"))) {
        EXPECT_EQ(b->property("lineId").toString(), qs(bigLine)); // only the window that changed
        recompute = b;
    }
    ASSERT_NE(recompute, nullptr);
    EXPECT_EQ(recompute->text(), QStringLiteral("重新計算為 91.5才"));
    EXPECT_EQ(editor->findChild<QLabel *>(QStringLiteral("lineWindowChanged"))->text(),
              QStringLiteral("窗戶尺寸已改為 420×200cm"));
    EXPECT_EQ(editor->edited().items[0].quantity, 118.9); // nothing changes before it is asked
    // The click takes away the button it presses, so `recompute` must not be used after it.
    QTest::mouseClick(recompute, Qt::LeftButton);
    EXPECT_EQ(editor->edited().items[0].quantity, 91.5);
    EXPECT_EQ(editor->edited().items[1].quantity, 32);
    EXPECT_EQ(note(bigLine), QStringLiteral("計價數量：420×200cm → 91.5才"));
    EXPECT_TRUE(editor->findChildren<QPushButton *>(QStringLiteral("recomputeQuantity")).isEmpty());
    EXPECT_EQ(editor->edited().subtotal, 14640 + 5120); // 91.5 × 160 and 32 × 160
}

// While the user types, the rows stay where they are: the line telling why the quote
// cannot be saved yet comes and goes beside 儲存報價, and a figure far beyond the usual
// (a price typed into 數量) gets an amber mark beside it, blocking nothing.
TEST(QuoteEditor, TheRowsHoldStillAndUnusualFiguresAreMarked)
{
    Quotes q;
    q.addCase(false);
    // Without a list price the picked line blocks saving until a price is typed, which brings up
    // the amber line this test needs.
    q.repo.upsertOrderLibraryItem(libraryItem("own-1", "自家", "試作遮光", "T-1", std::nullopt));
    ui::QuoteTab *tab = q.openQuotes();
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ui::QuoteEditorDialog *editor = tab->editor();
    QTest::mouseClick(button(editor, "addQuoteLine"), Qt::LeftButton);
    // The hand-typed line is at index 0 and the picked one is appended at index 1; mark() below
    // counts on this order.
    const std::string handId = editor->edited().items.at(0).id;
    QTest::mouseClick(button(editor, "pickFromCatalog"), Qt::LeftButton);
    typeText(editor->picker()->searchField(), QStringLiteral("T-1"));
    QTest::mouseClick(editor->picker()->findChild<QPushButton *>(QStringLiteral("pickItem")), Qt::LeftButton);
    const std::string id = editor->edited().items.at(1).id;
    auto *amber = editor->findChild<QLabel *>(QStringLiteral("quoteBlocked"));
    ASSERT_TRUE(editor->blocked());
    QApplication::processEvents();
    ASSERT_TRUE(amber->isVisibleTo(editor));
    ui::NumberField *price = field(editor, "linePrice", id);
    ui::NumberField *quantity = field(editor, "lineQuantity", id);
    // Measured from the window and not from the parent, so that a shift of the whole row or of the
    // area around it shows as well.
    const auto where = [&](QWidget *w) { return w->mapTo(editor->window(), QPoint(0, 0)); };
    retype(quantity, QStringLiteral("2")); // still waiting for its price
    // The positions are taken after the focus has moved and the events have run. A scroll caused
    // by the change of focus would otherwise look like rows moving.
    price->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(editor->blocked());
    const QPoint priceAt = where(price);
    const QPoint handAt = where(field(editor, "lineQuantity", handId));

    retype(price, QStringLiteral("1200"));
    QApplication::processEvents();
    ASSERT_FALSE(editor->blocked());
    EXPECT_FALSE(amber->isVisibleTo(editor));
    EXPECT_EQ(where(price), priceAt);
    EXPECT_EQ(where(field(editor, "lineQuantity", handId)), handAt);

    // Usual figures: no mark.
    // The mark beside the total of that line.
    const auto mark = [&](const std::string &line) -> QLabel * {
        // The mark has no line id to go by. It is found through the total label in the same parent
        // widget, compared by its text, so the two lines must not have equal totals when this is
        // called.
        const double total = editor->edited().items[line == id ? 1 : 0].lineTotal;
        for (auto *m : editor->findChildren<QLabel *>(QStringLiteral("lineUnusual")))
            for (auto *t : m->parentWidget()->findChildren<QLabel *>(QStringLiteral("lineTotal")))
                if (t->text() == formatMoney(total))
                    return m;
        return nullptr;
    };
    ASSERT_NE(mark(id), nullptr);
    EXPECT_FALSE(mark(id)->isVisibleTo(editor));
    EXPECT_TRUE(mark(id)->toolTip().isEmpty());

    struct Case {
        const char *quantity;
        const char *price;
        bool marked;
        const char *why;
    };
    // Both limits are still usual themselves: a quantity of 1,000 passes and 1,001 is marked, 2 ×
    // 500,000 = 1,000,000 passes and 2 × 500,001 = 1,000,002 is marked. In the first row quantity
    // and total are both too high, and the hint speaks of the quantity.
    const Case cases[] = {
        {"1263360", "1000", true, "數量超過 1,000，請確認沒有打錯"}, // a price typed into 數量
        {"1000", "999", false, ""},
        {"1001", "1", true, "數量超過 1,000，請確認沒有打錯"},
        {"2", "500001", true, "小計超過 NT$1,000,000，請確認數量與單價"},
        {"2", "500000", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quantity);
        retype(quantity, QString::fromLatin1(c.quantity));
        retype(price, QString::fromLatin1(c.price));
        QApplication::processEvents();
        // Looked up again for each case, because the total by which it is found has changed.
        QLabel *m = mark(id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->isVisibleTo(editor), c.marked);
        EXPECT_EQ(m->toolTip(), QString::fromUtf8(c.why));
        // The field's own flag follows the quantity alone. With 2 × 500,001 the mark beside the
        // total shows while the quantity stays unflagged.
        EXPECT_EQ(quantity->property("unusual").toBool(), std::atof(c.quantity) > 1000);
        EXPECT_FALSE(editor->blocked()); // nothing is blocked by it
        EXPECT_EQ(where(price), priceAt);  // and nothing moves
    }
}

TEST(QuoteEditor, PendingPriceBlankUnitAndZeroQuantityBlockOnlyLibraryLines)
{
    Quotes q;
    q.addCase(false);
    q.repo.upsertOrderLibraryItem(libraryItem("own-1", "自家", "試作遮光", "T-1", std::nullopt));
    ui::QuoteTab *tab = q.openQuotes();
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ui::QuoteEditorDialog *editor = tab->editor();
    auto *save = button(editor, "saveQuote");
    auto *amber = editor->findChild<QLabel *>(QStringLiteral("quoteBlocked"));

    // A hand-typed line with a blank unit never blocks.
    QTest::mouseClick(button(editor, "addQuoteLine"), Qt::LeftButton);
    const std::string handId = editor->edited().items.at(0).id;
    retype(unitField(editor, handId), QString());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(amber->isVisibleTo(editor));

    QTest::mouseClick(button(editor, "pickFromCatalog"), Qt::LeftButton);
    typeText(editor->picker()->searchField(), QStringLiteral("T-1"));
    QTest::mouseClick(editor->picker()->findChild<QPushButton *>(QStringLiteral("pickItem")), Qt::LeftButton);
    ASSERT_EQ(editor->edited().items.size(), 2u); // appended
    const std::string id = editor->edited().items[1].id;
    // Looked up after the pick, which makes the lines anew. The save button and the amber label
    // lie outside the lines and can be held from the start.
    ui::NumberField *price = field(editor, "linePrice", id);
    ui::NumberField *quantity = field(editor, "lineQuantity", id);
    // A pending price shows as an empty field, and the placeholder 待補 tells it from a price of 0,
    // whose placeholder is 單價. This line lacks both price and quantity, so filling in one of them
    // does not yet free the save button.
    EXPECT_EQ(price->text(), QString());
    EXPECT_EQ(price->placeholderText(), QStringLiteral("待補"));
    EXPECT_EQ(quantity->text(), QString()); // 0 shows nothing
    EXPECT_EQ(quantity->placeholderText(), QStringLiteral("0"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(amber->isVisibleTo(editor));
    EXPECT_EQ(amber->text(), QStringLiteral("請補齊所選品項的單價、單位及計價數量，才能儲存報價。"));

    retype(quantity, QStringLiteral("2.5"));
    EXPECT_FALSE(save->isEnabled()); // the price is still pending
    retype(price, QStringLiteral("0")); // 0 is a usable price
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(price->placeholderText(), QStringLiteral("單價"));
    // Emitted by hand in place of leaving the field. A typed 0 is then no longer shown, which is
    // why the placeholder has to tell the two states apart.
    emit price->editingFinished();
    EXPECT_EQ(price->text(), QString());
    retype(price, QStringLiteral("150"));
    EXPECT_EQ(editor->edited().items[1].lineTotal, 375);
    retype(price, QString()); // emptied after another price: pending again
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(price->placeholderText(), QStringLiteral("待補"));
    retype(price, QStringLiteral("150"));
    EXPECT_TRUE(save->isEnabled());
    // Spaces alone count as a blank unit.
    retype(unitField(editor, id), QStringLiteral("  "));
    EXPECT_FALSE(save->isEnabled());
    retype(unitField(editor, id), QStringLiteral("才"));
    retype(quantity, QString());
    EXPECT_FALSE(save->isEnabled());
    retype(quantity, QStringLiteral("1"));
    EXPECT_TRUE(save->isEnabled());

    // Totals follow every change: discount and the two tax choices.
    retype(editor->findChild<ui::NumberField *>(QStringLiteral("quoteDiscount")), QStringLiteral("50"));
    auto *total = editor->findChild<QLabel *>(QStringLiteral("quoteTotal"));
    EXPECT_EQ(total->text(), formatMoney(105)); // (150 − 50) + 5 %
    auto *tax = editor->findChild<QComboBox *>(QStringLiteral("quoteTaxRate"));
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex(), so the
    // signal is sent by hand. Index 1 is the choice without tax.
    tax->setCurrentIndex(1);
    emit tax->activated(1);
    EXPECT_EQ(total->text(), formatMoney(100));
    EXPECT_EQ(editor->edited().taxRateBasisPoints, 0);

    // "✕" removes at once; the hand line had nothing to block.
    QTest::mouseClick(editor->findChildren<QPushButton *>(QStringLiteral("removeQuoteLine")).at(0), Qt::LeftButton);
    ASSERT_EQ(editor->edited().items.size(), 1u);
    EXPECT_EQ(editor->edited().items[0].id, id);
}

TEST(QuoteEditor, ClearingTheValidityStoresNoDate)
{
    Quotes q;
    q.addCase();
    ui::QuoteTab *tab = q.openQuotes();
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ui::QuoteEditorDialog *editor = tab->editor();
    EXPECT_TRUE(editor->edited().validUntil.has_value());
    auto *date = editor->findChild<ui::DateField *>(QStringLiteral("quoteValidUntil"));
    // clear() does not emit textEdited, so the signal is sent by hand, as if the user had emptied
    // the field.
    date->edit()->clear();
    emit date->edit()->textEdited(QString());
    QTest::mouseClick(button(editor, "saveQuote"), Qt::LeftButton);
    // The emptied date is stored as no value, not as an empty text.
    EXPECT_FALSE(q.quotes().at(0).validUntil.has_value());
}

TEST(CatalogPickerView, SearchShowsTheFirstThirtyAndSaysHowManyMatched)
{
    // 45 active 百葉 items match the first search. The inactive B999 is of the same series, so a
    // picker that counted it would report 46.
    std::vector<OrderLibraryItem> library;
    for (int n = 0; n < 45; ++n)
        library.push_back(libraryItem(numbered("m", n), "測試", "百葉", numbered("B", 100 + n), 200));
    library.push_back(libraryItem("other", "別家", "捲簾", "X-1", std::nullopt));
    library.push_back(libraryItem("taiwan", "臺灣窗飾", "調光簾", "TW 10-20", 300));
    OrderLibraryItem off = libraryItem("off", "測試", "百葉", "B999", 200);
    off.active = false;
    library.push_back(off);
    ui::CatalogPicker picker(library);
    EXPECT_EQ(picker.hint(), QStringLiteral("選品牌、類型後點色號即可帶入。帶入型錄牌價後，請確認計價數量、基本才數與稅別。"));
    typeText(picker.searchField(), QStringLiteral("百葉"));
    EXPECT_EQ(picker.hint(), QStringLiteral("符合 45 筆，顯示前30筆；可縮小搜尋。帶入型錄牌價後，請確認計價數量、基本才數與稅別。"));
    EXPECT_EQ(picker.shownRows(), 30);
    // Set by program and not typed: the search has to follow any change of the text, not just key
    // presses.
    picker.searchField()->setText(QStringLiteral("ｘ－１")); // full-width forms match too
    EXPECT_EQ(picker.hint(), QStringLiteral("符合 1 筆。帶入型錄牌價後，請確認計價數量、基本才數與稅別。"));
    QList<QLabel *> detail;
    // A label that is no longer shown may still exist, so isVisibleTo() limits the search to the
    // row on display. X-1 is both codes of this item, and its missing price reads 牌價待補.
    for (QLabel *l : picker.findChildren<QLabel *>())
        if (l->text().startsWith(u"品號") && l->isVisibleTo(&picker))
            detail << l;
    ASSERT_EQ(detail.size(), 1);
    EXPECT_EQ(detail[0]->text(), QStringLiteral("品號 X-1・色號 X-1・牌價待補"));
    picker.searchField()->setText(QStringLiteral("B999")); // inactive items are never offered
    EXPECT_EQ(picker.shownRows(), 0);
    // The one search rule: variants of names and runs of digits however they are written.
    for (const char *typed : {"台灣", "TW 1020", "ｔｗ　１０２０", "10-20"}) {
        // Each of these must find the one 臺灣窗飾 item, coded TW 10-20. 台 matches 臺, a hyphen between
        // digits makes no difference, so 1020 finds 10-20, and full-width letters, digits and
        // spaces count like plain ones.
        picker.searchField()->clear();
        typeText(picker.searchField(), QString::fromUtf8(typed));
        EXPECT_EQ(picker.shownRows(), 1) << typed;
        EXPECT_EQ(picker.hint(), QStringLiteral("符合 1 筆。帶入型錄牌價後，請確認計價數量、基本才數與稅別。")) << typed;
    }
}

// The sorted candidates, their search texts and the browser's groups are kept between
// openings; a library changed in one field must not be offered as it was.
TEST(CatalogPickerView, APickerOpenedAfterTheLibraryChangedOffersTheChange)
{
    std::vector<OrderLibraryItem> library{libraryItem("a", "測試", "百葉／鋁百葉", "B100", 200),
                                          libraryItem("b", "測試", "百葉／鋁百葉", "B101", 200)};
    // Sorted, so that the comparison does not depend on the order of the chips.
    auto chips = [](const ui::CatalogPicker &picker) {
        QStringList texts;
        for (QPushButton *chip : picker.browser()->findChildren<QPushButton *>(QStringLiteral("colorChip")))
            texts << chip->text();
        texts.sort();
        return texts;
    };
    {
        // This picker is opened and gone before the library changes, so that anything kept from it
        // would be there for the next one.
        ui::CatalogPicker picker(library);
        EXPECT_EQ(chips(picker), (QStringList{QStringLiteral("B100"), QStringLiteral("B101")}));
    }
    // Id, timestamps and number of items stay as they were. A comparison by these alone would take
    // the library for unchanged and go on offering B101.
    library[1].colorCode = "B777";
    library[1].productCode = "B777";
    ui::CatalogPicker picker(library);
    EXPECT_EQ(chips(picker), (QStringList{QStringLiteral("B100"), QStringLiteral("B777")}));
    // Typed in lower case, it must find the new code, and the old code must find nothing: the
    // search texts have to be renewed along with the chips.
    picker.searchField()->setText(QStringLiteral("b777"));
    EXPECT_EQ(picker.shownRows(), 1);
    picker.searchField()->setText(QStringLiteral("b101"));
    EXPECT_EQ(picker.shownRows(), 0);
}

TEST(CatalogBrowserView, ThirtyChipsThenShowAllAndAVanishedBrandFallsBack)
{
    // 甲牌 gets 31 active items and one inactive, 乙牌 two. The browser counts the inactive one as
    // well, hence 32 below, whereas the picker's search leaves such items out.
    std::vector<OrderLibraryItem> items;
    for (int n = 0; n < 31; ++n)
        items.push_back(libraryItem(numbered("a", n), "甲牌", "捲簾／遮光", numbered("R", 100 + n), 160));
    OrderLibraryItem off = libraryItem("off", "甲牌", "捲簾／遮光", "R999", std::nullopt);
    off.active = false;
    items.push_back(off);
    items.push_back(libraryItem("b1", "乙牌", "百葉", "B1", 100));
    items.push_back(libraryItem("b2", "乙牌", "木百葉", "B2", 120));

    ui::CatalogBrowser browser;
    browser.setItems(items);
    const auto chips = [&] { return browser.findChildren<QPushButton *>(QStringLiteral("colorChip")); };
    EXPECT_EQ(browser.brand(), QStringLiteral("甲牌")); // most items first
    ASSERT_EQ(chips().size(), 30);
    auto *more = browser.findChild<QPushButton *>(QStringLiteral("showAllChips"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("顯示全部 32 個"));
    // The priced items all cost 160, so one figure is shown and no range. R999 has no price, which
    // adds the remark in brackets.
    EXPECT_EQ(browser.findChild<QLabel *>(QStringLiteral("sectionCaption"))->text(),
              QStringLiteral("32 個色號・牌價 160 元／才（部分待補）"));
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_EQ(chips().size(), 32);
    EXPECT_EQ(browser.findChild<QPushButton *>(QStringLiteral("showAllChips"))->text(), QStringLiteral("收合"));
    // The inactive chip is struck through and still picks.
    QPushButton *struck = chips().back();
    EXPECT_TRUE(struck->property("inactive").toBool());
    EXPECT_EQ(struck->toolTip(), QStringLiteral("捲簾／遮光｜色號 R999｜牌價待補"));
    std::optional<std::string> picked;
    // The connection calls the lambda while the click is being handled, so `picked` can be checked
    // right after it.
    QObject::connect(&browser, &ui::CatalogBrowser::picked, [&](const OrderLibraryItem &i) { picked = i.id; });
    QTest::mouseClick(struck, Qt::LeftButton);
    EXPECT_EQ(picked, std::optional<std::string>("off"));
    QTest::mouseClick(browser.findChild<QPushButton *>(QStringLiteral("showAllChips")), Qt::LeftButton);
    EXPECT_EQ(chips().size(), 30);

    // The pills: chosen one pressed; a brand's first category shows.
    browser.chooseBrand(QStringLiteral("乙牌"));
    EXPECT_EQ(browser.category(), QStringLiteral("百葉"));
    // Checks all pills and not just the chosen one: a brand chosen earlier must be released.
    for (auto *pill : browser.findChildren<ui::Pill *>(QStringLiteral("brandPill")))
        EXPECT_EQ(pill->isChecked(), pill->key() == QStringLiteral("乙牌"));
    browser.chooseCategory(QStringLiteral("木百葉"));
    EXPECT_EQ(chips().size(), 1);

    // 乙牌 is gone from the list: the first brand counts as chosen, with its first category.
    items.resize(31);
    browser.setItems(items);
    EXPECT_EQ(browser.brand(), QStringLiteral("甲牌"));
    EXPECT_EQ(browser.category(), QStringLiteral("捲簾"));
    EXPECT_EQ(chips().size(), 30);
    EXPECT_EQ(browser.findChild<QPushButton *>(QStringLiteral("showAllChips"))->text(), QStringLiteral("顯示全部 31 個"));
}

TEST(QuotePrint, TheOverlayShowsTheSignatureFromTheCaseFolderAndPrintsToPdf)
{
    Quotes q;
    q.addCase();
    ui::QuoteTab *tab = q.openQuotes();
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    QTest::mouseClick(button(tab->editor(), "saveQuote"), Qt::LeftButton);
    ASSERT_TRUE(q.m_view->save());

    // Signed, with the picture kept in the case folder.
    QImage ink(120, 40, QImage::Format_ARGB32);
    ink.fill(Qt::transparent);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ink.save(&buffer, "PNG");
    }
    q.data.write(QStringLiteral("cases/CVC-1_王小明/attachments/sign.png"), png);
    // The image path is relative to the case folder. The signature is set on the draft, which is
    // where the overlay has to find it.
    q.draft()->patch([](CaseRecord &r) {
        QuoteSignature s;
        s.method = "in-person";
        s.signerName = "王小明";
        s.signedAt = "2026-09-10T07:04:05.000Z";
        s.imagePath = "attachments/sign.png";
        (*r.quotes)[0].signature = s;
    });
    QTest::mouseClick(button(tab, "printQuote"), Qt::LeftButton);
    ui::QuotePrintOverlay *overlay = tab->overlay();
    ASSERT_NE(overlay, nullptr);
    // The overlay is not complete as soon as it opens. data() is read after settled() turns true,
    // because before that an empty picture would not mean that there is none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->settled(); }));
    EXPECT_FALSE(overlay->data().signature.isNull());
    EXPECT_EQ(overlay->data().customerName, QStringLiteral("王小明"));

    const QString pdf = q.data.file(QStringLiteral("printed.pdf"));
    // The answer to the printer dialog, accept and print to this file, must be in place before the
    // button is clicked.
    q.services.answerPrinter(true, pdf);
    // The tab's list and the overlay both have a button of this name. Searching from the overlay
    // finds the one that prints.
    QTest::mouseClick(button(overlay, "printQuote"), Qt::LeftButton);
    const test::ToolRun text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.finished) << text.err.toStdString();
    const QString printed = QString::fromUtf8(text.out);
    EXPECT_TRUE(printed.contains(QStringLiteral("CVC-1-Q1"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("當面簽署")));
    QTest::mouseClick(button(overlay, "closePrint"), Qt::LeftButton);
    QTest::qWait(0);
    EXPECT_EQ(tab->overlay(), nullptr);

    // The picture is gone: the signer's line stays over a blank space.
    QFile::remove(q.data.file(QStringLiteral("cases/CVC-1_王小明/attachments/sign.png")));
    QTest::mouseClick(button(tab, "printQuote"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->overlay()->settled(); }));
    EXPECT_TRUE(tab->overlay()->data().signature.isNull());
}

TEST(QuoteEditor, TabGoesThroughTheLinesInReadingOrder)
{
    Quotes q;
    q.addCase();
    ui::QuoteTab *tab = q.openQuotes();
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ui::QuoteEditorDialog *editor = tab->editor();
    QTest::mouseClick(button(editor, "addQuoteLine"), Qt::LeftButton); // made after everything else
    QTest::qWait(0);
    // Focuses a widget, presses Tab on it and gives the widget that has the keyboard afterwards,
    // which may be null.
    const auto tabFrom = [](QWidget *from) {
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    // Qt's default Tab order is the order in which widgets are made. The added line was made last,
    // so without an order set on purpose Tab would reach it after the terms and not between the
    // first line and the button for adding.
    QWidget *next = tabFrom(button(editor, "pickFromCatalog"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->objectName(), QStringLiteral("lineName"));
    EXPECT_EQ(next->property("lineId").toString(), qs(editor->edited().items[0].id));
    // The last line's "✕" leads to adding a line, then to the terms.
    const auto removes = editor->findChildren<QPushButton *>(QStringLiteral("removeQuoteLine"));
    ASSERT_EQ(removes.size(), 2);
    next = tabFrom(removes.back());
    EXPECT_EQ(next, button(editor, "addQuoteLine"));
    EXPECT_EQ(tabFrom(next)->objectName(), QStringLiteral("quoteTerms"));
}

// A line added takes the keyboard in its first field; a line removed hands it to the next
// line's (else the one before, else to adding a line), never to another "✕".
TEST(QuoteEditor, TheKeyboardFollowsAddedAndRemovedLines)
{
    Quotes q;
    q.addCase();
    ui::QuoteTab *tab = q.openQuotes();
    QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
    ui::QuoteEditorDialog *editor = tab->editor();
    const auto lineOf = [&](QWidget *w) { return w ? w->property("lineId").toString() : QString(); };
    for (int i = 0; i < 2; ++i) {
        QPushButton *add = button(editor, "addQuoteLine");
        add->setFocus();
        // Pressed with Space, because a mouse click could move the focus by itself and hide what
        // is tested here.
        QTest::keyClick(add, Qt::Key_Space);
        QTest::qWait(0);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QStringLiteral("lineName"));
        EXPECT_EQ(lineOf(focused), qs(editor->edited().items.back().id));
    }
    // One line from the window and the two just added.
    ASSERT_EQ(editor->edited().items.size(), 3u);

    // Which line's ✕ is pressed, and the line whose name field then has the keyboard.
    struct Row { size_t removed; int focusedLine; };
    // With lines A, B and C, removing A moves the keyboard to B, now at index 0. Removing C, the
    // last, finds no next line and goes back to B. Removing B leaves no line, and −1 stands for
    // the button that adds one.
    const Row rows[] = {{0, 0}, {1, 0}, {0, -1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.removed);
        // The ids are noted before the removal, both to find the button of the chosen line and to
        // compare the number of lines afterwards.
        std::vector<QString> ids;
        for (const QuoteLine &line : editor->edited().items)
            ids.push_back(qs(line.id));
        QPushButton *remove = nullptr;
        for (auto *b : editor->findChildren<QPushButton *>(QStringLiteral("removeQuoteLine")))
            if (lineOf(b) == ids[r.removed])
                remove = b;
        ASSERT_NE(remove, nullptr);
        remove->setFocus();
        QTest::keyClick(remove, Qt::Key_Space);
        QTest::qWait(0);
        ASSERT_EQ(editor->edited().items.size(), ids.size() - 1);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (r.focusedLine < 0) {
            EXPECT_EQ(focused, button(editor, "addQuoteLine"));
        } else {
            EXPECT_EQ(focused->objectName(), QStringLiteral("lineName"));
            EXPECT_EQ(lineOf(focused), qs(editor->edited().items[size_t(r.focusedLine)].id));
        }
    }
}

// On a short or narrow window a line is one row; 規格 and "選擇窗材" wait behind its ▸,
// which Tab reaches after the figures and which stays open while lines come and go.
TEST(QuoteEditor, ACompactLineOpensItsDetailsFromTheKeyboard)
{
    struct Row { QSize size; bool compact; };
    // The second size is wide but low and still compact, so too little height is enough on its
    // own.
    const Row rows[] = {{QSize(895, 472), true}, {QSize(1600, 560), true}, {QSize(1600, 1000), false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.size.width()) + "x" + std::to_string(r.size.height()));
        Quotes q;
        q.addCase();
        // resize() cannot go below the minimum size, so that is lowered first. boundedTo() takes
        // the smaller value in each direction and therefore never raises it. Both happen before
        // the editor opens, so it starts out in the layout under test.
        q.window().setMinimumSize(q.window().minimumSize().boundedTo(r.size));
        q.window().resize(r.size);
        ui::QuoteTab *tab = q.openQuotes();
        QTest::mouseClick(button(tab, "newQuote"), Qt::LeftButton);
        ui::QuoteEditorDialog *editor = tab->editor();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(button(editor, "addQuoteLine"), Qt::LeftButton);
        QTest::qWait(0);
        // Gives null when line n has no such widget. For the toggle this is an expected answer, as
        // the roomy layout has none.
        const auto ofLine = [&](const char *name, size_t n) -> QWidget * {
            for (QWidget *w : editor->findChildren<QWidget *>(QString::fromLatin1(name)))
                if (w->property("lineId").toString() == qs(editor->edited().items.at(n).id))
                    return w;
            return nullptr;
        };
        const auto tabFrom = [](QWidget *from) {
            from->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(from, Qt::Key_Tab);
            return QApplication::focusWidget();
        };
        QWidget *spec = ofLine("lineSpec", 0);
        ASSERT_NE(spec, nullptr);
        QWidget *toggle = ofLine("lineDetailsToggle", 0);
        EXPECT_EQ(toggle != nullptr, r.compact);
        EXPECT_EQ(spec->isVisible(), !r.compact);
        if (r.compact) {
            ASSERT_NE(toggle, nullptr);
            // While the details are closed, Tab goes from the price to ▸ and on to ✕, past the
            // hidden fields. Once they are open, the same key leads from ▸ into 規格.
            EXPECT_EQ(tabFrom(ofLine("linePrice", 0)), toggle);
            EXPECT_EQ(tabFrom(toggle), ofLine("removeQuoteLine", 0));
            toggle->setFocus();
            QTest::keyClick(toggle, Qt::Key_Space);
            EXPECT_TRUE(spec->isVisible());
            EXPECT_TRUE(ofLine("chooseMaterial", 0)->isVisible());
            EXPECT_EQ(tabFrom(toggle), spec);
        }
        // The field can be typed into in both layouts by now: the roomy one shows it from the
        // start, and the block above has opened it in the compact one.
        retype(qobject_cast<QLineEdit *>(spec), QStringLiteral("遮光 280cm"));
        EXPECT_EQ(editor->edited().items[0].spec, "遮光 280cm");
        // Narrow, the name may not show whole: hovering shows it.
        auto *name = qobject_cast<QLineEdit *>(ofLine("lineName", 0));
        ASSERT_NE(name, nullptr);
        retype(name, QStringLiteral("APEX／捲簾／透光系列 R511 加長"));
        // The tool tip carries the full name in the compact layout and is empty where there is
        // room.
        EXPECT_EQ(name->toolTip(), r.compact ? name->text() : QString());

        // Another line: the first keeps its details open, the new one starts closed.
        const size_t before = editor->edited().items.size();
        QTest::mouseClick(button(editor, "addQuoteLine"), Qt::LeftButton);
        QTest::qWait(0);
        ASSERT_EQ(editor->edited().items.size(), before + 1);
        // Looked up again, because adding a line may replace the widgets. Both the open state and
        // the typed text have to survive that.
        QWidget *firstSpec = ofLine("lineSpec", 0);
        ASSERT_NE(firstSpec, nullptr);
        EXPECT_TRUE(firstSpec->isVisible());
        EXPECT_EQ(qobject_cast<QLineEdit *>(firstSpec)->text(), QStringLiteral("遮光 280cm"));
        EXPECT_EQ(ofLine("lineSpec", before)->isVisible(), !r.compact);
        if (r.compact) {
            // The last line's details, opened at the foot of the body, scroll into sight.
            auto *body = editor->findChild<QScrollArea *>();
            ASSERT_NE(body, nullptr);
            QWidget *lastToggle = ofLine("lineDetailsToggle", before);
            ASSERT_NE(lastToggle, nullptr);
            // With margins of 0 this scrolls no further than the toggle needs, so the details
            // below it are not brought into sight beforehand and opening them has to do the
            // scrolling.
            body->ensureWidgetVisible(lastToggle, 0, 0);
            lastToggle->setFocus();
            QTest::keyClick(lastToggle, Qt::Key_Space);
            // Gives the layout and the scrolling that follows it time to run before the position
            // is measured.
            QTest::qWait(10);
            QWidget *details = ofLine("lineDetails", before);
            ASSERT_NE(details, nullptr);
            // The rectangle is in viewport coordinates, and contains() asks for all of it to be in
            // sight, not just its upper edge.
            const QRect shown(details->mapTo(body->viewport(), QPoint(0, 0)), details->size());
            EXPECT_TRUE(body->viewport()->rect().contains(shown)) << shown.y() << "+" << shown.height();
        }
    }
}
