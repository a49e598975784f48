/*
 * Runs the on-site measuring page: choose or create a case, fill in one window, attach photos,
 * save, and go on to the next. The page's state is the chosen case, the id of the window being
 * edited and a busy flag; refresh() derives what is visible, enabled and captioned from these.
 * Records are looked up in the store whenever they are needed, so a change made elsewhere shows up
 * after the store's changed signal. Saving, deleting, editing and adding photos are refused while
 * busy, and callbacks that may come late check that the page still exists.
 */
#include "views/measure/quick_measurement_view.h"

#include "model/errors.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "views/cases/new_case_dialog.h"
#include "views/measure/measured_list.h"
#include "views/measure/measurement_save.h"
#include "views/measure/window_form.h"
#include "views/kit/elements.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace corvane::ui {

// This value sits in the case box beside the real case ids, so chosenEntry() has to rule it out
// before it looks for a case.
const QString QuickMeasurementView::kNewCase = QStringLiteral("\x01new");

namespace {

// The limit is 20,971,520 bytes per photo, and a file of exactly that size still passes.
constexpr qint64 kMaxPhotoBytes = 20 * 1024 * 1024;
// Counted per window, over stored and pending photos together.
constexpr size_t kMaxPhotos = 6;

} // namespace

QuickMeasurementView::QuickMeasurementView(const PageContext &context, const QString &caseId, QWidget *parent)
    : Page(context, parent)
{
    setObjectName(QStringLiteral("quickMeasurement"));
    auto *outer = new QVBoxLayout(this);
    usePageMargins(outer);
    // In a row rather than aligned: an aligned item is measured for the whole width, and
    // its wrapped lines would then be given too little height.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(buildColumn(), 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);

    // buildColumn() has created the form and the list by now; connecting earlier would use null
    // pointers.
    connect(m_form, &WindowForm::saveRequested, this, &QuickMeasurementView::save);
    connect(m_form, &WindowForm::cancelRequested, this, &QuickMeasurementView::cancelEditing);
    connect(m_form, &WindowForm::cameraRequested, this, &QuickMeasurementView::takePhoto);
    connect(m_form, &WindowForm::albumRequested, this, &QuickMeasurementView::pickPhotos);
    connect(m_form, &WindowForm::changed, this, &QuickMeasurementView::refresh);
    connect(m_list, &MeasuredList::editRequested, this, &QuickMeasurementView::editWindow);
    connect(m_list, &MeasuredList::deleteRequested, this, &QuickMeasurementView::deleteWindow);

    m_form->reset();
    refresh();
    // Room, unit, install method, curtain type and operation start as on a first visit.
    m_form->setRoom(QStringLiteral("客廳"));
    // The choice is rebuilt first because refresh() relies on m_chosen, which the rebuild may
    // correct or clear.
    connect(store(), &AppStore::changed, this, [this] {
        rebuildCaseChoice();
        refresh();
    });
    // The box must be filled before chooseCase(), which accepts just the values found in it.
    rebuildCaseChoice();
    chooseCase(caseId);
}

// One column, never wider than reads well: made for a phone held at the window.
QWidget *QuickMeasurementView::buildColumn()
{
    auto *column = new QWidget(this);
    setEmMaximumWidth(column, 52);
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
    // The page changes the index itself under a QSignalBlocker, so this handler answers the user's
    // own choice and does not call back into chooseCase().
    connect(m_case, &QComboBox::currentIndexChanged, this, [this] { chooseCase(m_case->currentData().toString()); });

    m_newCase = new QFrame(column);
    m_newCase->setObjectName(QStringLiteral("newCaseOnSite"));
    m_newCase->setProperty("role", "card");
    auto *newCaseLayout = new QVBoxLayout(m_newCase);
    setEmMargins(newCaseLayout, 1);
    // One branch names an existing vector and the other makes a new one, so the result is a
    // temporary copy, which the reference keeps alive to the end of this function.
    const auto &assignees = store()->settings() ? store()->settings()->assignees : std::vector<std::string>();
    m_caseForm = new QuickCaseForm(store(), assignees.empty() ? std::string() : assignees.front(), m_newCase);
    newCaseLayout->addWidget(m_caseForm);
    // The rebuild has to come first: an id that is not yet in the box would make chooseCase()
    // clear the choice instead of selecting the new case.
    connect(m_caseForm, &QuickCaseForm::created, this, [this](const QString &id) {
        rebuildCaseChoice();
        chooseCase(id);
        m_form->roomField()->setFocus();
    });
    layout->addWidget(m_newCase);

    m_form = new WindowForm(column);
    layout->addWidget(m_form);
    m_list = new MeasuredList(column);
    layout->addWidget(m_list);
    return column;
}

