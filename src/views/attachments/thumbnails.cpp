/*
 * Answers a list of photos with thumbnails, from a memory cache where possible and otherwise from
 * jobs that read and decode on the cache's own thread pool. Each finished job stores its picture
 * in the cache, emits it, and counts down the pending total; reaching zero announces that the list
 * is settled. The loader uses the cache through a plain pointer, so the cache has to outlive it.
 */
#include "views/attachments/thumbnails.h"

#include "model/utf8.h"
#include "store/job.h"
#include "views/attachments/picked_files.h"

namespace corvane::ui {

ThumbnailCache::ThumbnailCache(qint64 maxKilobytes)
{
    m_images.setMaxCost(maxKilobytes);
    // One thread fewer than the computer has, so the window keeps one for itself.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

// The size in bytes is part of the key, so a record with the same path but another size does not
// find the old picture.
QString ThumbnailCache::key(const QString &caseFolder, const CaseAttachment &photo)
{
    return caseFolder + u'/' + qs(photo.relativePath) + u'#' + QString::number(photo.size);
}

// The tenth of slack lets small resizes reuse a picture: for a 200 x 150 cell, 180 x 135 is
// accepted and 179 wide is not. The cache owns the result, and a later insert may delete it.
const QImage *ThumbnailCache::find(const QString &key, QSize size) const
{
    const QImage *image = m_images.object(key);
    if (!image || image->width() * 10 < size.width() * 9 || image->height() * 10 < size.height() * 9)
        return nullptr;
    return image;
}

void ThumbnailCache::insert(const QString &key, const QImage &image)
{
    // Null images are not kept, so a missing file is tried again on the next load. The cost is at
    // least 1, so tiny pictures count too: 200 x 150 at four bytes a pixel costs 117.
    if (!image.isNull())
        m_images.insert(key, new QImage(image), std::max<qint64>(1, image.sizeInBytes() / 1024));
}

ThumbnailLoader::ThumbnailLoader(ThumbnailCache *cache, QObject *parent) : QObject(parent), m_cache(cache) {}

void ThumbnailLoader::load(std::optional<CaseFiles> files, const QString &caseFolder,
                           const std::vector<CaseAttachment> &photos, QSize cell)
{
    // QPointer turns null when its job is destroyed elsewhere, and deleting null does nothing.
    for (const QPointer<Job> &job : m_jobs)
        delete job.data(); // its work stops before reading, and its result is dropped
    m_jobs.clear();
    m_pending = 0;
    for (const CaseAttachment &photo : photos) {
        const QString id = qs(photo.id);
        const QString key = ThumbnailCache::key(caseFolder, photo);
        if (const QImage *kept = m_cache->find(key, cell)) {
            emit ready(id, *kept);
            continue;
        }
        // Without file access nothing can be read, but the photo still gets its answer.
        if (!files) {
            emit ready(id, QImage());
            continue;
        }
        ++m_pending;
        const QString path = qs(photo.relativePath);
        // Captures values and not the loader, which may be gone while this runs.
        std::function<QImage(JobControl &)> work = [files, caseFolder, path, cell](JobControl &control) {
            if (control.cancelled())
                return QImage();
            std::optional<QByteArray> bytes;
            try {
                bytes = files->read(caseFolder, path);
            } catch (const std::exception &) {
                return QImage(); // a path that is not allowed reads as missing
            }
            if (!bytes || control.cancelled())
                return QImage();
            return decodeThumbnail(*bytes, cell);
        };
        // Serves success and failure alike, so a failed job also counts down. The count drops
        // after `ready`, so the last picture is delivered before the list is announced as settled.
        auto finish = [this, id, key](const QImage &image) {
            m_cache->insert(key, image);
            emit ready(id, image);
            if (--m_pending == 0)
                emit settledChanged();
        };
        m_jobs.push_back(Job::start<QImage>(this, std::move(work), finish,
                                            [finish](std::exception_ptr) { finish(QImage()); }, m_cache->pool()));
    }
    // With an empty list, or when every photo was answered above, no job is left to make this
    // announcement.
    if (m_pending == 0)
        emit settledChanged();
}

} // namespace corvane::ui
