// The system calls of a look with nothing changed, for bench/look_syscalls.sh:
//   look_syscalls make FOLDER COUNT   writes a data folder of COUNT cases
//   look_syscalls look FOLDER LOOKS   opens it, looks once, then LOOKS times more
// The script runs `look` under strace -c -f twice and divides the difference.
#include "data_folder_fixture.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"

#include <QCoreApplication>

#include <cstdio>

using namespace corvane;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int number = QString::fromLocal8Bit(argv[3]).toInt();
    if (mode == u"make") {
        bench::writeCases(folder, number);
        DataFolderRepository(std::make_shared<HostFolderStorage>(folder)).initialize("青禾");
        return 0;
    }
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(folder));
    std::vector<CaseEntry> cases;
    quint64 generation = 0;
    const auto take = [&](CaseListing listing) {
        generation = listing.generation;
        if (!listing.unchanged)
            cases = std::move(listing.cases);
    };
    take(repo.relistCases(cases, 0));
    for (int i = 0; i <= number; ++i) {
        repo.topFileSignatures(std::nullopt);
        const CaseFolderScan scan = repo.scanCaseFolders();
        repo.findConflictCopies(true, scan);
        take(repo.relistCases(cases, generation, scan));
    }
    std::printf("%zu cases\n", cases.size());
    return 0;
}
