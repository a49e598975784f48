/*
 * Edits a quote in a working copy, m_quote, which leaves the dialog through the saved signal. An
 * edit goes through change(), which stamps the quote, recomputes its totals and has refresh()
 * write the new figures into the existing widgets. Adding, removing, rebilling or picking a line
 * also calls rebuildLines(), which makes the rows anew and refills m_lineFields. The catalog
 * picker is built when opened, and m_pickerTarget records which line its choice is for. As rows
 * and picker controls come and go, fixTabOrder() links the Tab order again and focusLater() moves
 * the keyboard once the new widgets are laid out.
 */
#include "views/quotes/quote_editor_dialog.h"

#include "views/quotes/quote_line_sizes.h"

#include "model/json.h"
#include "model/quotes.h"
#include "model/utf8.h"
#include "views/quotes/catalog_picker.h"
#include "views/kit/date_field.h"
#include "views/kit/number_field.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::ui {

using namespace quote_lines;

namespace {

// Starts empty; refresh() writes the amount.
QLabel *amountLabel(QWidget *parent, const char *objectName)
{
    auto *label = makeLabel(QString(), "small", parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// The totals are applied before anything is shown, so the figures on opening follow from the
// quote's lines rather than from what was stored with it.
QuoteEditorDialog::QuoteEditorDialog(const Quote &quote, std::vector<OrderLibraryItem> library, const Clock &clock,
                                     QWidget *opener)
    : ModalDialog(opener, QStringLiteral("%1 編輯報價").arg(qs(quote.number)), true), m_quote(applyQuoteTotals(quote)), m_clock(clock),
      m_library(std::move(library))
{
    setObjectName(QStringLiteral("quoteEditor"));
    // The lines need the room: seven columns, two of them free text.
    setWidthEm(kPanelWidth);
    QWidget *content = body()->parentWidget();

    buildTitleRow(content);
    buildLinesArea(content);
    auto *bottom = new QHBoxLayout();
    setEmSpacing(bottom, 1);
    bottom->addLayout(buildTermsAndNotes(content), 1);
    bottom->addWidget(buildTotals(content), 1, Qt::AlignTop);
    body()->addLayout(bottom);

    // Why it cannot be saved yet: beside the waiting 儲存報價 rather than above the lines,
    // so its coming and going never moves the rows under the pointer while the user types.
    m_blockedText = makeLabel(QStringLiteral("請補齊所選品項的單價、單位及計價數量，才能儲存報價。"), "notice-amber", content);
    m_blockedText->setObjectName(QStringLiteral("quoteBlocked"));
    m_blockedText->setWordWrap(true);
    addFooterNote(m_blockedText);
    addCancelButton();
    m_save = addFooterButton(QStringLiteral("儲存報價"), ButtonVariant::Primary, "saveQuote");
    connect(m_save, &QPushButton::clicked, this, &QuoteEditorDialog::save);

    // Has to come last: through refresh() and fixTabOrder() it uses the totals, the notice, the
    // save button and the text fields built above.
    rebuildLines();
}

// The title and the validity date.
void QuoteEditorDialog::buildTitleRow(QWidget *content)
{
    auto *top = new QHBoxLayout();
    setEmSpacing(top, 0.75);
    m_title = new TextInput(content);
    m_title->setObjectName(QStringLiteral("quoteTitle"));
    m_title->setText(qs(m_quote.title));
    // textEdited reports typing but not setText(), so filling the field does not stamp the quote
    // as changed.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { change([&](Quote &q) { q.title = u8s(text); }); });
    top->addWidget(new LabeledField(QStringLiteral("標題"), m_title, {}, content), 2);
    m_validUntil = new DateField(m_clock, content);
    m_validUntil->setObjectName(QStringLiteral("quoteValidUntil"));
    m_validUntil->setDate(m_quote.validUntil ? std::optional<QString>(qs(*m_quote.validUntil)) : std::nullopt);
    connect(m_validUntil, &DateField::dateEdited, this, [this](const std::optional<QString> &date) {
        // A cleared date removes the validity date from the quote instead of storing an empty
        // text.
        change([&](Quote &q) { q.validUntil = date ? std::optional<std::string>(u8s(*date)) : std::nullopt; });
    });
    top->addWidget(new LabeledField(QStringLiteral("有效期限"), m_validUntil, {}, content), 1);
    body()->addLayout(top);
}

// The catalog button, the picker while open, and the lines with their "＋ 新增一行".
void QuoteEditorDialog::buildLinesArea(QWidget *content)
{
    m_fromCatalog = new Button(QStringLiteral("＋ 從窗材資料庫選擇"), ButtonVariant::Secondary, content);
    m_fromCatalog->setObjectName(QStringLiteral("pickFromCatalog"));
    connect(m_fromCatalog, &QPushButton::clicked, this, [this] { openPicker(); });
    body()->addWidget(m_fromCatalog, 0, Qt::AlignLeft);

    // The picker, while open.
    m_pickerArea = new QWidget(content);
    m_pickerArea->setObjectName(QStringLiteral("pickerArea"));
    auto *pickerLayout = new QVBoxLayout(m_pickerArea);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(pickerLayout, 0.5);
    m_pickerArea->hide();
    body()->addWidget(m_pickerArea);

    // The lines.
    m_linesBox = new QFrame(content);
    m_linesBox->setObjectName(QStringLiteral("quoteLines"));
    m_linesBox->setProperty("role", "linesBox");
    m_lines = new QGridLayout(m_linesBox);
    m_lines->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_lines, 0.5, 0);
    m_lines->setColumnStretch(0, 1);
    m_lines->setColumnStretch(1, 1);
    body()->addWidget(m_linesBox);
    m_addLine = new Button(QStringLiteral("＋ 新增一行（安裝費、運費…）"), ButtonVariant::Secondary, content);
    m_addLine->setObjectName(QStringLiteral("addQuoteLine"));
    connect(m_addLine, &QPushButton::clicked, this, &QuoteEditorDialog::addLine);
    body()->addWidget(m_addLine, 0, Qt::AlignLeft);
}

// Payment terms and notes.
QLayout *QuoteEditorDialog::buildTermsAndNotes(QWidget *content)
{
    // Made without a parent: the constructor adds it to the bottom row, which then owns it.
    auto *texts = new QVBoxLayout();
    setEmSpacing(texts, 0.75);
    m_terms = new TextArea(content, 3);
    m_terms->setObjectName(QStringLiteral("quoteTerms"));
    m_terms->setPlainText(qs(m_quote.paymentTerms));
    // Unlike textEdited, textChanged also reports setPlainText(), so it is connected after the
    // text is filled in. Connected earlier, it would run change() and refresh() before the totals'
    // labels exist.
    connect(m_terms, &QPlainTextEdit::textChanged, this,
            [this] { change([&](Quote &q) { q.paymentTerms = u8s(m_terms->toPlainText()); }); });
    texts->addWidget(new LabeledField(QStringLiteral("付款條件"), m_terms, {}, content));
    m_notes = new TextArea(content, 3);
    m_notes->setObjectName(QStringLiteral("quoteNotes"));
    m_notes->setPlainText(qs(m_quote.notes));
    connect(m_notes, &QPlainTextEdit::textChanged, this,
            [this] { change([&](Quote &q) { q.notes = u8s(m_notes->toPlainText()); }); });
    texts->addWidget(new LabeledField(QStringLiteral("備註"), m_notes, {}, content));
    return texts;
}

// The totals with the discount and the tax rate.
QWidget *QuoteEditorDialog::buildTotals(QWidget *content)
{
    auto *panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("quoteTotals"));
    panel->setProperty("role", "group");
    auto *grid = new QGridLayout(panel);
    setEmMargins(grid, 0.75);
    setEmSpacing(grid, 0.75, 0.5);
    grid->addWidget(makeLabel(QStringLiteral("未稅小計"), "muted", panel), 0, 0);
    m_subtotal = amountLabel(panel, "quoteSubtotal");
    grid->addWidget(m_subtotal, 0, 1);
    auto *discountLabel = makeLabel(QStringLiteral("折扣"), "muted", panel);
    grid->addWidget(discountLabel, 1, 0);
    m_discount = new NumberField(panel);
    m_discount->setObjectName(QStringLiteral("quoteDiscount"));
    m_discount->setAccessibleName(QStringLiteral("折扣"));
    m_discount->setAlignment(Qt::AlignRight);
    m_discount->setValue(m_quote.discount);
    setEmFixedWidth(m_discount, 8);
    // An emptied field counts as no discount while the user is still typing.
    connect(m_discount, &NumberField::valueEdited, this,
            [this](std::optional<double> v) { change([&](Quote &q) { q.discount = v.value_or(0); }); });
    // On leaving the field, the figure the quote really holds replaces whatever was typed.
    connect(m_discount, &QLineEdit::editingFinished, this, [this] { m_discount->setValue(m_quote.discount); });
    grid->addWidget(m_discount, 1, 1, Qt::AlignRight);
    grid->addWidget(makeLabel(QStringLiteral("稅率"), "muted", panel), 2, 0);
    m_tax = new SelectInput(panel);
    m_tax->setObjectName(QStringLiteral("quoteTaxRate"));
    m_tax->setAccessibleName(QStringLiteral("稅率"));
    // The item's data is the rate in hundredths of a percent, as the quote stores it: 500 is 5%.
    m_tax->addItem(QStringLiteral("5%（含稅）"), 500);
    m_tax->addItem(QStringLiteral("不另計稅"), 0);
    // A stored rate of 825, say, is in neither item above and is added as 8.25%. This also
    // guarantees that the findData() below finds an entry.
    if (m_tax->findData(static_cast<int>(m_quote.taxRateBasisPoints)) < 0) // a rate set elsewhere stays choosable
        m_tax->addItem(QStringLiteral("%1%").arg(qs(formatJsNumber(static_cast<double>(m_quote.taxRateBasisPoints) / 100))),
                       static_cast<int>(m_quote.taxRateBasisPoints));
    m_tax->setCurrentIndex(m_tax->findData(static_cast<int>(m_quote.taxRateBasisPoints)));
    // `activated` reports the user's choice, not setCurrentIndex(), so showing the stored rate
    // does not count as an edit.
    connect(m_tax, &QComboBox::activated, this, [this](int index) {
        const long long rate = m_tax->itemData(index).toLongLong();
        change([&](Quote &q) { q.taxRateBasisPoints = rate; });
    });
    grid->addWidget(m_tax, 2, 1, Qt::AlignRight);
    grid->addWidget(makeLabel(QStringLiteral("稅額"), "muted", panel), 3, 0);
    m_taxAmount = amountLabel(panel, "quoteTax");
    grid->addWidget(m_taxAmount, 3, 1);
    auto *rule = new QFrame(panel);
    rule->setProperty("role", "rule");
    rule->setFixedHeight(1);
    grid->addWidget(rule, 4, 0, 1, 2);
    grid->addWidget(makeLabel(QStringLiteral("總額"), "strong", panel), 5, 0);
    m_total = makeLabel(QString(), "total", panel);
    m_total->setObjectName(QStringLiteral("quoteTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_total, 5, 1);
    grid->setColumnStretch(1, 1);
    return panel;
}

// Keeps what recomputeLine() and pick() bill with. The rows are made anew, but nothing here
// rebills a line.
void QuoteEditorDialog::setBillingContext(std::vector<WindowItem> windows, std::string rounding)
{
    m_windows = std::move(windows);
    m_rounding = std::move(rounding);
    rebuildLines();
}

// Replaces the line with its rebilled form, so the row is rebuilt rather than just refreshed. The
// quantity field is looked up after rebuildLines(), as the earlier pointers are gone by then.
void QuoteEditorDialog::recomputeLine(const std::string &lineId)
{
    changeLine(lineId, [&](QuoteLine &l) { l = rebillQuoteLine(l, m_windows, m_rounding); });
    rebuildLines();
    for (const LineFields &f : m_lineFields)
        if (f.id == lineId)
            focusLater(f.quantity);
}

bool QuoteEditorDialog::blocked() const
{
    return quoteBlocked(m_quote);
}

// The totals come after the edit because they depend on it, and refresh() comes last to show them.
// m_quote is assigned anew, so references into its lines must not be kept across a call. If `edit`
// throws, the stamp, totals and refresh are skipped, which pick() relies on. Rows are not made or
// removed here: a caller that changes the set of lines calls rebuildLines() afterwards.
void QuoteEditorDialog::change(const std::function<void(Quote &)> &edit)
{
    edit(m_quote);
    m_quote.updatedAt = m_clock.timestamp();
    m_quote = applyQuoteTotals(m_quote);
    refresh();
}

// An id that matches no line edits nothing, yet the quote is still stamped and refreshed.
void QuoteEditorDialog::changeLine(const std::string &lineId, const std::function<void(QuoteLine &)> &edit)
{
    change([&](Quote &q) {
        for (QuoteLine &line : q.items)
            if (line.id == lineId)
                edit(line);
    });
}

void QuoteEditorDialog::refresh()
{
    // Rows and lines are matched by id, not by position, because the two can differ for a moment:
    // in removeLine() this runs while the removed line's row still exists, and in addLine() before
    // the new line has one. The typed quantity and price are left alone, so the cursor is not
    // disturbed.
    for (const LineFields &f : m_lineFields) {
        for (const QuoteLine &line : m_quote.items) {
            if (line.id != f.id)
                continue;
            // Far beyond the usual (a price typed into 數量, say): said beside the figure,
            // without blocking anything and without moving the rows.
            const bool manyUnits = line.quantity > kUsualQuantityLimit;
            // Strictly above the limit, so a figure equal to it is not marked.
            const bool largeTotal = line.lineTotal > kUsualLineTotalLimit;
            setStyleProperty(f.quantity, "unusual", manyUnits);
            f.quantity->setToolTip(manyUnits ? QStringLiteral("數量超過 1,000，請確認沒有打錯") : QString());
            // An unusual quantity marks the total as well, even when the total itself is within
            // its limit.
            setStyleProperty(f.total, "unusual", largeTotal || manyUnits);
            f.total->setText(formatMoney(line.lineTotal));
            // When both figures are unusual, the quantity's reason is the one given. An empty
            // reason hides the mark and clears its tooltips.
            const QString why = manyUnits    ? QStringLiteral("數量超過 1,000，請確認沒有打錯")
                                : largeTotal ? QStringLiteral("小計超過 NT$1,000,000，請確認數量與單價")
                                             : QString();
            f.unusual->setVisible(!why.isEmpty());
            f.unusual->setToolTip(why);
            f.unusual->setAccessibleName(why);
            f.total->setToolTip(why);
            // An unset flag counts as not pending.
            f.price->setPlaceholderText(line.libraryPricePending.value_or(false) ? QStringLiteral("待補")
                                                                                  : QStringLiteral("單價"));
            // Both are needed: a row may have no billing label, and a line may carry no billing.
            if (f.billing && line.billing) {
                QString text = QStringLiteral("計價數量：") + qs(line.billing->explanation);
                // The computed explanation stays and the typed figure is added behind it, so the
                // user sees both.
                if (quantityTyped(line))
                    text += QStringLiteral("（已手動改為 %1%2）").arg(qs(formatJsNumber(line.quantity)), qs(line.unit));
                f.billing->setText(text);
            }
        }
    }
    m_subtotal->setText(formatMoney(m_quote.subtotal));
    m_taxAmount->setText(formatMoney(m_quote.taxAmount));
    m_total->setText(formatMoney(m_quote.total));
    // The notice and the button follow the same answer, so a disabled button comes with its
    // reason.
    const bool isBlocked = blocked();
    m_blockedText->setVisible(isBlocked);
    m_save->setEnabled(!isBlocked);
}

// True for a narrow panel or a low window. If an em were 16 px, the width limit would be 832 px: a
// dialog 860 px wide gives a panel of at most 817 and is compact.
bool QuoteEditorDialog::compactLines() const
{
    // The panel's width as laid out: below this the seven columns leave the name and
    // the 規格 column too little room.
    const int panelWidth = std::min(em(kPanelWidth), static_cast<int>(width() * 0.95));
    return panelWidth < em(52) || height() < em(kShortHeight);
}

void QuoteEditorDialog::resizeEvent(QResizeEvent *event)
{
    ModalDialog::resizeEvent(event);
    // Rows are rebuilt only when the layout flips between compact and full; rebuildLines() stores
    // the new state in m_compact. Other resizes keep the widgets, and with them the cursor and
    // selection.
    if (compactLines() != m_compact)
        rebuildLines();
}

void QuoteEditorDialog::rebuildLines()
{
    // The keyboard stays on the same field of the same line.
    QString focusedName;
    QString focusedLine;
    if (QWidget *focused = QApplication::focusWidget(); focused && m_linesBox->isAncestorOf(focused)) {
        // Widget pointers do not survive the rebuild, so the field is remembered by its object
        // name and the "lineId" property, which together find its successor.
        focusedName = focused->objectName();
        focusedLine = focused->property("lineId").toString();
    }
    // A layout item does not own its widget, so both are deleted. They go at once rather than
    // through deleteLater(), as the search by name below would otherwise find the old fields too.
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Its pointers lead to the widgets just deleted, so it is emptied before the rows fill it
    // again.
    m_lineFields.clear();
    m_compact = compactLines();
    // A field of the details had the keyboard: its details stay open to keep it.
    if (m_compact && !focusedLine.isEmpty())
        for (const char *name : kDetailFields)
            if (focusedName == QLatin1String(name))
                m_openDetails.insert(u8s(focusedLine));
    // The grid remembers stretches from the previous layout, so the columns that should not grow
    // are set back to 0 too.
    for (int c = 0; c < 7; ++c)
        m_lines->setColumnStretch(c, (m_compact ? c < 1 : c < 2) ? 1 : 0);
    // The grey heading row behind its titles.
    auto *heading = new QWidget(m_linesBox);
    heading->setProperty("role", "linesHeading");
    heading->setAttribute(Qt::WA_StyledBackground);
    // Spans the columns of row 0; the titles made after it go into the same cells and so lie on
    // top of it.
    m_lines->addWidget(heading, 0, 0, 1, 7);
    const QStringList titles = m_compact ? QStringList{QStringLiteral("品項"), QStringLiteral("單位"), QStringLiteral("數量"),
                                                       QStringLiteral("單價"), QStringLiteral("小計")}
                                         : QStringList{QStringLiteral("品項"), QStringLiteral("規格"), QStringLiteral("單位"),
                                                       QStringLiteral("數量"), QStringLiteral("單價"), QStringLiteral("小計")};
    for (int c = 0; c < titles.size(); ++c) {
        auto *title = makeLabel(titles[c], "fieldLabel", m_linesBox);
        const double pad = m_compact ? 0.25 : 0.4;
        title->setContentsMargins(c == 0 ? em(0.6) : 0, em(pad), 0, em(pad));
        if (c == titles.size() - 1)
            title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_lines->addWidget(title, 0, c);
    }
    int row = 1;
    for (size_t n = 0; n < m_quote.items.size(); ++n) {
        // addLineRow() returns the next free grid row. If two lines took one row each, they would
        // be in rows 1 and 3 with the rule in row 2; no rule follows the last line.
        row = addLineRow(row, m_quote.items[n]);
        if (n + 1 < m_quote.items.size()) {
            auto *rule = new QFrame(m_linesBox);
            rule->setProperty("role", "rule");
            rule->setFixedHeight(1);
            m_lines->addWidget(rule, row++, 0, 1, 7);
        }
    }
    // Without lines, the compact layout hides the heading as well; the full layout keeps it
    // visible.
    m_linesBox->setVisible(!m_quote.items.empty() || !m_compact);
    refresh();
    fixTabOrder();
    // If the line or the field is gone after the rebuild, nothing matches and no focus is
    // requested.
    if (!focusedLine.isEmpty()) {
        for (QWidget *w : m_linesBox->findChildren<QWidget *>(focusedName))
            if (w->property("lineId").toString() == focusedLine)
                focusLater(w);
    }
}

void QuoteEditorDialog::fixTabOrder()
{
    // Top to bottom as the dialog reads: the widgets were made at different times, so
    // their creation order is not the reading order.
    QList<QWidget *> chain{m_title, m_validUntil->edit()};
    // The date field's other controls that take Tab follow directly after its text.
    for (QWidget *w : m_validUntil->findChildren<QWidget *>())
        if (w != m_validUntil->edit() && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    chain << m_fromCatalog;
    // While the picker is open its controls belong between the catalog button and the lines. A
    // search replaces them, so contentChanged calls this method again.
    if (m_picker) {
        chain << m_picker->tabStops();
        if (auto *cancel = m_pickerArea->findChild<QWidget *>(QStringLiteral("cancelPicker")))
            chain << cancel;
    }
    for (const LineFields &f : m_lineFields)
        chain << f.tabStops;
    chain << m_addLine << m_terms << m_notes << m_discount << m_tax;
    // Links neighbours from front to back, as setTabOrder() places the second widget right after
    // the first.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void QuoteEditorDialog::focusLater(QWidget *widget)
{
    // Once the new rows are laid out, so that the dialog scrolls to the right place.
    QPointer<QWidget> target(widget);
    // The widget may be deleted by another rebuild before the timer fires; the guarded pointer is
    // then null. Requests run in the order they were made, so a caller's request after
    // rebuildLines() wins over the one that restores the old field.
    QTimer::singleShot(0, this, [target] {
        if (target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void QuoteEditorDialog::addLine()
{
    QuoteLine line = newQuoteLine();
    // Appended at the end, which is why the last entry of m_lineFields is the new line's row after
    // the rebuild.
    change([&](Quote &q) { q.items.push_back(line); });
    rebuildLines();
    if (!m_lineFields.empty())
        focusLater(m_lineFields.back().tabStops.front());
}

void QuoteEditorDialog::removeLine(const std::string &lineId)
{
    size_t at = 0;
    for (; at < m_quote.items.size(); ++at)
        if (m_quote.items[at].id == lineId)
            break;
    // An unknown id leaves before change(), so the quote is not stamped.
    if (at == m_quote.items.size())
        return;
    change([&](Quote &q) { q.items.erase(q.items.begin() + static_cast<std::ptrdiff_t>(at)); });
    // The line the picker would have filled is gone. closePicker() may still ask for focus on the
    // old row, but the rebuild that follows deletes it and the request lapses.
    if (m_pickerTarget && *m_pickerTarget == lineId)
        closePicker();
    // After the rebuild, `at` is the index of the line that followed. With three lines and the
    // last removed, at is 2 and two rows remain, so min(2, 1) selects the new last row.
    rebuildLines();
    // The keyboard goes on to the next line, else the one before, else adding a line.
    if (!m_lineFields.empty())
        focusLater(m_lineFields[std::min(at, m_lineFields.size() - 1)].tabStops.front());
    else
        focusLater(m_addLine);
}

void QuoteEditorDialog::openPicker(const std::optional<std::string> &lineId)
{
    // The target is two optionals deep: the outer one is empty while no picker is open, the inner
    // one when the choice is to become a new line. Opening again while the picker is up changes
    // the target and keeps the picker and its search.
    m_pickerTarget = lineId;
    if (!m_picker) {
        m_picker = new CatalogPicker(m_library, m_pickerArea);
        connect(m_picker, &CatalogPicker::selected, this, &QuoteEditorDialog::pick);
        connect(m_picker, &CatalogPicker::contentChanged, this, &QuoteEditorDialog::fixTabOrder);
        // On a short screen the search field and the results it found are what must show;
        // once the results have their height (a turn of the event loop on).
        connect(m_picker, &CatalogPicker::contentChanged, this, [this] {
            // The picker may be closed during the 20 ms, so m_picker is tested again when the
            // timer fires.
            QTimer::singleShot(20, this, [this] {
                if (m_picker && m_picker->results()->isVisible())
                    revealInBody(m_picker->searchField(), m_picker->results());
            });
        });
        m_pickerArea->layout()->addWidget(m_picker);
        auto *cancel = new Button(QStringLiteral("取消選材"), ButtonVariant::Secondary, m_pickerArea);
        cancel->setObjectName(QStringLiteral("cancelPicker"));
        connect(cancel, &QPushButton::clicked, this, &QuoteEditorDialog::closePicker);
        m_pickerArea->layout()->addWidget(cancel);
        m_pickerArea->layout()->setAlignment(cancel, Qt::AlignLeft);
    }
    m_pickerArea->show();
    fixTabOrder();
    focusLater(m_picker->searchField());
}

void QuoteEditorDialog::closePicker()
{
    // Copied before the reset, because it decides below where the keyboard goes.
    const std::optional<std::optional<std::string>> target = m_pickerTarget;
    m_pickerTarget.reset();
    m_pickerArea->hide();
    if (m_picker) {
        // Deletion is deferred because this can run inside the picker's own `selected` signal or
        // the cancel button's click. The pointer is cleared at once, so opening again builds a new
        // picker.
        m_picker->deleteLater();
        m_picker = nullptr;
        // The picker's own item comes out here as well; a second deleteLater() on it still deletes
        // it once.
        while (QLayoutItem *item = m_pickerArea->layout()->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
    }
    // Back to the line the picker was for, or to the button that opened it.
    if (target && *target) {
        for (const LineFields &f : m_lineFields)
            if (f.id == **target)
                focusLater(f.tabStops.front());
    } else {
        // pick() also ends up here, since it clears the target first; its own later request then
        // takes the focus to the quantity.
        focusLater(m_fromCatalog);
    }
}

void QuoteEditorDialog::pick(const OrderLibraryItem &item)
{
    if (!m_pickerTarget)
        return;
    // Copied, as m_pickerTarget is reset before this method ends.
    const std::optional<std::string> target = *m_pickerTarget;
    std::string focusId;
    try {
        change([&](Quote &q) {
            if (target) {
                for (QuoteLine &line : q.items)
                    if (line.id == *target) {
                        // The right side is evaluated before the assignment, so if it throws the
                        // line is unchanged. The line's current contents are passed in along with
                        // the windows and rounding.
                        line = quoteLineFromLibraryItem(item, line, m_windows, m_rounding);
                        focusId = line.id;
                    }
            } else {
                // A new line is made from the item alone, without windows or rounding.
                q.items.push_back(quoteLineFromLibraryItem(item));
                focusId = q.items.back().id;
            }
        });
    } catch (const std::exception &) {
        // change() was left before stamping and the picker is still open, so the user can choose
        // something else.
        return; // an inactive item; the picker offers none
    }
    // With the target cleared, closePicker() does not look for the old row, which the rebuild
    // below replaces.
    m_pickerTarget.reset();
    closePicker();
    rebuildLines();
    // What the user must enter next: the billed quantity in the item's unit.
    for (const LineFields &f : m_lineFields)
        if (f.id == focusId)
            focusLater(f.quantity);
}

void QuoteEditorDialog::save()
{
    // The button is disabled while this holds; the test also covers a call that does not come from
    // the button.
    if (blocked())
        return;
    // Emitted before the dialog is dismissed, so receivers run while it and m_quote still exist.
    emit saved(m_quote);
    dismiss();
}

} // namespace corvane::ui
