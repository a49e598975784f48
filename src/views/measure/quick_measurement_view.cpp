#include "views/measure/quick_measurement_view.h"

#include "model/errors.h"
#include "model/json.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "store/job.h"
#include "views/cases/new_case_dialog.h"
#include "views/shell/elements.h"
#include "views/shell/services.h"
#include "views/shell/theme.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QGridLayout>
#include <QVBoxLayout>

namespace corvane::ui {

const QString QuickMeasurementView::kNewCase = QStringLiteral("\x01new");

namespace {

constexpr qint64 kMaxPhotoBytes = 20 * 1024 * 1024;
constexpr size_t kMaxPhotos = 6;

const QString kPictureFilter = QStringLiteral("圖片 (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif *.bmp "
                                              "*.JPG *.JPEG *.PNG *.HEIC *.HEIF *.WEBP *.GIF *.BMP)");

QString unitWord(SizeUnit unit)
{
    return unit == SizeUnit::Mm ? QStringLiteral("毫米") : QStringLiteral("公分");
}

QString number(double value)
{
    return qs(formatJsNumber(value));
}

// Decimal keypad on a touch screen; any text may still be typed.
TextInput *sizeInput(const char *name, const QString &accessible, QWidget *parent)
{
    auto *field = new TextInput(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(accessible);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

QString windowSummary(const WindowItem &w)
{
    QString line = number(w.widthCm) + u'×' + number(w.heightCm) + QStringLiteral("cm");
    if (w.quantity > 1)
        line += QStringLiteral(" × ") + number(w.quantity);
    line += QStringLiteral("｜") + (w.curtainType ? qs(labelOf(curtainTypes(), *w.curtainType)) : QStringLiteral("簾型未定"));
    line += QStringLiteral("｜") + qs(labelOf(installMethods(), w.installMethod));
    if (!w.photos.empty())
        line += QStringLiteral("｜%1 張照片").arg(w.photos.size());
    return line;
}

} // namespace

QuickMeasurementView::QuickMeasurementView(const PageContext &context, const QString &caseId, QWidget *parent)
    : Page(context, parent)
{
    setObjectName(QStringLiteral("quickMeasurement"));
    auto *outer = new QVBoxLayout(this);
    usePageMargins(outer);
    auto *column = new QWidget(this);
    // Made for a phone held at the window: one column, never wider than reads well.
    setEmMaximumWidth(column, 52);
    // In a row rather than aligned: an aligned item is measured for the whole width, and
    // its wrapped lines would then be given too little height.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column, 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 1);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(em(0.25));
    heading->addWidget(makeLabel(QStringLiteral("快速丈量"), "title", column));
    auto *lead = makeLabel(QStringLiteral("捲尺量好後輸入尺寸與窗簾規格，拍照留存；儲存後可接著記錄下一扇窗。尺寸不會自動改成下單尺寸。"),
                           "muted", column);
    lead->setWordWrap(true);
    heading->addWidget(lead);
    layout->addLayout(heading);

    m_status = new StatusLine(column);
    m_status->setObjectName(QStringLiteral("measureStatus"));
    layout->addWidget(m_status);

    m_case = new SelectInput(column);
    m_case->setObjectName(QStringLiteral("measureCase"));
    m_case->setAccessibleName(QStringLiteral("丈量案件"));
    layout->addWidget(new LabeledField(QStringLiteral("案件"), m_case));
    connect(m_case, &QComboBox::currentIndexChanged, this, [this] { chooseCase(m_case->currentData().toString()); });

    m_newCase = new QFrame(column);
    m_newCase->setObjectName(QStringLiteral("newCaseOnSite"));
    m_newCase->setProperty("role", "card");
    auto *newCaseLayout = new QVBoxLayout(m_newCase);
    setEmMargins(newCaseLayout, 1);
    const auto &assignees = store()->settings() ? store()->settings()->assignees : std::vector<std::string>();
    m_caseForm = new QuickCaseForm(store(), assignees.empty() ? std::string() : assignees.front(), m_newCase);
    newCaseLayout->addWidget(m_caseForm);
    connect(m_caseForm, &QuickCaseForm::created, this, [this](const QString &id) {
        rebuildCaseChoice();
        chooseCase(id);
        m_room->setFocus();
    });
    layout->addWidget(m_newCase);

    // --- the form of one window ---
    m_formFrame = new QFrame(column);
    m_formFrame->setObjectName(QStringLiteral("measureForm"));
    m_formFrame->setProperty("role", "card");
    auto *form = new QVBoxLayout(m_formFrame);
    setEmMargins(form, 1.25);
    setEmSpacing(form, 0.9);
    m_caption = makeLabel(QString(), "heading", m_formFrame);
    m_caption->setObjectName(QStringLiteral("measureCaption"));
    form->addWidget(m_caption);

    auto *names = new QGridLayout;
    setEmSpacing(names, 0.75, 0.75);
    m_room = new TextInput(m_formFrame);
    m_room->setObjectName(QStringLiteral("measureRoom"));
    m_room->setAccessibleName(QStringLiteral("丈量房間"));
    QStringList rooms;
    for (const std::string &room : roomPresets())
        rooms << qs(room);
    auto *completer = new QCompleter(rooms, m_room);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    m_room->setCompleter(completer);
    names->addWidget(new LabeledField(QStringLiteral("房間"), m_room), 0, 0);
    m_name = new TextInput(m_formFrame);
    m_name->setObjectName(QStringLiteral("measureName"));
    m_name->setAccessibleName(QStringLiteral("窗戶名稱"));
    m_name->setPlaceholderText(QStringLiteral("例：陽台落地窗"));
    names->addWidget(new LabeledField(QStringLiteral("窗戶名稱"), m_name), 0, 1);
    names->setColumnStretch(0, 1);
    names->setColumnStretch(1, 2);
    form->addLayout(names);

    auto *sizes = new QGridLayout;
    setEmSpacing(sizes, 0.75, 0.75);
    m_unitChoice = new SelectInput(m_formFrame);
    m_unitChoice->setObjectName(QStringLiteral("measureUnit"));
    m_unitChoice->setAccessibleName(QStringLiteral("丈量單位"));
    m_unitChoice->addItem(QStringLiteral("公分"), QStringLiteral("cm"));
    m_unitChoice->addItem(QStringLiteral("毫米"), QStringLiteral("mm"));
    connect(m_unitChoice, &QComboBox::currentIndexChanged, this, [this] {
        setUnit(m_unitChoice->currentKey() == "mm" ? SizeUnit::Mm : SizeUnit::Cm);
    });
    sizes->addWidget(new LabeledField(QStringLiteral("輸入單位"), m_unitChoice), 0, 0);
    m_width = sizeInput("measureWidth", QStringLiteral("丈量寬度"), m_formFrame);
    sizes->addWidget(new LabeledField(QStringLiteral("寬"), m_width), 0, 1);
    m_height = sizeInput("measureHeight", QStringLiteral("丈量高度"), m_formFrame);
    sizes->addWidget(new LabeledField(QStringLiteral("高"), m_height), 0, 2);
    m_quantity = new TextInput(m_formFrame);
    m_quantity->setObjectName(QStringLiteral("measureQuantity"));
    m_quantity->setAccessibleName(QStringLiteral("丈量數量"));
    m_quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    sizes->addWidget(new LabeledField(QStringLiteral("數量"), m_quantity), 0, 3);
    for (int c = 0; c < 4; ++c)
        sizes->setColumnStretch(c, c == 3 ? 1 : 2);
    form->addLayout(sizes);
    for (QLineEdit *size : {m_width, m_height})
        connect(size, &QLineEdit::textChanged, this, &QuickMeasurementView::refresh);

    // The curtain's details, in a grey group.
    auto *spec = new QFrame(m_formFrame);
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
    m_curtainType->addItem(QStringLiteral("尚未決定"), QString());
    for (const Label &l : curtainTypes())
        if (l.key != "undecided")
            m_curtainType->addItem(QString::fromUtf8(l.text.data(), static_cast<qsizetype>(l.text.size())),
                                   QString::fromUtf8(l.key.data(), static_cast<qsizetype>(l.key.size())));
    choices->addWidget(new LabeledField(QStringLiteral("窗簾種類"), m_curtainType), 0, 0);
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
    checks->setColumnStretch(4, 1);
    specLayout->addLayout(checks);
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
    connect(m_box, &QCheckBox::toggled, this, &QuickMeasurementView::refresh);
    form->addWidget(spec);

    m_note = new TextArea(m_formFrame, 3);
    setEmFixedHeight(m_note, 5.5);
    m_note->setObjectName(QStringLiteral("measureNote"));
    m_note->setPlaceholderText(QStringLiteral("冷氣干涉、把手突出、插座位置等"));
    form->addWidget(new LabeledField(QStringLiteral("現場備註"), m_note));

    auto *photoButtons = new QHBoxLayout;
    setEmSpacing(photoButtons, 0.75);
    m_camera = new Button(QStringLiteral("拍攝照片"), ButtonVariant::Secondary, m_formFrame);
    m_camera->setObjectName(QStringLiteral("measureCamera"));
    m_camera->setAccessibleName(QStringLiteral("拍攝丈量照片"));
    connect(m_camera, &QPushButton::clicked, this, &QuickMeasurementView::takePhoto);
    photoButtons->addWidget(m_camera);
    m_album = new Button(QStringLiteral("從相簿選取"), ButtonVariant::Secondary, m_formFrame);
    m_album->setObjectName(QStringLiteral("measureAlbum"));
    m_album->setAccessibleName(QStringLiteral("選取丈量照片"));
    connect(m_album, &QPushButton::clicked, this, &QuickMeasurementView::pickPhotos);
    photoButtons->addWidget(m_album);
    photoButtons->addStretch(1);
    form->addLayout(photoButtons);
    m_existingPhotos = makeLabel(QString(), "muted", m_formFrame);
    m_existingPhotos->setObjectName(QStringLiteral("existingPhotos"));
    form->addWidget(m_existingPhotos);
    m_pendingList = new QWidget(m_formFrame);
    m_pendingList->setObjectName(QStringLiteral("pendingPhotos"));
    m_pendingList->setAccessibleName(QStringLiteral("待存照片"));
    m_pendingRows = new QVBoxLayout(m_pendingList);
    m_pendingRows->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(m_pendingRows, 0.35);
    form->addWidget(m_pendingList);

    m_save = new Button(QString(), ButtonVariant::Primary, m_formFrame);
    m_save->setObjectName(QStringLiteral("measureSave"));
    m_save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_save, &QPushButton::clicked, this, &QuickMeasurementView::save);
    form->addWidget(m_save);
    m_cancelEdit = new Button(QStringLiteral("取消修改"), ButtonVariant::Secondary, m_formFrame);
    m_cancelEdit->setObjectName(QStringLiteral("measureCancelEdit"));
    connect(m_cancelEdit, &QPushButton::clicked, this, &QuickMeasurementView::cancelEditing);
    form->addWidget(m_cancelEdit, 0, Qt::AlignLeft);
    // Enter in a one-line field saves, as on a phone's keyboard.
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_room), static_cast<QLineEdit *>(m_name),
                             static_cast<QLineEdit *>(m_width), static_cast<QLineEdit *>(m_height),
                             static_cast<QLineEdit *>(m_quantity), static_cast<QLineEdit *>(m_boxWidth),
                             static_cast<QLineEdit *>(m_boxDepth)})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (m_save->isEnabled())
                save();
        });
    layout->addWidget(m_formFrame);

    // --- the windows measured so far ---
    m_listSection = new QFrame(column);
    m_listSection->setObjectName(QStringLiteral("measuredList"));
    m_listSection->setAccessibleName(QStringLiteral("已量清單"));
    auto *listLayout = new QVBoxLayout(m_listSection);
    listLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(listLayout, 0.5);
    auto *listHead = new QHBoxLayout;
    listHead->addWidget(makeLabel(QStringLiteral("已量清單"), "heading", m_listSection));
    listHead->addStretch(1);
    m_summary = makeLabel(QString(), "muted", m_listSection);
    m_summary->setObjectName(QStringLiteral("measuredSummary"));
    listHead->addWidget(m_summary);
    listLayout->addLayout(listHead);
    m_rows = new QFrame(m_listSection);
    m_rows->setProperty("role", "card");
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    listLayout->addWidget(m_rows);
    layout->addWidget(m_listSection);

    resetForm();
    // Room, unit, install method, curtain type and operation start as on a first visit.
    m_room->setText(QStringLiteral("客廳"));
    connect(store(), &AppStore::changed, this, [this] {
        rebuildCaseChoice();
        refresh();
    });
    rebuildCaseChoice();
    chooseCase(caseId);
}

