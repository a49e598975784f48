#pragma once

#include "store/case_files.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;

namespace corvane {
class Job;
}

namespace corvane::ui {

// A file the user picked (or the camera took) to keep with a case.
struct PickedFile {
    QString fileName; // its own name, kept in the record as picked
    QString mimeType; // empty when unknown
    qint64 size = 0;
    QString path;     // where to read it; empty when `bytes` hold it
    QByteArray bytes;
};

// What the chooser's paths are: name, size and media type (by the name, else by the
// first bytes, as a browser would tell).
std::vector<PickedFile> pickedFiles(const QStringList &paths);

// One file after it was stored: where, and the picture's size when asked for.
struct StoredFile {
    QString relativePath;
    PickedFile picked;
    int width = 0;
    int height = 0;
};

// A picked file with the name to store it under.
struct FileToStore {
    PickedFile picked;
    QString storedName;
};

// Reads every file and stores it in `area` of the case folder, one after the other in
// the given order, off the window's thread. The first failure stops the rest: files
// stored before it stay in the folder and nothing is handed back; `failed` gets the
// message to show. With `measurePictures` the width and height come from the picture's
// header, upright as its orientation says; else they are 0.
Job *storeCaseFiles(QObject *owner, CaseFiles files, const QString &caseFolder, const QString &area,
                    std::vector<FileToStore> toStore, bool measurePictures,
                    std::function<void(std::vector<StoredFile>)> done, std::function<void(QString)> failed);

// The chooser's filter for photos: only the formats this computer can decode, and a word
// on HEIC (iPhone photos) when it cannot.
QString pictureChooserFilter();

// Whether this computer can decode the picked picture (its header is read, not more).
bool canShowPicture(const PickedFile &file);

// What to tell the user when some photos cannot be shown (their names), once they are
// stored or before; empty when there are none.
QString undecodablePicturesNotice(const QStringList &fileNames, bool stored);

// The size of a picture as it is shown (turned upright), read from its header only;
// an empty size when the bytes are no readable picture.
QSize pictureSize(const QByteArray &bytes);

// The picture decoded straight to cover `cell` and cropped to its shape, upright as its
// orientation says; a null image when the bytes are no readable picture.
QImage decodeThumbnail(const QByteArray &bytes, QSize cell);

} // namespace corvane::ui
