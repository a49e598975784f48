// Photos added while another computer saves the same case without pause: every file
// written is recorded or removed again, none is left in the case folder unlisted, and
// none of the other computer's reported saves is lost. Small enough for every test run;
// scripts/probe.sh runs it large.
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "store/case_files.h"
#include "support/temp_folder.h"

#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace corvane;
using corvane::test::TempFolder;

namespace {

// Falls back to 150 when the variable is unset, is not a number, or is zero or negative: "20"
// gives 20, while "0" and "abc" give 150.
int roundsFromEnvironment()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("CORVANE_PROBE_PHOTO_ROUNDS", &ok);
    return ok && value > 0 ? value : 150;
}

// Markers the other computer reported saved.
std::vector<std::string> reportedSaved(const QByteArray &output)
{
    std::vector<std::string> saved;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // The line "ok m1 5" yields m1. A line with fewer than three fields is skipped, such as a
        // last line cut short to "ok m1" when the process is killed.
        if (parts.size() >= 3 && parts[0] == "ok")
            saved.push_back(parts[1].toStdString());
    }
    return saved;
}

} // namespace

TEST(PhotoRounds, EveryFileWrittenIsRecordedOrRemovedWhileAnotherComputerKeepsSaving)
{
    const int rounds = roundsFromEnvironment();
    // Each pass builds its own data folder, store and second process, so the counts of one never
    // mix with the other's.
    for (const bool viaEditor : {false, true}) {
        SCOPED_TRACE(viaEditor ? "through the case editor" : "without an editor");
        TempFolder data, prefsDir;
        QSettings prefs(prefsDir.file(QStringLiteral("p.ini")), QSettings::IniFormat);
        SystemClock clock;
        // A second repository over the same directory, apart from the store. It prepares the
        // folder before the store opens it and reads the final record at the end.
        DataFolderRepository other(std::make_shared<HostFolderStorage>(data.path()));
        other.initialize("青禾");
        AppStore store(true, &prefs, clock);
        store.openRoot(data.path());
        const std::string id = store.createCase("c", "王宅", "台北", "").record->id;
        const QString caseId = qs(id);
        const QString folder = store.findCase(caseId)->folder;
        const CaseFiles files = *store.caseFiles();
        // Without the editor this stays null, and the null pointer is what the save below
        // receives.
        auto draft = viaEditor ? std::make_unique<CaseDraft>(&store, caseId) : nullptr;

        QProcess computer; // saves the case again and again until stopped
        computer.start(QStringLiteral(CORVANE_SAVE_PROBE),
                       {QStringLiteral("case"), data.path(), caseId, QStringLiteral("B"), QStringLiteral("0")});
        ASSERT_TRUE(computer.waitForStarted(10000));

        std::vector<QString> written;
        int failed = 0;
        for (int round = 0; round < rounds; ++round) {
            // The file goes to disk before the record names it, so a save that fails leaves a file
            // behind that has to be removed again.
            const QString path = files.write(folder, QStringLiteral("photos"),
                                             QStringLiteral("窗-%1.jpg").arg(round), QByteArray("jpeg ") + QByteArray::number(round));
            written.push_back(path);
            // The attachment carries the path that write returned, not the name asked for. The
            // comparison at the end matches records with files by this path.
            const CaseAttachment photo = makeAttachment(u8s(path), "窗.jpg", "image/jpeg", 8, clock.timestamp());
            try {
                // The new path is handed over along with the change. Nothing in this loop deletes
                // a file, so any removal counted later happened inside this call.
                saveCaseFilesChange(store, draft.get(), caseId, folder, {path},
                                    [&](CaseRecord &r) { r.attachments.push_back(photo); });
            } catch (const std::exception &) {
                // A failed save does not fail the test. It is counted so that it can be matched
                // with the files removed.
                ++failed;
            }
        }
        computer.kill();
        // The process must be gone before the record is loaded, or it could save again between
        // that read and the reading of its output.
        ASSERT_TRUE(computer.waitForFinished(10000));
        draft.reset();

        // Loaded through the second repository, so the check does not rely on what the store holds
        // in memory.
        const CaseRecord stored = other.loadCase(id)->record;
        std::set<std::string> listed;
        for (const CaseAttachment &a : stored.attachments)
            listed.insert(a.relativePath);
        int recorded = 0, removed = 0, unrecorded = 0, listedMissing = 0;
        for (const QString &path : written) {
            const bool exists = files.exists(folder, path);
            const bool isListed = listed.count(u8s(path)) > 0;
            // Each comparison adds 0 or 1. The four cases exclude one another and cover both
            // flags, so every written path lands in exactly one count.
            recorded += exists && isListed;
            removed += !exists && !isListed;
            unrecorded += exists && !isListed;
            listedMissing += !exists && isListed;
        }
        const std::vector<std::string> theirs = reportedSaved(computer.readAllStandardOutput());
        std::set<std::string> notes;
        // A marker has to match a whole line of the note, so one that is merely part of a longer
        // line does not count as kept.
        for (const QString &line : qs(stored.internalNote).split(u'\n', Qt::SkipEmptyParts))
            notes.insert(u8s(line));
        int theirsLost = 0;
        // Only reported saves are checked. One that reached the disk just before the kill but was
        // never reported plays no part.
        for (const std::string &marker : theirs)
            theirsLost += !notes.count(marker);
        std::printf("photo rounds (%s): %d files written, %d recorded, %d removed, %d left unrecorded, "
                    "%d listed without a file; other computer: %zu saves reported, %d lost\n",
                    viaEditor ? "through the editor" : "without an editor", static_cast<int>(written.size()), recorded,
                    removed, unrecorded, listedMissing, theirs.size(), theirsLost);
        EXPECT_EQ(unrecorded, 0);
        EXPECT_EQ(listedMissing, 0);
        EXPECT_EQ(removed, failed); // removed exactly when the user was told
        // With 150 rounds and 3 failed saves, 3 files must be removed and 147 recorded.
        EXPECT_EQ(recorded + removed, rounds);
        EXPECT_EQ(theirsLost, 0);
        // With no reported saves the check for lost ones would pass without testing anything.
        EXPECT_FALSE(theirs.empty()); // the other computer did save meanwhile
    }
}