QWidget *QuickMeasurementView::initialFocus() const
{
    return m_case;
}

void QuickMeasurementView::start(const PageStart &start)
{
    if (start.dialog == u"new-case")
        chooseCase(kNewCase);
}

const CaseEntry *QuickMeasurementView::chosenEntry() const
{
    if (m_chosen.isEmpty() || m_chosen == kNewCase)
        return nullptr;
    return store()->findCase(m_chosen);
}

void QuickMeasurementView::rebuildCaseChoice()
{
    const QSignalBlocker quiet(m_case);
    m_case->clear();
    m_case->addItem(QStringLiteral("請選擇案件"), QString());
    m_case->addItem(QStringLiteral("＋ 現場開新案件"), kNewCase);
    // The store's order: most recently changed first, every status.
    for (const CaseEntry &entry : store()->cases())
        m_case->addItem(qs(entry.record.title) + QStringLiteral("（") + qs(entry.record.id) + QStringLiteral("）"),
                        qs(entry.record.id));
    const int index = m_case->findData(m_chosen);
    if (index < 0 && !m_chosen.isEmpty()) {
        // The case went away (deleted elsewhere): nothing is chosen any more.
        m_chosen.clear();
        m_editing.reset();
        m_pending.clear();
        rebuildPending();
    }
    m_case->setCurrentIndex(std::max(0, index));
}

