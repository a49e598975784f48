// Two computers saving into one folder, and writes killed at random: nothing that was
// reported saved may be lost. The counts are small enough for every test run;
// scripts/probe.sh runs them large.
#include "storage/data_folder_repository.h"
#include "platform/file_commands.h"
#include "storage/host_folder_storage.h"
#include "support/sshfs_mounts.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <set>

using namespace corvane;
using corvane::test::SshfsMounts;
using corvane::test::TempFolder;

namespace {

// An unset, non-numeric, zero or negative variable gives the fallback, so with the positive
// fallbacks used here a count is at least 1 and no loop is skipped.
int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// What one writer process printed. saved and stamps are filled in the same branch of parse, so the
// same index in both belongs to the same save.
struct Reported {
    std::vector<std::string> saved;  // markers reported saved
    std::vector<std::string> stamps; // their updatedAt
    int conflicts = 0;
    int errors = 0;
    std::string errorTexts; // what the failures said
};

// Reads a writer's output line by line, splitting at spaces: the outcome first, then the marker,
// then the stamp for a save. "ok A-1 T" would add A-1 to saved and T to stamps.
Reported parse(const QByteArray &output)
{
    Reported r;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Drops the empty piece after the last newline, and a line that a kill cut off before its
        // second space. Once the second space is there the marker before it is whole, so it counts
        // even when the stamp is cut short.
        if (parts.size() < 3)
            continue;
        if (parts[0] == "ok") {
            r.saved.push_back(parts[1].toStdString());
            r.stamps.push_back(parts[2].toStdString());
        } else if (parts[0] == "conflict") {
            ++r.conflicts;
        } else {
            // Whatever begins with neither "ok" nor "conflict" is kept as an error with its full
            // text, so that a failing expectation can show it.
            ++r.errors;
            r.errorTexts += line.toStdString() + "\n";
        }
    }
    return r;
}

// The markers found in a case's internal note, one to a line. The set folds repeated lines
// together, so its size is the number of distinct markers.
std::set<std::string> noteLines(const CaseRecord &record)
{
    std::set<std::string> lines;
    for (const QString &line : QString::fromStdString(record.internalNote).split(u'\n', Qt::SkipEmptyParts))
        lines.insert(line.toStdString());
    return lines;
}

