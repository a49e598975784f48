#include "views/quotes/quote_editor_dialog.h"

#include "model/json.h"
#include "model/quotes.h"
#include "model/utf8.h"
#include "views/quotes/catalog_picker.h"
#include "views/shell/date_field.h"
#include "views/shell/number_field.h"
#include "views/shell/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Widths of the fixed columns: 單位, 數量, 單價, 小計 and the delete button.
constexpr double kUnit = 4;
constexpr double kQuantity = 5;
constexpr double kPrice = 7;
constexpr double kTotal = 7;
constexpr double kCompactQuantity = 4.5;
constexpr double kCompactPrice = 6;
constexpr double kCompactTotal = 6;
constexpr double kDelete = 2.5;
// Beyond these a line is far from the usual: said beside it, blocking nothing.
constexpr double kUsualQuantityLimit = 1000;
constexpr double kUsualLineTotalLimit = 1000000;
constexpr double kPanelWidth = 60;
// Below this a line's two rows (the name over "選擇窗材") leave room for too few lines.
constexpr double kShortHeight = 36;
const char *const kDetailFields[] = {"lineSpec", "chooseMaterial", "sourceNoteToggle"};

QLabel *amountLabel(QWidget *parent, const char *objectName)
{
    auto *label = makeLabel(QString(), "small", parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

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
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { change([&](Quote &q) { q.title = u8s(text); }); });
    top->addWidget(new LabeledField(QStringLiteral("標題"), m_title, {}, content), 2);
    m_validUntil = new DateField(m_clock, content);
    m_validUntil->setObjectName(QStringLiteral("quoteValidUntil"));
    m_validUntil->setDate(m_quote.validUntil ? std::optional<QString>(qs(*m_quote.validUntil)) : std::nullopt);
    connect(m_validUntil, &DateField::dateEdited, this, [this](const std::optional<QString> &date) {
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
    auto *texts = new QVBoxLayout();
    setEmSpacing(texts, 0.75);
    m_terms = new TextArea(content, 3);
    m_terms->setObjectName(QStringLiteral("quoteTerms"));
    m_terms->setPlainText(qs(m_quote.paymentTerms));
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
    connect(m_discount, &NumberField::valueEdited, this,
            [this](std::optional<double> v) { change([&](Quote &q) { q.discount = v.value_or(0); }); });
    connect(m_discount, &QLineEdit::editingFinished, this, [this] { m_discount->setValue(m_quote.discount); });
    grid->addWidget(m_discount, 1, 1, Qt::AlignRight);
    grid->addWidget(makeLabel(QStringLiteral("稅率"), "muted", panel), 2, 0);
    m_tax = new SelectInput(panel);
    m_tax->setObjectName(QStringLiteral("quoteTaxRate"));
    m_tax->setAccessibleName(QStringLiteral("稅率"));
    m_tax->addItem(QStringLiteral("5%（含稅）"), 500);
    m_tax->addItem(QStringLiteral("不另計稅"), 0);
    if (m_tax->findData(static_cast<int>(m_quote.taxRateBasisPoints)) < 0) // a rate set elsewhere stays choosable
        m_tax->addItem(QStringLiteral("%1%").arg(qs(formatJsNumber(static_cast<double>(m_quote.taxRateBasisPoints) / 100))),
                       static_cast<int>(m_quote.taxRateBasisPoints));
    m_tax->setCurrentIndex(m_tax->findData(static_cast<int>(m_quote.taxRateBasisPoints)));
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

void QuoteEditorDialog::setBillingContext(std::vector<WindowItem> windows, std::string rounding)
{
    m_windows = std::move(windows);
    m_rounding = std::move(rounding);
    rebuildLines();
}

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

void QuoteEditorDialog::change(const std::function<void(Quote &)> &edit)
{
    edit(m_quote);
    m_quote.updatedAt = m_clock.timestamp();
    m_quote = applyQuoteTotals(m_quote);
    refresh();
}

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
    for (const LineFields &f : m_lineFields) {
        for (const QuoteLine &line : m_quote.items) {
            if (line.id != f.id)
                continue;
            // Far beyond the usual (a price typed into 數量, say): said beside the figure,
            // without blocking anything and without moving the rows.
            const bool manyUnits = line.quantity > kUsualQuantityLimit;
            const bool largeTotal = line.lineTotal > kUsualLineTotalLimit;
            setStyleProperty(f.quantity, "unusual", manyUnits);
            f.quantity->setToolTip(manyUnits ? QStringLiteral("數量超過 1,000，請確認沒有打錯") : QString());
            setStyleProperty(f.total, "unusual", largeTotal || manyUnits);
            f.total->setText(formatMoney(line.lineTotal));
            const QString why = manyUnits    ? QStringLiteral("數量超過 1,000，請確認沒有打錯")
                                : largeTotal ? QStringLiteral("小計超過 NT$1,000,000，請確認數量與單價")
                                             : QString();
            f.unusual->setVisible(!why.isEmpty());
            f.unusual->setToolTip(why);
            f.unusual->setAccessibleName(why);
            f.total->setToolTip(why);
            f.price->setPlaceholderText(line.libraryPricePending.value_or(false) ? QStringLiteral("待補")
                                                                                  : QStringLiteral("單價"));
            if (f.billing && line.billing) {
                QString text = QStringLiteral("計價數量：") + qs(line.billing->explanation);
                if (quantityTyped(line))
                    text += QStringLiteral("（已手動改為 %1%2）").arg(qs(formatJsNumber(line.quantity)), qs(line.unit));
                f.billing->setText(text);
            }
        }
    }
    m_subtotal->setText(formatMoney(m_quote.subtotal));
    m_taxAmount->setText(formatMoney(m_quote.taxAmount));
    m_total->setText(formatMoney(m_quote.total));
    const bool isBlocked = blocked();
    m_blockedText->setVisible(isBlocked);
    m_save->setEnabled(!isBlocked);
}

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
    if (compactLines() != m_compact)
        rebuildLines();
}

void QuoteEditorDialog::rebuildLines()
{
    // The keyboard stays on the same field of the same line.
    QString focusedName;
    QString focusedLine;
    if (QWidget *focused = QApplication::focusWidget(); focused && m_linesBox->isAncestorOf(focused)) {
        focusedName = focused->objectName();
        focusedLine = focused->property("lineId").toString();
    }
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_lineFields.clear();
    m_compact = compactLines();
    // A field of the details had the keyboard: its details stay open to keep it.
    if (m_compact && !focusedLine.isEmpty())
        for (const char *name : kDetailFields)
            if (focusedName == QLatin1String(name))
                m_openDetails.insert(u8s(focusedLine));
    for (int c = 0; c < 7; ++c)
        m_lines->setColumnStretch(c, (m_compact ? c < 1 : c < 2) ? 1 : 0);
    // The grey heading row behind its titles.
    auto *heading = new QWidget(m_linesBox);
    heading->setProperty("role", "linesHeading");
    heading->setAttribute(Qt::WA_StyledBackground);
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
        row = addLineRow(row, m_quote.items[n]);
        if (n + 1 < m_quote.items.size()) {
            auto *rule = new QFrame(m_linesBox);
            rule->setProperty("role", "rule");
            rule->setFixedHeight(1);
            m_lines->addWidget(rule, row++, 0, 1, 7);
        }
    }
    m_linesBox->setVisible(!m_quote.items.empty() || !m_compact);
    refresh();
    fixTabOrder();
    if (!focusedLine.isEmpty()) {
        for (QWidget *w : m_linesBox->findChildren<QWidget *>(focusedName))
            if (w->property("lineId").toString() == focusedLine)
                focusLater(w);
    }
}

