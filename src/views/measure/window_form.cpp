/*
 * Builds the card for one window in code and moves values between its fields and the model types.
 * The constructor lays out fields and buttons and wires them to signals; the card saves nothing
 * itself, it only asks. Caption, box labels and save button text start empty and are written by
 * show(), so the card needs a show() call after construction and again when changed() is emitted
 * or the owner's state changes. fill() and reset() write the fields, form() reads them back as raw
 * text plus the unit, and m_unit ties the three together: size texts are always read as being in
 * that unit. Waiting photos live in m_pending, and the rows on screen are rebuilt from it on every
 * change.
 */
#include "views/measure/window_form.h"

#include "model/errors.h"
#include "model/json.h"
#include "model/measurement.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "views/kit/elements.h"
#include "views/kit/input_guards.h"
#include "views/kit/theme.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString unitWord(SizeUnit unit)
{
    return unit == SizeUnit::Mm ? QStringLiteral("毫米") : QStringLiteral("公分");
}

// Decimal keypad on a touch screen; any text may still be typed.
TextInput *sizeInput(const char *name, const QString &accessible, QWidget *parent)
{
    auto *field = new TextInput(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(accessible);
    // Only a hint for the on-screen keyboard, not a validator: a text like "180x220" has to get
    // through for the split in buildSizes() to see it.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

} // namespace

QString measureNumber(double value)
{
    return qs(formatJsNumber(value));
}

WindowForm::WindowForm(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("measureForm"));
    setProperty("role", "card");
    auto *form = new QVBoxLayout(this);
    setEmMargins(form, 1.25);
    setEmSpacing(form, 0.9);
    m_caption = makeLabel(QString(), "heading", this);
    m_caption->setObjectName(QStringLiteral("measureCaption"));
    form->addWidget(m_caption);
    // The order of these calls is the order on the card from top to bottom. All four must run
    // before the loop below and before any show(), because the field pointers have no initial
    // value until their builder has set them.
    buildNames(form);
    buildSizes(form);
    buildSpec(form);
    buildPhotosAndSave(form);
    // Enter in a one-line field saves, as on a phone's keyboard.
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_room), static_cast<QLineEdit *>(m_name),
                             static_cast<QLineEdit *>(m_width), static_cast<QLineEdit *>(m_height),
                             static_cast<QLineEdit *>(m_quantity), static_cast<QLineEdit *>(m_boxWidth),
                             static_cast<QLineEdit *>(m_boxDepth)})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // Enter does not pass through the button, so its state is asked here: this keeps Enter
            // from saving while a save is running or while a width or height is missing, as show()
            // last decided.
            if (m_save->isEnabled())
                emit saveRequested();
        });
}

void WindowForm::buildNames(QVBoxLayout *form)
{
    auto *names = new QGridLayout;
    setEmSpacing(names, 0.75, 0.75);
    m_room = new TextInput(this);
    m_room->setObjectName(QStringLiteral("measureRoom"));
    m_room->setAccessibleName(QStringLiteral("丈量房間"));
    QStringList rooms;
    for (const std::string &room : roomPresets())
        rooms << qs(room);
    auto *completer = new QCompleter(rooms, m_room);
    // Suggestions match anywhere in a preset and ignore case, but they do not limit the field: a
    // room outside the presets is kept as typed.
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    m_room->setCompleter(completer);
    passOnClicksThatCloseSuggestions(completer);
    names->addWidget(new LabeledField(QStringLiteral("房間"), m_room), 0, 0);
    m_name = new TextInput(this);
    m_name->setObjectName(QStringLiteral("measureName"));
    m_name->setAccessibleName(QStringLiteral("窗戶名稱"));
    m_name->setPlaceholderText(QStringLiteral("例：陽台落地窗"));
    names->addWidget(new LabeledField(QStringLiteral("窗戶名稱"), m_name), 0, 1);
    names->setColumnStretch(0, 1);
    names->setColumnStretch(1, 2);
    form->addLayout(names);
}