void QuickMeasurementView::chooseCase(const QString &value)
{
    const int index = m_case->findData(value);
    const QString chosen = index >= 0 ? value : QString();
    if (m_case->currentIndex() != std::max(0, index)) {
        const QSignalBlocker quiet(m_case);
        m_case->setCurrentIndex(std::max(0, index));
    }
    // The form keeps its values; editing, the status line and pending photos end.
    m_chosen = chosen;
    m_editing.reset();
    m_pending.clear();
    m_status->setMessage({});
    rebuildPending();
    refresh();
}

const WindowItem *QuickMeasurementView::editedWindow() const
{
    const CaseEntry *entry = chosenEntry();
    if (!entry || !m_editing)
        return nullptr;
    for (const WindowItem &w : entry->record.windows)
        if (w.id == *m_editing)
            return &w;
    return nullptr;
}

void QuickMeasurementView::refresh()
{
    const CaseEntry *entry = chosenEntry();
    m_newCase->setVisible(m_chosen == kNewCase);
    m_formFrame->setVisible(entry != nullptr);
    m_listSection->setVisible(entry != nullptr);
    const WindowItem *edited = editedWindow();
    if (m_editing && entry && !edited)
        m_editing.reset(); // removed elsewhere meanwhile
    if (entry)
        m_caption->setText(edited ? QStringLiteral("修改 %1").arg(qs(edited->code))
                                  : QStringLiteral("新增第 %1 扇").arg(entry->record.windows.size() + 1));
    const bool boxShown = m_box->isChecked();
    m_boxSizes->setVisible(boxShown);
    m_boxWidthField->setLabel(QStringLiteral("窗簾盒寬（%1）").arg(unitWord(m_unit)));
    m_boxDepthField->setLabel(QStringLiteral("窗簾盒深（%1）").arg(unitWord(m_unit)));
    m_width->setPlaceholderText(m_unit == SizeUnit::Mm ? QStringLiteral("例如1800") : QStringLiteral("例如180"));
    m_height->setPlaceholderText(m_unit == SizeUnit::Mm ? QStringLiteral("例如2400") : QStringLiteral("例如240"));
    const size_t existing = edited ? edited->photos.size() : 0;
    m_existingPhotos->setVisible(existing > 0);
    m_existingPhotos->setText(QStringLiteral("已有 %1 張照片（要刪照片請到案件頁）。").arg(existing));

    m_save->setText(m_busy ? QStringLiteral("儲存中…")
                    : edited ? QStringLiteral("更新 %1").arg(qs(edited->code))
                             : QStringLiteral("儲存並量下一扇"));
    m_save->setEnabled(!m_busy && !m_width->text().trimmed().isEmpty() && !m_height->text().trimmed().isEmpty());
    m_cancelEdit->setVisible(edited != nullptr);
    // While busy nothing can be changed: the case, the form and the list.
    m_case->setEnabled(!m_busy);
    for (QWidget *w : m_formFrame->findChildren<QWidget *>())
        if (w != m_save && (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w)
                            || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QPushButton *>(w)))
            w->setEnabled(!m_busy);
    rebuildList();
}

