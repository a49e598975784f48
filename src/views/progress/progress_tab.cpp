/*
 * Edits a case's measurement, factory order and installation, and its order lines, through the
 * draft's working copy. A user's edit runs from a widget signal through patch() into that copy;
 * load() carries values the other way and is written so that filling a widget does not count as an
 * edit. The constructor builds the cards and the line table first, because refreshLines() and
 * load() touch those widgets. Calendar export and order sheets read the working copy, so unsaved
 * edits count. Marking lines as ordered goes through saveCaseChange() at once, and takes its own
 * marks back if that throws.
 */
#include "views/progress/progress_tab.h"

#include "model/calendar.h"
#include "model/industry.h"
#include "model/order_sheet.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "views/orders/order_sheet_overlay.h"
#include "views/progress/order_lines.h"
#include "views/schedule/calendar_delivery.h"
#include "views/kit/date_field.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Selects the entry whose item data equals the key. findData() gives -1 for a key the box does not
// have, and max() turns that into 0, so an unknown status shows as the first entry while the
// working copy keeps its own value until the user picks something.
void choose(QComboBox *box, const std::string &key)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(std::max(0, box->findData(qs(key))));
}

void setText(QLineEdit *edit, const std::string &text)
{
    // Setting a line edit's text moves its cursor to the end, even when the text is the same.
    // Skipping equal text lets load() run after a keystroke without disturbing the person typing.
    if (edit->text() != qs(text))
        edit->setText(qs(text));
}

} // namespace

namespace {

// A date field with an optional button beside it.
QWidget *dateRow(DateField *date, Button *button)
{
    // The row starts without a parent. Adding the field and the button to its layout moves them
    // from the tab to the row, so the caller must place the row in a layout to show them.
    auto *row = new QWidget();
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(rowLayout, 0.4);
    rowLayout->addWidget(date, 1);
    if (button)
        rowLayout->addWidget(button);
    return row;
}

} // namespace

Button *ProgressTab::calendarButton(const char *name, const std::string &kind)
{
    auto *button = new Button(QStringLiteral("📅"), ButtonVariant::Secondary, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QStringLiteral("加入系統行事曆"));
    button->setAccessibleName(QStringLiteral("加入系統行事曆"));
    // The kind is captured by value: the parameter refers to a temporary string made from the
    // caller's literal, which is gone long before the first click.
    connect(button, &QPushButton::clicked, this, [this, kind] { exportAppointment(kind); });
    return button;
}

