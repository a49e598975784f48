#pragma once

#include "model/records.h"
#include "store/case_files.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QThreadPool>

#include <optional>
#include <vector>

namespace corvane {
class Job;
}

namespace corvane::ui {

// Pictures decoded for photo cells, kept while a case editor is open so that coming back
// to its photos shows them at once; its own threads decode them. A stored photo never
// changes under its name, so the key is the case folder, the path and the size.
class ThumbnailCache {
public:
    explicit ThumbnailCache(qint64 maxKilobytes = 96 * 1024);

    static QString key(const QString &caseFolder, const CaseAttachment &photo);
    // A picture at least `size` large (within a tenth), if one is kept.
    const QImage *find(const QString &key, QSize size) const;
    void insert(const QString &key, const QImage &image);
    QThreadPool *pool() { return &m_pool; }

private:
    mutable QCache<QString, QImage> m_images; // cost in kilobytes
    QThreadPool m_pool;
};

// Loads the thumbnails of one list of photos off the window's thread and hands each to
// `ready` as it comes, on the window's thread. A new list, or the loader going away,
// drops what is still under way.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    ThumbnailLoader(ThumbnailCache *cache, QObject *parent = nullptr);

    // Photos found in the cache are handed over before this returns.
    void load(std::optional<CaseFiles> files, const QString &caseFolder, const std::vector<CaseAttachment> &photos,
              QSize cell);
    // Every photo of the last list was answered (a picture, or none for a file that is
    // missing or no picture).
    bool settled() const { return m_pending == 0; }

signals:
    // A null image: the file is missing or unreadable.
    void ready(const QString &photoId, const QImage &image);
    void settledChanged();

private:
    ThumbnailCache *m_cache;
    std::vector<QPointer<Job>> m_jobs;
    int m_pending = 0;
};

} // namespace corvane::ui
