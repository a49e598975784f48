// A backup of a folder of cases with photos against its floors: reading the same files
// whole (BM_BackupReadFloor; ratio target 1.5), and reading and writing them into one file
// (BM_BackupCopyFloor). The check that follows every backup is BM_BackupCheck. Arguments: cases, kilobytes of
// photo per case (10,000 × 200 KB is the 2 GB folder).
#include "storage/backup.h"
#include "storage/host_folder_storage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <unistd.h>
#include <memory>

using namespace corvane;

namespace {

// The static map builds each (cases, photoKb) folder once and keeps it until the program ends,
// when QTemporaryDir deletes it. Benchmark functions may be called several times while iterations
// are tuned, and all four share a folder, so they work on the same bytes. Map entries do not move,
// so the returned reference stays valid.
const QString &photoFolder(int cases, int photoKb)
{
    static std::map<std::pair<int, int>, std::pair<std::unique_ptr<QTemporaryDir>, QString>> folders;
    auto &slot = folders[{cases, photoKb}];
    if (!slot.first) {
        slot.first = std::make_unique<QTemporaryDir>();
        slot.second = slot.first->path();
        const QString &root = slot.second;
        // Opening for writing is enough to create an empty file; the temporary QFile closes it at
        // the end of the statement.
        QFile(root + QStringLiteral("/settings.json")).open(QIODevice::WriteOnly);
        // A fixed seed gives the same photo bytes in every run, which keeps runs comparable.
        QRandomGenerator random(1);
        QByteArray photo(photoKb * 1024, Qt::Uninitialized); // pictures do not compress
        for (int i = 0; i < cases; ++i) {
            // The buffer starts uninitialized, and this loop overwrites all of it because a
            // multiple of 1024 divides evenly by 4: 200 KB is 204,800 bytes, or 51,200 numbers.
            // Refilling it per case makes the photos differ from one another.
            for (qsizetype b = 0; b + 4 <= photo.size(); b += 4)
                *reinterpret_cast<quint32 *>(photo.data() + b) = random.generate();
            // The number is padded to five digits, so case 7 goes into CVC-20260910-00007_王小明.
            const QString folder = root + QStringLiteral("/cases/CVC-20260910-%1_王小明").arg(i, 5, 10, QChar(u'0'));
            QDir().mkpath(folder + QStringLiteral("/photos"));
            QFile json(folder + QStringLiteral("/case.json"));
            json.open(QIODevice::WriteOnly);
            json.write(QStringLiteral(R"({"id":"CVC-%1","title":"王宅全室窗簾","windows":[{"code":"W01","widthCm":180.5}]})")
                           .arg(i)
                           .toUtf8()
                           .repeated(8));
            QFile file(folder + QStringLiteral("/photos/W01.jpg"));
            file.open(QIODevice::WriteOnly);
            file.write(photo);
        }
    }
    return slot.second;
}

} // namespace

static void BM_BackupReadFloor(benchmark::State &state)
{
    // Fetched before the loop, so making the folder is never timed.
    const QString root = photoFolder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        qint64 bytes = 0;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            bytes += file.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
        // The count restarts in each pass, so the counter shows the size of one pass, not a sum:
        // about 196 for 1,000 cases of 200 KB.
        state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
    }
}

// What no backup can go below: the same bytes read and written into one file, flushed.
static void BM_BackupCopyFloor(benchmark::State &state)
{
    const QString root = photoFolder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QTemporaryDir out;
    for (auto _ : state) {
        QFile copy(out.filePath(QStringLiteral("copy")));
        // Truncating reuses one file, so the disk space taken does not grow with the passes.
        copy.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            copy.write(file.readAll());
        }
        // Qt's own buffer must reach the system first, since fsync only covers what the system
        // already holds.
        copy.flush();
        ::fsync(copy.handle());
    }
}

static void BM_Backup(benchmark::State &state)
{
    const QString root = photoFolder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The archive goes into a directory of its own, outside the folder being backed up, so it
    // cannot become part of its own input.
    QTemporaryDir out;
    HostFolderStorage storage(root);
    for (auto _ : state) {
        const BackupManifest manifest =
            writeBackup(storage, out.filePath(QStringLiteral("b.zip")), QStringLiteral("bench"), QStringLiteral("t"));
        benchmark::DoNotOptimize(manifest.files.size());
    }
}

static void BM_BackupCheck(benchmark::State &state)
{
    const QString root = photoFolder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QTemporaryDir out;
    HostFolderStorage storage(root);
    const QString zip = out.filePath(QStringLiteral("b.zip"));
    // One archive is written ahead of the loop and checked again in every pass, so the time holds
    // no writing.
    writeBackup(storage, zip, QStringLiteral("bench"), QStringLiteral("t"));
    for (auto _ : state)
        benchmark::DoNotOptimize(verifyBackup(zip).files.size());
}

// Both folder sizes stay on disk until the program ends, so a full run needs over 2 GB of
// temporary space, plus room for the copy or archive.
BENCHMARK(BM_BackupReadFloor)->Args({1000, 200})->Args({10000, 200})->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BackupCopyFloor)->Args({1000, 200})->Args({10000, 200})->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Backup)->Args({1000, 200})->Args({10000, 200})->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BackupCheck)->Args({1000, 200})->Args({10000, 200})->Unit(benchmark::kMillisecond)->MinTime(2);