QWidget *QuickMeasurementView::initialFocus() const
{
    return m_case;
}

// Other start requests leave the current choice as it is.
void QuickMeasurementView::start(const PageStart &start)
{
    if (start.dialog == u"new-case")
        chooseCase(kNewCase);
}

// Returns the store's own entry, or null when nothing or the new-case line is chosen. Once
// m_chosenMade is known the lookup uses it too, which lets the case be found after its id has
// changed.
const CaseEntry *QuickMeasurementView::chosenEntry() const
{
    if (m_chosen.isEmpty() || m_chosen == kNewCase)
        return nullptr;
    return m_chosenMade ? store()->findCaseMadeAs(m_chosen, *m_chosenMade) : store()->findCase(m_chosen);
}

// Refills the box from the store while keeping the choice. The chosen id is brought up to date
// before the box is cleared, so that findData() can find a renumbered case under its new id.
void QuickMeasurementView::rebuildCaseChoice()
{
    if (const CaseEntry *chosen = chosenEntry())
        m_chosen = qs(chosen->record->id); // renumbered meanwhile
    // clear() and addItem() move the current index; unblocked, that would run chooseCase() and end
    // the user's editing and drop the pending photos.
    const QSignalBlocker quiet(m_case);
    m_case->clear();
    m_case->addItem(QStringLiteral("請選擇案件"), QString());
    m_case->addItem(QStringLiteral("＋ 現場開新案件"), kNewCase);
    // The store's order: most recently changed first, every status.
    for (const CaseEntry &entry : store()->cases())
        m_case->addItem(qs(entry.record->title) + QStringLiteral("（") + qs(entry.record->id) + QStringLiteral("）"),
                        qs(entry.record->id));
    const int index = m_case->findData(m_chosen);
    if (index < 0 && !m_chosen.isEmpty()) {
        // The case went away (deleted elsewhere): nothing is chosen any more.
        m_chosen.clear();
        m_editing.reset();
        m_form->clearPending();
    }
    // A choice that was not found gives -1, which becomes 0, the line asking for a case.
    m_case->setCurrentIndex(std::max(0, index));
}

// Makes value the current choice, or clears the choice when the box does not hold it. Callers that
// want to show a status message must set it afterwards, since the line is emptied here.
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
    // Cleared before the lookup, which then goes by id alone; the value of the previous case would
    // be matched against the new id otherwise.
    m_chosenMade.reset();
    const CaseEntry *entry = chosenEntry();
    m_chosenMade = entry ? std::optional(AppStore::madeAs(*entry->record)) : std::nullopt;
    m_editing.reset();
    m_form->clearPending();
    m_status->setMessage({});
    refresh();
}

// Null means that no window is being edited, or that the edited one is no longer in the case. The
// pointer goes into the store's record, so it is looked up anew for each use.
const WindowItem *QuickMeasurementView::editedWindow() const
{
    const CaseEntry *entry = chosenEntry();
    if (!entry || !m_editing)
        return nullptr;
    for (const WindowItem &w : entry->record->windows)
        if (w.id == *m_editing)
            return &w;
    return nullptr;
}

// Brings the widgets in line with the page's state. It does not touch the status line, so messages
// survive it.
void QuickMeasurementView::refresh()
{
    const CaseEntry *entry = chosenEntry();
    m_newCase->setVisible(m_chosen == kNewCase);
    m_form->setVisible(entry != nullptr);
    m_list->setVisible(entry != nullptr);
    const WindowItem *edited = editedWindow();
    // Dropping the id turns the form back to adding; the values typed so far are not reset here.
    if (m_editing && entry && !edited)
        m_editing.reset(); // removed elsewhere meanwhile
    QString caption;
    // The number for a new window is the count plus one: a case with 4 windows offers the 5th. It
    // is a caption, not the window's code.
    if (entry)
        caption = edited ? QStringLiteral("修改 %1").arg(qs(edited->code))
                         : QStringLiteral("新增第 %1 扇").arg(entry->record->windows.size() + 1);
    m_form->show({caption, edited, m_busy});
    // While busy nothing can be changed: the case, the form and the list.
    m_case->setEnabled(!m_busy);
    if (entry)
        m_list->show(entry->record->windows, m_editing, m_busy);
}

// Returns the form to adding a new window. The id is dropped before refresh(), so that the caption
// and the marked row follow.
void QuickMeasurementView::endEditing()
{
    m_editing.reset();
    m_form->clearPending();
    m_form->reset();
    refresh();
}