void WindowForm::buildSizes(QVBoxLayout *form)
{
    auto *sizes = new QGridLayout;
    setEmSpacing(sizes, 0.75, 0.75);
    m_unitChoice = new SelectInput(this);
    m_unitChoice->setObjectName(QStringLiteral("measureUnit"));
    m_unitChoice->setAccessibleName(QStringLiteral("丈量單位"));
    // The first item becomes the current one, so it has to be the unit m_unit starts with, which
    // is Cm.
    m_unitChoice->addItem(QStringLiteral("公分"), QStringLiteral("cm"));
    m_unitChoice->addItem(QStringLiteral("毫米"), QStringLiteral("mm"));
    // Connected after the items are added: the first addItem() changes the current index, and
    // setUnit() works on fields that are not created yet at this point. Any key other than "mm"
    // counts as centimetres.
    connect(m_unitChoice, &QComboBox::currentIndexChanged, this, [this] {
        setUnit(m_unitChoice->currentKey() == "mm" ? SizeUnit::Mm : SizeUnit::Cm);
    });
    sizes->addWidget(new LabeledField(QStringLiteral("輸入單位"), m_unitChoice), 0, 0);
    m_width = sizeInput("measureWidth", QStringLiteral("丈量寬度"), this);
    sizes->addWidget(new LabeledField(QStringLiteral("寬"), m_width), 0, 1);
    m_height = sizeInput("measureHeight", QStringLiteral("丈量高度"), this);
    sizes->addWidget(new LabeledField(QStringLiteral("高"), m_height), 0, 2);
    m_quantity = new TextInput(this);
    m_quantity->setObjectName(QStringLiteral("measureQuantity"));
    m_quantity->setAccessibleName(QStringLiteral("丈量數量"));
    m_quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    sizes->addWidget(new LabeledField(QStringLiteral("數量"), m_quantity), 0, 3);
    // Width shares are 2, 2, 2 and 1, so the quantity gets one seventh of the stretch and the
    // other three two sevenths each.
    for (int c = 0; c < 4; ++c)
        sizes->setColumnStretch(c, c == 3 ? 1 : 2);
    form->addLayout(sizes);
    // Only these two of the size fields report changes, since show() enables the save button by
    // them. The box sizes may stay empty and nothing else on the card depends on their text.
    for (QLineEdit *size : {m_width, m_height})
        connect(size, &QLineEdit::textChanged, this, &WindowForm::changed);
    // "180x220" in 寬 with 高 empty is both sizes; with 高 filled it is refused on saving.
    connect(m_width, &QLineEdit::editingFinished, this, [this] {
        if (!m_height->text().trimmed().isEmpty())
            return;
        // "180x220" leaves 180 here and 220 in 高. Afterwards 高 is filled, so the next
        // editingFinished returns at the check above and the pair is not split twice. Text that
        // cannot be parsed stays as typed. An exception must not leave this slot, because Qt does
        // not support throwing through signal delivery.
        try {
            if (const auto pair = parseSizePair(m_width->text(), m_unit)) {
                m_width->setText(formatSize(pair->width, m_unit));
                m_height->setText(formatSize(pair->height, m_unit));
            }
        } catch (const AppError &) {
            // said when the window is saved
        }
    });
}

