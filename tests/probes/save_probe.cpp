// A second (or third) computer for the crash and race probes: saves into a data folder
// in a loop and reports every save that succeeded, one line each, flushed at once, so a
// parent that kills it or races it knows what must be on disk.
//
//   save_probe case ROOT CASE_ID WRITER COUNT [--behind]   append WRITER-n to the case's
//                                                         internal note, COUNT times
//                                                         (0: until killed)
//   save_probe customers ROOT WRITER COUNT                 add customers WRITER-n
//   save_probe photos ROOT CASE_FOLDER WRITER COUNT        store photo.jpg holding WRITER-n
//                                                         in the case's photos, COUNT times;
//                                                         reports "ok STORED_PATH WRITER-n",
//                                                         and at the end "claims N": how
//                                                         many names were claimed by the
//                                                         exclusive-create path
//
// --behind: this computer's clock is far behind, so every save is stamped "stored + 1 ms".
// --no-os-lock: the folder refuses operating-system locks (as NFS without a lock daemon
// does), so saves are guarded by the lock file alone.
// --die-when-claimed: killed (SIGKILL) the moment a new file's name is claimed.
// --die-before-rename: killed just before a save's rename, holding the folder's lock.
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace corvane;

namespace {

// The stamp of a computer whose clock is far behind.
const char *const kBehind = "2001-01-01T00:00:00.000Z";

void report(const char *kind, const std::string &marker, const std::string &stamp)
{
    std::printf("%s %s %s\n", kind, marker.c_str(), stamp.c_str());
    std::fflush(stdout);
}

// As a power cut or a killed process: no destructors, no flushing.
[[noreturn]] void dieAtOnce()
{
#ifdef _WIN32
    // The code of a process ended from outside; Windows reports it as a crash.
    TerminateProcess(GetCurrentProcess(), 0xC000013A);
#else
    std::raise(SIGKILL);
#endif
    std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool behind = false, noOsLock = false, dieWhenClaimed = false, dieBeforeRename = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--behind") == 0)
            behind = true;
        else if (std::strcmp(argv[i], "--no-os-lock") == 0)
            noOsLock = true;
        else if (std::strcmp(argv[i], "--die-when-claimed") == 0)
            dieWhenClaimed = true;
        else if (std::strcmp(argv[i], "--die-before-rename") == 0)
            dieBeforeRename = true;
        else
            args.push_back(argv[i]);
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    if (argc < 5)
        return 2;
    const std::string mode = argv[1];
    FileCommands commands;
    const auto claims = std::make_shared<std::atomic<int>>(0);
    commands.setFaultInjector([=](WriteStep step) {
        if (step == WriteStep::OsLock && noOsLock)
            return ENOLCK;
        if (step == WriteStep::Rename && dieBeforeRename)
            dieAtOnce();
        if (step == WriteStep::Claimed) {
            ++*claims;
            if (dieWhenClaimed)
                dieAtOnce();
        }
        return 0;
    });
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(QString::fromLocal8Bit(argv[2]), commands));

    if (mode == "case") {
        const std::string id = argv[3];
        const std::string writer = argv[4];
        const long count = std::atol(argv[5]);
        for (long n = 1; count == 0 || n <= count; ++n) {
            const std::string marker = writer + "-" + std::to_string(n);
            try {
                const auto loaded = repo.loadCase(id);
                if (!loaded)
                    return 3;
                CaseRecord record = loaded->record;
                record.internalNote += marker + "\n";
                const CaseEntry saved = repo.saveCase(record, "", loaded->record->updatedAt,
                                                      behind ? std::optional<std::string>(kBehind) : std::nullopt);
                report("ok", marker, saved.record->updatedAt);
            } catch (const StorageError &e) {
                report(e.code() == StorageErrorCode::Conflict ? "conflict" : "error", marker, e.message().toStdString());
            }
        }
        return 0;
    }
    if (mode == "customers") {
        const std::string writer = argv[3];
        const long count = std::atol(argv[4]);
        for (long n = 1; count == 0 || n <= count; ++n) {
            const std::string marker = writer + "-" + std::to_string(n);
            try {
                const Customer saved = repo.upsertCustomer(makeCustomer(marker),
                                                           behind ? std::optional<std::string>(kBehind) : std::nullopt);
                report("ok", marker, saved.updatedAt);
            } catch (const StorageError &e) {
                report(e.code() == StorageErrorCode::Conflict ? "conflict" : "error", marker, e.message().toStdString());
            }
        }
        return 0;
    }
    if (mode == "photos" && argc >= 6) {
        const QString folder = QString::fromLocal8Bit(argv[3]);
        const std::string writer = argv[4];
        const long count = std::atol(argv[5]);
        for (long n = 1; count == 0 || n <= count; ++n) {
            const std::string marker = writer + "-" + std::to_string(n);
            // Large enough that a write cut short would show.
            const QByteArray bytes = QByteArray::fromStdString(marker + "\n").repeated(4096);
            try {
                const QString stored = repo.writeCaseFile(folder, QStringLiteral("photos"), QStringLiteral("photo.jpg"), bytes);
                report("ok", stored.toStdString(), marker);
            } catch (const StorageError &e) {
                report("error", marker, e.message().toStdString());
            }
        }
        std::printf("claims %d\n", claims->load());
        return 0;
    }
    return 2;
}