void QuickMeasurementView::cancelEditing()
{
    if (m_busy)
        return;
    endEditing();
    m_form->widthField()->setFocus();
}

// The widgets are updated before the signal goes out, so listeners find the page already in its
// new state.
void QuickMeasurementView::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
    emit busyChanged();
}

// Loads a stored window into the form. An id that is not in the case is ignored.
void QuickMeasurementView::editWindow(const std::string &windowId)
{
    const CaseEntry *entry = chosenEntry();
    if (!entry || m_busy)
        return;
    const auto found = std::find_if(entry->record->windows.begin(), entry->record->windows.end(),
                                    [&](const WindowItem &w) { return w.id == windowId; });
    if (found == entry->record->windows.end())
        return;
    const WindowItem w = *found;
    m_editing = windowId;
    // Photos picked for another window must not end up in this one.
    m_form->clearPending();
    m_status->setMessage({});
    m_form->fill(w);
    refresh();
    m_form->widthField()->setFocus();
    m_form->widthField()->selectAll();
}

// Reads the form, then hands the work to saveMeasuredWindow(), which reports back through the
// callback below. Once the page is busy, both the failure path here and the callback have to end
// that state, or its controls would stay disabled.
void QuickMeasurementView::save()
{
    const CaseEntry *entry = chosenEntry();
    if (!entry || !store()->caseFiles() || m_busy)
        return;
    setBusy(true);
    m_status->setMessage({});
    const bool adding = !m_editing;
    WindowItem window;
    try {
        window = measuredWindow(m_form->form(), entry->record, adding ? nullptr : editedWindow());
        if (!adding && !editedWindow())
            throw AppError(QStringLiteral("這扇窗已被刪除，請重新選擇"));
    } catch (const AppError &e) {
        // The form and its pending photos are left alone, so the user can correct the input and
        // save again.
        store()->notify(e.message().isEmpty() ? QStringLiteral("儲存失敗，請保留輸入並重試") : e.message(),
                        QStringLiteral("error"));
        setBusy(false);
        return;
    }
    // The save can outlast this page, so the callback holds a guarded pointer that turns null when
    // the page is destroyed.
    QPointer<QuickMeasurementView> self(this);
    saveMeasuredWindow(store(), *entry, window, m_form->pending(), [self, adding](std::optional<WindowItem> saved) {
        if (!self)
            return;
        // Without a stored window the form, the pending photos and the edited id stay for another
        // try.
        if (saved) {
            QString text = QStringLiteral("已%1 %2・%3：%4 × %5 公分")
                               .arg(adding ? QStringLiteral("儲存") : QStringLiteral("更新"), qs(saved->room),
                                    qs(saved->code), measureNumber(saved->widthCm), measureNumber(saved->heightCm));
            if (saved->quantity > 1)
                text += QStringLiteral(" × ") + measureNumber(saved->quantity);
            text += QStringLiteral("，%1 張照片").arg(saved->photos.size());
            self->endEditing();
            self->m_status->setMessage(text);
            // The line above the case is out of sight after a save at the form's foot.
            self->store()->notify(text);
        }
        // Reached after success and failure alike.
        self->setBusy(false);
    });
}