void WindowForm::buildSpec(QVBoxLayout *form)
{
    // The curtain's details, in a grey group.
    auto *spec = new QFrame(this);
    spec->setObjectName(QStringLiteral("curtainSpec"));
    spec->setProperty("role", "group");
    auto *specLayout = new QVBoxLayout(spec);
    setEmMargins(specLayout, 1);
    setEmSpacing(specLayout, 0.75);
    specLayout->addWidget(makeLabel(QStringLiteral("窗簾規格"), "strong", spec));
    auto *choices = new QGridLayout;
    setEmSpacing(choices, 0.75, 0.75);
    m_curtainType = new SelectInput(spec);
    m_curtainType->setObjectName(QStringLiteral("measureCurtainType"));
    m_curtainType->setAccessibleName(QStringLiteral("窗簾種類"));
    // The undecided choice carries an empty key, which form() turns into an unset curtainType and
    // fill() selects again for a window without one. The table's own "undecided" entry is skipped
    // below so that the list does not offer it twice.
    m_curtainType->addItem(QStringLiteral("尚未決定"), QString());
    for (const Label &l : curtainTypes())
        if (l.key != "undecided")
            m_curtainType->addItem(QString::fromUtf8(l.text.data(), static_cast<qsizetype>(l.text.size())),
                                   QString::fromUtf8(l.key.data(), static_cast<qsizetype>(l.key.size())));
    choices->addWidget(new LabeledField(QStringLiteral("窗簾種類"), m_curtainType), 0, 0);
    // The second argument is the key chosen at the start. reset() goes back to "standard" for this
    // field only; install method and operation keep what was last chosen.
    m_windowType = SelectInput::fromTable(windowTypes(), "standard", "measureWindowType", spec);
    choices->addWidget(new LabeledField(QStringLiteral("窗型"), m_windowType), 0, 1);
    m_install = SelectInput::fromTable(installMethods(), "unknown", "measureInstall", spec);
    choices->addWidget(new LabeledField(QStringLiteral("安裝方式"), m_install), 1, 0);
    m_operation = SelectInput::fromTable(operations(), "undecided", "measureOperation", spec);
    choices->addWidget(new LabeledField(QStringLiteral("操作方式"), m_operation), 1, 1);
    choices->setColumnStretch(0, 1);
    choices->setColumnStretch(1, 1);
    specLayout->addLayout(choices);
    auto *checks = new QGridLayout;
    setEmSpacing(checks, 1, 0.5);
    const auto check = [&](const QString &text, const char *name, int r, int c) {
        auto *box = new QCheckBox(text, spec);
        box->setObjectName(QString::fromLatin1(name));
        checks->addWidget(box, r, c);
        return box;
    };
    m_floor = check(QStringLiteral("落地"), "measureFloor", 0, 0);
    m_box = check(QStringLiteral("有窗簾盒"), "measureBox", 0, 1);
    m_interference = check(QStringLiteral("有干涉物"), "measureInterference", 0, 2);
    m_motor = check(QStringLiteral("需要馬達"), "measureMotor", 0, 3);
    // An empty fifth column takes the spare width, which keeps the four check boxes together on
    // the left.
    checks->setColumnStretch(4, 1);
    specLayout->addLayout(checks);
    // Both box sizes sit in one widget so that show() can hide them with a single call. Their
    // labels are created empty because the text names the unit, which can change later.
    m_boxSizes = new QWidget(spec);
    auto *boxLayout = new QHBoxLayout(m_boxSizes);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(boxLayout, 0.75);
    m_boxWidth = sizeInput("measureBoxWidth", QStringLiteral("窗簾盒寬"), m_boxSizes);
    m_boxWidth->setPlaceholderText(QStringLiteral("可留空"));
    m_boxWidthField = new LabeledField(QString(), m_boxWidth);
    boxLayout->addWidget(m_boxWidthField);
    m_boxDepth = sizeInput("measureBoxDepth", QStringLiteral("窗簾盒深"), m_boxSizes);
    m_boxDepth->setPlaceholderText(QStringLiteral("可留空"));
    m_boxDepthField = new LabeledField(QString(), m_boxDepth);
    boxLayout->addWidget(m_boxDepthField);
    specLayout->addWidget(m_boxSizes);
    // The only check box that reports a change: it decides whether the box sizes are visible,
    // while the other three alter nothing else on the card.
    connect(m_box, &QCheckBox::toggled, this, &WindowForm::changed);
    form->addWidget(spec);

    m_note = new TextArea(this, 3);
    setEmFixedHeight(m_note, 5.5);
    m_note->setObjectName(QStringLiteral("measureNote"));
    m_note->setPlaceholderText(QStringLiteral("冷氣干涉、把手突出、插座位置等"));
    form->addWidget(new LabeledField(QStringLiteral("現場備註"), m_note));
}