// Starts the writers together and waits for both.
std::vector<Reported> race(const QStringList &first, const QStringList &second)
{
    // start() does not wait for the process to end, so both writers run at the same time; waiting
    // for the first before starting the second would leave no race to test.
    QProcess a, b;
    a.start(QStringLiteral(CORVANE_SAVE_PROBE), first);
    b.start(QStringLiteral(CORVANE_SAVE_PROBE), second);
    // Ten minutes for each, instead of Qt's 30 seconds, leaves room for large counts. These are
    // EXPECTs because an ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(a.waitForFinished(600000));
    EXPECT_TRUE(b.waitForFinished(600000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    // Index 0 is the writer started with the first arguments, index 1 the other.
    return {parse(a.readAllStandardOutput()), parse(b.readAllStandardOutput())};
}

} // namespace

// Both writers save into the same case under the names A and B. Each marker reported as saved must
// be in the final note, and the note must hold no others, so the check catches an overwritten save
// as well as one that was written but not reported.
TEST(SaveProbes, TwoComputersSavingOneCaseLoseNothing)
{
    const int saves = fromEnvironment("CORVANE_PROBE_SAVES", 500);
    // A folder that refuses operating-system locks is guarded by the lock file alone.
    const int unlockedSaves = fromEnvironment("CORVANE_PROBE_UNLOCKED_SAVES", 500);
    // One way of running the race: its label for the trace and the printed line, the extra
    // arguments both writers get, and the saves asked of each.
    struct Mode {
        const char *what;
        QStringList flags;
        int saves;
    };
    const Mode modes[] = {
        {"clock right", {}, saves},
        {"clock behind", {QStringLiteral("--behind")}, saves},
        {"folder without operating-system locks", {QStringLiteral("--no-os-lock")}, unlockedSaves},
    };
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.what);
        // A new folder for each mode, so that markers left by one race can't hide a loss in the
        // next.
        TempFolder dir;
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
        repo.initialize("青禾");
        // The case has to exist before the writers start, and without note lines, because the size
        // of the note is later compared with the number of saves reported.
        repo.saveCase(makeCaseRecord({.id = "CVC-1"}), "", std::nullopt);
        const QStringList a = QStringList{QStringLiteral("case"), dir.path(), QStringLiteral("CVC-1"), QStringLiteral("A"),
                                          QString::number(mode.saves)} + mode.flags;
        const QStringList b = QStringList{QStringLiteral("case"), dir.path(), QStringLiteral("CVC-1"), QStringLiteral("B"),
                                          QString::number(mode.saves)} + mode.flags;
        const std::vector<Reported> writers = race(a, b);
        const std::set<std::string> onDisk = noteLines(repo.loadCase("CVC-1")->record);
        int saved = 0, lost = 0;
        std::set<std::string> stamps;
        for (const Reported &w : writers) {
            EXPECT_EQ(w.errors, 0) << w.errorTexts;
            // Each attempt must end as a save or a conflict: of 500, say, 320 saved and 180
            // refused. An attempt that printed nothing usable would leave the sum short.
            EXPECT_EQ(static_cast<int>(w.saved.size()) + w.conflicts, mode.saves);
            // Adds one for each reported marker that the note lacks.
            for (const std::string &marker : w.saved)
                lost += !onDisk.count(marker);
            saved += static_cast<int>(w.saved.size());
            // The stamps of both writers go into one set, so a stamp used twice, by one writer or
            // by both, makes the set smaller than the number of saves: 450 saves with one shared
            // stamp give 449.
            stamps.insert(w.stamps.begin(), w.stamps.end());
        }
        // A lost save is by definition one that was reported as saved, so the lost and silent
        // figures are the same number.
        std::printf("race of one case (%s): %d saves reported, %d refused as conflicts, %d lost, %d silent\n",
                    mode.what, saved, writers[0].conflicts + writers[1].conflicts, lost, lost);
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(static_cast<int>(onDisk.size()), saved); // nothing saved that was not reported either
        // Every save that succeeded has a stamp of its own, even from a clock far behind.
        EXPECT_EQ(static_cast<int>(stamps.size()), saved);
        // Without this a race in which every save was refused would pass, having lost nothing.
        EXPECT_GT(saved, 0);
    }
}

// The same race on the shared customer list. The markers are customer names here, so a loss shows
// as a reported name missing from the list that is loaded afterwards.
TEST(SaveProbes, TwoComputersAddingCustomersLoseNone)
{
    const int saves = fromEnvironment("CORVANE_PROBE_SAVES", 500);
    const int unlockedSaves = fromEnvironment("CORVANE_PROBE_UNLOCKED_SAVES", 500);
    for (const bool unlocked : {false, true}) {
        const char *what = unlocked ? "folder without operating-system locks" : "locking folder";
        SCOPED_TRACE(what);
        const int count = unlocked ? unlockedSaves : saves;
        TempFolder dir;
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
        repo.initialize("青禾");
        // This kind of run takes no case id: folder, writer's name and count follow the word
        // directly.
        QStringList a{QStringLiteral("customers"), dir.path(), QStringLiteral("A"), QString::number(count)};
        QStringList b{QStringLiteral("customers"), dir.path(), QStringLiteral("B"), QString::number(count)};
        if (unlocked) {
            a << QStringLiteral("--no-os-lock");
            b << QStringLiteral("--no-os-lock");
        }
        const std::vector<Reported> writers = race(a, b);
        std::set<std::string> names;
        for (const Customer &c : repo.loadCustomers().customers)
            names.insert(c.name);
        int saved = 0, lost = 0;
        for (const Reported &w : writers) {
            EXPECT_EQ(w.errors, 0) << w.errorTexts;
            for (const std::string &marker : w.saved)
                lost += !names.count(marker);
            saved += static_cast<int>(w.saved.size());
        }
        std::printf("race of customers.json (%s): %d saves reported, %d lost, %d silent\n", what, saved, lost, lost);
        // With the default of 500 for each writer that makes 1000 saves. A conflict is not counted
        // as an error by parse, but it would leave this sum short.
        EXPECT_EQ(saved, 2 * count); // adding a customer merges record by record: never refused
        EXPECT_EQ(lost, 0);
    }
}

