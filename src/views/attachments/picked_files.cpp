/*
 * Describes picked files, stores them in a case folder and reads pictures for their size and
 * previews. pickedFiles notes name, type and size for chosen paths; storeCaseFiles later reads,
 * writes and optionally measures them one by one inside a job, then hands the results to a
 * callback. The picture functions share no state: each makes its own QImageReader, and sizes and
 * previews are those of the upright picture, with its stored orientation applied.
 */
#include "views/attachments/picked_files.h"

#include "model/errors.h"
#include "store/job.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include <cmath>

namespace corvane::ui {

std::vector<PickedFile> pickedFiles(const QStringList &paths)
{
    static const QMimeDatabase mimes;
    std::vector<PickedFile> files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QMimeType type = mimes.mimeTypeForFile(info);
        // QMimeDatabase answers with its default type when it recognises nothing; that becomes an
        // empty mimeType. The bytes stay empty, so readPicked goes to the path later.
        files.push_back({info.fileName(), type.isDefault() ? QString() : type.name(), info.size(), path, {}});
    }
    return files;
}

namespace {

QByteArray readPicked(const PickedFile &file)
{
    if (file.path.isEmpty())
        return file.bytes;
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("無法讀取 %1，請確認檔案還在").arg(file.fileName));
    QByteArray bytes = in.readAll();
    // readAll has no failure result of its own and may return part of a file, so the device's
    // error is what tells a broken read from an empty file.
    if (in.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("無法讀取 %1，請確認檔案還在").arg(file.fileName));
    return bytes;
}

// Qt composes orientations from mirror, flip and a 90 degree turn, and 270 degrees is all three
// together. Testing this one bit therefore catches each orientation that swaps width and height;
// 180 degrees is mirror plus flip and swaps nothing.
bool turnsSideways(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

Job *storeCaseFiles(QObject *owner, CaseFiles files, const QString &caseFolder, const QString &area,
                    std::vector<FileToStore> toStore, bool measurePictures,
                    std::function<void(std::vector<StoredFile>)> done, std::function<void(QString)> failed)
{
    // Captures by copy, because the work can still be running after this function has returned.
    std::function<std::vector<StoredFile>(JobControl &)> work = [=](JobControl &control) {
        std::vector<StoredFile> stored;
        for (const FileToStore &file : toStore) {
            control.progress(static_cast<qint64>(stored.size()), static_cast<qint64>(toStore.size()));
            const QByteArray bytes = readPicked(file.picked);
            QString relative;
            try {
                relative = files.write(caseFolder, area, file.storedName, bytes);
            } catch (const AppError &e) {
                // None of the pick is recorded: the files written before it go again.
                for (const StoredFile &written : stored) {
                    // A failed removal is swallowed so that the loop goes on and the user still
                    // gets the message about the write.
                    try {
                        files.remove(caseFolder, written.relativePath);
                    } catch (const std::exception &) {
                    }
                }
                throw AppError(QStringLiteral("無法存入 %1：%2").arg(file.picked.fileName, e.message()));
            }
            StoredFile result{relative, file.picked, 0, 0};
            result.picked.size = bytes.size(); // as read, whatever the listing said
            result.picked.bytes.clear();
            if (measurePictures) {
                const QSize size = pictureSize(bytes);
                // A file that is no readable picture is stored all the same and keeps 0 by 0.
                if (size.isValid()) {
                    result.width = size.width();
                    result.height = size.height();
                }
            }
            stored.push_back(std::move(result));
        }
        return stored;
    };
    return Job::start<std::vector<StoredFile>>(owner, std::move(work), std::move(done),
                                               [failed](std::exception_ptr e) {
                                                   if (failed)
                                                       failed(failureMessage(e, QStringLiteral("無法存入檔案")));
                                               });
}

QString pictureChooserFilter()
{
    const QList<QByteArray> decodable = QImageReader::supportedImageFormats();
    QStringList patterns;
    for (const char *format : {"jpg", "jpeg", "png", "heic", "heif", "webp", "gif", "bmp", "tif", "tiff"}) {
        if (!decodable.contains(QByteArray(format)))
            continue;
        const QString suffix = QString::fromLatin1(format);
        // Both cases are listed for file dialogs that match patterns case-sensitively.
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    }
    const QString label = decodable.contains("heic") ? QStringLiteral("圖片")
                                                     : QStringLiteral("圖片（HEIC 照片請先轉成 JPEG）");
    return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

bool canShowPicture(const PickedFile &file)
{
    if (!file.path.isEmpty())
        return QImageReader(file.path).canRead();
    QBuffer buffer;
    buffer.setData(file.bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}

QString undecodablePicturesNotice(const QStringList &fileNames, bool stored)
{
    if (fileNames.isEmpty())
        return {};
    // Both values go into one arg call, so a file name that itself contains "%2" is not
    // substituted again.
    return QStringLiteral("%1 無法顯示預覽（此電腦不支援這種圖片格式），%2；可先轉成 JPEG 再加入。")
        .arg(fileNames.join(QStringLiteral("、")),
             stored ? QStringLiteral("已照原檔存進案件資料夾") : QStringLiteral("會照原檔存進案件資料夾"));
}

QSize pictureSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {};
    QSize size = reader.size();
    if (!size.isValid()) {
        // A format that does not tell its size up front: decode it.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        return image.isNull() ? QSize() : image.size();
    }
    reader.setAutoTransform(true);
    // The header gives the stored size: 4000x3000 with a quarter turn becomes 3000x4000. The
    // decoded image above is already turned and must not be swapped again.
    if (turnsSideways(reader.transformation()))
        size.transpose();
    return size;
}

QImage decodeThumbnail(const QByteArray &bytes, QSize cell)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead() || cell.isEmpty())
        return {};
    const QSize raw = reader.size();
    if (raw.isValid() && !raw.isEmpty()) {
        const bool sideways = turnsSideways(reader.transformation());
        const QSize upright = sideways ? raw.transposed() : raw;
        // The larger ratio makes the picture cover the cell on both sides. For a stored 4000x3000
        // turned sideways and a 300x225 cell, upright is 3000x4000 and the scale max(0.1, 0.05625)
        // = 0.1, so the target is 300x400 and the reader gets 400x300. Smaller pictures skip this
        // and are enlarged after decoding.
        const double scale = std::max(double(cell.width()) / upright.width(), double(cell.height()) / upright.height());
        if (scale < 1) {
            // The reader scales while decoding (a JPEG at an eighth of its size costs a
            // fraction of the full decode); the size is the stored, unturned one.
            QSize target(int(std::ceil(upright.width() * scale)), int(std::ceil(upright.height() * scale)));
            reader.setScaledSize(sideways ? target.transposed() : target);
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Cover the cell, then keep its middle.
    const QSize covering = image.size().scaled(cell, Qt::KeepAspectRatioByExpanding);
    if (covering != image.size())
        image = image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Continuing the example, 300x400 loses 87 rows at the top and 88 at the bottom to leave
    // 300x225.
    const QRect middle((image.width() - cell.width()) / 2, (image.height() - cell.height()) / 2,
                       std::min(cell.width(), image.width()), std::min(cell.height(), image.height()));
    return image.copy(middle).convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                      : QImage::Format_RGB32);
}

} // namespace corvane::ui