namespace {

// A field of one line, found by its name and the line's id.
void tagLine(QWidget *w, const char *name, const QString &lineId)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty("lineId", lineId);
}

} // namespace

TextInput *QuoteEditorDialog::lineTextField(QWidget *parent, LineFields &fields, const char *name, const QString &label,
                                            const std::string &value, std::string QuoteLine::*member)
{
    const std::string id = fields.id;
    const QString lineId = qs(id);
    // A text of the line, edited into the copy as typed.
    auto *input = new TextInput(parent);
    tagLine(input, name, lineId);
    input->setAccessibleName(QStringLiteral("%1 %2").arg(label, lineId));
    input->setText(qs(value));
    input->setCursorPosition(0);
    connect(input, &QLineEdit::textEdited, this,
            [this, id, member](const QString &t) { changeLine(id, [&](QuoteLine &l) { l.*member = u8s(t); }); });
    if (m_compact) {
        // A compact row's fields are narrow: the whole text on hover.
        input->setToolTip(input->text());
        connect(input, &QLineEdit::textChanged, input, [input](const QString &t) { input->setToolTip(t); });
    }
    fields.tabStops.push_back(input);
    return input;
}

// The name with "選擇窗材" below it, and the catalog's source note when the line has one.
QWidget *QuoteEditorDialog::lineNameCell(const QuoteLine &line, LineFields &fields)
{
    auto *nameCell = new QWidget(m_linesBox);
    auto *nameLayout = new QVBoxLayout(nameCell);
    setEmMargins(nameLayout, 0.6, 0.5, 0, 0.5);
    setEmSpacing(nameLayout, 0.25);
    nameLayout->addWidget(lineTextField(nameCell, fields, "lineName", QStringLiteral("品項名稱"), line.name, &QuoteLine::name));
    addLineExtras(nameLayout, nameCell, line, fields);
    return nameCell;
}