void QuickMeasurementView::rebuildList()
{
    while (QLayoutItem *old = m_rowsLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    const CaseEntry *entry = chosenEntry();
    if (!entry)
        return;
    const std::vector<WindowItem> &windows = entry->record.windows;
    double pieces = 0;
    for (const WindowItem &w : windows)
        pieces += w.quantity;
    if (windows.empty())
        m_summary->setText(QStringLiteral("尚未丈量"));
    else if (pieces != static_cast<double>(windows.size()))
        m_summary->setText(QStringLiteral("共 %1 筆，數量合計 %2").arg(windows.size()).arg(number(pieces)));
    else
        m_summary->setText(QStringLiteral("共 %1 筆").arg(windows.size()));
    m_rows->setVisible(!windows.empty());

    for (size_t i = 0; i < windows.size(); ++i) {
        const WindowItem &w = windows[i];
        auto *row = new QFrame(m_rows);
        row->setObjectName(QStringLiteral("measuredRow"));
        row->setProperty("role", i + 1 < windows.size() ? "listRow" : "listRowLast");
        row->setProperty("editing", m_editing && *m_editing == w.id);
        auto *rowLayout = new QHBoxLayout(row);
        setEmMargins(rowLayout, 1, 0.6, 1, 0.6);
        setEmSpacing(rowLayout, 0.75);
        auto *text = new QVBoxLayout;
        text->setSpacing(em(0.15));
        auto *first = makeLabel(qs(w.code) + QStringLiteral("　") + qs(w.room) + QStringLiteral("・") + qs(w.name), "strong", row);
        first->setObjectName(QStringLiteral("measuredTitle"));
        first->setWordWrap(true);
        text->addWidget(first);
        auto *second = makeLabel(windowSummary(w), "muted", row);
        second->setObjectName(QStringLiteral("measuredDetail"));
        second->setWordWrap(true);
        text->addWidget(second);
        rowLayout->addLayout(text, 1);
        const std::string id = w.id;
        auto *edit = new Button(QStringLiteral("修改"), ButtonVariant::Secondary, row);
        edit->setObjectName(QStringLiteral("editMeasured"));
        edit->setProperty("tone", "blue");
        edit->setAccessibleName(QStringLiteral("修改 ") + qs(w.code));
        edit->setEnabled(!m_busy);
        connect(edit, &QPushButton::clicked, this, [this, id] { editWindow(id); });
        rowLayout->addWidget(edit, 0, Qt::AlignVCenter);
        auto *remove = new Button(QStringLiteral("刪除"), ButtonVariant::Danger, row);
        remove->setObjectName(QStringLiteral("deleteMeasured"));
        remove->setAccessibleName(QStringLiteral("刪除 ") + qs(w.code));
        remove->setEnabled(!m_busy);
        connect(remove, &QPushButton::clicked, this, [this, id] { deleteWindow(id); });
        rowLayout->addWidget(remove, 0, Qt::AlignVCenter);
        m_rowsLayout->addWidget(row);
    }
}

void QuickMeasurementView::rebuildPending()
{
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
        rowLayout->addWidget(name, 1);
        auto *remove = new Button(QStringLiteral("移除"), ButtonVariant::Danger, row);
        remove->setObjectName(QStringLiteral("removePending"));
        remove->setProperty("compact", true);
        remove->setAccessibleName(QStringLiteral("移除 ") + m_pending[i].fileName);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i < m_pending.size() && !m_busy) {
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
                rebuildPending();
                m_album->setFocus();
            }
        });
        rowLayout->addWidget(remove);
        m_pendingRows->addWidget(row);
    }
    m_pendingList->setVisible(!m_pending.empty());
}