// One folder lives through all the rounds. Each round starts a writer, kills it after a short
// random time and then checks that the case can still be read and holds the markers reported so
// far.
TEST(SaveProbes, WritesKilledAtRandomLoseNothing)
{
    const int kills = fromEnvironment("CORVANE_PROBE_KILLS", 200);
    TempFolder dir;
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
    repo.initialize("青禾");
    repo.saveCase(makeCaseRecord({.id = "CVC-1"}), "", std::nullopt);
    std::set<std::string> reported;
    int lost = 0, unreadable = 0;
    for (int k = 0; k < kills; ++k) {
        QProcess writer;
        // Each round passes a name of its own, K0, K1 and so on, to tell its writer from those of
        // other rounds.
        writer.start(QStringLiteral(CORVANE_SAVE_PROBE),
                     {QStringLiteral("case"), dir.path(), QStringLiteral("CVC-1"), QStringLiteral("K%1").arg(k),
                      QStringLiteral("0")});
        ASSERT_TRUE(writer.waitForStarted());
#ifdef Q_OS_WIN
        // A Windows process (under wine above all) takes longer to start than the kill
        // below: it would die before its first save. The kill falls among its saves.
        writer.waitForReadyRead(20000);
#endif
        // A pause of 5 to 39 ms, since the upper bound is excluded; the changing length lets the
        // kill fall at different points of a save.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 40));
        writer.kill(); // SIGKILL: no cleanup of any kind
        // The process must be gone before its output and the folder are read; otherwise lines
        // could be missing and the case could still change.
        writer.waitForFinished();
        // What the writer printed before it died can still be read, and parse leaves out a last
        // line that has no whole marker.
        for (const std::string &marker : parse(writer.readAllStandardOutput()).saved)
            reported.insert(marker);
        try {
            const std::set<std::string> onDisk = noteLines(repo.loadCase("CVC-1")->record);
            // Counted afresh each round over everything reported since the first, so a later
            // writer that drops an older round's marker is caught too.
            lost = 0;
            for (const std::string &marker : reported)
                lost += !onDisk.count(marker);
            ASSERT_EQ(lost, 0) << "after kill " << k;
        } catch (const StorageError &e) {
            // A case that can't be read ends the loop but not the test, so the summary below is
            // still printed with the failure counted.
            ++unreadable;
            ADD_FAILURE() << "case.json unreadable after kill " << k << ": " << e.message().toStdString();
            break;
        }
    }
    std::printf("%d kills during saves: %zu saves reported, %d lost, %d silent, %d unreadable files\n", kills,
                reported.size(), lost, lost, unreadable);
    EXPECT_GT(reported.size(), 0u) << "no writer saved before it was killed: the kills proved nothing";
    // The hidden leftovers of killed writes are the only trace; the day-old sweep takes them.
    for (const auto &[name, bytes] : dir.snapshot()) {
        // Looks at the last part of the path alone: "cases/x/.y" gives ".y". A path ending in a
        // slash gives an empty part and is passed over.
        if (name.section(u'/', -1).startsWith(u'.')) {
            EXPECT_TRUE(FileCommands::isTemporaryName(name.section(u'/', -1)) || name.endsWith(QStringLiteral(".lock")))
                << name.toStdString();
        }
    }
}