ProgressTab::ProgressTab(const TabContext &context, QWidget *parent) : CaseTab(context, parent)
{
    setObjectName(QStringLiteral("progressTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 1.25);

    m_cards = new QBoxLayout(QBoxLayout::LeftToRight);
    setEmSpacing(m_cards, 1);
    // The same stretch of 1 for each card shares the width evenly while they stand side by side.
    m_cards->addWidget(buildMeasureCard(), 1);
    m_cards->addWidget(buildFactoryCard(), 1);
    m_cards->addWidget(buildInstallCard(), 1);
    layout->addLayout(m_cards);
    buildOrderLines(layout);

    // The calendar buttons follow the dates, saved or not.
    connect(draft(), &CaseDraft::changed, this, [this] {
        // The signal also arrives when the draft holds no case; working() is read only after this
        // check.
        if (!draft()->exists())
            return;
        m_measureCalendar->setEnabled(working().measurementDate.has_value());
        m_installCalendar->setEnabled(working().installationDate.has_value());
    });
    // The model's signals are connected after the model is made, so its first contents were not
    // announced to this tab. This call sets the table and the empty note for them.
    refreshLines();
    // Comes last because load() writes to widgets of all three cards, which must exist by then.
    loadAndFollow();
}

void ProgressTab::resizeEvent(QResizeEvent *event)
{
    CaseTab::resizeEvent(event);
    stackCards();
}

void ProgressTab::changeEvent(QEvent *event)
{
    CaseTab::changeEvent(event);
    // The stacking limit is counted in font heights, so a new font moves it without any resize. At
    // a font height of 16 pixels it is 54 × 16 = 864, at 20 it is 1080: a tab 900 pixels wide goes
    // from side by side to stacked.
    if (event->type() == QEvent::FontChange)
        stackCards();
}

void ProgressTab::stackCards()
{
    // Side by side each card needs room for a whole date with its calendar button; on a
    // narrower tab they go one under the other.
    const bool stacked = width() < em(kCardsSideBySideEms);
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_cards->direction() != direction)
        m_cards->setDirection(direction);
}

// Measurement (or survey).
QWidget *ProgressTab::buildMeasureCard()
{
    const ProgressLabels &labels = industry().progressLabels;
    auto *measure = new QVBoxLayout();
    m_measureStatus = SelectInput::fromTable(measurementStatuses(), {}, "measurementStatus", this);
    // activated comes from a choice the user makes, not from setCurrentIndex(), so showing a
    // loaded status does not write it back. The item data holds the stored key; the visible text
    // is only its label.
    connect(m_measureStatus, &QComboBox::activated, this, [this](int i) {
        const std::string v = u8s(m_measureStatus->itemData(i).toString());
        patch([&](CaseRecord &r) { r.measurementStatus = v; });
    });
    measure->addWidget(new LabeledField(QStringLiteral("狀態"), m_measureStatus));
    m_measureDate = new DateField(store()->clock(), this);
    m_measureDate->setObjectName(QStringLiteral("measurementDate"));
    m_measureCalendar = calendarButton("measurementCalendar", "measurement");
    connect(m_measureDate, &DateField::dateEdited, this, [this](const std::optional<QString> &d) {
        // A cleared field arrives as no value and is stored as no date, not as an empty string.
        // The calendar buttons depend on this, since they test has_value().
        patch([&](CaseRecord &r) { r.measurementDate = d ? std::optional<std::string>(u8s(*d)) : std::nullopt; });
    });
    auto *measureDateField = new LabeledField(qs(labels.measure) + QStringLiteral("日期"),
                                              dateRow(m_measureDate, m_measureCalendar));
    m_measureDate->edit()->setAccessibleName(qs(labels.measure) + QStringLiteral("日期"));
    measure->addWidget(measureDateField);
    m_measureNote = new TextArea(this, 3);
    m_measureNote->setObjectName(QStringLiteral("measurementNote"));
    m_measureNote->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEmFixedHeight(m_measureNote, 5);
    connect(m_measureNote, &QPlainTextEdit::textChanged, this, [this] {
        const std::string v = u8s(m_measureNote->toPlainText());
        // textChanged also fires when the text is set by code, unlike the textEdited of a line
        // edit. Comparing with the working copy keeps a text that is already there from being
        // patched in again, and the check for a case comes first because working() is read next.
        if (draft()->exists() && working().measurementNote != v)
            patch([&](CaseRecord &r) { r.measurementNote = v; });
    });
    measure->addWidget(new LabeledField(qs(labels.measure) + QStringLiteral("備註"), m_measureNote,
                                        QStringLiteral("寫時段（例：下午 2:00–4:00）加入行事曆時會帶時間")));
    // The stretch takes up spare height, so the fields stay at the top when a neighbouring card is
    // taller.
    measure->addStretch(1);
    return card(qs(labels.measure), measure);
}

// Factory order.
QWidget *ProgressTab::buildFactoryCard()
{
    const ProgressLabels &labels = industry().progressLabels;
    auto *factory = new QVBoxLayout();
    m_factoryStatus = SelectInput::fromTable(factoryOrderStatuses(), {}, "factoryOrderStatus", this);
    connect(m_factoryStatus, &QComboBox::activated, this, [this](int i) {
        const std::string v = u8s(m_factoryStatus->itemData(i).toString());
        patch([&](CaseRecord &r) { r.factoryOrderStatus = v; });
    });
    factory->addWidget(new LabeledField(QStringLiteral("狀態"), m_factoryStatus));
    // The list is read once, while the card is built. Whether the factory is chosen or typed is
    // therefore settled for the life of the tab, and later changes to the settings do not reach
    // it.
    const std::vector<std::string> factories = store()->settings() ? store()->settings()->factories : std::vector<std::string>{};
    QWidget *factoryField = nullptr;
    // Just one of m_factoryChoice and m_factoryText is created; the other stays null, and load()
    // tests each before use. Both carry the same object name, so the field is found under it in
    // either form.
    if (!factories.empty()) {
        m_factoryChoice = new SelectInput(this);
        m_factoryChoice->setObjectName(QStringLiteral("factoryName"));
        // This entry carries empty data, so picking it stores an empty factory name instead of the
        // label shown.
        m_factoryChoice->addItem(QStringLiteral("未指定"), QString());
        for (const std::string &f : factories)
            m_factoryChoice->addItem(qs(f), qs(f));
        connect(m_factoryChoice, &QComboBox::activated, this, [this](int i) {
            const std::string v = u8s(m_factoryChoice->itemData(i).toString());
            patch([&](CaseRecord &r) { r.factoryName = v; });
        });
        factoryField = m_factoryChoice;
    } else {
        m_factoryText = new TextInput(this);
        m_factoryText->setObjectName(QStringLiteral("factoryName"));
        // textEdited reports typing only. load() fills this field with setText(), which does not
        // emit it, so loading causes no patch.
        connect(m_factoryText, &QLineEdit::textEdited, this,
                [this](const QString &v) { patch([&](CaseRecord &r) { r.factoryName = u8s(v); }); });
        factoryField = m_factoryText;
    }
    factory->addWidget(new LabeledField(QStringLiteral("工廠"), factoryField));
    m_factoryNumber = new TextInput(this);
    m_factoryNumber->setObjectName(QStringLiteral("factoryOrderNumber"));
    connect(m_factoryNumber, &QLineEdit::textEdited, this,
            [this](const QString &v) { patch([&](CaseRecord &r) { r.factoryOrderNumber = u8s(v); }); });
    factory->addWidget(new LabeledField(QStringLiteral("工廠單號"), m_factoryNumber));
    m_factoryDate = new DateField(store()->clock(), this);
    m_factoryDate->setObjectName(QStringLiteral("factoryOrderDate"));
    m_factoryDate->edit()->setAccessibleName(QStringLiteral("下單日期"));
    connect(m_factoryDate, &DateField::dateEdited, this, [this](const std::optional<QString> &d) {
        patch([&](CaseRecord &r) { r.factoryOrderDate = d ? std::optional<std::string>(u8s(*d)) : std::nullopt; });
    });
    // No button is passed: the order date has no calendar export in this tab.
    factory->addWidget(new LabeledField(QStringLiteral("下單日期"), dateRow(m_factoryDate, nullptr)));
    factory->addStretch(1);
    return card(qs(labels.factory), factory);
}

// Installation (or work and acceptance).
QWidget *ProgressTab::buildInstallCard()
{
    const ProgressLabels &labels = industry().progressLabels;
    auto *install = new QVBoxLayout();
    m_installStatus = SelectInput::fromTable(installationStatuses(), {}, "installationStatus", this);
    connect(m_installStatus, &QComboBox::activated, this, [this](int i) {
        const std::string v = u8s(m_installStatus->itemData(i).toString());
        patch([&](CaseRecord &r) { r.installationStatus = v; });
    });
    install->addWidget(new LabeledField(QStringLiteral("狀態"), m_installStatus));
    m_installDate = new DateField(store()->clock(), this);
    m_installDate->setObjectName(QStringLiteral("installationDate"));
    m_installDate->edit()->setAccessibleName(qs(labels.install) + QStringLiteral("日期"));
    m_installCalendar = calendarButton("installationCalendar", "installation");
    connect(m_installDate, &DateField::dateEdited, this, [this](const std::optional<QString> &d) {
        patch([&](CaseRecord &r) { r.installationDate = d ? std::optional<std::string>(u8s(*d)) : std::nullopt; });
    });
    install->addWidget(new LabeledField(qs(labels.install) + QStringLiteral("日期"), dateRow(m_installDate, m_installCalendar)));
    m_installTime = new TextInput(this);
    m_installTime->setObjectName(QStringLiteral("installationTime"));
    m_installTime->setPlaceholderText(QStringLiteral("例：上午 9:00–12:00"));
    connect(m_installTime, &QLineEdit::textEdited, this, [this](const QString &v) {
        patch([&](CaseRecord &r) { r.installationTime = u8s(v); });
        // The hint is refreshed here for typing; load() does it separately, because setText() does
        // not emit textEdited.
        showTimeRead();
    });
    install->addWidget(new LabeledField(QStringLiteral("時段"), m_installTime));
    // The time is free text; what the calendar will make of it is said as it is typed.
    m_installTimeRead = makeLabel(QString(), "hint", this);
    m_installTimeRead->setObjectName(QStringLiteral("installationTimeRead"));
    m_installTimeRead->setWordWrap(true);
    m_installTimeRead->hide();
    install->addWidget(m_installTimeRead);
    install->addStretch(1);
    return card(qs(labels.install), install);
}

// Parses what stands in the time field, not the working copy, and shows the range found or the
// notice that the event will take the whole day. Hours and minutes are padded to two digits, so
// hour 9 and minute 0 read 09:00.
void ProgressTab::showTimeRead()
{
    const QString text = m_installTime->text();
    const auto range = parseTimeRange(text);
    const auto hhmm = [](const ClockTime &t) {
        return QStringLiteral("%1:%2").arg(t.hour, 2, 10, QChar(u'0')).arg(t.minute, 2, 10, QChar(u'0'));
    };
    if (range)
        m_installTimeRead->setText(QStringLiteral("行事曆時間：") + hhmm(range->start) + QStringLiteral("–") + hhmm(range->end));
    else
        m_installTimeRead->setText(QStringLiteral("讀不出時間，加入行事曆時會排成整天"));
    // A blank field hides the line whatever was written to it above, so the notice about an
    // unreadable time appears only once something has been typed.
    m_installTimeRead->setVisible(!text.trimmed().isEmpty());
}

// The order lines: a heading, the empty note and the table.
void ProgressTab::buildOrderLines(QVBoxLayout *layout)
{
    auto *heading = new QHBoxLayout();
    heading->addWidget(makeLabel(QStringLiteral("下單項目"), "heading", this), 1);
    // An industry that supplies expandOrderItems gets its lines by expansion from the case's
    // items. It therefore has no button for adding lines, and its empty note tells the user to
    // enter items first.
    const bool curtain = industry().expandOrderItems != nullptr;
    m_table = new OrderLinesTable(this);
    m_lines = new OrderLinesModel(draft(), industry(), &store()->orderLibrary(), m_table);
    m_table->setModel(m_lines);
    auto *sheet = new Button(QStringLiteral("產生下單單…"), ButtonVariant::Secondary, this);
    sheet->setObjectName(QStringLiteral("makeOrderSheet"));
    connect(sheet, &QPushButton::clicked, this, &ProgressTab::openOrderSheet);
    heading->addWidget(sheet);
    if (!curtain) {
        auto *add = new Button(QStringLiteral("＋ 新增下單項目"), ButtonVariant::Secondary, this);
        add->setObjectName(QStringLiteral("addOrderLine"));
        connect(add, &QPushButton::clicked, this, [this] { m_lines->addLine(); });
        heading->addWidget(add);
    }
    layout->addLayout(heading);
    m_linesEmpty = new EmptyState(curtain ? QStringLiteral("登錄%1並選擇窗簾類型後，會自動展開要下單的項目。").arg(qs(industry().itemLabel))
                                          : QStringLiteral("按「新增下單項目」登錄要叫料或下單的東西。"),
                                  this);
    m_linesEmpty->setObjectName(QStringLiteral("orderLinesEmpty"));
    layout->addWidget(m_linesEmpty);
    layout->addWidget(m_table);
    // These three signals cover the ways the row count can change. Edits inside a row do not
    // switch between the table and the empty note, so dataChanged is not connected.
    connect(m_lines, &QAbstractItemModel::modelReset, this, &ProgressTab::refreshLines);
    connect(m_lines, &QAbstractItemModel::rowsInserted, this, &ProgressTab::refreshLines);
    connect(m_lines, &QAbstractItemModel::rowsRemoved, this, &ProgressTab::refreshLines);
}

QWidget *ProgressTab::card(const QString &heading, QLayout *content)
{
    auto *frame = new QFrame(this);
    frame->setProperty("role", "card");
    auto *layout = new QVBoxLayout(frame);
    setEmMargins(layout, 1, 0.9, 1, 1);
    setEmSpacing(layout, 0.75);
    layout->addWidget(makeLabel(heading, "heading", frame));
    setEmSpacing(content, 0.75);
    // The content's widgets were created as children of the tab; attaching their layout here moves
    // them under the frame.
    layout->addLayout(content);
    return frame;
}

void ProgressTab::refreshLines()
{
    // The table and the empty note are never wanted together: with no rows the note shows, with
    // one or more the table does.
    const bool none = m_lines->rowCount() == 0;
    m_linesEmpty->setVisible(none);
    m_table->setVisible(!none);
    m_table->fitToRows();
}

// Copies the working copy into the widgets. Each kind of field needs its own care so that this is
// not taken for an edit and does not disturb a field being typed in.
void ProgressTab::load()
{
    const CaseRecord &r = working();
    choose(m_measureStatus, r.measurementStatus);
    choose(m_factoryStatus, r.factoryOrderStatus);
    choose(m_installStatus, r.installationStatus);
    m_measureDate->setDate(r.measurementDate ? std::optional<QString>(qs(*r.measurementDate)) : std::nullopt);
    m_factoryDate->setDate(r.factoryOrderDate ? std::optional<QString>(qs(*r.factoryOrderDate)) : std::nullopt);
    m_installDate->setDate(r.installationDate ? std::optional<QString>(qs(*r.installationDate)) : std::nullopt);
    // Two guards with different jobs: the comparison avoids setPlainText(), which would reset the
    // cursor and the undo history, and the blocker keeps textChanged from calling patch() while
    // loading.
    if (m_measureNote->toPlainText() != qs(r.measurementNote)) {
        const QSignalBlocker block(m_measureNote);
        m_measureNote->setPlainText(qs(r.measurementNote));
    }
    setText(m_factoryNumber, r.factoryOrderNumber);
    setText(m_installTime, r.installationTime);
    showTimeRead();
    if (m_factoryText)
        setText(m_factoryText, r.factoryName);
    if (m_factoryChoice) {
        int index = m_factoryChoice->findData(qs(r.factoryName));
        // A factory no longer in the settings is added as an extra entry, so the case shows its
        // real value and not another one. With two factories listed the box has entries 0 to 2;
        // the extra one makes the count 4 and gets index 3. Its data is the plain name, so the
        // next load finds it and adds no second copy.
        if (index < 0) {
            m_factoryChoice->addItem(qs(r.factoryName) + QStringLiteral("（不在清單中）"), qs(r.factoryName));
            index = m_factoryChoice->count() - 1;
        }
        m_factoryChoice->setCurrentIndex(index);
    }
    // Set here as well as in the draft's changed handler, so the buttons match the dates on the
    // first load too.
    m_measureCalendar->setEnabled(r.measurementDate.has_value());
    m_installCalendar->setEnabled(r.installationDate.has_value());
}

// Takes the case's calendar events, picks the first of the wanted kind and delivers that one
// alone. If there is none, the loop runs out and nothing happens.
void ProgressTab::exportAppointment(const std::string &kind)
{
    if (!draft()->exists())
        return;
    // Built from the working copy: dates, notes and times count before they are saved.
    const CaseRecord &r = working();
    // A customer that is not found gives an empty name; the event is still made.
    const Customer *customer = store()->findCustomer(r.customerId);
    const ProgressLabels &labels = industry().progressLabels;
    for (CalendarEvent &event : caseCalendarEvents(r, customer ? customer->name : std::string(), labels.measure,
                                                   labels.install)) {
        if (event.kind != kind)
            continue;
        // Unsaved edits are a change too: the calendar program must take this export over
        // the one it has.
        if (draft()->isDirty())
            event.lastModified = store()->clock().timestamp();
        // The label is used only for the file name, which is the case id, an underscore, the label
        // and ".ics".
        const std::string label = kind == "measurement" ? labels.measure : labels.install;
        const CaseEntry *entry = draft()->entry();
        deliverCalendar(tab().page, this, {event}, qs(r.id + "_" + label + ".ics"),
                        entry ? std::optional<QString>(entry->folder) : std::nullopt,
                        QStringLiteral("已產生行事曆事件，請在行事曆程式中確認加入"), QStringLiteral("無法開啟行事曆"));
        return;
    }
}

void ProgressTab::openOrderSheet()
{
    if (!draft()->exists())
        return;
    // From the working copy: lines filled in but not saved yet are ordered as shown.
    const CaseRecord &r = working();
    const Customer *customer = store()->findCustomer(r.customerId);
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    OrderSheets sheets = buildOrderSheets({{&r, customer ? customer->name : std::string()}},
                                          {orderSheetShowsCustomer(settings), {}});
    // Nothing left to order ends here with a notice, so no empty overlay opens.
    if (sheets.empty()) {
        store()->notify(QStringLiteral("沒有尚未下單的項目。"));
        return;
    }
    // The line ids are gathered before the sheets are moved into the print data below; afterwards
    // they could no longer be read from here. The case ids can be dropped, since only this case
    // went in.
    std::vector<std::string> ids;
    for (const auto &[caseId, lineIds] : sheets.linesByCase())
        ids.insert(ids.end(), lineIds.begin(), lineIds.end());
    OrderSheetPrintData data = orderSheetPrintData(*store(), std::move(sheets), store()->clock().today());
    // The outer lambda borrows local variables and must run before this method returns. The inner
    // one stays with the overlay until the user confirms, so it copies the ids, which also fixes
    // the set of lines to mark at the moment of opening.
    openOnce(m_orderSheet, [&] {
        return new OrderSheetOverlay(tab().page, std::move(data), [this, ids] { return markOrdered(ids); }, tab().opener);
    });
}

// Returns true only after the marks are stored; false tells the overlay that nothing was marked.
bool ProgressTab::markOrdered(const std::vector<std::string> &lineIds)
{
    if (!draft()->exists())
        return false;
    // A full copy, not a reference: the working copy changes below, and the undo needs the earlier
    // values.
    const CaseRecord before = working();
    // One timestamp serves all lines of this click. It doubles as the tag by which the undo
    // recognises them.
    const std::string at = store()->clock().timestamp();
    const std::string date = u8s(store()->clock().today().toString(Qt::ISODate));
    try {
        saveCaseChange(*store(), draft(), draft()->caseId(),
                       [&](CaseRecord &record) { markLinesOrdered(record, lineIds, at, date); });
    } catch (const std::exception &) {
        // The store has said why. What this click set comes out again; what another
        // computer set meanwhile stays.
        if (draft()->exists())
            patch([&](CaseRecord &record) {
                for (WindowOrderItem &line : record.windowOrderItems) {
                    // A line with another time was not marked by this click and is left alone. For
                    // example, if this click marked line A and another computer marked line B
                    // earlier, A is undone and B stays ordered.
                    if (line.orderedAt != at)
                        continue;
                    const auto was = std::find_if(before.windowOrderItems.begin(), before.windowOrderItems.end(),
                                                  [&](const WindowOrderItem &l) { return l.id == line.id; });
                    // A line that was not in the earlier copy has nothing to return to and becomes
                    // not ordered, without a time.
                    line.ordered = was != before.windowOrderItems.end() && was->ordered;
                    line.orderedAt = was != before.windowOrderItems.end() ? was->orderedAt : std::nullopt;
                }
                if (record.factoryOrderDate == date && before.factoryOrderDate != date) {
                    record.factoryOrderDate = before.factoryOrderDate;
                    // The status goes back only while it still reads "ordered"; a different one
                    // set meanwhile is kept.
                    if (record.factoryOrderStatus == "ordered")
                        record.factoryOrderStatus = before.factoryOrderStatus;
                }
            });
        return false;
    }
    // Reached only when the save did not throw, so the notice never announces marks that were
    // refused.
    store()->notify(QStringLiteral("已標記為已下單"));
    return true;
}

} // namespace corvane::ui
