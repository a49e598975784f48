// Sync tools' conflict copies merged three ways from the versions this computer kept, or
// kept waiting for the user; never deleted.
#include "model/record_codec.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/kept_versions.h"
#include "support/temp_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempFolder;

namespace {

// The bases found are compared byte for byte, so everything these tests write or expect goes
// through the same serializer.
QByteArray text(const Json &json)
{
    return QByteArray::fromStdString(serializeRecord(json));
}

// A record of one line of versions: each step changes what it names.
Json version(const std::string &title, const std::string &status, std::vector<std::string> windows,
             const std::string &at)
{
    // Made explicitly as an array so that a version without windows holds [] and not null.
    Json list = Json::array();
    // The name follows from the id, so the same id in two versions is the same window, unchanged.
    for (const std::string &id : windows)
        list.push_back({{"id", id}, {"name", "窗 " + id}});
    return {{"id", "CVC-1"}, {"title", title}, {"status", status}, {"windows", list}, {"updatedAt", at}};
}

} // namespace

TEST(KeptVersions, TheBaseIsTheNewestOfOurVersionsWhoseChangesTheOtherHolds)
{
    // Each version differs from the one before in a single thing: v1 sets the status to measured,
    // v2 adds window b. What the other side holds of these two changes tells how far it had
    // followed.
    const Json v0 = version("王宅", "new", {"a"}, "2027-01-04T01:00:00.000Z");
    const Json v1 = version("王宅", "measured", {"a"}, "2027-01-04T01:01:00.000Z");
    const Json v2 = version("王宅", "measured", {"a", "b"}, "2027-01-04T01:02:00.000Z");
    const Json elsewhere = version("王宅（舊）", "new", {}, "2027-01-04T00:59:00.000Z");
    struct Case {
        const char *what;
        // the writes made here: (written, replaced or null)
        std::vector<std::pair<Json, Json>> writes;
        Json mine, theirs;
        // Empty when no base can be named, in which case a merge would be a guess.
        std::optional<Json> base;
    };
    // Worked from the rows: a copy with status measured but no window b holds the change of v1 and
    // not that of v2, so the base is v1. With status new it holds neither, so v0. With status
    // installed it may well have seen v1, but that cannot be told from its content, so the older
    // v0 is taken. A base that is too new would make their missing change look like a deliberate
    // undoing.
    const std::vector<Case> cases{
        {"they grew from the version our save replaced, which came from elsewhere",
         {{v0, elsewhere}},
         v0, version("王宅（舊）", "new", {"x"}, "2027-01-04T01:00:30.000Z"), elsewhere},
        {"they saw our first two versions but not the third",
         {{v0, nullptr}, {v1, v0}, {v2, v1}},
         v2, version("陳宅", "measured", {"a"}, "2027-01-04T01:03:00.000Z"), v1},
        {"they missed our last two saves",
         {{v0, nullptr}, {v1, v0}, {v2, v1}},
         v2, version("陳宅", "new", {"a"}, "2027-01-04T01:03:00.000Z"), v0},
        {"they changed again what our second save changed: an older base, never a newer",
         {{v0, nullptr}, {v1, v0}, {v2, v1}},
         v2, version("王宅", "installed", {"a"}, "2027-01-04T01:03:00.000Z"), v0},
        {"the copy is our own earlier version",
         {{v0, nullptr}, {v1, v0}, {v2, v1}},
         v2, v1, v1},
        {"the copy is ours and the file theirs",
         {{v0, elsewhere}},
         version("王宅（舊）", "new", {"x"}, "2027-01-04T01:00:30.000Z"), v0, elsewhere},
        {"neither version was written here",
         {{v0, elsewhere}},
         v1, v2, std::nullopt},
        {"ours was the first version and theirs did not grow from it",
         {{v0, nullptr}},
         v0, version("另一個", "new", {}, "2027-01-04T01:00:30.000Z"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each row, so writes kept for one row cannot serve as a base in the
        // next.
        TempFolder local;
        KeptVersions kept(local.path(), QStringLiteral("/shared/data"));
        // Order matters: the writes form one line, each replacing the one before. A null second
        // value means that there was no file before this write.
        for (const auto &[written, replaced] : c.writes)
            kept.wrote(QStringLiteral("cases/X/case.json"), text(written),
                       replaced.is_null() ? std::nullopt : std::optional<QByteArray>(text(replaced)));
        const std::optional<QByteArray> base =
            kept.commonBase(QStringLiteral("cases/X/case.json"), text(c.mine), text(c.theirs));
        if (c.base)
            EXPECT_EQ(base, text(*c.base));
        else
            EXPECT_EQ(base, std::nullopt);
        // Another data folder or another file knows nothing of these writes.
        EXPECT_EQ(KeptVersions(local.path(), QStringLiteral("/shared/other"))
                      .commonBase(QStringLiteral("cases/X/case.json"), text(c.mine), text(c.theirs)),
                  std::nullopt);
        // Same log folder and same data folder, but a different path: versions are looked up by
        // file.
        EXPECT_EQ(kept.commonBase(QStringLiteral("cases/Y/case.json"), text(c.mine), text(c.theirs)), std::nullopt);
    }
}

TEST(KeptVersions, ALineLongerThanWhatIsKeptGivesNoBaseRatherThanATooNewOne)
{
    TempFolder local;
    KeptVersions kept(local.path(), QStringLiteral("/shared/data"));
    const QString file = QStringLiteral("settings.json");
    std::vector<Json> line;
    // Four writes more than are kept, so the oldest versions, among them the one `theirs` grew
    // from, have dropped out.
    for (int n = 0; n < KeptVersions::kVersions + 4; ++n) {
        // Each version has a note key of its own and lacks the previous one, so every step is a
        // change that can be recognized in another version.
        line.push_back({{"companyName", "青禾"}, {"note" + std::to_string(n), n}});
        kept.wrote(file, text(line.back()), n ? std::optional<QByteArray>(text(line[size_t(n) - 1])) : std::nullopt);
    }
    // Grown from the very first version, with the company name changed. The versions still kept
    // all carry later notes it does not hold, so none of them may be offered as the base.
    Json theirs = line.front();
    theirs["companyName"] = "青禾窗簾";
    EXPECT_EQ(kept.commonBase(file, text(line.back()), text(theirs)), std::nullopt);
    // One they did see is still found.
    Json recent = line[line.size() - 3];
    // Two writes behind the newest and still within what is kept. Their new company name does not
    // stand in the way, because no version in this line changed that field.
    recent["companyName"] = "青禾窗簾";
    EXPECT_EQ(kept.commonBase(file, text(line.back()), text(recent)), text(line[line.size() - 3]));
}

TEST(KeptVersions, ADamagedLogKnowsNothingAndIsWrittenAnew)
{
    TempFolder local;
    KeptVersions kept(local.path(), QStringLiteral("/shared/data"));
    const Json v0 = version("王宅", "new", {}, "2027-01-04T01:00:00.000Z");
    const Json v1 = version("王宅", "measured", {}, "2027-01-04T01:01:00.000Z");
    const Json theirs = version("陳宅", "new", {}, "2027-01-04T01:02:00.000Z");
    kept.wrote(QStringLiteral("customers.json"), text(v1), text(v0));
    // Overwrites whatever files the log consists of, without relying on their names, with JSON
    // that breaks off in the middle.
    for (const QString &name : QDir(local.path()).entryList(QDir::Files))
        local.write(name, "{\"writes\": [[\"");
    // A damaged log counts as an empty one and does not raise an error: the copy then waits for
    // the user instead of being merged.
    EXPECT_EQ(kept.commonBase(QStringLiteral("customers.json"), text(v1), text(theirs)), std::nullopt);
    kept.wrote(QStringLiteral("customers.json"), text(v1), text(v0));
    // Their status is still new, so they had not seen v1, and the base is the version it replaced.
    EXPECT_EQ(kept.commonBase(QStringLiteral("customers.json"), text(v1), text(theirs)), text(v0));
}

namespace {

// One computer: its own copy of the shared folder (as a sync tool keeps it) and the
// versions it keeps.
struct Computer {
    // The order of these members matters: `kept` reads the paths of both folders, and `repo` is
    // built on `kept`.
    TempFolder data;
    TempFolder local;
    std::shared_ptr<KeptVersions> kept = std::make_shared<KeptVersions>(local.path(), data.path());
    // Saves made through `repo` pass the wrapping storage and are recorded in `kept`. Files the
    // tests write straight into `data` bypass it, just as files brought by a sync tool do.
    DataFolderRepository repo{
        std::make_shared<VersionKeepingStorage>(std::make_shared<HostFolderStorage>(data.path()), kept)};

    // Captures the shared pointer itself and not the Computer, so the returned function keeps the
    // versions alive for as long as it exists.
    DataFolderRepository::BaseOf baseOf() const
    {
        return [kept = kept](const QString &path, const QByteArray &current, const QByteArray &copy) {
            return kept->commonBase(path, current, copy);
        };
    }
    QStringList visibleFiles(const QString &folder) const
    {
        // Without QDir::Hidden, names starting with a dot are left out on Unix systems, so this is
        // what a user would see in the folder.
        return QDir(data.file(folder)).entryList(QDir::Files, QDir::Name);
    }
    QStringList hiddenFiles(const QString &folder) const
    {
        QStringList hidden;
        // Names beginning with .corvane are left out, so that the counts in the tests cover the
        // backups alone.
        for (const QString &name : QDir(data.file(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            if (name.startsWith(u'.') && !name.startsWith(QStringLiteral(".corvane")))
                hidden << name;
        return hidden;
    }
};

// What a sync tool does: the other computer's files arrive, one of them as a conflict copy.
void syncInto(const Computer &from, Computer &to, const QString &path, const QString &asName = {})
{
    // With `asName` empty the file lands on its own path and overwrites what was there; with a
    // name it arrives beside it, as a conflict copy.
    to.data.write(asName.isEmpty() ? path : asName, from.data.read(path));
}

// Brings the whole folder over except directories and paths that begin with a dot. The dot is
// looked for at the start of the full path, so this concerns names at the top level.
void syncAll(const Computer &from, Computer &to)
{
    for (const auto &[name, bytes] : from.data.snapshot())
        if (!name.endsWith(u'/') && !name.startsWith(u'.'))
            to.data.write(name, bytes);
}

// The form in which Syncthing names its conflict copies: date, time and a device id between the
// base name and the extension.
constexpr char kSyncthingCopy[] = "case.sync-conflict-20270104-101010-BBBBBBB.json";

struct ConflictCopies : ::testing::Test {
    Computer a, b;
    QString folder;

    void SetUp() override
    {
        a.repo.initialize("青禾", "2027-01-04T01:00:00.000Z");
        const CaseEntry created = a.repo.saveCase(makeCaseRecord({.id = "CVC-20270104-0001", .customerId = "c1",
                                                                  .title = "王宅"}, "2026-09-01T00:00:00.000Z"),
                                                  "王小明", std::nullopt, "2027-01-04T01:00:01.000Z");
        folder = QStringLiteral("cases/") + created.folder;
        // From here both computers hold the same bytes, which makes this version the common
        // ancestor of whatever each of them saves next.
        syncAll(a, b);
    }
    CaseRecord load(Computer &c) { return c.repo.loadCase("CVC-20270104-0001")->record; }
    void save(Computer &c, const std::function<void(CaseRecord &)> &change, const std::string &at)
    {
        CaseRecord record = load(c);
        // Remembered before the change runs, because the save must name the version it started
        // from, whatever `change` does to the record.
        const std::string started = record.updatedAt;
        change(record);
        c.repo.saveCase(record, "", started, at);
    }
    static WindowItem window(const std::string &id, const std::string &name)
    {
        WindowItem w = makeWindowItem();
        // Set by hand so that the windows of the two computers have ids that are known and
        // distinct.
        w.id = id;
        w.name = name;
        return w;
    }
    // Pairs the case file with a named copy without looking for it on disk, so a test can also ask
    // about a copy that is already gone.
    ConflictCopy copyOf(const QString &name) const { return {folder + QStringLiteral("/case.json"), folder + u'/' + name}; }
};

} // namespace

TEST_F(ConflictCopies, ChangesOfBothComputersMergeAndTheCopyBecomesAHiddenBackup)
{
    // Both saves start from the version made in SetUp, and neither knows of the other.
    save(a, [&](CaseRecord &r) { r.windows.push_back(window("w-a", "客廳")); }, "2027-01-04T02:00:00.000Z");
    save(b, [&](CaseRecord &r) {
        r.windows.push_back(window("w-b", "主臥"));
        r.title = "王宅（改）";
    }, "2027-01-04T02:00:05.000Z");
    syncInto(b, a, folder + QStringLiteral("/case.json"), folder + u'/' + QLatin1String(kSyncthingCopy));

    // `at(0)` throws when nothing was found, so a missed copy fails the test here instead of
    // reading past the end.
    const ConflictCopy found = a.repo.findConflictCopies().at(0);
    EXPECT_EQ(found.copy, folder + u'/' + QLatin1String(kSyncthingCopy));
    // The base is the SetUp version, which a's save replaced. Against it, a added w-a, and b added
    // w-b and changed the title. No field was changed on both sides, so everything can be taken
    // in.
    const auto taken = a.repo.takeInConflictCopy(found, a.baseOf(), "2027-01-04T02:01:00.000Z");
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->merged);
    const CaseRecord merged = load(a);
    QStringList windows;
    for (const WindowItem &w : merged.windows)
        windows << QString::fromStdString(w.name);
    // Sorted because the order in which the merge lists the two windows is not part of what is
    // checked.
    windows.sort();
    EXPECT_EQ(windows, (QStringList{"主臥", "客廳"}));
    EXPECT_EQ(merged.title, "王宅（改）");
    // Newer than both: an editor holding either version is refused, not saved over it.
    EXPECT_EQ(merged.updatedAt, "2027-01-04T02:01:00.000Z");
    EXPECT_EQ(a.visibleFiles(folder), QStringList{QStringLiteral("case.json")});
    const QStringList hidden = a.hiddenFiles(folder);
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_TRUE(hidden[0].startsWith(QStringLiteral(".case.sync-conflict-")));
    // The backup is the other computer's version byte for byte, so nothing of it is lost even if
    // the merge is later regretted.
    EXPECT_EQ(a.data.read(folder + u'/' + hidden[0]), b.data.read(folder + QStringLiteral("/case.json")));
    // The hidden backup must not count as a conflict copy itself, or each look would take it in
    // again.
    EXPECT_TRUE(a.repo.findConflictCopies().empty());
}

TEST_F(ConflictCopies, CustomersAddedOnBothComputersAreAllKept)
{
    a.repo.upsertCustomer(makeCustomer("陳美玲", "2027-01-04T02:00:00.000Z"), "2027-01-04T02:00:00.000Z");
    b.repo.upsertCustomer(makeCustomer("王小明", "2027-01-04T02:00:01.000Z"), "2027-01-04T02:00:01.000Z");
    // This time the other computer's version won and ours became the copy.
    a.data.write(QStringLiteral("customers (DESKTOP-A's conflicted copy 2027-01-04).json"),
                 a.data.read(QStringLiteral("customers.json")));
    syncInto(b, a, QStringLiteral("customers.json"));

    const std::vector<ConflictCopy> found = a.repo.findConflictCopies();
    ASSERT_EQ(found.size(), 1u);
    // The roles are reversed here: the current file is theirs and the copy is the version written
    // on this computer. The base must be found either way round.
    const auto taken = a.repo.takeInConflictCopy(found[0], a.baseOf(), "2027-01-04T02:01:00.000Z");
    ASSERT_TRUE(taken && taken->merged);
    QStringList names;
    for (const Customer &c : a.repo.loadCustomers().customers)
        names << QString::fromStdString(c.name);
    names.sort();
    EXPECT_EQ(names, (QStringList{"王小明", "陳美玲"}));
}

TEST_F(ConflictCopies, AFieldBothChangedWaitsForTheUserUnderANameNoSyncToolPrunes)
{
    // Both computers change the title from the same base, so neither value can be preferred over
    // the other.
    save(a, [&](CaseRecord &r) { r.title = "王宅 A"; }, "2027-01-04T02:00:00.000Z");
    save(b, [&](CaseRecord &r) { r.title = "王宅 B"; }, "2027-01-04T02:00:05.000Z");
    syncInto(b, a, folder + QStringLiteral("/case.json"), folder + u'/' + QLatin1String(kSyncthingCopy));
    const QByteArray before = a.data.read(folder + QStringLiteral("/case.json"));

    const auto taken = a.repo.takeInConflictCopy(copyOf(QLatin1String(kSyncthingCopy)), a.baseOf());
    ASSERT_TRUE(taken);
    EXPECT_FALSE(taken->merged);
    // The copy is renamed but stays visible: a hidden name would mean it had been dealt with,
    // while this one still needs a decision.
    EXPECT_TRUE(taken->copy.copy.startsWith(folder + QStringLiteral("/case.conflict-")));
    EXPECT_EQ(a.data.read(taken->copy.copy), b.data.read(folder + QStringLiteral("/case.json")));
    // The case file keeps this computer's version until the user decides.
    EXPECT_EQ(a.data.read(folder + QStringLiteral("/case.json")), before);
    // Still named at every look, and taking it in again changes nothing.
    const std::vector<ConflictCopy> found = a.repo.findConflictCopies();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].copy, taken->copy.copy);
    const auto again = a.repo.takeInConflictCopy(found[0], a.baseOf());
    ASSERT_TRUE(again);
    // A copy that already has its waiting name keeps it; renaming it at each look would have the
    // sync tool send it round again.
    EXPECT_EQ(again->copy.copy, taken->copy.copy);

    // The other computer takes in the same copy: one file under the same name.
    syncInto(b, a, folder + QStringLiteral("/case.json"), folder + u'/' + QLatin1String(kSyncthingCopy));
    const auto twice = a.repo.takeInConflictCopy(copyOf(QLatin1String(kSyncthingCopy)), a.baseOf());
    ASSERT_TRUE(twice);
    // The same content leads to the same name, so the second arrival joins the file already
    // waiting instead of adding another.
    EXPECT_EQ(twice->copy.copy, taken->copy.copy);
    EXPECT_EQ(a.repo.findConflictCopies().size(), 1u);
}

TEST_F(ConflictCopies, WithoutKeptVersionsOrWithAnUnreadableCopyItWaits)
{
    save(a, [&](CaseRecord &r) { r.windows.push_back(window("w-a", "客廳")); }, "2027-01-04T02:00:00.000Z");
    save(b, [&](CaseRecord &r) { r.windows.push_back(window("w-b", "主臥")); }, "2027-01-04T02:00:05.000Z");
    syncInto(b, a, folder + QStringLiteral("/case.json"), folder + QStringLiteral("/case (1).json"));
    // Cut off in the middle of a string, as a file that arrived in part would be.
    a.data.write(folder + QStringLiteral("/case (2).json"), "{\"id\": \"CVC-");
    for (const QString &name : {QStringLiteral("case (1).json"), QStringLiteral("case (2).json")}) {
        SCOPED_TRACE(name.toStdString());
        // The first copy could be merged, since each side just added a window, but it gets no way
        // to find a base. The second gets one but cannot be parsed. Each row therefore has a
        // single reason to wait.
        const auto taken = a.repo.takeInConflictCopy(copyOf(name), name.contains(u'1') ? nullptr : a.baseOf());
        ASSERT_TRUE(taken);
        EXPECT_FALSE(taken->merged);
    }
    // Just a's own window: neither copy changed the case.
    EXPECT_EQ(load(a).windows.size(), 1u);
    // Both copies are still there to be found, the unreadable one included.
    EXPECT_EQ(a.repo.findConflictCopies().size(), 2u);
}

TEST_F(ConflictCopies, ACopyLikeTheFileIsSetAsideWithoutAWrite)
{
    // Copies a's own file beside itself, so the two are equal byte for byte.
    syncInto(a, a, folder + QStringLiteral("/case.json"), folder + QStringLiteral("/case-DESKTOP-B.json"));
    const QDateTime written = QFileInfo(a.data.file(folder + QStringLiteral("/case.json"))).lastModified();
    const auto taken = a.repo.takeInConflictCopy(copyOf(QStringLiteral("case-DESKTOP-B.json")), a.baseOf());
    ASSERT_TRUE(taken && taken->merged);
    // The same modification time shows that the file was not even rewritten with equal content,
    // which would give the sync tool something new to send.
    EXPECT_EQ(QFileInfo(a.data.file(folder + QStringLiteral("/case.json"))).lastModified(), written);
    EXPECT_EQ(a.hiddenFiles(folder).size(), 1);
    // Gone meanwhile (taken in by another computer): nothing to do.
    EXPECT_FALSE(a.repo.takeInConflictCopy(copyOf(QStringLiteral("case-DESKTOP-B.json")), a.baseOf()));
}

TEST_F(ConflictCopies, AKeptCopyIsWrittenAsANewFileForTheSyncToolToSend)
{
    save(b, [&](CaseRecord &r) { r.title = "王宅 B"; }, "2027-01-04T02:00:05.000Z");
    syncInto(b, a, folder + QStringLiteral("/case.json"), folder + QStringLiteral("/case (1).json"));
    // The copy is made three days old so that its age can be recognized later: a copy simply
    // renamed over the case file would bring this old time with it.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    QFile copy(a.data.file(folder + QStringLiteral("/case (1).json")));
    // The file must be open for `setFileTime` to work, and ReadWrite opens it without emptying it.
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    ASSERT_TRUE(copy.setFileTime(old, QFileDevice::FileModificationTime));
    copy.close();

    // True chooses the copy over the current file, as the title read back next shows.
    a.repo.resolveConflict(copyOf(QStringLiteral("case (1).json")), true, "2027-01-04T03:00:00.000Z");
    EXPECT_EQ(load(a).title, "王宅 B");
    // The limit lies one day after the copy's time plus a day, and still a day before now, so a
    // freshly written file passes clearly and a renamed one clearly fails.
    EXPECT_GT(QFileInfo(a.data.file(folder + QStringLiteral("/case.json"))).lastModified(), old.addDays(2));
    EXPECT_EQ(a.visibleFiles(folder), QStringList{QStringLiteral("case.json")});
    EXPECT_EQ(a.hiddenFiles(folder).size(), 2); // both versions kept
}

TEST_F(ConflictCopies, ALookListsOnlyTheCaseFoldersThatChanged)
{
    // The first look goes through the case folders and remembers their state; the looks after it
    // are measured against that.
    EXPECT_TRUE(a.repo.findConflictCopies(true).empty());
    a.data.write(folder + QStringLiteral("/case (1).json"), a.data.read(folder + QStringLiteral("/case.json")));
    // The added file changed the folder, so this look lists it again and finds the copy.
    const std::vector<ConflictCopy> found = a.repo.findConflictCopies(true);
    ASSERT_EQ(found.size(), 1u);
    // Nothing changed since: the folder is not listed again; a full look still finds it.
    EXPECT_TRUE(a.repo.findConflictCopies(true).empty());
    // Without the argument every case folder is listed, so a copy still waiting is reported even
    // when nothing has changed.
    EXPECT_EQ(a.repo.findConflictCopies().size(), 1u);
}