// "選擇窗材", and the source note's disclosure when the line has one.
void QuoteEditorDialog::addLineExtras(QBoxLayout *into, QWidget *parent, const QuoteLine &line, LineFields &fields)
{
    const std::string id = line.id;
    const QString lineId = qs(id);
    auto *choose = new Button(QStringLiteral("選擇窗材"), ButtonVariant::Ghost, parent);
    tagLine(choose, "chooseMaterial", lineId);
    choose->setProperty("role", "link");
    choose->setAccessibleName(QStringLiteral("選擇窗材 %1").arg(lineId));
    connect(choose, &QPushButton::clicked, this, [this, id] { openPicker(id); });
    into->addWidget(choose, 0, Qt::AlignLeft);
    fields.tabStops.push_back(choose);
    lineBillingFields(line, fields, into);
    if (line.librarySourceNote && !line.librarySourceNote->empty()) {
        auto *disclosure = new Button(QStringLiteral("▸ 牌價來源與條件"), ButtonVariant::Ghost, parent);
        tagLine(disclosure, "sourceNoteToggle", lineId);
        disclosure->setProperty("role", "link");
        disclosure->setCheckable(true);
        auto *note = makeLabel(qs(*line.librarySourceNote), "hint", parent);
        note->setObjectName(QStringLiteral("sourceNote"));
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        note->hide();
        connect(disclosure, &QPushButton::toggled, this, [disclosure, note](bool open) {
            note->setVisible(open);
            disclosure->setText(open ? QStringLiteral("▾ 牌價來源與條件") : QStringLiteral("▸ 牌價來源與條件"));
        });
        into->addWidget(disclosure, 0, Qt::AlignLeft);
        into->addWidget(note);
        fields.tabStops.push_back(disclosure);
    }
}

// Below a compact line, while its ▸ is open: 規格 over "選擇窗材" and the source note.
QWidget *QuoteEditorDialog::lineDetails(const QuoteLine &line, LineFields &fields, QWidget *spec)
{
    auto *details = new QWidget(m_linesBox);
    details->setObjectName(QStringLiteral("lineDetails"));
    details->setProperty("lineId", qs(line.id));
    auto *layout = new QVBoxLayout(details);
    setEmMargins(layout, 0.6, 0, 0.6, 0.4);
    setEmSpacing(layout, 0.25);
    auto *specRow = new QHBoxLayout();
    setEmSpacing(specRow, 0.5);
    auto *caption = makeLabel(QStringLiteral("規格"), "hint", details);
    caption->setBuddy(spec);
    specRow->addWidget(caption);
    spec->setParent(details);
    specRow->addWidget(spec, 1);
    layout->addLayout(specRow);
    addLineExtras(layout, details, line, fields);
    return details;
}