// Asks first, then saves the case without the window, and removes the photo files last. In that
// order a failed save leaves the files that the record still lists.
void QuickMeasurementView::deleteWindow(const std::string &windowId)
{
    const CaseEntry *entry = chosenEntry();
    const std::optional<CaseFiles> files = store()->caseFiles();
    if (!entry || !files || m_busy)
        return;
    const auto found = std::find_if(entry->record->windows.begin(), entry->record->windows.end(),
                                    [&](const WindowItem &w) { return w.id == windowId; });
    if (found == entry->record->windows.end())
        return;
    // A copy, because its photos and names are needed after the window has left the record.
    const WindowItem window = *found;
    QString question = QStringLiteral("確定刪除 %1 %2・%3？").arg(qs(window.code), qs(window.room), qs(window.name));
    if (!window.photos.empty())
        question += QStringLiteral("連同 %1 張照片會一起刪除。").arg(window.photos.size());
    if (!services()->askYesNo(this, question))
        return;
    const QString folder = entry->folder;
    const CaseRecord loaded = entry->record;
    // Noted before the save: once the window is gone from the case, refresh() clears m_editing and
    // the question could no longer be answered.
    const bool wasEditing = m_editing && *m_editing == windowId;
    QPointer<QuickMeasurementView> self(this);
    std::optional<CaseEntry> saved;
    const auto removed = runWhileBusy(this, m_busy, [this] { refresh(); }, [&] {
        saved = saveCaseChange(
            *store(), nullptr, qs(loaded.id),
            [&](CaseRecord &r) {
                // The window's order items go with it, or they would refer to a window that no
                // longer exists.
                std::erase_if(r.windows, [&](const WindowItem &w) { return w.id == windowId; });
                std::erase_if(r.windowOrderItems, [&](const WindowOrderItem &o) { return o.windowId == windowId; });
            },
            &loaded);
    });
    if (!removed || !self || !saved)
        return;
    // Merged onto another computer's version that changed the window meanwhile, the window
    // stays: its photos are still listed, so their files stay too.
    const auto stillListed = [&](const std::string &relativePath) {
        for (const WindowItem &w : saved->record->windows)
            for (const CaseAttachment &p : w.photos)
                if (p.relativePath == relativePath)
                    return true;
        return false;
    };
    // The record is saved without them: files that will not go stay unlisted.
    for (const CaseAttachment &photo : window.photos) {
        if (stillListed(photo.relativePath))
            continue;
        // One file that cannot be removed must not keep the loop from trying the rest.
        try {
            files->remove(folder, qs(photo.relativePath));
        } catch (const std::exception &) {
        }
    }
    // The saved record decides which message the user gets.
    const bool kept = std::any_of(saved->record->windows.begin(), saved->record->windows.end(),
                                  [&](const WindowItem &w) { return w.id == windowId; });
    if (kept) {
        m_status->setMessage(QStringLiteral("%1 已被其他裝置修改，沒有刪除").arg(qs(window.code)));
        emit busyChanged();
        return;
    }
    // The form still holds the deleted window's values; left there, they could be saved again as a
    // new window.
    if (wasEditing)
        endEditing();
    m_status->setMessage(QStringLiteral("已刪除 %1").arg(qs(window.code)));
    // runWhileBusy() is given refresh() rather than setBusy(), so the signal is sent here.
    emit busyChanged();
}

void QuickMeasurementView::pickPhotos()
{
    if (!chosenEntry() || m_busy)
        return;
    const QStringList paths =
        services()->chooseOpenFiles(this, QStringLiteral("選取丈量照片"), pictureChooserFilter(), StartFolder::Pictures);
    // With no files chosen the list is empty, and addPending() returns at once.
    addPending(pickedFiles(paths));
}

void QuickMeasurementView::takePhoto()
{
    if (!chosenEntry() || m_busy)
        return;
    QPointer<QuickMeasurementView> self(this);
    // The shot arrives through a callback, so the page is checked again before it is used. An
    // outcome not named below adds nothing.
    services()->takePhoto(this, [self](CameraShot shot) {
        if (!self)
            return;
        if (shot.outcome == CameraShot::Outcome::NotInBuild) {
            self->store()->notify(QStringLiteral("這個版本沒有相機功能，請從電腦上選取照片"));
            self->pickPhotos();
        } else if (shot.outcome == CameraShot::Outcome::NoCamera) {
            self->pickPhotos(); // no camera here: the pictures on this computer instead
        } else if (shot.outcome == CameraShot::Outcome::Taken) {
            const QString name = QStringLiteral("相機_%1.jpg").arg(self->store()->clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
            // A camera shot has no file behind it: the entry carries the JPEG bytes themselves,
            // with a name made from the store's clock in local time.
            self->addPending({{name, QStringLiteral("image/jpeg"), shot.jpeg.size(), {}, shot.jpeg}});
        }
    });
}

// Checks type and size, then the number of photos, and hands the batch to the form at the end, so
// a refusal leaves the pending photos as they were.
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
    // A new window has no stored photos. With 3 stored and 2 pending, one more makes 6 and is
    // taken, while two more make 7 and the whole batch is refused.
    const size_t existing = edited ? edited->photos.size() : 0;
    if (existing + m_form->pending().size() + files.size() > kMaxPhotos) {
        store()->notify(QStringLiteral("每扇窗最多6張照片"), QStringLiteral("error"));
        return;
    }
    QStringList unreadable;
    for (const PickedFile &file : files)
        if (!canShowPicture(file))
            unreadable << file.fileName;
    // A picture that cannot be shown is just reported; it is still added with the others.
    if (!unreadable.isEmpty())
        store()->notify(undecodablePicturesNotice(unreadable, false));
    m_form->addPending(std::move(files));
}

} // namespace corvane::ui