void WindowForm::buildPhotosAndSave(QVBoxLayout *form)
{
    auto *photoButtons = new QHBoxLayout;
    setEmSpacing(photoButtons, 0.75);
    m_camera = new Button(QStringLiteral("拍攝照片"), ButtonVariant::Secondary, this);
    m_camera->setObjectName(QStringLiteral("measureCamera"));
    m_camera->setAccessibleName(QStringLiteral("拍攝丈量照片"));
    // Both photo buttons only pass the request on. Whatever is taken or picked comes back through
    // addPending().
    connect(m_camera, &QPushButton::clicked, this, &WindowForm::cameraRequested);
    photoButtons->addWidget(m_camera);
    m_album = new Button(QStringLiteral("從相簿選取"), ButtonVariant::Secondary, this);
    m_album->setObjectName(QStringLiteral("measureAlbum"));
    m_album->setAccessibleName(QStringLiteral("選取丈量照片"));
    connect(m_album, &QPushButton::clicked, this, &WindowForm::albumRequested);
    photoButtons->addWidget(m_album);
    photoButtons->addStretch(1);
    form->addLayout(photoButtons);
    m_existingPhotos = makeLabel(QString(), "muted", this);
    m_existingPhotos->setObjectName(QStringLiteral("existingPhotos"));
    form->addWidget(m_existingPhotos);
    m_pendingList = new QWidget(this);
    m_pendingList->setObjectName(QStringLiteral("pendingPhotos"));
    m_pendingList->setAccessibleName(QStringLiteral("待存照片"));
    m_pendingRows = new QVBoxLayout(m_pendingList);
    m_pendingRows->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_pendingRows, 0.35);
    form->addWidget(m_pendingList);

    m_save = new Button(QString(), ButtonVariant::Primary, this);
    m_save->setObjectName(QStringLiteral("measureSave"));
    m_save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_save, &QPushButton::clicked, this, &WindowForm::saveRequested);
    form->addWidget(m_save);
    m_cancelEdit = new Button(QStringLiteral("取消修改"), ButtonVariant::Secondary, this);
    m_cancelEdit->setObjectName(QStringLiteral("measureCancelEdit"));
    connect(m_cancelEdit, &QPushButton::clicked, this, &WindowForm::cancelRequested);
    form->addWidget(m_cancelEdit, 0, Qt::AlignLeft);
}

// Brings everything around the fields in line with `shown` and the current field contents, without
// changing a typed value. `shown.edited` is read only during this call and not kept; null means a
// new window is being measured. This overload hides QWidget::show() for callers that hold a
// WindowForm.
void WindowForm::show(const Shown &shown)
{
    m_busy = shown.busy;
    m_caption->setText(shown.caption);
    const bool boxShown = m_box->isChecked();
    // Hiding does not clear: sizes typed before the box was unticked stay in the fields, come back
    // when it is ticked again, and are still handed out by form() beside hasCurtainBox.
    m_boxSizes->setVisible(boxShown);
    m_boxWidthField->setLabel(QStringLiteral("窗簾盒寬（%1）").arg(unitWord(m_unit)));
    m_boxDepthField->setLabel(QStringLiteral("窗簾盒深（%1）").arg(unitWord(m_unit)));
    // Both examples describe the same size, 1800 mm being 180 cm, so that the expected unit can be
    // seen from the empty field.
    m_width->setPlaceholderText(m_unit == SizeUnit::Mm ? QStringLiteral("例如1800") : QStringLiteral("例如180"));
    m_height->setPlaceholderText(m_unit == SizeUnit::Mm ? QStringLiteral("例如2400") : QStringLiteral("例如240"));
    const size_t existing = shown.edited ? shown.edited->photos.size() : 0;
    m_existingPhotos->setVisible(existing > 0);
    m_existingPhotos->setText(QStringLiteral("已有 %1 張照片（要刪照片請到案件頁）。").arg(existing));

    m_save->setText(m_busy          ? QStringLiteral("儲存中…")
                    : shown.edited ? QStringLiteral("更新 %1").arg(qs(shown.edited->code))
                                   : QStringLiteral("儲存並量下一扇"));
    // Blanks count as empty, so a width of "  " keeps the button disabled. Only presence is tested
    // here; "abc" in both fields enables it, and whether the sizes can be read is settled when
    // saving.
    m_save->setEnabled(!m_busy && !m_width->text().trimmed().isEmpty() && !m_height->text().trimmed().isEmpty());
    m_cancelEdit->setVisible(shown.edited != nullptr);
    // While busy nothing can be changed.
    for (QWidget *w : findChildren<QWidget *>())
        if (w != m_save && (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w)
                            || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QPushButton *>(w)))
            w->setEnabled(!m_busy);
}

