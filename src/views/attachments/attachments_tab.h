#pragma once

#include "views/kit/case_tab.h"

#include <functional>
#include <vector>

#include <QHash>
#include <QImage>

class QLabel;
class QVBoxLayout;

namespace corvane::ui {

class Button;
class EmptyState;
class SelectInput;
class ThumbnailLoader;
struct FileToStore;
struct StoredFile;

// A photo as a 4:3 picture filling its frame (cropped, never stretched), or a plain grey
// frame while it is not loaded or cannot be read.
class PhotoFrame : public QWidget {
    Q_OBJECT
public:
    explicit PhotoFrame(QWidget *parent = nullptr);
    // A null image once loaded: the file is missing or not a picture this computer can
    // decode, which the frame says rather than staying blank.
    void setImage(const QImage &image);
    bool hasImage() const { return !m_image.isNull(); }
    bool unavailable() const { return m_unavailable; }
    // The format named under the placeholder ("HEIC").
    void setFormatName(const QString &name) { m_format = name; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 3 / 4; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    bool m_unavailable = false;
    QString m_format;
};

// The photos in rows of four equal cells; each cell is as tall as its width asks.
class PhotoGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    explicit PhotoGrid(QWidget *parent = nullptr);
    void setCells(const QList<QWidget *> &cells);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The picture size of one cell at `width`.
    QSize frameSize(int width) const;

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int cellWidth(int width) const;
    int rowHeight(int width) const;
    void place();
    QList<QWidget *> m_cells;
};

// "照片與附件": photos filed under an item and a kind, and any other files of the case.
// Files are stored as they are added or removed, so the case is saved at once with them.
class AttachmentsTab : public CaseTab {
    Q_OBJECT
public:
    explicit AttachmentsTab(const TabContext &context, QWidget *parent = nullptr);

    void addPhotos();
    void addAttachments();
    bool adding() const { return m_adding; }
    // Every thumbnail of the current list has been answered and no pick is being stored.
    bool settled() const override;

signals:
    void thumbnailsChanged();
    void addingChanged();

protected:
    void load() override;

private:
    void refreshItems();
    void refreshPhotos();
    void refreshAttachments();
    void removePhoto(const QString &photoId);
    void setAdding(bool adding);
    // After an addition: the keyboard on what it made, else on the button that started it.
    void focusAdded(bool photos, const QString &relativePath);
    void loadThumbnails();
    // Stores the files off the window's thread, then records them with `record` and
    // saves the case at once.
    using RecordFiles = std::function<void(CaseRecord &, const std::vector<StoredFile> &)>;
    void storeAndRecord(const QString &area, std::vector<FileToStore> toStore, bool measurePictures,
                        RecordFiles record);

    ThumbnailLoader *m_loader;
    SelectInput *m_item;
    SelectInput *m_kind;
    Button *m_addPhotos;
    Button *m_addFiles;
    EmptyState *m_noPhotos;
    PhotoGrid *m_grid;
    QHash<QString, PhotoFrame *> m_frames;
    QString m_photoSignature;
    QSize m_decodeSize; // the frame size the pictures were asked for
    EmptyState *m_noFiles;
    QWidget *m_fileList;
    QVBoxLayout *m_fileRows;
    QString m_fileSignature;
    bool m_adding = false;
};

// "1536" bytes → "2": kilobytes rounded to whole ones, halves up.
QString kilobytesText(long long bytes);

} // namespace corvane::ui