void QuickMeasurementView::setUnit(SizeUnit unit)
{
    if (unit == m_unit)
        return;
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_width), static_cast<QLineEdit *>(m_height),
                             static_cast<QLineEdit *>(m_boxWidth), static_cast<QLineEdit *>(m_boxDepth)})
        field->setText(convertSizeText(field->text(), m_unit, unit));
    m_unit = unit;
    const QSignalBlocker quiet(m_unitChoice);
    m_unitChoice->choose(unit == SizeUnit::Mm ? "mm" : "cm");
    refresh();
}

MeasurementForm QuickMeasurementView::form() const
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

void QuickMeasurementView::resetForm()
{
    // Room, unit, install method, curtain type and operation stay for the next window.
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_name), static_cast<QLineEdit *>(m_width),
                             static_cast<QLineEdit *>(m_height), static_cast<QLineEdit *>(m_boxWidth),
                             static_cast<QLineEdit *>(m_boxDepth)})
        field->clear();
    m_note->clear();
    m_quantity->setText(QStringLiteral("1"));
    m_windowType->choose("standard");
    for (QCheckBox *box : {m_floor, m_box, m_interference, m_motor})
        box->setChecked(false);
    refresh();
}

void QuickMeasurementView::endEditing()
{
    m_editing.reset();
    m_pending.clear();
    rebuildPending();
    resetForm();
}