// The computed quantity's working under the name, and the offer to compute it again when
// the window was measured anew since.
void QuoteEditorDialog::lineBillingFields(const QuoteLine &line, LineFields &fields, QBoxLayout *cell)
{
    if (!line.billing)
        return;
    const std::string id = line.id;
    QWidget *parent = cell->parentWidget();
    // Wrapped to the column the name has, never widening it over the 規格 column.
    const auto wrapped = [&](const char *name, const char *role) {
        auto *label = makeLabel(QString(), role, parent);
        tagLine(label, name, qs(id));
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(em(8));
        cell->addWidget(label);
        return label;
    };
    fields.billing = wrapped("lineBilling", "hint");
    const auto offer = billingRecompute(line, m_windows, m_rounding);
    if (!offer)
        return;
    const WindowItem *window = lineWindow(line, m_windows);
    QLabel *changed = wrapped("lineWindowChanged", "notice-amber");
    changed->setText(QStringLiteral("窗戶尺寸已改為 %1×%2cm%3")
                         .arg(qs(formatJsNumber(window->widthCm)), qs(formatJsNumber(window->heightCm)),
                              window->quantity != line.billing->windowQuantity
                                  ? QStringLiteral("，%1 窗").arg(qs(formatJsNumber(window->quantity)))
                                  : QString()));
    auto *recompute = new Button(QStringLiteral("重新計算為 %1%2").arg(qs(formatJsNumber(offer->quantity)), qs(line.unit)),
                                 ButtonVariant::Secondary, parent);
    tagLine(recompute, "recomputeQuantity", qs(id));
    recompute->setToolTip(qs(offer->explanation));
    connect(recompute, &QPushButton::clicked, this, [this, id] { recomputeLine(id); });
    cell->addWidget(recompute, 0, Qt::AlignLeft);
    fields.recompute = recompute;
    fields.tabStops.push_back(recompute);
}

// The quantity and the unit price, edited into the copy as typed.
void QuoteEditorDialog::lineNumberFields(const QuoteLine &line, LineFields &fields)
{
    const std::string id = line.id;
    const QString lineId = qs(id);
    auto *quantity = new NumberField(m_linesBox, 0.1);
    tagLine(quantity, "lineQuantity", lineId);
    quantity->setAccessibleName(QStringLiteral("品項數量 %1").arg(lineId));
    quantity->setPlaceholderText(QStringLiteral("0"));
    quantity->setAlignment(Qt::AlignRight);
    quantity->setValue(line.quantity);
    connect(quantity, &NumberField::valueEdited, this,
            [this, id](std::optional<double> v) { changeLine(id, [&](QuoteLine &l) { l.quantity = v.value_or(0); }); });
    connect(quantity, &QLineEdit::editingFinished, this, [quantity] { quantity->setValue(quantity->value()); });
    fields.tabStops.push_back(quantity);
    fields.quantity = quantity;

    auto *price = new NumberField(m_linesBox);
    tagLine(price, "linePrice", lineId);
    price->setAccessibleName(QStringLiteral("品項單價 %1").arg(lineId));
    price->setAlignment(Qt::AlignRight);
    if (!line.libraryPricePending.value_or(false))
        price->setValue(line.unitPrice);
    connect(price, &NumberField::valueEdited, this, [this, id](std::optional<double> v) {
        changeLine(id, [&](QuoteLine &l) {
            l.unitPrice = v.value_or(0);
            // The mark belongs to lines from the order library; hand-typed lines never carry it.
            if (l.libraryItemId)
                l.libraryPricePending = !v.has_value();
        });
    });
    connect(price, &QLineEdit::editingFinished, this, [price] { price->setValue(price->value()); });
    fields.tabStops.push_back(price);
    fields.price = price;
}

// Each field in a cell of its own.
QWidget *QuoteEditorDialog::lineCell(QWidget *w, double width)
{
    if (width > 0)
        setEmFixedWidth(w, width);
    auto *holder = new QWidget(m_linesBox);
    auto *l = new QVBoxLayout(holder);
    const double pad = m_compact ? 0.1 : 0.5;
    if (m_compact)
        setStyleProperty(w, "compact", true);
    setEmMargins(l, 0, pad, 0, pad);
    l->addWidget(w);
    return holder;
}

