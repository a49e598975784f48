// One computer of a pair whose data folders a real sync tool keeps together: saves into
// its own copy of the folder and takes in the sync tool's conflict copies as the program
// does, reporting every save that succeeded, one line each, flushed at once.
//
//   sync_probe setup ROOT CASE_ID                  initialise the folder with one case
//   sync_probe rounds ROOT KEPT CASE_ID WRITER N MS  N rounds, MS apart: take in the copies,
//                                                  add a window WRITER-n to the case and a
//                                                  customer WRITER-n
//   sync_probe take-in ROOT KEPT                   take in the copies once
// KEPT "-": the copies are left where they are (a program that does not take them in).
//
// Lines: "ok window|customer MARKER", "refused window|customer MARKER", "merged PATH",
// "waiting PATH", "error TEXT".
#include "model/records.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/kept_versions.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace corvane;

namespace {

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void takeIn(DataFolderRepository &repo, const std::shared_ptr<KeptVersions> &kept)
{
    const DataFolderRepository::BaseOf baseOf = [kept](const QString &path, const QByteArray &current,
                                                       const QByteArray &copy) {
        return kept->commonBase(path, current, copy);
    };
    try {
        for (const ConflictCopy &copy : repo.findConflictCopies())
            if (const auto taken = repo.takeInConflictCopy(copy, baseOf))
                say((taken->merged ? "merged " : "waiting ") + taken->copy.copy.toStdString());
    } catch (const StorageError &e) {
        say("error " + e.message().toStdString());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const std::string mode = argv[1];
    const QString root = QString::fromLocal8Bit(argv[2]);
    if (mode == "setup") {
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(root));
        repo.initialize("青禾");
        repo.saveCase(makeCaseRecord({.id = argv[3], .customerId = "c1", .title = "王宅"},
                                     "2026-09-01T00:00:00.000Z"), "王小明", std::nullopt);
        return 0;
    }
    const auto kept = std::make_shared<KeptVersions>(QString::fromLocal8Bit(argv[3]), root);
    DataFolderRepository repo(std::make_shared<VersionKeepingStorage>(std::make_shared<HostFolderStorage>(root), kept));
    if (mode == "take-in") {
        if (QString::fromLocal8Bit(argv[3]) != u"-")
            takeIn(repo, kept);
        return 0;
    }
    if (mode != "rounds" || argc < 8)
        return 2;
    const std::string caseId = argv[4];
    const std::string writer = argv[5];
    const long rounds = std::atol(argv[6]);
    const long pauseMs = std::atol(argv[7]);
    // "-" as KEPT: a computer that leaves the copies where they are, for comparison.
    const bool takingIn = QString::fromLocal8Bit(argv[3]) != u"-";
    for (long n = 1; n <= rounds; ++n) {
        if (takingIn)
            takeIn(repo, kept);
        const std::string marker = writer + "-" + std::to_string(n);
        try {
            const auto loaded = repo.loadCase(caseId);
            if (!loaded)
                return 3;
            CaseRecord record = loaded->record;
            WindowItem window = makeWindowItem();
            window.id = "window-" + marker;
            window.name = marker;
            record.windows.push_back(window);
            repo.saveCase(record, "", loaded->record->updatedAt);
            say("ok window " + marker);
        } catch (const StorageError &e) {
            say((e.code() == StorageErrorCode::Conflict ? "refused window " : "error window ") + marker + " "
                + e.message().toStdString());
        }
        try {
            repo.upsertCustomer(makeCustomer(marker, "2026-09-01T00:00:00.000Z"));
            say("ok customer " + marker);
        } catch (const StorageError &e) {
            say((e.code() == StorageErrorCode::Conflict ? "refused customer " : "error customer ") + marker + " "
                + e.message().toStdString());
        }
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
    return 0;
}
