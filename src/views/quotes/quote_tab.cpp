/*
 * Lists the quotes of the case's working copy, as table rows or as cards when the tab is narrow,
 * each with the buttons its status allows. The draft's changed signal runs load, which throws the
 * rows away and builds them again, so button handlers hold a quote's id and look the quote up with
 * find when they run. Edits from the editor and status changes meet in apply, which patches the
 * working copy. m_narrow decides between the two forms and is set both by resizeEvent and by load,
 * once load has measured the table.
 */
#include "views/quotes/quote_tab.h"

#include "model/industry.h"
#include "model/quotes.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "views/quotes/quote_editor_dialog.h"
#include "views/quotes/quote_print_overlay.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Column widths of the table, in font heights; the title takes what is left. The
// number's column is as wide as the quote numbers (see load).
constexpr double kTotal = 7;
// The status column's two widths: the second applies to the whole table as soon as one quote is
// signed, making room for signer and date beside the badge.
constexpr double kStatus = 5;
constexpr double kSignedStatus = 12;
constexpr double kValid = 5.5;

// A width of 0 stands for "takes what is left": the cell keeps its own width rules and gets
// stretch 1. The alignment reaches labels only; other widgets arrange their content themselves.
void addCell(QHBoxLayout *row, QWidget *cell, double width, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    if (width > 0)
        setEmFixedWidth(cell, width);
    if (auto *label = qobject_cast<QLabel *>(cell))
        label->setAlignment(align);
    row->addWidget(cell, width > 0 ? 0 : 1);
}

} // namespace

