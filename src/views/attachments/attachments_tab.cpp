/*
 * Shows a case's photos as a grid of thumbnails and its other files as a list, and lets the user
 * add files and delete photos. Each change of the draft runs load(), which compares signatures so
 * that widgets that would come out the same are not rebuilt. Adding goes from a file chooser
 * through storeAndRecord(), whose callback records the files once they are written; the draft's
 * change signal then brings in the new cells or rows. Thumbnails arrive later from the loader and
 * find their frame by photo id. While an addition runs, m_adding holds off a second one.
 */
#include "views/attachments/attachments_tab.h"

#include "model/errors.h"
#include "model/industry.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "store/job.h"
#include "views/attachments/picked_files.h"
#include "views/attachments/thumbnails.h"
#include "views/kit/elements.h"
#include "views/kit/input_guards.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QFileInfo>
#include <QResizeEvent>

#include <cmath>

namespace corvane::ui {

// Rounds to the nearest whole kilobyte, halves up: 1536 bytes are 1.5 KB and give 2, while 500
// bytes give 0.
QString kilobytesText(long long bytes)
{
    return QString::number(static_cast<long long>(std::floor(static_cast<double>(bytes) / 1024 + 0.5)));
}

namespace {

QString itemText(const WindowItem &item)
{
    // Empty parts are left out so that no double spaces appear: code W1, no room and name Bay give
    // "W1 Bay".
    QStringList parts;
    for (const std::string &part : {item.code, item.room, item.name})
        if (!part.empty())
            parts << qs(part);
    return parts.join(u' ');
}

QString kindLabel(const std::optional<std::string> &kind)
{
    // A photo stored without a category is labelled like one of kind "other".
    return qs(labelOf(photoKinds(), kind.value_or("other")));
}

// The photos of every item, items in order and each item's photos in order.
std::vector<std::pair<const WindowItem *, const CaseAttachment *>> allPhotos(const CaseRecord &record)
{
    // The pointers lead into `record` itself: the list may be used only until its windows or
    // photos change.
    std::vector<std::pair<const WindowItem *, const CaseAttachment *>> photos;
    for (const WindowItem &item : record.windows)
        for (const CaseAttachment &photo : item.photos)
            photos.emplace_back(&item, &photo);
    return photos;
}

} // namespace

// --- PhotoFrame ---

PhotoFrame::PhotoFrame(QWidget *parent) : QWidget(parent)
{
    // Without this flag a layout would take the height from sizeHint() and ignore the width the
    // frame really got.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PhotoFrame::setImage(const QImage &image)
{
    m_image = image;
    // A null image means that no preview could be made: paintEvent() then draws the notice instead
    // of an empty background.
    m_unavailable = image.isNull();
    update();
}

QSize PhotoFrame::sizeHint() const
{
    // Four to three, the shape the pictures are decoded in.
    return {em(12), em(9)};
}

void PhotoFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), em(0.3), em(0.3));
    // The clip rounds the corners of all that follows and cuts off what a covering picture has
    // beyond the frame.
    painter.setClipPath(frame);
    painter.fillRect(rect(), color(Color::Hover));
    if (m_unavailable) {
        painter.setPen(color(Color::Muted));
        // A known format adds a second line that names it, such as "HEIC 檔"; without one the first
        // line stands alone.
        const QString text = m_format.isEmpty() ? QStringLiteral("無法顯示預覽")
                                                : QStringLiteral("無法顯示預覽\n%1 檔").arg(m_format);
        painter.drawText(rect().marginsRemoved(QMargins(em(0.5), em(0.5), em(0.5), em(0.5))),
                         Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    // No picture has come yet: the plain background stays as a placeholder until setImage() is
    // called.
    if (m_image.isNull())
        return;
    // The picture was cut to 4:3 when decoded; here it only has to cover the frame.
    const QSize covering = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // The covering size is at least the frame's both ways, so the offsets are zero or negative and
    // the overhang is cut evenly: a 400x300 picture in a 200x160 frame becomes 213x160 and starts
    // at x = -6.
    const QRect target(QPoint((width() - covering.width()) / 2, (height() - covering.height()) / 2), covering);
    painter.drawImage(target, m_image);
}

// --- PhotoGrid ---

PhotoGrid::PhotoGrid(QWidget *parent) : QWidget(parent)
{
    // The grid's height follows from its width through the rows of cells, so the tab's layout has
    // to ask heightForWidth() for it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes ownership of the cells: the previous ones are deleted at once, so no pointer to them or to
// their children may be used afterwards.
void PhotoGrid::setCells(const QList<QWidget *> &cells)
{
    qDeleteAll(m_cells);
    m_cells = cells;
    for (QWidget *cell : m_cells) {
        cell->setParent(this);
        // A widget put into a parent that is already visible stays hidden until it is shown.
        cell->show();
    }
    // The layout outside learns that the height may differ now. Placing is still needed here,
    // since a grid that keeps its size gets no resize event.
    updateGeometry();
    place();
}

int PhotoGrid::cellWidth(int width) const
{
    // The gaps come off first and the columns share the rest, rounded down: with three columns and
    // gaps of 12, a width of 625 gives (625 - 24) / 3 = 200 and leaves a pixel free at the right.
    // At least 1, so a grid not laid out yet never yields zero or less.
    return std::max(1, (width - (kColumns - 1) * em(0.75)) / kColumns);
}

int PhotoGrid::rowHeight(int width) const
{
    // One height serves all rows, that of the tallest cell in the whole grid: a single caption
    // that wraps makes each row taller. Zero without cells.
    int tallest = 0;
    for (const QWidget *cell : m_cells)
        tallest = std::max(tallest, cell->heightForWidth(cellWidth(width)));
    return tallest;
}

int PhotoGrid::heightForWidth(int width) const
{
    // Rounds up to whole rows: with three columns, seven cells give (7 + 2) / 3 = 3. An empty grid
    // is answered apart, as its gap term would be negative.
    const int rows = (static_cast<int>(m_cells.size()) + kColumns - 1) / kColumns;
    return rows == 0 ? 0 : rows * rowHeight(width) + (rows - 1) * em(0.75);
}

QSize PhotoGrid::sizeHint() const
{
    // cellWidth() turned round: columns of 12 em, the width PhotoFrame hints, plus the gaps
    // between them.
    const int width = kColumns * em(12) + (kColumns - 1) * em(0.75);
    return {width, heightForWidth(width)};
}

QSize PhotoGrid::minimumSizeHint() const
{
    // Lets the window become narrow. The height is left at zero because the real one depends on
    // the width and comes from heightForWidth().
    return {kColumns * em(6), 0};
}

QSize PhotoGrid::frameSize(int width) const
{
    // The picture's part of a cell, without the caption below it: a cell 200 wide gives 200x150.
    const int w = cellWidth(width);
    return {w, w * 3 / 4};
}

void PhotoGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Cells are placed before the signal goes out, so a listener finds them at their new size.
    place();
    emit resized();
}

void PhotoGrid::place()
{
    const int w = cellWidth(width());
    const int h = rowHeight(width());
    const int gap = em(0.75);
    // Fills row by row: with three columns, the cell at index 4 goes to column 1 of row 1, at x =
    // w + gap and y = h + gap.
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setGeometry((i % kColumns) * (w + gap), (i / kColumns) * (h + gap), w, h);
}

// --- AttachmentsTab ---

AttachmentsTab::AttachmentsTab(const TabContext &context, QWidget *parent)
    : CaseTab(context, parent), m_loader(new ThumbnailLoader(context.thumbnails, this))
{
    setObjectName(QStringLiteral("attachmentsTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.75);
    const QString itemLabel = qs(industry().itemLabel);

    // Photos: heading, then the item, the kind and the add button, wrapping when narrow.
    auto *photoBar = new WrappingToolbar(this);
    auto *photoHeading = makeLabel(itemLabel + QStringLiteral("照片"), "heading", photoBar);
    photoHeading->setObjectName(QStringLiteral("photosHeading"));
    photoBar->leading()->addWidget(photoHeading);
    m_item = new SelectInput(photoBar);
    m_item->setObjectName(QStringLiteral("photoItem"));
    m_item->setAccessibleName(QStringLiteral("照片所屬") + itemLabel);
    m_item->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_kind = new SelectInput(photoBar);
    m_kind->setObjectName(QStringLiteral("photoKind"));
    m_kind->setAccessibleName(QStringLiteral("照片類別"));
    // The text is shown and the key kept as item data, which addPhotos() reads back as the
    // category to store.
    for (const Label &kind : photoKinds())
        m_kind->addItem(qs(kind.text), qs(kind.key));
    m_addPhotos = new Button(QStringLiteral("＋ 加入照片"), ButtonVariant::Primary, photoBar);
    m_addPhotos->setObjectName(QStringLiteral("addPhotos"));
    connect(m_addPhotos, &QPushButton::clicked, this, &AttachmentsTab::addPhotos);
    photoBar->trailing()->addWidget(m_item);
    photoBar->trailing()->addWidget(m_kind);
    photoBar->trailing()->addWidget(m_addPhotos);
    layout->addWidget(photoBar);

    // Takes turns with the grid: refreshPhotos() shows this while the case has no photos and the
    // grid otherwise.
    m_noPhotos = new EmptyState(
        QStringLiteral("尚無照片。選擇%1與類別後加入，會存進案件資料夾的 photos/。").arg(itemLabel), this);
    m_noPhotos->setObjectName(QStringLiteral("photosEmpty"));
    layout->addWidget(m_noPhotos);
    m_grid = new PhotoGrid(this);
    m_grid->setObjectName(QStringLiteral("photoGrid"));
    layout->addWidget(m_grid);
    // A picture may arrive for a photo whose cell is gone by now: the lookup then gives null and
    // the picture is dropped, but the signal still goes out.
    connect(m_loader, &ThumbnailLoader::ready, this, [this](const QString &id, const QImage &image) {
        if (PhotoFrame *frame = m_frames.value(id))
            frame->setImage(image);
        emit thumbnailsChanged();
    });
    connect(m_loader, &ThumbnailLoader::settledChanged, this, &AttachmentsTab::thumbnailsChanged);
    // A window made much wider asks for sharper pictures.
    connect(m_grid, &PhotoGrid::resized, this, [this] {
        // An invalid decode size means that no pictures were asked for yet; refreshPhotos() makes
        // that first request itself.
        if (m_decodeSize.isValid() && draft()->exists())
            loadThumbnails();
    });

    // Attachments.
    auto *fileBar = new WrappingToolbar(this);
    auto *fileHeading = makeLabel(QStringLiteral("附件"), "heading", fileBar);
    fileHeading->setObjectName(QStringLiteral("attachmentsHeading"));
    fileBar->leading()->addWidget(fileHeading);
    m_addFiles = new Button(QStringLiteral("＋ 加入附件"), ButtonVariant::Secondary, fileBar);
    m_addFiles->setObjectName(QStringLiteral("addAttachments"));
    connect(m_addFiles, &QPushButton::clicked, this, &AttachmentsTab::addAttachments);
    fileBar->trailing()->addWidget(m_addFiles);
    layout->addSpacing(em(0.75));
    layout->addWidget(fileBar);
    m_noFiles = new EmptyState(QStringLiteral("尚無附件（報價單、合約、圖面…），會存進 attachments/。"), this);
    m_noFiles->setObjectName(QStringLiteral("attachmentsEmpty"));
    layout->addWidget(m_noFiles);
    m_fileList = new QFrame(this);
    m_fileList->setObjectName(QStringLiteral("attachmentList"));
    m_fileList->setProperty("role", "card");
    m_fileList->setAccessibleName(QStringLiteral("附件清單"));
    m_fileRows = new QVBoxLayout(m_fileList);
    setEmMargins(m_fileRows, 0);
    m_fileRows->setSpacing(0);
    layout->addWidget(m_fileList);
    layout->addStretch(1);

    // Photos and attachments are saved at once: the tab follows every change of the
    // working copy, not only replacements.
    connect(draft(), &CaseDraft::changed, this, &AttachmentsTab::load);
    loadAndFollow();
}

bool AttachmentsTab::settled() const
{
    // True when no thumbnail is being prepared and no files are being added. thumbnailsChanged()
    // and addingChanged() tell that the answer may be another one now.
    return m_loader->settled() && !m_adding;
}

void AttachmentsTab::load()
{
    // Without a case there is no working copy to read, so the widgets keep what they showed last.
    if (!draft()->exists())
        return;
    refreshItems();
    refreshPhotos();
    refreshAttachments();
}

void AttachmentsTab::refreshItems()
{
    const QString chosen = m_item->currentData().toString();
    QStringList texts;
    // Text and id are joined with a separator, so a renamed item counts as a change, and so does
    // one replaced by another with the same text.
    for (const WindowItem &item : working().windows)
        texts << itemText(item) + u'\x1f' + qs(item.id);
    QStringList shown;
    for (int i = 0; i < m_item->count(); ++i)
        shown << m_item->itemText(i) + u'\x1f' + m_item->itemData(i).toString();
    // The draft reports each edit, also those that leave the items alone: the selector is then not
    // rebuilt while the user may be using it.
    if (texts == shown)
        return;
    // Clearing and refilling would otherwise signal choices that the user never made.
    const QSignalBlocker quiet(m_item);
    m_item->clear();
    for (const WindowItem &item : working().windows)
        m_item->addItem(itemText(item), qs(item.id));
    // The item chosen before stays chosen while it exists; else the first one.
    const int again = m_item->findData(chosen);
    m_item->setCurrentIndex(again >= 0 ? again : (m_item->count() > 0 ? 0 : -1));
    // With no items only the selector is disabled. The add button still answers, and addPhotos()
    // then tells the user what to do first.
    m_item->setEnabled(m_item->count() > 0);
}

void AttachmentsTab::refreshPhotos()
{
    const CaseEntry *entry = draft()->entry();
    const auto photos = allPhotos(working());
    // Collects what the cells are built from, with \x1f between the fields and \x1e after each
    // photo, so that values running into each other cannot make two different lists look alike.
    QString signature;
    for (const auto &[item, photo] : photos)
        signature += qs(photo->id + '\x1f' + item->code + '\x1f' + photo->category.value_or("") + '\x1f'
                        + photo->relativePath + '\x1e');
    // The folder counts too: the same relative paths under another folder have to be loaded anew.
    if (entry)
        signature += entry->folder;
    if (signature == m_photoSignature)
        return;
    m_photoSignature = signature;

    // Emptied before the new frames go in: setCells() deletes the old ones below, and an entry
    // left here would point to one of them.
    m_frames.clear();
    QList<QWidget *> cells;
    for (const auto &[item, photo] : photos) {
        const QString id = qs(photo->id);
        const QString caption = qs(item->code) + QStringLiteral("｜") + kindLabel(photo->category);
        // Made without a parent; setCells() adopts it together with all it holds.
        auto *cell = new QWidget;
        cell->setObjectName(QStringLiteral("photoCell"));
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        setEmSpacing(cellLayout, 0.35);
        auto *frame = new PhotoFrame(cell);
        frame->setObjectName(QStringLiteral("photoFrame"));
        frame->setAccessibleName(caption + u' ' + qs(photo->fileName));
        frame->setToolTip(qs(photo->fileName));
        // The suffix goes into the notice shown when there is no preview: IMG_1.heic gives HEIC.
        frame->setFormatName(QFileInfo(qs(photo->fileName)).suffix().toUpper());
        cellLayout->addWidget(frame);
        auto *row = new QHBoxLayout;
        // Wraps rather than cuts: a long kind on a narrow window takes two lines.
        auto *label = makeLabel(caption, "small", cell);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("photoCaption"));
        row->addWidget(label, 1, Qt::AlignTop);
        auto *remove = new Button(QStringLiteral("刪除"), ButtonVariant::Danger, cell);
        remove->setObjectName(QStringLiteral("removePhoto"));
        remove->setProperty("compact", true);
        remove->setAccessibleName(QStringLiteral("刪除照片 ") + caption + u' ' + qs(photo->fileName));
        // Captures the id and not `photo`, which points into the working copy and may be stale by
        // the time of the click.
        connect(remove, &QPushButton::clicked, this, [this, id] { removePhoto(id); });
        row->addWidget(remove, 0, Qt::AlignTop);
        cellLayout->addLayout(row);
        cellLayout->addStretch(1); // a row's taller caption must not stretch the others' pictures
        m_frames.insert(id, frame);
        cells << cell;
    }
    m_grid->setCells(cells);
    m_noPhotos->setVisible(photos.empty());
    m_grid->setVisible(!photos.empty());
    // The new frames are empty even when their size is the old one, so loadThumbnails() must not
    // find the last decoding sharp enough.
    m_decodeSize = {};
    loadThumbnails();
}

void AttachmentsTab::loadThumbnails()
{
    // Decoded for the cells' size, sharp on high-density screens. Before the grid is laid
    // out its width is unknown; three quarters of the window is what it gets then.
    const int width = m_grid->isVisible() && m_grid->width() > em(20) ? m_grid->width() : window()->width() * 3 / 4;
    // Widget sizes are in logical pixels: a 200x150 frame on a screen with a ratio of 2 needs a
    // picture of 400x300.
    const QSize wanted = m_grid->frameSize(width) * devicePixelRatioF();
    // Loads again only when the wanted width is more than a quarter above the decoded one: after
    // 400, a width of 500 still passes (2000 <= 2000) and 501 does not (2004 > 2000). Dragging the
    // window wider thus does not decode at each step, and a narrower grid keeps the pictures it
    // has.
    if (m_decodeSize.isValid() && wanted.width() * 4 <= m_decodeSize.width() * 5)
        return; // sharp enough still
    m_decodeSize = wanted;
    // Holds copies, because the pointers from allPhotos() are good only until the working copy
    // changes.
    std::vector<CaseAttachment> photos;
    for (const auto &[item, photo] : allPhotos(working()))
        photos.push_back(*photo);
    const CaseEntry *entry = draft()->entry();
    m_loader->load(store()->caseFiles(), entry ? entry->folder : QString(), photos, wanted);
}

void AttachmentsTab::refreshAttachments()
{
    const std::vector<CaseAttachment> &files = working().attachments;
    // Covers all that a row shows, name, path, date and size, so a change in any of these rebuilds
    // the list.
    QString signature;
    for (const CaseAttachment &file : files)
        signature += qs(file.id + '\x1f' + file.fileName + '\x1f' + file.relativePath + '\x1f' + file.createdAt + '\x1f'
                        + std::to_string(file.size) + '\x1e');
    // An empty signature is let through: a case without files gives the same empty string as a tab
    // not filled yet, and the first load still has to choose between the notice and the list.
    if (signature == m_fileSignature && !m_fileSignature.isEmpty())
        return;
    m_fileSignature = signature;
    // takeAt() gives up the layout item but does not delete its widget, so both are deleted here.
    while (QLayoutItem *old = m_fileRows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const CaseAttachment &file = files[i];
        auto *row = new QFrame(m_fileList);
        row->setObjectName(QStringLiteral("attachmentRow"));
        row->setProperty("role", i + 1 < files.size() ? "listRow" : "listRowLast");
        auto *rowLayout = new QHBoxLayout(row);
        setEmMargins(rowLayout, 1, 0.6, 1, 0.6);
        setEmSpacing(rowLayout, 1);
        auto *text = new QVBoxLayout;
        text->setSpacing(0);
        auto *name = new ElidedLabel(qs(file.fileName), row);
        name->setObjectName(QStringLiteral("attachmentName"));
        text->addWidget(name);
        auto *detail = makeLabel(kilobytesText(file.size) + QStringLiteral(" KB · ") + formatDisplayDate(qs(file.createdAt)),
                                 "muted", row);
        detail->setObjectName(QStringLiteral("attachmentDetail"));
        text->addWidget(detail);
        rowLayout->addLayout(text, 1);
        // Selectable, so the path can be copied into a file manager.
        auto *path = makeLabel(qs(file.relativePath), "filePath", row);
        path->setObjectName(QStringLiteral("attachmentPath"));
        path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Set after the interaction flags, since QLabel picks a focus policy of its own when they
        // are set. With this one the Tab key reaches the path too, and the text can be selected
        // from the keyboard.
        path->setFocusPolicy(Qt::StrongFocus);
        path->setAccessibleName(QStringLiteral("附件路徑 ") + qs(file.relativePath));
        rowLayout->addWidget(path, 0, Qt::AlignVCenter);
        m_fileRows->addWidget(row);
    }
    m_noFiles->setVisible(files.empty());
    m_fileList->setVisible(!files.empty());
}

void AttachmentsTab::setAdding(bool adding)
{
    // Set before the signal at the end, so that a listener asking settled() gets the new state.
    m_adding = adding;
    setEnabledKeepingFocus(m_addPhotos, !adding);
    setEnabledKeepingFocus(m_addFiles, !adding);
    m_addPhotos->setText(adding ? QStringLiteral("加入中…") : QStringLiteral("＋ 加入照片"));
    m_addFiles->setText(adding ? QStringLiteral("加入中…") : QStringLiteral("＋ 加入附件"));
    emit addingChanged();
}

// The path shared by both add buttons: storeCaseFiles() writes the files, its first callback
// enters them in the case through `record`, and the second reports a failure. `record` may be
// given the stored case instead of the draft's copy, so it has to find its place by id and must
// not hold pointers into either.
void AttachmentsTab::storeAndRecord(const QString &area, std::vector<FileToStore> toStore, bool measurePictures,
                                    RecordFiles record)
{
    const std::optional<CaseFiles> files = store()->caseFiles();
    const CaseEntry *entry = draft()->entry();
    if (!files || !entry)
        return;
    setAdding(true);
    // What the callbacks need is copied here. The QPointers turn null when the draft or the tab is
    // deleted, while the case id and the folder still lead to the case afterwards.
    AppStore *appStore = store();
    const QString caseId = draft()->caseId();
    QPointer<CaseDraft> caseDraft(draft());
    QPointer<AttachmentsTab> self(this);
    // The store owns the work: the files are in the case folder once written, so they are
    // recorded even when the editor was closed meanwhile (then in the stored case).
    storeCaseFiles(
        appStore, *files, entry->folder, area, std::move(toStore), measurePictures,
        [appStore, caseDraft, caseId, folder = entry->folder, self, record, measurePictures](std::vector<StoredFile> stored) {
            const auto add = [&](CaseRecord &r) { record(r, stored); };
            // The paths are handed to the save so that the files can be taken away again if it
            // fails.
            QStringList written;
            for (const StoredFile &file : stored)
                written << file.relativePath;
            try {
                saveCaseFilesChange(*appStore, caseDraft.data(), caseId, folder, written, add);
                // A width of zero or less marks a picture that could not be measured. It is
                // recorded all the same and the user is only told; after a failed save this part
                // is skipped, as nothing was added.
                QStringList unreadable;
                for (const StoredFile &file : stored)
                    if (measurePictures && file.width <= 0)
                        unreadable << file.picked.fileName;
                if (!unreadable.isEmpty())
                    appStore->notify(undecodablePicturesNotice(unreadable, true));
            } catch (const std::exception &) {
                // The store has told the user; the files written are gone again.
            }
            // Reached after a failed save as well, because the exception ends above; otherwise the
            // buttons would stay at "加入中…".
            if (self) {
                // Comes before focusAdded(), since a disabled button cannot take the focus.
                self->setAdding(false);
                self->focusAdded(measurePictures, stored.empty() ? QString() : stored.back().relativePath);
            }
        },
        [appStore, self](const QString &message) {
            // Nothing was recorded on this path, so only the message and the buttons are left to
            // deal with.
            appStore->notify(message, QStringLiteral("error"));
            if (self)
                self->setAdding(false);
        });
}

void AttachmentsTab::addPhotos()
{
    // One addition at a time: the end of the first would otherwise enable the buttons again while
    // the second still runs.
    if (!store()->caseFiles() || !draft()->entry() || m_adding)
        return;
    const QString itemLabel = qs(industry().itemLabel);
    const QString itemId = m_item->currentData().toString();
    const auto item = std::find_if(working().windows.begin(), working().windows.end(),
                                   [&](const WindowItem &w) { return qs(w.id) == itemId; });
    // A photo is kept under an item, so without one the user is sent to enter it first. arg()
    // replaces both %1 with the industry's word.
    if (itemId.isEmpty() || item == working().windows.end()) {
        store()->notify(QStringLiteral("請先在「%1」分頁登錄%1").arg(itemLabel), QStringLiteral("error"));
        return;
    }
    const QStringList paths = tab().page.services->chooseOpenFiles(this, QStringLiteral("加入照片"), pictureChooserFilter(),
                                                                   StartFolder::Pictures);
    if (paths.isEmpty())
        return;
    const std::string kind = u8s(m_kind->currentData().toString());
    std::vector<FileToStore> toStore;
    // The stored name begins with the item's code and the kind: W1, "other" and a.jpg give
    // W1_other_a.jpg. The picked name stays as it was and is the one recorded as the file name.
    for (PickedFile &picked : pickedFiles(paths))
        toStore.push_back({picked, qs(item->code + "_" + kind + "_") + picked.fileName});
    // The callback looks the item up by this id, since the items may have changed by the time the
    // files are written.
    const std::string itemKey = u8s(itemId);
    // Asks for the pictures to be measured, and takes the time once so that all photos of one
    // addition carry the same.
    storeAndRecord(QStringLiteral("photos"), std::move(toStore), true,
                   [itemKey, kind, now = store()->clock().timestamp()](CaseRecord &r, const std::vector<StoredFile> &stored) {
                       auto target = std::find_if(r.windows.begin(), r.windows.end(),
                                                  [&](const WindowItem &w) { return w.id == itemKey; });
                       if (target == r.windows.end())
                           return; // the item was removed meanwhile: its files stay unlisted
                       for (const StoredFile &file : stored) {
                           CaseAttachment photo = makeAttachment(u8s(file.relativePath), u8s(file.picked.fileName),
                                                                 u8s(file.picked.mimeType), file.picked.size, now);
                           // The kind chosen when the addition began, whatever the selector shows
                           // by now.
                           photo.category = kind;
                           photo.width = file.width;
                           photo.height = file.height;
                           target->photos.push_back(photo);
                       }
                   });
}

void AttachmentsTab::addAttachments()
{
    if (!store()->caseFiles() || !draft()->entry() || m_adding)
        return;
    const QStringList paths = tab().page.services->chooseOpenFiles(this, QStringLiteral("加入附件"),
                                                                   QStringLiteral("所有檔案 (*)"), StartFolder::Documents);
    if (paths.isEmpty())
        return;
    std::vector<FileToStore> toStore;
    // No prefix here: attachments belong to the whole case and are proposed under the name they
    // were picked with.
    for (PickedFile &picked : pickedFiles(paths))
        toStore.push_back({picked, picked.fileName});
    // Nothing is measured, as attachments may be files of any type; the notice about undecodable
    // pictures therefore cannot follow.
    storeAndRecord(QStringLiteral("attachments"), std::move(toStore), false,
                   [now = store()->clock().timestamp()](CaseRecord &r, const std::vector<StoredFile> &stored) {
                       for (const StoredFile &file : stored)
                           r.attachments.push_back(makeAttachment(u8s(file.relativePath), u8s(file.picked.fileName),
                                                                  u8s(file.picked.mimeType), file.picked.size, now));
                   });
}

// Asks, deletes the file, then saves the case without the photo. With the record going first, a
// file that could not be deleted would be left in the folder with nothing in the case leading to
// it.
void AttachmentsTab::removePhoto(const QString &photoId)
{
    const std::optional<CaseFiles> files = store()->caseFiles();
    const CaseEntry *entry = draft()->entry();
    if (!files || !entry)
        return;
    const std::string id = u8s(photoId);
    const CaseAttachment *photo = nullptr;
    for (const WindowItem &item : working().windows)
        for (const CaseAttachment &p : item.photos)
            if (p.id == id)
                photo = &p;
    if (!photo)
        return;
    // The file goes for good: asked first, like a case or a measured window.
    const QString fileName = qs(photo->fileName);
    // Name and path are copied before the question, because `photo` points into the working copy
    // and may not outlast the dialog.
    const QString relativePath = qs(photo->relativePath);
    if (!tab().page.services->askYesNo(this, QStringLiteral("刪除 %1？檔案會從案件資料夾移除，無法復原。").arg(fileName)))
        return;
    // The question let the event loop run: the photo may have gone meanwhile.
    photo = nullptr;
    for (const WindowItem &item : working().windows)
        for (const CaseAttachment &p : item.photos)
            if (p.id == id)
                photo = &p;
    // Fetched anew for the same reason, so the deletion below uses the folder as it is after the
    // answer.
    entry = draft()->entry();
    if (!photo || !entry)
        return;
    // Its button goes with it: the keyboard waits on "＋ 加入照片", never on the next 刪除.
    m_addPhotos->setFocus(Qt::OtherFocusReason);
    try {
        files->remove(entry->folder, relativePath);
    } catch (const AppError &e) {
        // The record stays with its file.
        store()->notify(QStringLiteral("無法刪除照片 %1：%2").arg(fileName, e.message()),
                        QStringLiteral("error"));
        return;
    }
    try {
        // Erases by id in all items, so the photo is found under whichever one holds it now. The
        // draft's change signal then runs load(), which drops the cell.
        draft()->saveNow([&](CaseRecord &r) {
            for (WindowItem &item : r.windows)
                std::erase_if(item.photos, [&](const CaseAttachment &p) { return p.id == id; });
        });
    } catch (const std::exception &) {
        // The store has told the user.
    }
}

void AttachmentsTab::focusAdded(bool photos, const QString &relativePath)
{
    // Only while the keyboard is still here: a long addition must not pull it back from
    // where the user went meanwhile.
    QWidget *now = window()->focusWidget();
    // No focus widget, or the window itself, means that the keyboard is nowhere in particular and
    // may be moved; a control outside this tab keeps it.
    if (now && now != window() && !isAncestorOf(now))
        return;
    // An attachment takes it on its row; a photo (no control of its own) leaves it on the
    // button that added it.
    if (!photos)
        for (QLabel *path : findChildren<QLabel *>(QStringLiteral("attachmentPath")))
            if (path->text() == relativePath) {
                path->setFocus(Qt::OtherFocusReason);
                // Without a matching row, as when nothing was recorded, the loop runs out and the
                // add button gets the focus instead.
                return;
            }
    (photos ? m_addPhotos : m_addFiles)->setFocus(Qt::OtherFocusReason);
}

} // namespace corvane::ui