int QuoteEditorDialog::addLineRow(int row, const QuoteLine &line)
{
    const std::string id = line.id;
    const QString lineId = qs(id);
    LineFields fields{id, {}, nullptr, nullptr, nullptr, nullptr};
    // Made in the order Tab takes them: compact, the details come after the line's figures.
    QWidget *nameCell = nullptr;
    QWidget *name = nullptr;
    QWidget *spec = nullptr;
    if (m_compact)
        name = lineTextField(m_linesBox, fields, "lineName", QStringLiteral("品項名稱"), line.name, &QuoteLine::name);
    else {
        nameCell = lineNameCell(line, fields);
        spec = lineTextField(m_linesBox, fields, "lineSpec", QStringLiteral("品項規格"), line.spec, &QuoteLine::spec);
    }
    QWidget *unit = lineTextField(m_linesBox, fields, "lineUnit", QStringLiteral("品項單位"), line.unit, &QuoteLine::unit);
    lineNumberFields(line, fields);

    auto *total = makeLabel(QString(), "strong", m_linesBox);
    total->setObjectName(QStringLiteral("lineTotal"));
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setEmMinimumWidth(total, m_compact ? kCompactTotal : kTotal);
    if (m_compact)
        setStyleProperty(fields.quantity, "compact", true);
    fields.quantity->ensurePolished(); // its height as drawn, compact or not
    total->setMinimumHeight(fields.quantity->sizeHint().height());
    fields.total = total;
    // The amber mark of a figure far beyond the usual; its room is always kept.
    auto *unusual = makeLabel(QStringLiteral("⚠"), nullptr, m_linesBox);
    unusual->setObjectName(QStringLiteral("lineUnusual"));
    unusual->setProperty("unusual", true);
    QSizePolicy keep = unusual->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    unusual->setSizePolicy(keep);
    unusual->hide();
    fields.unusual = unusual;
    auto *totalBox = new QWidget(m_linesBox);
    auto *totalLayout = new QHBoxLayout(totalBox);
    totalLayout->setContentsMargins(0, 0, 0, 0);
    totalLayout->setSpacing(em(0.25));
    totalLayout->addWidget(unusual);
    totalLayout->addWidget(total, 1);

    Button *toggle = nullptr;
    QWidget *details = nullptr;
    if (m_compact) {
        const bool open = m_openDetails.count(id) > 0;
        toggle = new Button(open ? QStringLiteral("▾") : QStringLiteral("▸"), ButtonVariant::Ghost, m_linesBox);
        tagLine(toggle, "lineDetailsToggle", lineId);
        toggle->setProperty("compact", true);
        toggle->setCheckable(true);
        toggle->setChecked(open);
        toggle->setAccessibleName(QStringLiteral("規格與選擇窗材 %1").arg(lineId));
        toggle->setToolTip(line.spec.empty() ? QStringLiteral("規格與選擇窗材") : QStringLiteral("規格：%1").arg(qs(line.spec)));
        fields.tabStops.push_back(toggle);
        spec = lineTextField(m_linesBox, fields, "lineSpec", QStringLiteral("品項規格"), line.spec, &QuoteLine::spec);
        details = lineDetails(line, fields, spec);
        details->setVisible(open);
        connect(toggle, &QPushButton::toggled, this, [this, id, toggle, details](bool on) {
            if (on)
                m_openDetails.insert(id);
            else
                m_openDetails.erase(id);
            toggle->setText(on ? QStringLiteral("▾") : QStringLiteral("▸"));
            details->setVisible(on);
            // Opened at the foot of the body, the details would open out of sight.
            if (on)
                QTimer::singleShot(0, details, [this, toggle, details] { revealInBody(toggle, details); });
        });
    }

    auto *remove = new Button(QStringLiteral("✕"), ButtonVariant::Danger, m_linesBox);
    tagLine(remove, "removeQuoteLine", lineId);
    remove->setAccessibleName(QStringLiteral("刪除此品項"));
    remove->setToolTip(QStringLiteral("刪除此品項"));
    remove->setProperty("compact", true);
    connect(remove, &QPushButton::clicked, this, [this, id] { removeLine(id); });
    fields.tabStops.push_back(remove);

    if (!m_compact) {
        m_lines->addWidget(nameCell, row, 0, Qt::AlignTop);
        m_lines->addWidget(lineCell(spec, 0), row, 1, Qt::AlignTop);
        m_lines->addWidget(lineCell(unit, kUnit), row, 2, Qt::AlignTop);
        m_lines->addWidget(lineCell(fields.quantity, kQuantity), row, 3, Qt::AlignTop);
        m_lines->addWidget(lineCell(fields.price, kPrice), row, 4, Qt::AlignTop);
        m_lines->addWidget(lineCell(totalBox, 0), row, 5, Qt::AlignTop);
        auto *removeCell = lineCell(remove, kDelete);
        removeCell->layout()->setContentsMargins(0, em(0.5), em(0.4), em(0.5));
        m_lines->addWidget(removeCell, row, 6, Qt::AlignTop);
        ++row;
    } else {
        auto *nameHolder = lineCell(name, 0);
        nameHolder->layout()->setContentsMargins(em(0.6), em(0.1), 0, em(0.1));
        m_lines->addWidget(nameHolder, row, 0);
        m_lines->addWidget(lineCell(unit, kUnit), row, 1);
        m_lines->addWidget(lineCell(fields.quantity, kCompactQuantity), row, 2);
        m_lines->addWidget(lineCell(fields.price, kCompactPrice), row, 3);
        m_lines->addWidget(lineCell(totalBox, 0), row, 4);
        m_lines->addWidget(lineCell(toggle, kDelete), row, 5);
        auto *removeCell = lineCell(remove, kDelete);
        removeCell->layout()->setContentsMargins(0, em(0.1), em(0.4), em(0.1));
        m_lines->addWidget(removeCell, row++, 6);
        m_lines->addWidget(details, row++, 0, 1, 7);
    }
    m_lineFields.push_back(std::move(fields));
    return row;
}