// Two computers reaching one NAS folder over sshfs: an fcntl lock through one FUSE mount
// neither excludes the other mount nor fails, so only the lock file keeps them apart.
class SaveProbesOverSshfs : public ::testing::Test {
protected:
    // Runs once for the whole suite. Both pairs of mounts serve the same folder, so each test, and
    // each kind of mount within it, needs a subfolder of its own.
    static void SetUpTestSuite()
    {
        served = new TempFolder;
        mounts = new SshfsMounts(served->path(), 2);
        // As the issue measured it too: sshfs's own caches and the kernel's off.
        uncached = new SshfsMounts(served->path(), 2,
                                   {QStringLiteral("dir_cache=no"), QStringLiteral("attr_timeout=0"),
                                    QStringLiteral("entry_timeout=0")});
    }
    static void TearDownTestSuite()
    {
        // The mounts go before the folder they serve, which must outlive them.
        delete uncached;
        delete mounts;
        delete served;
        uncached = mounts = nullptr;
        served = nullptr;
    }
    // Runs before each test. Two empty reasons mean that both pairs of mounts are up; otherwise
    // the test is skipped, or fails where sshfs is required, and its body doesn't run in either
    // case.
    void SetUp() override
    {
        const QString whyNot = mounts->whyNot().isEmpty() ? uncached->whyNot() : mounts->whyNot();
        if (whyNot.isEmpty())
            return;
        // scripts/test.sh installs sshfs and openssh-server: there it must run.
        if (qEnvironmentVariableIsSet("CORVANE_REQUIRE_SSHFS"))
            FAIL() << "sshfs is required here: " << whyNot.toStdString();
        GTEST_SKIP() << "two sshfs mounts could not be made: " << whyNot.toStdString();
    }
    // A data folder of its own inside the served folder, and its path through each mount.
    static std::pair<QString, QString> dataFolder(const QString &name, const SshfsMounts *through = mounts)
    {
        // Made directly in the served folder; the two paths returned lead to this one folder
        // through different mounts. The default for through is evaluated at each call, so it is
        // the pointer set in SetUpTestSuite and not the initial null.
        QDir(served->path()).mkpath(name);
        return {through->mount(0) + u'/' + name, through->mount(1) + u'/' + name};
    }
    struct Mounts {
        const char *what;
        SshfsMounts *mounts;
    };
    // A function and not a constant, because the pointers are set only when the suite starts.
    static std::vector<Mounts> eachKind() { return {{"caches on", mounts}, {"caches off", uncached}}; }
    static TempFolder *served;
    static SshfsMounts *mounts;
    static SshfsMounts *uncached;
};

TempFolder *SaveProbesOverSshfs::served = nullptr;
SshfsMounts *SaveProbesOverSshfs::mounts = nullptr;
SshfsMounts *SaveProbesOverSshfs::uncached = nullptr;

TEST_F(SaveProbesOverSshfs, TwoMountsSavingOneCaseLoseNothing)
{
    const int saves = fromEnvironment("CORVANE_PROBE_SSHFS_SAVES", 500);
    for (const Mounts &kind : eachKind()) {
        SCOPED_TRACE(kind.what);
        // "caches on" becomes "case-race-caches-on", which keeps the two kinds of mount in
        // separate folders.
        const QString name = QStringLiteral("case-race-") + QString::fromUtf8(kind.what).replace(u' ', u'-');
        const auto [first, second] = dataFolder(name, kind.mounts);
        // The race is only meaningful if the mount is recognised as a network folder, so that is
        // checked first.
        EXPECT_TRUE(FileCommands().isNetworkFolder(first));
        {
            // The inner scope ends this repository before the writers start, leaving them as the
            // only ones at work in the folder.
            DataFolderRepository repo(std::make_shared<HostFolderStorage>(first));
            repo.initialize("青禾");
            repo.saveCase(makeCaseRecord({.id = "CVC-1"}), "", std::nullopt);
        }
        const std::vector<Reported> writers =
            race({QStringLiteral("case"), first, QStringLiteral("CVC-1"), QStringLiteral("A"), QString::number(saves)},
                 {QStringLiteral("case"), second, QStringLiteral("CVC-1"), QStringLiteral("B"), QString::number(saves)});
        // Read where it is stored, past every cache of the mounts.
        DataFolderRepository local(std::make_shared<HostFolderStorage>(served->path() + u'/' + name));
        const std::set<std::string> onDisk = noteLines(local.loadCase("CVC-1")->record);
        int saved = 0, conflicts = 0, errors = 0, lost = 0;
        for (const Reported &w : writers) {
            EXPECT_EQ(w.errors, 0) << w.errorTexts;
            // Errors are part of the sum here, so it still accounts for each attempt when the
            // expectation above has failed.
            EXPECT_EQ(static_cast<int>(w.saved.size()) + w.conflicts + w.errors, saves);
            for (const std::string &marker : w.saved)
                lost += !onDisk.count(marker);
            saved += static_cast<int>(w.saved.size());
            conflicts += w.conflicts;
            errors += w.errors;
        }
        std::printf("race of one case over two sshfs mounts (%s): %d saves reported, %d refused as conflicts, "
                    "%d refused with an error, %d lost, %d silent\n",
                    kind.what, saved, conflicts, errors, lost, lost);
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(static_cast<int>(onDisk.size()), saved);
        EXPECT_GT(saved, 0);
        // Looked for in the served folder itself: once both writers have ended, the lock file must
        // be gone.
        EXPECT_FALSE(QFile::exists(served->path() + u'/' + name + u'/' + FileCommands::ownerLockFileName()));
    }
}