QuoteTab::QuoteTab(const TabContext &context, QWidget *parent) : CaseTab(context, parent)
{
    setObjectName(QStringLiteral("quoteTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.75);
    auto *top = new QHBoxLayout();
    m_count = makeLabel(QString(), "muted", this);
    m_count->setObjectName(QStringLiteral("quoteCount"));
    top->addWidget(m_count, 1);
    auto *add = new Button(QStringLiteral("＋ 新增報價（從%1預填）").arg(qs(industry().itemLabel)), ButtonVariant::Primary, this);
    add->setObjectName(QStringLiteral("newQuote"));
    connect(add, &QPushButton::clicked, this, &QuoteTab::newQuote);
    top->addWidget(add);
    layout->addLayout(top);

    m_empty = new EmptyState(QStringLiteral("尚無報價。新增後可編輯品項、列印 PDF、當面簽名。"), this);
    m_empty->setObjectName(QStringLiteral("quotesEmpty"));
    layout->addWidget(m_empty);

    m_table = new QFrame(this);
    m_table->setObjectName(QStringLiteral("quoteTable"));
    m_table->setProperty("role", "linesBox");
    auto *tableLayout = new QVBoxLayout(m_table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    auto *heading = new QWidget(m_table);
    heading->setProperty("role", "linesHeading");
    heading->setAttribute(Qt::WA_StyledBackground);
    auto *headingLayout = new QHBoxLayout(heading);
    setEmMargins(headingLayout, 0.75, 0.45, 0.5, 0.45);
    setEmSpacing(headingLayout, 0.6);
    const auto title = [&](const QString &text) { return makeLabel(text, "fieldLabel", heading); };
    auto *numberHeading = title(QStringLiteral("報價單號"));
    numberHeading->setObjectName(QStringLiteral("numberHeading"));
    addCell(headingLayout, numberHeading, 0);
    // Takes back the stretch addCell gave for width 0, so the title alone takes the spare width.
    // load sets this column's width in pixels.
    headingLayout->setStretchFactor(numberHeading, 0);
    addCell(headingLayout, title(QStringLiteral("標題")), 0);
    addCell(headingLayout, title(QStringLiteral("含稅總額")), kTotal, Qt::AlignRight | Qt::AlignVCenter);
    m_statusHeading = title(QStringLiteral("狀態"));
    addCell(headingLayout, m_statusHeading, kStatus);
    addCell(headingLayout, title(QStringLiteral("有效期限")), kValid);
    // An empty widget that holds the place above the buttons; load makes it as wide as the widest
    // set of buttons.
    auto *actionsHeading = new QWidget(heading);
    actionsHeading->setObjectName(QStringLiteral("actionsHeading"));
    headingLayout->addWidget(actionsHeading);
    tableLayout->addWidget(heading);
    auto *rows = new QWidget(m_table);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    tableLayout->addWidget(rows);
    // The table never widens the tab: a narrow tab shows cards instead (resizeEvent).
    m_table->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_table);
    m_cards = new QWidget(this);
    m_cards->setObjectName(QStringLiteral("quoteCards"));
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_cardsLayout, 0.5);
    layout->addWidget(m_cards);
    // Edits made elsewhere in the case editor reach the list this way too, not just the tab's own.
    connect(draft(), &CaseDraft::changed, this, &QuoteTab::load);
    loadAndFollow();
}

// The pointer leads into the working copy's vector and holds only until that vector changes.
// Callers that go on to change the case copy the quote first. Null when the case has no quotes or
// none of that id.
const Quote *QuoteTab::find(const std::string &quoteId) const
{
    if (!working().quotes)
        return nullptr;
    for (const Quote &q : *working().quotes)
        if (q.id == quoteId)
            return &q;
    return nullptr;
}

// Rebuilds the whole list: remembers the focused button, deletes the old rows, makes new ones,
// gives the focus back and, for the table, evens out the column widths. It may run itself once
// more when the table turns out too wide.
void QuoteTab::load()
{
    if (!draft()->exists())
        return;
    // A case without a list of quotes is treated like one with an empty list.
    const std::vector<Quote> none;
    const std::vector<Quote> &quotes = working().quotes ? *working().quotes : none;
    m_count->setText(QStringLiteral("%1 份報價").arg(quotes.size()));
    // One of the three shows at a time: the empty note without quotes, otherwise the table or the
    // cards.
    m_empty->setVisible(quotes.empty());
    m_table->setVisible(!quotes.empty() && !m_narrow);
    m_cards->setVisible(!quotes.empty() && m_narrow);

    // The keyboard stays on the same button of the same quote when the rows are made anew.
    QString focusedName;
    QString focusedQuote;
    // Asked before the rows are deleted, because name and id are properties of the button itself.
    // Focus outside the two lists, on the new-quote button for example, is left alone.
    if (QWidget *focused = focusWidget(); focused && (m_table->isAncestorOf(focused) || m_cards->isAncestorOf(focused))) {
        focusedName = focused->objectName();
        focusedQuote = focused->property("quoteId").toString();
    }
    // Both lists are cleared, as m_narrow may just have flipped and left the old rows in the other
    // one. takeAt hands over the layout item without its widget, so each is deleted separately.
    for (QVBoxLayout *list : {m_rows, m_cardsLayout}) {
        while (QLayoutItem *item = list->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    // Settled before the rows are made, because row() takes the width of its status cell from it.
    m_anySigned = std::any_of(quotes.begin(), quotes.end(), [](const Quote &q) { return q.signature.has_value(); });
    setEmFixedWidth(m_statusHeading, m_anySigned ? kSignedStatus : kStatus);
    for (size_t n = 0; n < quotes.size(); ++n) {
        if (m_narrow)
            m_cardsLayout->addWidget(card(quotes[n]));
        else
            m_rows->addWidget(row(quotes[n], n + 1 == quotes.size()));
    }

    QWidget *refocus = nullptr;
    // The quote's first button is the fallback and one of the same name replaces it. After
    // "markSent" on a draft that button no longer exists, so the focus lands on "printQuote", the
    // first button of a sent quote.
    if (!focusedQuote.isEmpty()) {
        for (QPushButton *b : findChildren<QPushButton *>())
            if (b->property("quoteId").toString() == focusedQuote && (!refocus || b->objectName() == focusedName))
                refocus = b;
    }
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);

    // Cards have no columns to align. m_tableMinimum keeps the value of the last table built,
    // which resizeEvent needs to tell when a table fits again.
    if (m_narrow)
        return;
    // The number and action columns as wide as their widest cell, so the columns line up.
    // A table wider than the tab gives way to cards. (Sizes count once the style sheet
    // has been applied to the new rows.)
    m_table->ensurePolished();
    // Two passes: the widest number is found first, then every number gets that width.
    int numberWidth = 0;
    for (QWidget *number : m_table->findChildren<QWidget *>(QStringLiteral("quoteNumber")))
        numberWidth = std::max(numberWidth, number->sizeHint().width());
    for (QWidget *number : m_table->findChildren<QWidget *>(QStringLiteral("quoteNumber")))
        number->setFixedWidth(numberWidth);
    if (auto *heading = m_table->findChild<QWidget *>(QStringLiteral("numberHeading")))
        heading->setFixedWidth(std::max(numberWidth, heading->sizeHint().width()));
    // The same two passes for the buttons, whose count differs with each quote's status.
    int widest = 0;
    for (QWidget *actions : m_table->findChildren<QWidget *>(QStringLiteral("quoteActions")))
        widest = std::max(widest, actions->sizeHint().width());
    for (QWidget *actions : m_table->findChildren<QWidget *>(QStringLiteral("quoteActions")))
        actions->setFixedWidth(widest);
    if (auto *heading = m_table->findChild<QWidget *>(QStringLiteral("actionsHeading")))
        heading->setFixedWidth(widest);
    // Counted cell by cell: rows just made are not shown yet, and layouts skip them.
    m_tableMinimum = numberWidth + em(6) + em(kTotal) + em(m_anySigned ? kSignedStatus : kStatus) + em(kValid) + widest
                     + 5 * em(0.6) + em(0.75) + em(0.5) + 2;
    // The sum has to follow row(): the title's least width of 6, the fixed columns, five gaps of
    // 0.6 between six columns and the side margins. Without the number and button columns that is
    // 27.75 font heights, or 34.75 once a quote is signed. The second load runs with m_narrow set
    // and returns before the measuring, so it goes no deeper than one step.
    if (width() > 0 && m_tableMinimum > width()) {
        m_narrow = true;
        load();
    }
}

// Makes one table row; its cells must keep the order and widths of the heading built in the
// constructor. The frame has no parent until load adds it to the list's layout.
QWidget *QuoteTab::row(const Quote &quote, bool last)
{
    auto *frame = new QFrame();
    frame->setObjectName(QStringLiteral("quoteRow"));
    frame->setProperty("role", last ? "listRowLast" : "listRow");
    auto *layout = new QHBoxLayout(frame);
    setEmMargins(layout, 0.75, 0.5, 0.5, 0.5);
    setEmSpacing(layout, 0.6);

    auto *number = makeLabel(qs(quote.number), "caseNumber", frame);
    number->setObjectName(QStringLiteral("quoteNumber"));
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addCell(layout, number, 0);
    // As in the heading: no stretch, the width comes from load.
    layout->setStretchFactor(number, 0);
    auto *title = new ElidedLabel(qs(quote.title), frame);
    title->setObjectName(QStringLiteral("quoteTitle"));
    // The same 6 is counted in m_tableMinimum; the two have to change together.
    setEmMinimumWidth(title, 6);
    addCell(layout, title, 0);
    auto *total = makeLabel(formatMoney(quote.total), "strong", frame);
    total->setObjectName(QStringLiteral("quoteRowTotal"));
    addCell(layout, total, kTotal, Qt::AlignRight | Qt::AlignVCenter);

    auto *status = new QWidget(frame);
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(statusLayout, 0.35);
    auto *badge = new Badge(qs(quoteStatusLabel(quote.status)), qs(quoteStatusTone(quote.status)), status);
    badge->setObjectName(QStringLiteral("quoteStatus"));
    statusLayout->addWidget(badge);
    if (quote.signature) {
        // A long name ends in "…" with the whole text as its tooltip.
        auto *signer = new ElidedLabel(qs(quote.signature->signerName) + QStringLiteral("・")
                                           + formatDisplayDate(qs(quote.signature->signedAt)),
                                       status);
        signer->setProperty("role", "hint");
        signer->setObjectName(QStringLiteral("quoteSigner"));
        statusLayout->addWidget(signer, 1);
    }
    // Without a signer nothing else stretches, and this keeps the badge at the left edge of its
    // cell.
    if (!quote.signature)
        statusLayout->addStretch(1);
    // The width depends on whether any quote is signed, not on this one, so unsigned rows line up
    // with signed ones.
    addCell(layout, status, m_anySigned ? kSignedStatus : kStatus);
    addCell(layout, makeLabel(quote.validUntil ? qs(*quote.validUntil) : QStringLiteral("—"), "small", frame), kValid);

    layout->addWidget(actions(quote, frame));
    return frame;
}

// The same content as row(), stacked for a narrow tab. The buttons come from actions() in both
// forms, so load can return the focus to the same button when the form changes.
QWidget *QuoteTab::card(const Quote &quote)
{
    auto *frame = new QFrame();
    frame->setObjectName(QStringLiteral("quoteCard"));
    frame->setProperty("role", "card");
    auto *layout = new QVBoxLayout(frame);
    setEmMargins(layout, 0.75);
    setEmSpacing(layout, 0.3);
    auto *first = new QHBoxLayout();
    auto *number = makeLabel(qs(quote.number), "caseNumber", frame);
    number->setObjectName(QStringLiteral("quoteNumber"));
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    first->addWidget(number, 1);
    auto *badge = new Badge(qs(quoteStatusLabel(quote.status)), qs(quoteStatusTone(quote.status)), frame);
    badge->setObjectName(QStringLiteral("quoteStatus"));
    first->addWidget(badge);
    layout->addLayout(first);
    auto *second = new QHBoxLayout();
    setEmSpacing(second, 0.75);
    auto *title = new ElidedLabel(qs(quote.title), frame);
    title->setObjectName(QStringLiteral("quoteTitle"));
    title->setProperty("role", "strong");
    second->addWidget(title, 1);
    auto *total = makeLabel(formatMoney(quote.total), "strong", frame);
    total->setObjectName(QStringLiteral("quoteRowTotal"));
    second->addWidget(total);
    layout->addLayout(second);
    // Reads "有效期限 —" for a quote without a date; a signature adds its signer and date after a "｜".
    QString line = QStringLiteral("有效期限 ") + (quote.validUntil ? qs(*quote.validUntil) : QStringLiteral("—"));
    if (quote.signature)
        line += QStringLiteral("｜%1・%2 簽署")
                    .arg(qs(quote.signature->signerName), formatDisplayDate(qs(quote.signature->signedAt)));
    auto *valid = makeLabel(line, "muted", frame);
    valid->setWordWrap(true);
    layout->addWidget(valid);
    QWidget *buttons = actions(quote, frame);
    layout->addWidget(buttons);
    return frame;
}

// Builds the buttons a quote's status allows. An accepted quote can only be printed. A draft can
// also be edited, marked as sent, signed or voided, and a sent one signed or voided. The online
// signing buttons depend on the signing settings and on whether a request is pending.
QWidget *QuoteTab::actions(const Quote &quote, QWidget *parent)
{
    auto *actions = new QWidget(parent);
    actions->setObjectName(QStringLiteral("quoteActions"));
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(0);
    if (!m_narrow) // right-aligned in the table, left in a card
        actionsLayout->addStretch(1);
    // Copied because the handlers run long after the reference to the quote has ended.
    const std::string id = quote.id;
    // The quoteId property ties a button to its quote: load finds the button to focus again by it,
    // and showQuote the one to lead to. The quote's number in the accessible name tells apart
    // buttons that read the same in each row.
    const auto action = [&](const QString &text, const char *name, auto handler) {
        auto *button = new Button(text, ButtonVariant::Ghost, actions);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("compact", true);
        button->setProperty("quoteId", qs(id));
        button->setAccessibleName(text + u' ' + qs(quote.number));
        connect(button, &QPushButton::clicked, this, handler);
        actionsLayout->addWidget(button);
    };
    const std::string &s = quote.status;
    const bool open = s == "draft" || s == "sent";
    // Only a pending request counts as a live link; an expired or revoked one allows a new link to
    // be made.
    const bool pending = quote.signRequest && quote.signRequest->status == "pending";
    // While a signing request for this quote runs, the buttons that would send another are
    // disabled. Copying the link sends nothing and stays enabled.
    const bool busy = m_busyQuote == id;
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    if (s == "draft")
        action(QStringLiteral("編輯"), "editQuote", [this, id] { editQuote(id); });
    action(QStringLiteral("列印／PDF"), "printQuote", [this, id] { printQuote(id); });
    if (s == "draft")
        action(QStringLiteral("標記已送出"), "markSent", [this, id] { setStatus(id, "sent"); });
    if (open)
        action(QStringLiteral("當面簽名"), "signInPerson", [this, id] { signInPerson(id); });
    if (open && signingConfig(settings) && !pending) {
        action(QStringLiteral("產生 LINE 簽署連結"), "createLink", [this, id] { createLink(id); });
        // action() returns nothing, so the button just added is looked up by name; the list cannot
        // be empty here.
        actions->findChildren<QPushButton *>(QStringLiteral("createLink")).back()->setEnabled(!busy);
    }
    // A voided quote with a pending request keeps these buttons, so its link can still be revoked.
    if (s != "accepted" && pending) {
        action(QStringLiteral("檢查簽署狀態"), "fetchResult", [this, id] { fetchResult(id); });
        actions->findChildren<QPushButton *>(QStringLiteral("fetchResult")).back()->setEnabled(!busy);
        action(QStringLiteral("複製連結"), "copyLink", [this, id] { copyLink(id); });
        action(QStringLiteral("撤銷連結"), "revokeLink", [this, id] { revokeLink(id); });
        actions->findChildren<QPushButton *>(QStringLiteral("revokeLink")).back()->setEnabled(!busy);
    }
    if (s != "accepted" && s != "void")
        action(QStringLiteral("作廢"), "voidQuote", [this, id] { setStatus(id, "void"); });
    if (m_narrow)
        actionsLayout->addStretch(1);
    return actions;
}

void QuoteTab::newQuote()
{
    if (!draft()->exists())
        return;
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    // The quote is not part of the case yet: it goes to the editor alone and reaches the working
    // copy through apply when saved there.
    const Quote quote = createQuoteFromItems(working(), effectiveQuoteDefaults(settings), industry().curtainFields,
                                             store()->clock().now());
    openEditor(quote);
}

void QuoteTab::editQuote(const std::string &quoteId)
{
    const Quote *quote = find(quoteId);
    if (!quote)
        return;
    openEditor(*quote);
}

void QuoteTab::showQuote(const std::string &quoteId)
{
    const Quote *quote = find(quoteId);
    if (!quote)
        return;
    if (quote->status == "draft")
        return editQuote(quoteId);
    // After the screen has given the keyboard its first field.
    QTimer::singleShot(0, this, [this, id = qs(quoteId)] {
        // The buttons are searched when the timer fires, not before, since the rows may have been
        // rebuilt in between. isVisibleTo asks whether a button would show along with the tab,
        // which also holds while the tab itself is still hidden.
        for (QPushButton *b : findChildren<QPushButton *>())
            if (b->property("quoteId").toString() == id && b->isVisibleTo(this)) {
                b->setFocus(Qt::OtherFocusReason);
                return;
            }
    });
}

// Shared by new and existing quotes. The dialog does not touch the case; its saved signal brings
// the edited quote to apply. m_editor is a guarded pointer and reads null again once the dialog is
// deleted.
void QuoteTab::openEditor(const Quote &quote)
{
    openOnce(m_editor, [&] {
        auto *dialog = new QuoteEditorDialog(quote, store()->orderLibrary(), store()->clock(), tab().opener);
        const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
        dialog->setBillingContext(working().windows, billingRounding(effectiveQuoteDefaults(settings)));
        connect(dialog, &QuoteEditorDialog::saved, this, &QuoteTab::apply);
        return dialog;
    });
}

void QuoteTab::printQuote(const std::string &quoteId)
{
    const Quote *quote = find(quoteId);
    if (!quote)
        return;
    // A copy, so that opening the overlay does not depend on a pointer into the working copy.
    const Quote copy = *quote;
    openOnce(m_overlay, [&] { return new QuotePrintOverlay(tab().page, working(), copy, tab().opener); });
}

// Takes any status as given; which changes are on offer is decided by the buttons in actions().
void QuoteTab::setStatus(const std::string &quoteId, const std::string &status)
{
    const Quote *found = find(quoteId);
    if (!found)
        return;
    // Changed as a copy, because apply replaces the list that the found pointer leads into.
    Quote quote = *found;
    quote.status = status;
    quote.updatedAt = store()->clock().timestamp();
    apply(quote);
}

// The one way for an edited quote or a new status into the working copy. upsertQuote works out
// both the new list and the case's quoted amount, and both are set in a single patch so that they
// agree.
void QuoteTab::apply(const Quote &quote)
{
    patch([&](CaseRecord &r) {
        QuoteUpsert u = upsertQuote(r, quote);
        r.quotes = std::move(u.quotes);
        r.quotedAmount = u.quotedAmount;
    });
}

void QuoteTab::resizeEvent(QResizeEvent *event)
{
    CaseTab::resizeEvent(event);
    // The threshold is the larger of 40 font heights and the table's measured least width. With a
    // font height of 16 pixels that is 640, but a table needing 700 turns to cards below 700.
    const bool narrow = width() < std::max(em(40), m_tableMinimum);
    // Only crossing the threshold rebuilds the list; other resizing leaves the rows as they are.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        load();
    }
}

// Only the print overlay reads something in the background that counts here; without one open the
// tab is settled.
bool QuoteTab::settled() const
{
    return !m_overlay || m_overlay->settled();
}

} // namespace corvane::ui