void QuoteEditorDialog::fixTabOrder()
{
    // Top to bottom as the dialog reads: the widgets were made at different times, so
    // their creation order is not the reading order.
    QList<QWidget *> chain{m_title, m_validUntil->edit()};
    for (QWidget *w : m_validUntil->findChildren<QWidget *>())
        if (w != m_validUntil->edit() && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    chain << m_fromCatalog;
    if (m_picker) {
        chain << m_picker->tabStops();
        if (auto *cancel = m_pickerArea->findChild<QWidget *>(QStringLiteral("cancelPicker")))
            chain << cancel;
    }
    for (const LineFields &f : m_lineFields)
        chain << f.tabStops;
    chain << m_addLine << m_terms << m_notes << m_discount << m_tax;
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void QuoteEditorDialog::focusLater(QWidget *widget)
{
    // Once the new rows are laid out, so that the dialog scrolls to the right place.
    QPointer<QWidget> target(widget);
    QTimer::singleShot(0, this, [target] {
        if (target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void QuoteEditorDialog::addLine()
{
    QuoteLine line = newQuoteLine();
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
    if (at == m_quote.items.size())
        return;
    change([&](Quote &q) { q.items.erase(q.items.begin() + static_cast<std::ptrdiff_t>(at)); });
    if (m_pickerTarget && *m_pickerTarget == lineId)
        closePicker();
    rebuildLines();
    // The keyboard goes on to the next line, else the one before, else adding a line.
    if (!m_lineFields.empty())
        focusLater(m_lineFields[std::min(at, m_lineFields.size() - 1)].tabStops.front());
    else
        focusLater(m_addLine);
}

void QuoteEditorDialog::openPicker(const std::optional<std::string> &lineId)
{
    m_pickerTarget = lineId;
    if (!m_picker) {
        m_picker = new CatalogPicker(m_library, m_pickerArea);
        connect(m_picker, &CatalogPicker::selected, this, &QuoteEditorDialog::pick);
        connect(m_picker, &CatalogPicker::contentChanged, this, &QuoteEditorDialog::fixTabOrder);
        // On a short screen the search field and the results it found are what must show;
        // once the results have their height (a turn of the event loop on).
        connect(m_picker, &CatalogPicker::contentChanged, this, [this] {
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
    const std::optional<std::optional<std::string>> target = m_pickerTarget;
    m_pickerTarget.reset();
    m_pickerArea->hide();
    if (m_picker) {
        m_picker->deleteLater();
        m_picker = nullptr;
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
        focusLater(m_fromCatalog);
    }
}

void QuoteEditorDialog::pick(const OrderLibraryItem &item)
{
    if (!m_pickerTarget)
        return;
    const std::optional<std::string> target = *m_pickerTarget;
    std::string focusId;
    try {
        change([&](Quote &q) {
            if (target) {
                for (QuoteLine &line : q.items)
                    if (line.id == *target) {
                        line = quoteLineFromLibraryItem(item, line, m_windows, m_rounding);
                        focusId = line.id;
                    }
            } else {
                q.items.push_back(quoteLineFromLibraryItem(item));
                focusId = q.items.back().id;
            }
        });
    } catch (const std::exception &) {
        return; // an inactive item; the picker offers none
    }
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
    if (blocked())
        return;
    emit saved(m_quote);
    dismiss();
}

} // namespace corvane::ui
