// The photos tab of a case with 60 phone photos of 4000 × 3000 pixels on disk: the time
// until the tab is shown (no decoding may be waited for) and until every thumbnail is in.
// The photos are made once into a temporary data folder.
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "store/app_store.h"
#include "views/attachments/attachments_tab.h"
#include "views/attachments/picked_files.h"
#include "views/case/case_detail_view.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

// A photo-like picture: a gradient with grain, which JPEG cannot squeeze to nothing.
QByteArray phonePhoto(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    // Seeding with a fixed number gives the same grain for the same seed, so the pictures do not
    // change between runs.
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 keeps each pixel as one 32-bit QRgb, which is what makes the cast and the
        // indexing by x valid.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = static_cast<int>(random.bounded(24));
            // One grain of 0 to 23 is added to all three channels, and the mask wraps what passes
            // 255: at x = 3999 the gradient is 254, so a grain of 23 gives 277, stored as 21.
            line[x] = qRgb((x * 255 / 4000 + grain) & 0xFF, (y * 255 / 3000 + grain) & 0xFF, (seed * 40 + grain) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(88);
    writer.write(image);
    return bytes;
}

// Builds the case on disk through a repository of its own, then opens the same folder in the store
// that the views read. Member order matters: the store holds pointers to the members above it and
// is destroyed first, before the settings and the temporary folders go.
struct PhotoCase {
    QTemporaryDir dir;
    QTemporaryDir prefsDir;
    QSettings prefs{prefsDir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat};
    SystemClock clock;
    AppStore store{true, &prefs, clock};
    qint64 bytes = 0;

    PhotoCase()
    {
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
        repo.initialize("青禾");
        std::vector<WindowItem> windows;
        for (int i = 0; i < 6; ++i) {
            WindowItem w = makeWindowItem();
            w.code = "W0" + std::to_string(i + 1);
            w.room = "客廳";
            windows.push_back(w);
        }
        CaseEntry entry = repo.saveCase(makeCaseRecord({.id = "CVC-1", .title = "照片多", .windows = windows},
                                                       "2026-09-01T00:00:00.000Z"), "",
                                        std::nullopt);
        // Only three pictures are encoded and each is written twenty times under different names,
        // so the setup costs three encodings while sixty separate files are still read.
        const QByteArray pictures[] = {phonePhoto(1), phonePhoto(2), phonePhoto(3)};
        for (int i = 0; i < 60; ++i) {
            const QByteArray &picture = pictures[i % 3];
            const QString name = QStringLiteral("IMG_%1.jpg").arg(1000 + i);
            const QString path = repo.writeCaseFile(entry.folder, QStringLiteral("photos"), name, picture);
            CaseAttachment photo = makeAttachment(path.toStdString(), name.toStdString(), "image/jpeg", picture.size(),
                                                  "2026-09-01T00:00:00.000Z");
            photo.category = "front";
            photo.width = 4000;
            photo.height = 3000;
            // Each of the six windows gets ten photos. As 6 is a multiple of 3, a window's photos
            // all hold the same picture: window 0 takes i = 0, 6, 12 and so on, all with i % 3 =
            // 0.
            entry.record->windows[static_cast<size_t>(i % 6)].photos.push_back(photo);
            bytes += picture.size();
        }
        // The photos were added only to the record in memory, so it is saved again, with the
        // updatedAt that came back from the first save, before the store opens the folder.
        repo.saveCase(entry.record, "", entry.record->updatedAt);
        store.openRoot(dir.path());
    }
};

PhotoCase &photoCase()
{
    // Built on the first call and shared by the benchmarks here, which call this before their
    // loops so that making the photos is not timed.
    static PhotoCase c;
    return c;
}

// Returns null when the view has no attachments tab, so callers test the pointer before asking
// settled().
ui::AttachmentsTab *openPhotos(ui::CaseDetailView &view)
{
    view.resize(1280, 820);
    view.show();
    view.showTab(QStringLiteral("照片與附件"));
    QCoreApplication::processEvents(); // first layout and paint
    return view.findChild<ui::AttachmentsTab *>();
}

} // namespace

static void BM_PhotosTabShown(benchmark::State &state)
{
    PhotoCase &c = photoCase();
    state.counters["photoMB"] = static_cast<double>(c.bytes) / (1024 * 1024);
    for (auto _ : state) {
        auto *view = new ui::CaseDetailView({&c.store, nullptr, &c.prefs}, QStringLiteral("CVC-1"));
        ui::AttachmentsTab *tab = openPhotos(*view);
        state.PauseTiming();
        // Overwritten on each pass, so the last one is reported: 0 means thumbnails were still
        // missing when the tab was shown, or that no tab was found.
        state.counters["settledWhenShown"] = tab && tab->settled();
        delete view; // stops the decoding that was started
        state.ResumeTiming();
    }
}

static void BM_PhotosTabAllThumbnails(benchmark::State &state)
{
    PhotoCase &c = photoCase();
    for (auto _ : state) {
        // A fresh editor has an empty picture cache: every photo is read and decoded.
        auto *view = new ui::CaseDetailView({&c.store, nullptr, &c.prefs}, QStringLiteral("CVC-1"));
        ui::AttachmentsTab *tab = openPhotos(*view);
        // Events must keep running here for the view to progress. The 50 ms bounds one round of
        // event handling, not the whole wait, which ends only when settled() is true.
        while (tab && !tab->settled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PhotosTabShown)->Unit(benchmark::kMillisecond);
// The count is fixed because one pass decodes 60 photos of 12 megapixels each.
BENCHMARK(BM_PhotosTabAllThumbnails)->Unit(benchmark::kMillisecond)->Iterations(5);

// One photo: read from the case folder and decoded straight to a cell of 240 × 180.
static void BM_PhotoThumbnailDecode(benchmark::State &state)
{
    PhotoCase &c = photoCase();
    const CaseEntry &entry = c.store.cases().front();
    // Relies on the folder having been opened by the PhotoCase constructor, since the result is
    // dereferenced unchecked.
    const CaseFiles files = *c.store.caseFiles();
    const QString path = QString::fromStdString(entry.record->windows[0].photos[0].relativePath);
    for (auto _ : state) {
        const QByteArray bytes = *files.read(entry.folder, path);
        benchmark::DoNotOptimize(ui::decodeThumbnail(bytes, QSize(240, 180)));
    }
}
BENCHMARK(BM_PhotoThumbnailDecode)->Unit(benchmark::kMillisecond);
