// The look every 10 s with nothing changed, as the store takes it (the scan and the
// conflict copies beside the window, the listing on it, the top files' signatures),
// against its floors in the same run: a bare readdir of cases/, the same with one fstatat
// per folder (what every folder's time costs on POSIX), and QDir listing the folders.
// The counters give the requests to the storage per look.
#include "data_folder_fixture.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "support/counting_storage.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace corvane;

namespace {

struct Opened {
    std::shared_ptr<test::CountingStorage> counted;
    DataFolderRepository repo;
    std::vector<CaseEntry> cases;
    quint64 generation = 0;

    explicit Opened(const QString &root)
        : counted(std::make_shared<test::CountingStorage>(std::make_shared<HostFolderStorage>(root))), repo(counted)
    {
        take(repo.relistCases(cases, 0));
    }
    void take(CaseListing listing)
    {
        generation = listing.generation;
        if (!listing.unchanged)
            cases = std::move(listing.cases);
    }
    void look()
    {
        benchmark::DoNotOptimize(repo.topFileSignatures(std::nullopt));
        const CaseFolderScan scan = repo.scanCaseFolders();
        benchmark::DoNotOptimize(repo.findConflictCopies(true, scan));
        take(repo.relistCases(cases, generation, scan));
    }
};

void look(benchmark::State &state, bool full)
{
    const int count = static_cast<int>(state.range(0));
    Opened opened(bench::settledFolder(count));
    opened.look(); // the first look after opening
    opened.counted->reset();
    qint64 looks = 0;
    for (auto _ : state) {
        if (full)
            opened.repo.lookInFullNext();
        opened.look();
        ++looks;
    }
    if (opened.cases.size() != static_cast<size_t>(count))
        state.SkipWithError("cases missing");
    state.counters["calls"] = static_cast<double>(opened.counted->calls()) / static_cast<double>(looks);
    state.counters["signatures"] =
        static_cast<double>(opened.counted->callsByName().value(QStringLiteral("signature"))) / static_cast<double>(looks);
}

} // namespace

static void BM_LookUnchanged(benchmark::State &state)
{
    look(state, false);
}

// The same look as a full pass (every 5 minutes): every case file's signature.
static void BM_LookUnchangedFullPass(benchmark::State &state)
{
    look(state, true);
}

static void BM_LookFloorReaddir(benchmark::State &state)
{
    const QByteArray cases = QFile::encodeName(bench::settledFolder(static_cast<int>(state.range(0))) + QStringLiteral("/cases"));
    for (auto _ : state) {
        DIR *dir = ::opendir(cases.constData());
        size_t folders = 0;
        while (const dirent *entry = ::readdir(dir))
            folders += entry->d_name[0] != '.' && entry->d_type == DT_DIR;
        ::closedir(dir);
        benchmark::DoNotOptimize(folders);
    }
}

static void BM_LookFloorReaddirStat(benchmark::State &state)
{
    const QByteArray cases = QFile::encodeName(bench::settledFolder(static_cast<int>(state.range(0))) + QStringLiteral("/cases"));
    for (auto _ : state) {
        DIR *dir = ::opendir(cases.constData());
        qint64 newest = 0;
        while (const dirent *entry = ::readdir(dir)) {
            struct stat st;
            if (entry->d_name[0] != '.' && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                newest = std::max<qint64>(newest, st.st_mtim.tv_nsec);
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(newest);
    }
}

static void BM_LookFloorQDir(benchmark::State &state)
{
    const QString cases = bench::settledFolder(static_cast<int>(state.range(0))) + QStringLiteral("/cases");
    for (auto _ : state)
        benchmark::DoNotOptimize(QDir(cases).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

BENCHMARK(BM_LookFloorReaddir)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_LookFloorReaddirStat)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_LookFloorQDir)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_LookUnchanged)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_LookUnchangedFullPass)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(1);