// Switches the unit and rewrites the four size texts so that they keep meaning the same lengths:
// 180 in centimetres becomes 1800 in millimetres.
void WindowForm::setUnit(SizeUnit unit)
{
    if (unit == m_unit)
        return;
    // Must run while m_unit still holds the old unit, which is what the texts are converted from.
    // Setting width and height already emits changed() in this state, so a listener may briefly
    // see new texts with the old unit; the emit at the end is the one where both agree.
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_width), static_cast<QLineEdit *>(m_height),
                             static_cast<QLineEdit *>(m_boxWidth), static_cast<QLineEdit *>(m_boxDepth)})
        field->setText(convertSizeText(field->text(), m_unit, unit));
    m_unit = unit;
    // Keeps choose() from coming back into setUnit() through the connection made in buildSizes().
    // Only the unit list is silenced, so this form's own changed() below still goes out.
    const QSignalBlocker quiet(m_unitChoice);
    m_unitChoice->choose(unit == SizeUnit::Mm ? "mm" : "cm");
    emit changed();
}

// Collects the fields without checking or converting them. Sizes and quantity stay text, and the
// unit travels along because the size texts mean nothing without it.
MeasurementForm WindowForm::form() const
{
    MeasurementForm f;
    f.room = m_room->text();
    f.name = m_name->text();
    f.width = m_width->text();
    f.height = m_height->text();
    f.unit = m_unit;
    f.installMethod = m_install->currentKey();
    f.note = m_note->toPlainText();
    const std::string curtain = m_curtainType->currentKey();
    // An empty key is the "尚未決定" item; curtainType is then left unset instead of being set to an
    // empty string.
    if (!curtain.empty())
        f.curtainType = curtain;
    f.operation = m_operation->currentKey();
    f.quantity = m_quantity->text();
    f.windowType = m_windowType->currentKey();
    f.isFloorToCeiling = m_floor->isChecked();
    f.hasCurtainBox = m_box->isChecked();
    f.boxWidth = m_boxWidth->text();
    f.boxDepth = m_boxDepth->text();
    f.hasInterference = m_interference->isChecked();
    f.needsMotorControl = m_motor->isChecked();
    return f;
}

// Waiting photos are not touched; clearPending() is the separate step for them. The quantity
// becomes 1 here and not in the constructor, so a new form has an empty quantity until reset() or
// fill() has run.
void WindowForm::reset()
{
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_name), static_cast<QLineEdit *>(m_width),
                             static_cast<QLineEdit *>(m_height), static_cast<QLineEdit *>(m_boxWidth),
                             static_cast<QLineEdit *>(m_boxDepth)})
        field->clear();
    m_note->clear();
    m_quantity->setText(QStringLiteral("1"));
    m_windowType->choose("standard");
    for (QCheckBox *box : {m_floor, m_box, m_interference, m_motor})
        box->setChecked(false);
}