void QuickMeasurementView::cancelEditing()
{
    if (m_busy)
        return;
    endEditing();
    m_width->setFocus();
}

void QuickMeasurementView::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
    emit busyChanged();
}

void QuickMeasurementView::editWindow(const std::string &windowId)
{
    const CaseEntry *entry = chosenEntry();
    if (!entry || m_busy)
        return;
    const auto found = std::find_if(entry->record.windows.begin(), entry->record.windows.end(),
                                    [&](const WindowItem &w) { return w.id == windowId; });
    if (found == entry->record.windows.end())
        return;
    const WindowItem w = *found;
    m_editing = windowId;
    m_pending.clear();
    rebuildPending();
    m_status->setMessage({});
    m_room->setText(qs(w.room));
    m_name->setText(qs(w.name));
    m_width->setText(formatSize(w.widthCm, m_unit));
    m_height->setText(formatSize(w.heightCm, m_unit));
    m_quantity->setText(number(w.quantity));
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
    refresh();
    m_width->setFocus();
    m_width->selectAll();
}

void QuickMeasurementView::save()
{
    const CaseEntry *entry = chosenEntry();
    const std::optional<CaseFiles> files = store()->caseFiles();
    if (!entry || !files || m_busy)
        return;
    setBusy(true);
    m_status->setMessage({});
    AppStore *appStore = store();
    const bool adding = !m_editing;
    WindowItem window;
    try {
        const WindowItem fields = windowFromForm(form());
        if (adding) {
            window = fields;
            window.id = makeWindowItem().id;
            window.code = firstFreeItemCode(entry->record.windows, "W");
            window.photos.clear();
        } else {
            const WindowItem *old = editedWindow();
            if (!old)
                throw AppError(QStringLiteral("這扇窗已被刪除，請重新選擇"));
            window = fields;
            window.id = old->id;
            window.code = old->code;
            window.photos = old->photos;
            window.extra = old->extra;
            // Unticking the box keeps its sizes, as in the item editor.
            if (!fields.hasCurtainBox) {
                window.boxWidthCm = old->boxWidthCm;
                window.boxDepthCm = old->boxDepthCm;
            }
        }
    } catch (const AppError &e) {
        appStore->notify(e.message().isEmpty() ? QStringLiteral("儲存失敗，請保留輸入並重試") : e.message(),
                         QStringLiteral("error"));
        setBusy(false);
        return;
    }

    std::vector<FileToStore> toStore;
    for (const PickedFile &photo : m_pending)
        toStore.push_back({photo, qs(window.code) + u'_' + photo.fileName});
    const CaseRecord loaded = entry->record;
    QPointer<QuickMeasurementView> self(this);
    // The store owns the work: a save under way finishes even when the screen is left.
    storeCaseFiles(
        appStore, *files, entry->folder, QStringLiteral("photos"), std::move(toStore), false,
        [appStore, self, loaded, window, adding](std::vector<StoredFile> stored) mutable {
            const QString caseId = qs(loaded.id);
            for (const StoredFile &file : stored) {
                CaseAttachment photo = makeAttachment(u8s(file.relativePath), u8s(file.picked.fileName),
                                                      u8s(file.picked.mimeType), file.picked.size,
                                                      appStore->clock().timestamp());
                photo.note = "快速丈量現場照片";
                photo.category = "front";
                photo.width = 0;
                photo.height = 0;
                window.photos.push_back(photo);
            }
            bool saved = false;
            try {
                // No case editor is open beside this screen: the change goes onto the
                // version the form was filled against.
                saveCaseChange(
                    *appStore, nullptr, caseId,
                    [&](CaseRecord &r) {
                        auto it = std::find_if(r.windows.begin(), r.windows.end(),
                                               [&](const WindowItem &w) { return w.id == window.id; });
                        if (it != r.windows.end())
                            *it = window;
                        else
                            r.windows.push_back(window);
                        r.windowOrderItems = syncOrderItems(r.windows, r.windowOrderItems, &expandCurtainOrderItems);
                    },
                    &loaded);
                saved = true;
            } catch (const std::exception &) {
                // The store has told the user; the form and the pending photos stay.
            }
            if (!self)
                return;
            if (saved) {
                QString text = QStringLiteral("已%1 %2・%3：%4 × %5 公分")
                                   .arg(adding ? QStringLiteral("儲存") : QStringLiteral("更新"), qs(window.room),
                                        qs(window.code), number(window.widthCm), number(window.heightCm));
                if (window.quantity > 1)
                    text += QStringLiteral(" × ") + number(window.quantity);
                text += QStringLiteral("，%1 張照片").arg(window.photos.size());
                self->endEditing();
                self->m_status->setMessage(text);
            }
            self->setBusy(false);
        },
        [appStore, self](const QString &message) {
            appStore->notify(message.isEmpty() ? QStringLiteral("儲存失敗，請保留輸入並重試") : message,
                             QStringLiteral("error"));
            if (self)
                self->setBusy(false);
        });
}