TEST_F(SaveProbesOverSshfs, TwoMountsAddingCustomersLoseNone)
{
    const int saves = fromEnvironment("CORVANE_PROBE_SSHFS_SAVES", 500);
    for (const Mounts &kind : eachKind()) {
        SCOPED_TRACE(kind.what);
        const QString name = QStringLiteral("customer-race-") + QString::fromUtf8(kind.what).replace(u' ', u'-');
        const auto [first, second] = dataFolder(name, kind.mounts);
        // A temporary repository that only prepares the folder and is gone before the race.
        DataFolderRepository(std::make_shared<HostFolderStorage>(first)).initialize("青禾");
        const std::vector<Reported> writers =
            race({QStringLiteral("customers"), first, QStringLiteral("A"), QString::number(saves)},
                 {QStringLiteral("customers"), second, QStringLiteral("B"), QString::number(saves)});
        DataFolderRepository local(std::make_shared<HostFolderStorage>(served->path() + u'/' + name));
        std::set<std::string> names;
        for (const Customer &c : local.loadCustomers().customers)
            names.insert(c.name);
        int saved = 0, refused = 0, lost = 0;
        for (const Reported &w : writers) {
            EXPECT_EQ(w.errors, 0) << w.errorTexts;
            for (const std::string &marker : w.saved)
                lost += !names.count(marker);
            saved += static_cast<int>(w.saved.size());
            // Conflicts and errors are joined in one printed figure, because adding a customer
            // should meet neither.
            refused += w.conflicts + w.errors;
        }
        std::printf("race of customers.json over two sshfs mounts (%s): %d saves reported, %d refused, %d lost, "
                    "%d silent\n",
                    kind.what, saved, refused, lost, lost);
        EXPECT_EQ(lost, 0);
        // Both writers must succeed each time, so a single refusal fails the test even when
        // nothing was lost.
        EXPECT_EQ(saved, 2 * saves);
    }
}

// A writer killed while it holds the lock file leaves it behind; the next save through the
// other mount takes it over instead of waiting and failing.
TEST_F(SaveProbesOverSshfs, AWriterKilledHoldingTheLockFileStopsNobody)
{
    const auto [first, second] = dataFolder(QStringLiteral("kills"));
    {
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(first));
        repo.initialize("青禾");
        repo.saveCase(makeCaseRecord({.id = "CVC-1"}), "", std::nullopt);
    }
    // The path in the served folder, not through a mount, so that a mount's cache can't give an
    // outdated answer about the lock file.
    const QString lockFile = served->path() + QStringLiteral("/kills/") + FileCommands::ownerLockFileName();
    std::set<std::string> reported;
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        QProcess killed;
        // This writer goes through the first mount and is told to die before the rename, while the
        // lock file is still there.
        killed.start(QStringLiteral(CORVANE_SAVE_PROBE), {QStringLiteral("case"), first, QStringLiteral("CVC-1"),
                                                          QStringLiteral("K%1").arg(k), QStringLiteral("1"),
                                                          QStringLiteral("--die-before-rename")});
        ASSERT_TRUE(killed.waitForFinished(30000));
        // Shows that the process really died; a normal exit would mean the round had tested
        // nothing.
        EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(QFile::exists(lockFile));
        QProcess next;
        next.start(QStringLiteral(CORVANE_SAVE_PROBE), {QStringLiteral("case"), second, QStringLiteral("CVC-1"),
                                                        QStringLiteral("N%1").arg(k), QStringLiteral("1")});
        ASSERT_TRUE(next.waitForFinished(30000));
        const Reported saved = parse(next.readAllStandardOutput());
        // An ASSERT, because the next line takes the first element, which an empty list doesn't
        // have.
        ASSERT_EQ(saved.saved.size(), 1u) << saved.errorTexts;
        reported.insert(saved.saved[0]);
        // The next writer has to remove the lock file when it is done, which also gives the
        // following round a clean start.
        EXPECT_FALSE(QFile::exists(lockFile));
    }
    DataFolderRepository local(std::make_shared<HostFolderStorage>(served->path() + QStringLiteral("/kills")));
    const std::set<std::string> onDisk = noteLines(local.loadCase("CVC-1")->record);
    // Compared as whole sets: the five N markers must be there and no K marker may be, since the
    // killed writers never reached the rename.
    EXPECT_EQ(onDisk, reported);
}
