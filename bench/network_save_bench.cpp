// One case saved on an sshfs mount of a local folder (its own sshd on 127.0.0.1): with
// the lock file taken as well as the OS lock, as every network folder is saved, against
// the OS lock alone on the same mount. The two are timed in turn in one run, and the
// ratio is the figure (target at most 2).
#include "platform/file_commands.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "support/sshfs_mounts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

qint64 timedSave(DataFolderRepository &repo, int n)
{
    QElapsedTimer timer;
    timer.start();
    const auto loaded = repo.loadCase("CVC-1");
    CaseRecord record = loaded->record;
    record.internalNote = "第 " + std::to_string(n) + " 次";
    repo.saveCase(record, "", loaded->record->updatedAt);
    return timer.nsecsElapsed();
}

} // namespace

static void BM_SshfsSaveLockFileOverOsLockAlone(benchmark::State &state)
{
    QTemporaryDir served;
    test::SshfsMounts mounts(served.path(), 1);
    if (!mounts.whyNot().isEmpty()) {
        state.SkipWithError(("no sshfs mount: " + mounts.whyNot()).toStdString().c_str());
        return;
    }
    const QString root = mounts.mount(0) + QStringLiteral("/data");
    QDir().mkpath(root);
    FileCommands osLockAlone;
    osLockAlone.setNetworkFolderRule([](const QString &) { return false; });
    DataFolderRepository withLockFile(std::make_shared<HostFolderStorage>(root));
    DataFolderRepository alone(std::make_shared<HostFolderStorage>(root, osLockAlone));
    withLockFile.initialize("青禾");
    withLockFile.saveCase(makeCaseRecord({.id = "CVC-1"}, "2026-09-01T00:00:00.000Z"), "", std::nullopt);
    qint64 both = 0, os = 0;
    int n = 0;
    for (auto _ : state) {
        // In turn, each first every other time, so neither meets a warmer mount.
        if (n % 2 == 0) {
            both += timedSave(withLockFile, ++n);
            os += timedSave(alone, ++n);
        } else {
            os += timedSave(alone, ++n);
            both += timedSave(withLockFile, ++n);
        }
    }
    const double saves = static_cast<double>(n / 2);
    state.counters["lock_file_ms"] = static_cast<double>(both) / saves / 1e6;
    state.counters["os_lock_ms"] = static_cast<double>(os) / saves / 1e6;
    state.counters["ratio"] = static_cast<double>(both) / static_cast<double>(os);
}
BENCHMARK(BM_SshfsSaveLockFileOverOsLockAlone)->Unit(benchmark::kMillisecond)->MinTime(3);