// Stored sizes are in centimetres and are written in the unit now chosen, which itself stays as it
// is. Every field is overwritten, including those reset() keeps, while waiting photos remain.
// Caption, save text and the cancel button follow from show(), not from here.
void WindowForm::fill(const WindowItem &w)
{
    m_room->setText(qs(w.room));
    m_name->setText(qs(w.name));
    m_width->setText(formatSize(w.widthCm, m_unit));
    m_height->setText(formatSize(w.heightCm, m_unit));
    m_quantity->setText(measureNumber(w.quantity));
    m_curtainType->choose(w.curtainType.value_or(std::string()));
    m_windowType->choose(w.windowType);
    m_install->choose(w.installMethod);
    m_operation->choose(w.operation);
    m_floor->setChecked(w.isFloorToCeiling);
    m_box->setChecked(w.hasCurtainBox);
    m_interference->setChecked(w.hasInterference);
    m_motor->setChecked(w.needsMotorControl);
    m_boxWidth->setText(formatSize(w.boxWidthCm, m_unit));
    m_boxDepth->setText(formatSize(w.boxDepthCm, m_unit));
    m_note->setPlainText(qs(w.note));
}

void WindowForm::setRoom(const QString &room)
{
    m_room->setText(room);
}

QLineEdit *WindowForm::roomField() const
{
    return m_room;
}

QLineEdit *WindowForm::widthField() const
{
    return m_width;
}

// Appends behind the photos already waiting, in the order given and without looking for
// duplicates.
void WindowForm::addPending(std::vector<PickedFile> files)
{
    for (PickedFile &file : files)
        m_pending.push_back(std::move(file));
    rebuildPending();
}

void WindowForm::clearPending()
{
    m_pending.clear();
    rebuildPending();
}

void WindowForm::rebuildPending()
{
    // Deleting a layout item does not delete the widget it holds, so the widget goes first and
    // then its item. takeAt(0) returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *old = m_pendingRows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    for (size_t i = 0; i < m_pending.size(); ++i) {
        auto *row = new QWidget(m_pendingList);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        setEmSpacing(rowLayout, 0.5);
        auto *name = new ElidedLabel(m_pending[i].fileName, row);
        name->setObjectName(QStringLiteral("pendingName"));
        // Name and folder share the row equally and are shortened when too long, which keeps a
        // long path from widening the card.
        rowLayout->addWidget(name, 1);
        // Two pictures of one name (IMG_0001.jpg from two folders) told apart by where they are.
        const QString from = m_pending[i].path.isEmpty() ? QStringLiteral("相機")
                                                          : QDir::toNativeSeparators(QFileInfo(m_pending[i].path).absolutePath());
        auto *folder = new ElidedLabel(from, row);
        folder->setObjectName(QStringLiteral("pendingFolder"));
        folder->setProperty("role", "muted");
        // The row shows only the folder, possibly shortened; the tooltip gives the full path with
        // the file name. A photo without a path has nothing more to tell than its camera label.
        folder->setToolTip(m_pending[i].path.isEmpty() ? from : QDir::toNativeSeparators(m_pending[i].path));
        rowLayout->addWidget(folder, 1);
        auto *remove = new Button(QStringLiteral("移除"), ButtonVariant::Danger, row);
        remove->setObjectName(QStringLiteral("removePending"));
        remove->setProperty("compact", true);
        remove->setAccessibleName(QStringLiteral("移除 ") + m_pending[i].fileName);
        // The index stays right because every change rebuilds all rows: with three photos,
        // removing i = 1 erases the second, and the former third gets a new row with i = 1. m_busy
        // is asked as well, since rows added during a save start out enabled until the next
        // show().
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i < m_pending.size() && !m_busy) {
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
                rebuildPending();
                // The row that was clicked no longer exists after the rebuild, so the focus is
                // given to a button that stays on the card.
                m_album->setFocus();
            }
        });
        rowLayout->addWidget(remove);
        m_pendingRows->addWidget(row);
    }
    // Hidden when nothing waits, so that an empty list takes no space between the photo buttons
    // and the save button.
    m_pendingList->setVisible(!m_pending.empty());
}

} // namespace corvane::ui