void QuickMeasurementView::deleteWindow(const std::string &windowId)
{
    const CaseEntry *entry = chosenEntry();
    const std::optional<CaseFiles> files = store()->caseFiles();
    if (!entry || !files || m_busy)
        return;
    const auto found = std::find_if(entry->record.windows.begin(), entry->record.windows.end(),
                                    [&](const WindowItem &w) { return w.id == windowId; });
    if (found == entry->record.windows.end())
        return;
    const WindowItem window = *found;
    QString question = QStringLiteral("確定刪除 %1 %2・%3？").arg(qs(window.code), qs(window.room), qs(window.name));
    if (!window.photos.empty())
        question += QStringLiteral("連同 %1 張照片會一起刪除。").arg(window.photos.size());
    if (!services()->askYesNo(this, question))
        return;
    const QString folder = entry->folder;
    const CaseRecord loaded = entry->record;
    const bool wasEditing = m_editing && *m_editing == windowId;
    QPointer<QuickMeasurementView> self(this);
    const auto removed = runWhileBusy(this, m_busy, [this] { refresh(); }, [&] {
        store()->saveCase(loaded, [&](CaseRecord &r) {
            std::erase_if(r.windows, [&](const WindowItem &w) { return w.id == windowId; });
            std::erase_if(r.windowOrderItems, [&](const WindowOrderItem &o) { return o.windowId == windowId; });
        });
    });
    if (!removed || !self)
        return;
    // The record is saved without them: files that will not go stay unlisted.
    for (const CaseAttachment &photo : window.photos) {
        try {
            files->remove(folder, qs(photo.relativePath));
        } catch (const std::exception &) {
        }
    }
    if (wasEditing)
        endEditing();
    m_status->setMessage(QStringLiteral("已刪除 %1").arg(qs(window.code)));
    emit busyChanged();
}

