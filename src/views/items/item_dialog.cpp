/*
 * Edits one item in a modal form and hands the result back through confirmed. The constructor
 * fills the fields from its own copy of the item and adds the curtain fields only for templates
 * that have them; otherwise their pointers stay null and later code has to allow for that. A
 * number text is judged by refusalOf(), while check() shows the verdict and splits a width that
 * holds two sizes. Confirming runs checkAll() first, and only when nothing is refused does
 * edited() lay the field values over the copy.
 */
#include "views/items/item_dialog.h"

#include "model/errors.h"
#include "model/field_text.h"
#include "model/industry.h"
#include "model/json.h"
#include "model/measurement.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "views/kit/elements.h"
#include "views/kit/input_guards.h"
#include "views/kit/theme.h"

#include <QCheckBox>
#include <QCompleter>
#include <QGridLayout>

namespace corvane::ui {

// The counterpart of sizeFromField(): a stored 0 shows as an empty field, and an empty field is
// read back as 0, so opening and confirming leaves a missing size missing.
QString sizeFieldText(double value)
{
    return value == 0 ? QString() : qs(formatJsNumber(value));
}

double sizeFromField(const QString &text)
{
    // A text of blanks alone counts as empty as well and never reaches the parser.
    if (text.trimmed().isEmpty())
        return 0;
    return parseSize(text, SizeUnit::Cm);
}

namespace {

// Reads the key stored with the chosen entry, not the label the user sees. With no current entry
// the data is invalid and the key comes out empty.
std::string keyOf(const QComboBox *box)
{
    return u8s(box->currentData().toString());
}

} // namespace

ItemDialog::ItemDialog(const WindowItem &item, const IndustryTemplate &industry, QWidget *opener)
    : ModalDialog(opener, qs(item.code) + u' ' + qs(industry.itemLabel) + QStringLiteral("資料"), true),
      m_item(item), m_curtain(industry.curtainFields), m_grid(new QGridLayout())
{
    setObjectName(QStringLiteral("itemDialog"));
    setEmSpacing(m_grid, 1, 0.9);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    buildNames(industry);
    if (m_curtain) {
        m_windowType = SelectInput::fromTable(windowTypes(), item.windowType, "windowType", this);
        addField(new LabeledField(QStringLiteral("窗型"), m_windowType));
        m_curtainType = new SelectInput(this);
        m_curtainType->setObjectName(QStringLiteral("curtainType"));
        // The entry for no curtain type carries an empty key, which edited() turns back into an
        // unset value.
        m_curtainType->addItem(QStringLiteral("未選"), QString());
        for (const Label &l : curtainTypes())
            m_curtainType->addItem(QString::fromUtf8(l.text.data(), l.text.size()), QString::fromUtf8(l.key.data(), l.key.size()));
        // findData() returns -1 for a key the table lacks; max() turns that into 0, the 未選 entry,
        // so the box always has a current entry.
        m_curtainType->setCurrentIndex(item.curtainType ? std::max(0, m_curtainType->findData(qs(*item.curtainType))) : 0);
        addField(new LabeledField(QStringLiteral("窗簾類型"), m_curtainType));
    }
    m_width = numberField("width", sizeFieldText(item.widthCm));
    addField(new LabeledField(QStringLiteral("寬 (cm)"), m_width));
    m_height = numberField("height", sizeFieldText(item.heightCm));
    addField(new LabeledField(QStringLiteral("高 (cm)"), m_height));
    m_quantity = numberField("quantity", qs(formatJsNumber(item.quantity)));
    addField(new LabeledField(QStringLiteral("數量"), m_quantity));
    if (m_curtain)
        buildCurtainDetails();

    m_note = new TextArea(this, 4);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setPlainText(qs(item.note));
    addField(new LabeledField(m_curtain ? QStringLiteral("備註") : QStringLiteral("規格／備註"), m_note), true);
    body()->addLayout(m_grid);

    // Top to bottom as the dialog reads: the fields moved into their labelled boxes after
    // the tick boxes were made, which put the tick boxes first.
    QWidget *previous = nullptr;
    // Each pair of neighbours is linked in turn: room to name, name to the next field, and so on.
    // A new field needs a place in this list to get its turn in that chain.
    for (QWidget *field : std::initializer_list<QWidget *>{m_room, m_name, m_windowType, m_curtainType, m_width, m_height,
                                                           m_quantity, m_install, m_operation, m_floor, m_box,
                                                           m_interference, m_motor, m_boxWidth, m_boxDepth, m_note}) {
        // Without curtain fields their pointers are null, and the chain closes over the gap: name
        // is followed directly by width.
        if (!field)
            continue;
        if (previous)
            setTabOrder(previous, field);
        previous = field;
    }
    addCancelButton();
    Button *ok = addFooterButton(QStringLiteral("確定"), ButtonVariant::Primary, "confirmItem");
    connect(ok, &QPushButton::clicked, this, [this] {
        // A refused text keeps the dialog open at its field: nothing typed is lost.
        if (QLineEdit *refused = checkAll()) {
            refused->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The values are read before the dialog is dismissed, and the signal goes out after it.
        // ItemsTab::apply() may move the focus into the table, which should not happen while the
        // dialog still holds it.
        const WindowItem item = edited();
        dismiss();
        emit confirmed(item);
    });
}

// m_gridRow is the row being filled; it moves on once the right cell or a full row is taken. A
// full row that meets a half-filled one starts below it and leaves the right cell empty. With
// curtain fields, 操作方式 sits alone in row 4, so the tick boxes go to row 5, the box sizes to row 6
// and the note to row 7.
void ItemDialog::addField(QWidget *field, bool fullRow)
{
    if (fullRow) {
        if (m_grid->itemAtPosition(m_gridRow, 0))
            ++m_gridRow;
        m_grid->addWidget(field, m_gridRow++, 0, 1, 2);
    } else if (!m_grid->itemAtPosition(m_gridRow, 0)) {
        m_grid->addWidget(field, m_gridRow, 0);
    } else {
        m_grid->addWidget(field, m_gridRow++, 1);
    }
}

QWidget *ItemDialog::initialFocus() const
{
    return m_room;
}

TextInput *ItemDialog::numberField(const char *name, const QString &text)
{
    auto *field = new TextInput(this);
    field->setObjectName(QString::fromLatin1(name));
    // Only a hint for on-screen keyboards: other characters can still be typed, so the text has to
    // be checked.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setText(text);
    takeWheelOnlyWithFocus(field);
    // Half a text ("180x") is judged when the field is left; a text that reads clears
    // the reason at once.
    connect(field, &QLineEdit::textEdited, this, [this, field] {
        if (!fieldRefusal(field).isEmpty() && refusalOf(field).isEmpty())
            showFieldRefusal(field, {});
    });
    // Fires when the field loses the focus or Return is pressed. Unlike the handler above, which
    // can only clear a reason, this one can also show a new one.
    connect(field, &QLineEdit::editingFinished, this, [this, field] { check(field); });
    return field;
}

// Judges the text without changing any field; the parsers report a bad text by throwing, and the
// error's message becomes the reason. The width may hold two sizes, but only while the height is
// empty: "180x220" passes then, and is refused once the height reads 200.
QString ItemDialog::refusalOf(const QLineEdit *field) const
{
    const QString text = field->text();
    try {
        if (field == m_quantity)
            parseNumber(text);
        else if (field == m_width && m_height->text().trimmed().isEmpty() && parseSizePair(text, SizeUnit::Cm))
            return {};
        else if (field == m_width && parseSizePair(text, SizeUnit::Cm))
            return QStringLiteral("高已經填了：寬請只填一個尺寸");
        else
            sizeFromField(text);
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

// Also run by checkAll(), so a pair is split even if the width field was never left. Running it
// again changes nothing: after the split the width holds a single size.
void ItemDialog::check(QLineEdit *field)
{
    const QString refusal = refusalOf(field);
    showFieldRefusal(field, refusal);
    // Past this point the field is the width and its text is accepted. If it is a pair,
    // refusalOf() has made sure the height is empty, so the split overwrites no height the user
    // typed.
    if (!refusal.isEmpty() || field != m_width)
        return;
    // "180x220" in 寬 with 高 empty: both sizes where they belong.
    if (const auto pair = parseSizePair(field->text(), SizeUnit::Cm)) {
        m_width->setText(sizeFieldText(pair->width));
        m_height->setText(sizeFieldText(pair->height));
        // setText() does not emit textEdited, so a reason still shown at the height would not
        // clear by itself.
        showFieldRefusal(m_height, {});
    }
}

QLineEdit *ItemDialog::checkAll()
{
    QLineEdit *first = nullptr;
    // The width comes before the height, because checking it may fill the height, which is then
    // judged with its new text.
    for (QLineEdit *field : {m_width, m_height, m_quantity, m_boxWidth, m_boxDepth}) {
        // The box sizes are null without curtain fields. Skipping them here also protects the use
        // of m_box below, which is created together with them.
        if (!field)
            continue;
        check(field);
        // Hidden box sizes are kept as they were, whatever their text.
        const bool hidden = (field == m_boxWidth || field == m_boxDepth) && !m_box->isChecked();
        // The loop goes on after the first refusal, so every field shows its own reason while the
        // focus goes to the topmost.
        if (!first && !hidden && !fieldRefusal(field).isEmpty())
            first = field;
    }
    return first;
}

// The room (with the template's presets) and the item's name.
void ItemDialog::buildNames(const IndustryTemplate &industry)
{
    m_room = new TextInput(this);
    m_room->setObjectName(QStringLiteral("room"));
    m_room->setText(qs(m_item.room));
    QStringList presets;
    for (const std::string &preset : industry.roomPresets)
        presets << qs(preset);
    auto *completer = new QCompleter(presets, m_room);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // A typed part matches anywhere in a preset, not only at its start. The presets are
    // suggestions; any other room name is stored as typed.
    completer->setFilterMode(Qt::MatchContains);
    m_room->setCompleter(completer);
    passOnClicksThatCloseSuggestions(completer);
    addField(new LabeledField(QStringLiteral("空間"), m_room));

    m_name = new TextInput(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setText(qs(m_item.name));
    if (!m_curtain)
        m_name->setPlaceholderText(QStringLiteral("例：鞋櫃、廚房給水配管"));
    addField(new LabeledField(qs(industry.itemLabel) + QStringLiteral("名稱"), m_name));
}

// Install method, operation, the four marks and the box's sizes.
void ItemDialog::buildCurtainDetails()
{
    const WindowItem &item = m_item;
    m_install = SelectInput::fromTable(installMethods(), item.installMethod, "installMethod", this);
    addField(new LabeledField(QStringLiteral("安裝方式"), m_install));
    m_operation = SelectInput::fromTable(operations(), item.operation, "operation", this);
    addField(new LabeledField(QStringLiteral("操作方式"), m_operation));

    auto *flags = new QWidget(this);
    auto *flagGrid = new QGridLayout(flags);
    flagGrid->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(flagGrid, 1, 0.5);
    // Places one tick box at row r and column c of the flag grid and returns it for the member
    // that edited() reads.
    const auto box = [&](const QString &text, const char *name, bool on, int r, int c) {
        auto *check = new QCheckBox(text, flags);
        check->setObjectName(QString::fromLatin1(name));
        check->setChecked(on);
        flagGrid->addWidget(check, r, c);
        return check;
    };
    m_floor = box(QStringLiteral("落地"), "floorToCeiling", item.isFloorToCeiling, 0, 0);
    m_box = box(QStringLiteral("有窗簾盒"), "curtainBox", item.hasCurtainBox, 0, 1);
    m_interference = box(QStringLiteral("有干涉物（冷氣、櫃體…）"), "interference", item.hasInterference, 1, 0);
    m_motor = box(QStringLiteral("需要馬達"), "motor", item.needsMotorControl, 1, 1);
    addField(flags, true);

    // Shown only while the box is ticked; unticking keeps the values in the item.
    m_boxSizes = new QWidget(this);
    // Both sizes share one container, so a single setVisible() shows or hides them together with
    // their labels.
    auto *boxRow = new QHBoxLayout(m_boxSizes);
    boxRow->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(boxRow, 1);
    m_boxWidth = numberField("boxWidth", sizeFieldText(item.boxWidthCm));
    boxRow->addWidget(new LabeledField(QStringLiteral("窗簾盒寬 (cm)"), m_boxWidth), 1);
    m_boxDepth = numberField("boxDepth", sizeFieldText(item.boxDepthCm));
    boxRow->addWidget(new LabeledField(QStringLiteral("窗簾盒深 (cm)"), m_boxDepth), 1);
    // toggled fires only on a change, so the starting state is set by hand.
    m_boxSizes->setVisible(item.hasCurtainBox);
    connect(m_box, &QCheckBox::toggled, m_boxSizes, &QWidget::setVisible);
    addField(m_boxSizes, true);
}

WindowItem ItemDialog::edited() const
{
    // Starting from the original keeps everything the form has no field for, such as the id, the
    // code and the photos. ItemsTab::apply() finds the item to replace by that id.
    WindowItem item = m_item;
    item.room = u8s(m_room->text());
    item.name = u8s(m_name->text());
    // A field whose text is refused keeps the item's value.
    const auto size = [](const QLineEdit *field, double kept) {
        try {
            return sizeFromField(field->text());
        } catch (const AppError &) {
            return kept;
        }
    };
    item.widthCm = size(m_width, item.widthCm);
    item.heightCm = size(m_height, item.heightCm);
    // At least 1; an emptied field is 1; a fraction stays as typed.
    try {
        // An emptied field and "0" both give 1, while "2.5" stays 2.5. A refused text throws
        // before the assignment, so the stored quantity remains.
        item.quantity = std::max(1.0, parseNumber(m_quantity->text()).value_or(1));
    } catch (const AppError &) {
    }
    item.note = u8s(m_note->toPlainText());
    // The pointers used here are null for other templates, whose items keep whatever curtain
    // values they hold.
    if (m_curtain) {
        item.windowType = keyOf(m_windowType);
        const std::string curtain = keyOf(m_curtainType);
        item.curtainType = curtain.empty() ? std::nullopt : std::optional<std::string>(curtain);
        item.installMethod = keyOf(m_install);
        item.operation = keyOf(m_operation);
        item.isFloorToCeiling = m_floor->isChecked();
        item.hasCurtainBox = m_box->isChecked();
        item.hasInterference = m_interference->isChecked();
        item.needsMotorControl = m_motor->isChecked();
        // Read even when the box is unticked: the hidden fields still hold their texts, and a
        // refused one falls back to the stored size.
        item.boxWidthCm = size(m_boxWidth, item.boxWidthCm);
        item.boxDepthCm = size(m_boxDepth, item.boxDepthCm);
    }
    return item;
}

} // namespace corvane::ui
