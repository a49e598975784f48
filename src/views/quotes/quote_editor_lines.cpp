// The quote editor's lines: the fields of one line, in one row or in the two-row layout,
// and the working of a computed quantity under it.
#include "views/quotes/quote_editor_dialog.h"

#include "views/quotes/quote_line_sizes.h"

#include "model/quotes.h"
#include "model/utf8.h"
#include "views/kit/number_field.h"
#include "views/kit/theme.h"

#include <QGridLayout>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::ui {

using namespace quote_lines;

namespace {

// A field of one line, found by its name and the line's id.
void tagLine(QWidget *w, const char *name, const QString &lineId)
{
    // A name such as "lineQuantity" repeats in each row, so the lineId property is what tells one
    // line's field from another's.
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty("lineId", lineId);
}

} // namespace

// The pointer to member picks which text of QuoteLine the field edits, so name, spec and unit
// share this one builder. Each call also appends the field to fields.tabStops, which makes the
// order of the calls the order Tab follows.
TextInput *QuoteEditorDialog::lineTextField(QWidget *parent, LineFields &fields, const char *name, const QString &label,
                                            const std::string &value, std::string QuoteLine::*member)
{
    // The id is copied because the handler below outlives both the fields reference and this call.
    // Looking the line up by id at each edit also avoids holding a reference into the quote's
    // lines.
    const std::string id = fields.id;
    const QString lineId = qs(id);
    // A text of the line, edited into the copy as typed.
    auto *input = new TextInput(parent);
    tagLine(input, name, lineId);
    input->setAccessibleName(QStringLiteral("%1 %2").arg(label, lineId));
    // Filling the field here writes nothing back to the quote: textEdited is emitted only for the
    // user's typing, not for setText.
    input->setText(qs(value));
    // setText leaves the cursor at the end, which would scroll a long text in a narrow field to
    // its tail. Position 0 shows its beginning.
    input->setCursorPosition(0);
    connect(input, &QLineEdit::textEdited, this,
            [this, id, member](const QString &t) { changeLine(id, [&](QuoteLine &l) { l.*member = u8s(t); }); });
    if (m_compact) {
        // A compact row's fields are narrow: the whole text on hover.
        input->setToolTip(input->text());
        // textChanged, unlike textEdited, also fires when code sets the text, so the tooltip can't
        // fall behind the field.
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
    // Used by both layouts: under the name in the full row, inside the details in a compact one.
    // The caller's layout and parent decide where the widgets land, and they join the tab order in
    // the order they are made here.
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
        // The note starts closed each time the row is built. Unlike the compact details, whose
        // state is kept in m_openDetails, an opened note is not remembered across a rebuild.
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
    // A line with no computed quantity gets neither label nor button, and fields.billing and
    // fields.recompute stay null. Code that reads them must allow for that.
    if (!line.billing)
        return;
    const std::string id = line.id;
    QWidget *parent = cell->parentWidget();
    // Wrapped to the column the name has, never widening it over the 規格 column.
    const auto wrapped = [&](const char *name, const char *role) {
        auto *label = makeLabel(QString(), role, parent);
        tagLine(label, name, qs(id));
        label->setWordWrap(true);
        // The Ignored policy makes the layout disregard the label's own width hint, so a long
        // working wraps in the space the column gives it. The minimum of 8 em set next stops it
        // from collapsing to a sliver.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(em(8));
        cell->addWidget(label);
        return label;
    };
    // Made empty; this function only stores the pointer in the line's fields and does not set the
    // text.
    fields.billing = wrapped("lineBilling", "hint");
    const auto offer = billingRecompute(line, m_windows, m_rounding);
    if (!offer)
        return;
    // The pointer is used unchecked below, so this relies on an offer being made only for a line
    // whose window is in m_windows.
    const WindowItem *window = lineWindow(line, m_windows);
    QLabel *changed = wrapped("lineWindowChanged", "notice-amber");
    // The number of windows is mentioned only when it differs from the one the line was billed
    // for. A window now 120×90 with quantity 2, billed for 1, reads "窗戶尺寸已改為 120×90cm，2 窗"; had it
    // been billed for 2, the text would end at "cm".
    changed->setText(QStringLiteral("窗戶尺寸已改為 %1×%2cm%3")
                         .arg(qs(formatJsNumber(window->widthCm)), qs(formatJsNumber(window->heightCm)),
                              window->quantity != line.billing->windowQuantity
                                  ? QStringLiteral("，%1 窗").arg(qs(formatJsNumber(window->quantity)))
                                  : QString()));
    auto *recompute = new Button(QStringLiteral("重新計算為 %1%2").arg(qs(formatJsNumber(offer->quantity)), qs(line.unit)),
                                 ButtonVariant::Secondary, parent);
    tagLine(recompute, "recomputeQuantity", qs(id));
    recompute->setToolTip(qs(offer->explanation));
    // Only the id is kept, not the offer: the figure on the button is what held when the row was
    // built, and recomputeLine is handed the line to work on afresh.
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
    // Set before valueEdited is connected below, so that filling the field can't count as an edit.
    quantity->setValue(line.quantity);
    connect(quantity, &NumberField::valueEdited, this,
            [this, id](std::optional<double> v) { changeLine(id, [&](QuoteLine &l) { l.quantity = v.value_or(0); }); });
    // The field is set from its own value only once editing ends. Doing so on each keystroke would
    // rewrite the text under the user's cursor.
    connect(quantity, &QLineEdit::editingFinished, this, [quantity] { quantity->setValue(quantity->value()); });
    fields.tabStops.push_back(quantity);
    fields.quantity = quantity;

    auto *price = new NumberField(m_linesBox);
    tagLine(price, "linePrice", lineId);
    price->setAccessibleName(QStringLiteral("品項單價 %1").arg(lineId));
    price->setAlignment(Qt::AlignRight);
    // A line whose price is still pending shows an empty field instead of its stored unitPrice, so
    // that a 0 kept there is not mistaken for a real price.
    if (!line.libraryPricePending.value_or(false))
        price->setValue(line.unitPrice);
    // An emptied field and a typed 0 both store a unitPrice of 0, and the pending mark tells them
    // apart. On a library line, clearing the field sets the mark, while typing 0 or 1200 removes
    // it. On a line without libraryItemId the mark is left as it was.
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
    // A width of 0 leaves the field to the grid's column. Any positive width, in em, is fixed on
    // the field itself and not on the holder, so the padding comes on top of it.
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

// Builds the widgets first and places them afterwards, because creation order sets the tab order
// while the grid position depends on the layout. A full line takes one grid row and a compact one
// takes two, so starting at row 4 gives back 5 or 6. The caller must pass the returned row on to
// the next line.
int QuoteEditorDialog::addLineRow(int row, const QuoteLine &line)
{
    const std::string id = line.id;
    const QString lineId = qs(id);
    // The pointers start null and are filled as the widgets are made; billing and recompute take
    // their null defaults from the struct.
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
    // lineCell sets this property too, but only when the field is placed at the end. The height is
    // measured just below, so the compact style has to be on the field before that.
    if (m_compact)
        setStyleProperty(fields.quantity, "compact", true);
    fields.quantity->ensurePolished(); // its height as drawn, compact or not
    // As tall as the quantity field, the label centres its figure level with the text in the
    // fields beside it, even though full cells are aligned to the top.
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
        // Rows are made anew on a rebuild, so whether the details are open comes from the set of
        // ids, not from an earlier button.
        const bool open = m_openDetails.count(id) > 0;
        toggle = new Button(open ? QStringLiteral("▾") : QStringLiteral("▸"), ButtonVariant::Ghost, m_linesBox);
        tagLine(toggle, "lineDetailsToggle", lineId);
        toggle->setProperty("compact", true);
        toggle->setCheckable(true);
        // Checked before toggled is connected, so restoring an open line does not run the handler
        // and scroll the body to it.
        toggle->setChecked(open);
        toggle->setAccessibleName(QStringLiteral("規格與選擇窗材 %1").arg(lineId));
        toggle->setToolTip(line.spec.empty() ? QStringLiteral("規格與選擇窗材") : QStringLiteral("規格：%1").arg(qs(line.spec)));
        fields.tabStops.push_back(toggle);
        // Made after the toggle so that Tab goes from ▸ into the details it opens. While they are
        // closed the field still exists, only hidden.
        spec = lineTextField(m_linesBox, fields, "lineSpec", QStringLiteral("品項規格"), line.spec, &QuoteLine::spec);
        details = lineDetails(line, fields, spec);
        details->setVisible(open);
        connect(toggle, &QPushButton::toggled, this, [this, id, toggle, details](bool on) {
            if (on)
                m_openDetails.insert(id);
            else
                m_openDetails.erase(id);
            toggle->setText(on ? QStringLiteral("▾") : QStringLiteral("▸"));
            // The zero timer lets the layout give the shown details their place before
            // revealInBody measures them. With details as its context, the call is dropped if the
            // row is destroyed first.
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
        // The name cell goes in without lineCell because it already carries its own margins, with
        // the same 0.5 em at the top. Top alignment keeps the other fields level with the name
        // when the extras below it make the row tall.
        m_lines->addWidget(nameCell, row, 0, Qt::AlignTop);
        m_lines->addWidget(lineCell(spec, 0), row, 1, Qt::AlignTop);
        m_lines->addWidget(lineCell(unit, kUnit), row, 2, Qt::AlignTop);
        m_lines->addWidget(lineCell(fields.quantity, kQuantity), row, 3, Qt::AlignTop);
        m_lines->addWidget(lineCell(fields.price, kPrice), row, 4, Qt::AlignTop);
        m_lines->addWidget(lineCell(totalBox, 0), row, 5, Qt::AlignTop);
        auto *removeCell = lineCell(remove, kDelete);
        // Replaces the margins lineCell set, to add a gap of 0.4 em at the right edge of the row.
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
        // The details span all seven columns in the row after the fields: fields in row 2 put them
        // in row 3, and 4 is returned. They are placed even when closed, so toggling needs only to
        // show or hide them and no row number changes.
        m_lines->addWidget(details, row++, 0, 1, 7);
    }
    // Moved last, since fields is empty afterwards. The handlers above hold their own id and
    // widget pointers and do not refer to it.
    m_lineFields.push_back(std::move(fields));
    return row;
}

} // namespace corvane::ui