void QuickMeasurementView::pickPhotos()
{
    if (!chosenEntry() || m_busy)
        return;
    const QStringList paths =
        services()->chooseOpenFiles(this, QStringLiteral("選取丈量照片"), kPictureFilter, StartFolder::Pictures);
    addPending(pickedFiles(paths));
}

void QuickMeasurementView::takePhoto()
{
    if (!chosenEntry() || m_busy)
        return;
    QPointer<QuickMeasurementView> self(this);
    services()->takePhoto(this, [self](CameraShot shot) {
        if (!self)
            return;
        if (shot.outcome == CameraShot::Outcome::NoCamera) {
            self->pickPhotos(); // no camera here: the pictures on this computer instead
        } else if (shot.outcome == CameraShot::Outcome::Taken) {
            const QString name = QStringLiteral("相機_%1.jpg").arg(self->store()->clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
            self->addPending({{name, QStringLiteral("image/jpeg"), shot.jpeg.size(), {}, shot.jpeg}});
        }
    });
}

void QuickMeasurementView::addPending(std::vector<PickedFile> files)
{
    if (files.empty())
        return;
    // The batch is taken whole or not at all.
    for (const PickedFile &file : files) {
        if (!file.mimeType.startsWith(QStringLiteral("image/")) || file.size > kMaxPhotoBytes) {
            store()->notify(QStringLiteral("請選擇每張不超過20MB的照片"), QStringLiteral("error"));
            return;
        }
    }
    const WindowItem *edited = editedWindow();
    const size_t existing = edited ? edited->photos.size() : 0;
    if (existing + m_pending.size() + files.size() > kMaxPhotos) {
        store()->notify(QStringLiteral("每扇窗最多6張照片"), QStringLiteral("error"));
        return;
    }
    for (PickedFile &file : files)
        m_pending.push_back(std::move(file));
    rebuildPending();
}

} // namespace corvane::ui
