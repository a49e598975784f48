// The data folder under faults and hostile input: each case here once lost data,
// crashed or wrote malformed files.
#include "model/calendar.h"
#include "model/legacy.h"
#include "model/measurement.h"
#include "model/quotes.h"
#include "platform/file_commands.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/legacy_import.h"
#include "storage/memory_folder_storage.h"
#include "support/failing_storage.h"
#include "support/failure.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace corvane;
using corvane::test::failureOf;
using corvane::test::TempFolder;

namespace {

// Member order matters: storage is built from dir.path() and repo from storage, so dir has to come
// first, and destruction runs the other way round. Tests use dir directly to plant files behind
// the repository's back and to read what really reached the disk.
struct Folder {
    TempFolder dir;
    std::shared_ptr<HostFolderStorage> storage = std::make_shared<HostFolderStorage>(dir.path());
    DataFolderRepository repo{storage};
    Folder() { repo.initialize("青禾"); }
};

// A listing taken before another computer wrote: it does not show that file yet.
class StaleListing final : public FolderStorage {
public:
    // Ownership of the inner storage is shared, so two wrappers around one storage work on the
    // same files: what one writes, the other meets in every call it forwards.
    explicit StaleListing(std::shared_ptr<FolderStorage> inner) : m_inner(std::move(inner)) {}
    bool exists(const QString &p) override { return m_inner->exists(p); }
    std::optional<std::string> readText(const QString &p) override { return m_inner->readText(p); }
    void writeText(const QString &p, std::string_view t) override { m_inner->writeText(p, t); }
    std::optional<QByteArray> readBytes(const QString &p) override { return m_inner->readBytes(p); }
    void writeBytes(const QString &p, const QByteArray &b) override { m_inner->writeBytes(p, b); }
    QStringList listDirs(const QString &p) override { return m_inner->listDirs(p); }
    // The one call not forwarded. Each folder looks empty, so a name chosen from the listing seems
    // free even when the file is there; the collision has to come to light through a forwarded
    // call such as createBytes().
    QStringList listFiles(const QString &) override { return {}; }
    void mkdir(const QString &p) override { m_inner->mkdir(p); }
    void remove(const QString &p) override { m_inner->remove(p); }
    void writeTextChecked(const QString &p, std::string_view t, const std::function<void()> &c) override
    {
        m_inner->writeTextChecked(p, t, c);
    }
    bool createBytes(const QString &p, const QByteArray &b) override { return m_inner->createBytes(p, b); }
    bool renameNew(const QString &f, const QString &t) override { return m_inner->renameNew(f, t); }
    void withWriteLock(const std::function<void()> &w) override { m_inner->withWriteLock(w); }
    QStringList listTopFiles() override { return m_inner->listTopFiles(); }

private:
    std::shared_ptr<FolderStorage> m_inner;
};

// Sets the access and modification times far back, so that a file written a moment ago counts as
// old for the sweep. The ASSERT inside needs a void function and returns from this helper alone:
// on failure the calling test is marked failed but runs on.
void makeOld(const QString &path)
{
    struct utimbuf times{1000000000, 1000000000}; // 2001
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

TEST(FolderSafety, APhotoOfTheSameNameNeverReplacesAnother)
{
    Folder f;
    // Both computers listed photos/ before either wrote "窗.jpg".
    DataFolderRepository first(std::make_shared<StaleListing>(f.storage));
    DataFolderRepository second(std::make_shared<StaleListing>(f.storage));
    // The folder "A" was not made by saveCase() here: writing a case file does not depend on a
    // stored case.json.
    EXPECT_EQ(first.writeCaseFile(QStringLiteral("A"), QStringLiteral("photos"), QStringLiteral("窗.jpg"), "one"),
              QStringLiteral("photos/窗.jpg"));
    // The second writer asked for the same name with the same empty listing and gets "_2" before
    // the extension. The returned path, relative to the case folder, is the one to record, since
    // it may differ from the name asked for.
    EXPECT_EQ(second.writeCaseFile(QStringLiteral("A"), QStringLiteral("photos"), QStringLiteral("窗.jpg"), "two"),
              QStringLiteral("photos/窗_2.jpg"));
    EXPECT_EQ(f.dir.read(QStringLiteral("cases/A/photos/窗.jpg")), QByteArray("one"));
    EXPECT_EQ(f.dir.read(QStringLiteral("cases/A/photos/窗_2.jpg")), QByteArray("two"));

    // The file command itself: a taken name is refused and the file stays.
    FileCommands commands;
    // A taken name is reported by a false result, not by an exception, so a caller has to look at
    // the result and try another name.
    EXPECT_FALSE(commands.createBytes(f.dir.path(), QStringLiteral("cases/A/photos/窗.jpg"), "three"));
    EXPECT_EQ(f.dir.read(QStringLiteral("cases/A/photos/窗.jpg")), QByteArray("one"));
    // Covers the refused attempt as well: it must clean up its temporary file. isTemporaryName()
    // judges a bare file name, hence the last path section.
    for (const auto &[name, bytes] : f.dir.snapshot())
        EXPECT_FALSE(FileCommands::isTemporaryName(name.section(u'/', -1))) << name.toStdString();
}

TEST(FolderSafety, LeftoversOfKilledWritesGoAndAFailedNewCaseLeavesNoFolder)
{
    Folder f;
    f.repo.saveCase(makeCaseRecord({.id = "CVC-1"}), "王", std::nullopt);
    // One leftover for each level the sweep has to reach: the data folder itself, cases/, a case
    // folder and its photos/. The process number and suffix differ in form, and ".x.tmp-9" has no
    // suffix at all.
    const QStringList old{QStringLiteral(".settings.json.tmp-4242-0a0b0c0d"),
                          QStringLiteral("cases/.x.tmp-9"),
                          QStringLiteral("cases/CVC-1_王/.case.json.tmp-77-deadbeef"),
                          QStringLiteral("cases/CVC-1_王/photos/.a.jpg.tmp-5-00000001")};
    for (const QString &name : old) {
        f.dir.write(name, "half");
        makeOld(f.dir.file(name));
    }
    f.dir.write(QStringLiteral("cases/CVC-1_王/.case.json.tmp-78-deadbeef"), "being written now");
    f.dir.write(QStringLiteral(".notes-of-the-user"), "keep");
    makeOld(f.dir.file(QStringLiteral(".notes-of-the-user")));
    // Both conditions must hold, the name and the age. Of the six planted files,
    // ".case.json.tmp-78-deadbeef" has the name but is fresh, perhaps another process's write in
    // progress, and ".notes-of-the-user" is old but has another name. That leaves 4.
    EXPECT_EQ(f.storage->removeStaleTemporaries(), 4);
    for (const QString &name : old)
        EXPECT_FALSE(f.dir.exists(name)) << name.toStdString();
    EXPECT_TRUE(f.dir.exists(QStringLiteral("cases/CVC-1_王/.case.json.tmp-78-deadbeef"))); // too young
    EXPECT_TRUE(f.dir.exists(QStringLiteral(".notes-of-the-user")));                        // not ours

    // A full disk while creating a case: no empty folder, and the number is not burnt.
    auto failing = std::make_shared<corvane::test::FailingStorage>(f.storage);
    DataFolderRepository repo(failing);
    // The number is asked for before the fault is armed, so the failure falls into saveCase() and
    // the same question can be put again afterwards.
    const std::string number = repo.nextCaseId("CVC", QDate(2026, 9, 10));
    failing->failWrite(1);
    EXPECT_FALSE(failureOf([&] { repo.saveCase(makeCaseRecord({.id = number}), "陳", std::nullopt); }).isEmpty());
    EXPECT_FALSE(f.dir.exists(QStringLiteral("cases/") + QString::fromStdString(number) + QStringLiteral("_陳")));
    // Asking again for the same day gives the same number: a folder left by the failed save could
    // have made it look used.
    EXPECT_EQ(repo.nextCaseId("CVC", QDate(2026, 9, 10)), number);
}

TEST(FolderSafety, AVanishedFolderIsNeverWrittenAgain)
{
    auto f = std::make_unique<Folder>();
    const CaseEntry saved = f->repo.saveCase(makeCaseRecord({.id = "CVC-1"}), "", std::nullopt);
    const QString gone = QStringLiteral("找不到資料夾，可能已被移動、刪除或尚未連線");

    // An unmounted drive leaves its empty mount point behind.
    QFile::remove(f->dir.file(QStringLiteral("settings.json")));
    // The directory and the case files still exist at this point; the absence of settings.json
    // alone marks the folder as gone. Without that check a save would land in the bare mount
    // point, where it would be hidden once the drive is mounted again. Case, customer and photo
    // writes are each tried, as each has its own way to the disk.
    EXPECT_EQ(failureOf([&] { f->repo.saveCase(saved.record, "", saved.record->updatedAt); }), gone);
    EXPECT_EQ(failureOf([&] { f->repo.upsertCustomer(makeCustomer("王")); }), gone);
    EXPECT_EQ(failureOf([&] { f->repo.writeCaseFile(saved.folder, QStringLiteral("photos"), QStringLiteral("a.jpg"), "x"); }),
              gone);

    // A deleted folder is not created again in pieces.
    const QString root = f->dir.path();
    QDir(root).removeRecursively();
    // The refusal is checked on the repository and then on the storage directly, because code that
    // holds only the storage must not bring the folder back either. A write that creates missing
    // parent directories would do just that, which the last line rules out.
    EXPECT_EQ(failureOf([&] { f->repo.saveSettings(Settings{}); }), gone);
    EXPECT_EQ(failureOf([&] { f->storage->writeBytes(QStringLiteral("cases/X/case.json"), "{}"); }), gone);
    EXPECT_EQ(failureOf([&] { f->storage->mkdir(QStringLiteral("cases")); }), gone);
    EXPECT_FALSE(QDir(root).exists());
}

TEST(FolderSafety, ConflictCopiesAreFoundAndOneVersionKept)
{
    struct Row { const char *name; const char *original; bool conflict; };
    const Row rows[] = {
        {"case (conflicted copy 2026-09-10).json", "case.json", true},
        {"case (小林's conflicted copy 2026-09-10).json", "case.json", true},
        {"case (1).json", "case.json", true},
        {"case.sync-conflict-20260910-120000-ABCDEFG.json", "case.json", true},
        {"customers-DESKTOP-AB12.json", "customers.json", true},
        {"case.json", "case.json", false},
        {".case.json.backup-x", "case.json", false},
        {"case.txt", "case.json", false},
        {"cases.json", "case.json", false},
        {"settings.json.tmp-1", "settings.json", false},
    };
    // A copy keeps the stem and the extension and has something set apart between them: "case
    // (1).json" matches, while "cases.json" merely continues the word and "case.txt" has another
    // extension. The ".case.json.backup-x" row matters for resolveConflict(): its backups have
    // that form and would otherwise be reported as new conflicts.
    for (const Row &r : rows)
        EXPECT_EQ(isConflictCopyName(QString::fromUtf8(r.name), QString::fromUtf8(r.original)), r.conflict) << r.name;

    Folder f;
    const CaseEntry saved = f.repo.saveCase(makeCaseRecord({.id = "CVC-1", .title = "我的"}), "王", std::nullopt);
    const QString caseFile = QStringLiteral("cases/CVC-1_王/case.json");
    const QString caseCopy = QStringLiteral("cases/CVC-1_王/case (conflicted copy 2026-09-10).json");
    f.dir.write(caseCopy, R"({"id": "CVC-1", "title": "別台的"})");
    f.dir.write(QStringLiteral("settings (1).json"), "{}");
    // The root's copy comes before the one in a case folder, and the indexes below rely on that
    // order. The ASSERT on the size ends the test before a missing entry is read.
    const std::vector<ConflictCopy> found = f.repo.findConflictCopies();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].original, QStringLiteral("settings.json"));
    EXPECT_EQ(found[1].original, caseFile);
    EXPECT_EQ(found[1].copy, caseCopy);

    // Keeping the copy: it takes the file's place; the other version stays hidden beside it.
    const QString backup = f.repo.resolveConflict(found[1], true);
    // The returned path is relative to the data folder and names the version that lost. Here that
    // is the old case.json, so the backup is called after it, and its title is still "我的".
    EXPECT_TRUE(backup.startsWith(QStringLiteral("cases/CVC-1_王/.case.json.backup-")));
    EXPECT_EQ(f.repo.loadCase("CVC-1")->record->title, "別台的");
    EXPECT_EQ(Json::parse(f.dir.read(backup).toStdString())["title"], "我的");
    EXPECT_FALSE(f.dir.exists(caseCopy));
    // Keeping the current one: the copy becomes the hidden backup.
    const QString second = f.repo.resolveConflict(found[0], false);
    // This time the copy loses, so the backup takes the copy's name, "settings (1).json", not that
    // of settings.json. The copy held "{}", so the company name still being there shows that the
    // current file was left in place.
    EXPECT_TRUE(second.startsWith(QStringLiteral(".settings (1).json.backup-")));
    EXPECT_EQ(f.repo.loadSettings()->companyName, "青禾");
    EXPECT_TRUE(f.repo.findConflictCopies().empty());
}

TEST(FolderSafety, HostileFilesAreRefusedWithoutACrash)
{
    Folder f;
    const QString damaged = QStringLiteral("CVC-1/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞");
    // The brackets are balanced, so the text is well-formed JSON and nothing but its depth can
    // cause the refusal. The greater depths are there for the call stack: a parser that recurses
    // without a bound could run out of it and end the whole process instead of throwing.
    for (int depth : {300, 5000, 30000}) {
        SCOPED_TRACE(depth);
        f.dir.write(QStringLiteral("cases/CVC-1/case.json"),
                    QByteArray("{\"id\": \"CVC-1\", \"x\": ") + QByteArray(depth, '[') + QByteArray(depth, ']') + "}");
        EXPECT_EQ(failureOf([&] { f.repo.loadCase("CVC-1"); }), damaged);
        // Loading one case throws, but listing reports the same message as an entry and carries
        // on, so a single damaged file does not keep the other cases from being shown.
        const CaseListing listing = f.repo.listCasesWithDamage();
        ASSERT_EQ(listing.damaged.size(), 1u);
        EXPECT_EQ(listing.damaged[0].message, damaged);
    }
    // Nesting the program can hold still reads and saves.
    f.dir.write(QStringLiteral("cases/CVC-1/case.json"),
                QByteArray("{\"id\": \"CVC-1\", \"x\": ") + QByteArray(200, '[') + QByteArray(200, ']') + "}");
    // The accepted depth has its limit somewhere between the 200 arrays here, which must load and
    // save again, and the 300 refused above. A change to the limit has to stay within that range
    // or change this test.
    const CaseEntry nested = f.repo.loadCase("CVC-1").value();
    f.repo.saveCase(nested.record, "", nested.record->updatedAt);

    // A file too large to be ours.
    f.dir.write(QStringLiteral("cases/CVC-2/case.json"),
                "{\"id\": \"CVC-2\", \"note\": \"" + QByteArray(kMaxRecordFileBytes, 'a') + "\"}");
    // The run of 'a' alone is as long as the bound, so the JSON around it takes the file just past
    // it. The text is valid JSON, which leaves size as the sole reason to refuse.
    EXPECT_EQ(failureOf([&] { f.repo.loadCase("CVC-2"); }),
              QStringLiteral("CVC-2/case.json 檔案過大（超過 64 MB），可能已損壞，未讀取"));

    // A number beyond a double is a damaged value of its field, not a damaged file.
    f.dir.write(QStringLiteral("cases/CVC-3/case.json"),
                R"({"id": "CVC-3", "title": "1e400 in text", "budget": 1e400, "quotedAmount": -2E+999, "windows": [{"widthCm": 1e400, "heightCm": 2.5e-400}]})");
    // A double ends near 1.8e308, so 1e400 and -2E+999 do not fit, while 2.5e-400 lies below the
    // smallest positive double and becomes 0. Optional amounts end up empty and the window sizes
    // 0. The title has the same digits inside a string and must come through unchanged, so numbers
    // cannot be patched by a plain text search.
    const CaseRecord numbers = f.repo.loadCase("CVC-3").value().record;
    EXPECT_EQ(numbers.title, "1e400 in text");
    EXPECT_FALSE(numbers.budget.has_value());
    EXPECT_FALSE(numbers.quotedAmount.has_value());
    ASSERT_EQ(numbers.windows.size(), 1u);
    EXPECT_EQ(numbers.windows[0].widthCm, 0);
    EXPECT_EQ(numbers.windows[0].heightCm, 0);
}

TEST(FolderSafety, CaseNumbersAreExactAndFreeOfControlCharacters)
{
    Folder f;
    // Case "A_B" (a number with "_" from an old import) and case "A" of customer 王.
    f.repo.saveCase(makeCaseRecord({.id = "A_B", .title = "B 的案"}), "", std::nullopt);
    // The folders are "A_B" and "A_王", and both begin with "A_". A lookup of "A" that took the
    // first folder with that prefix could open the wrong case, so the whole number has to match.
    f.repo.saveCase(makeCaseRecord({.id = "A", .title = "A 的案"}), "王", std::nullopt);
    EXPECT_EQ(f.repo.loadCase("A")->record->title, "A 的案");
    EXPECT_EQ(f.repo.loadCase("A_B")->record->title, "B 的案");
    // "A_" is a prefix of both folders but the number of neither. An unknown number gives an empty
    // result, not an exception.
    EXPECT_FALSE(f.repo.loadCase("A_").has_value());

    // Newline, tab and DEL stand for the control characters. The first one shows what is at stake:
    // printed raw into a calendar file, the text after the newline would begin an event of its
    // own.
    for (const char *number : {"CVC-1\nBEGIN:VEVENT", "CVC-\t2", "CVC-3\x7f"}) {
        StorageErrorCode code{};
        failureOf([&] { f.repo.saveCase(makeCaseRecord({.id = number}), "", std::nullopt); }, &code);
        EXPECT_EQ(code, StorageErrorCode::InvalidPath) << number;
    }
    // In the raw string \n stays a JSON escape, and the parser turns it into a real newline, so
    // the import meets the same kind of number as the loop above. It skips that record with a
    // reason and does not throw, so one bad number does not end the import.
    const LegacyImportResult imported =
        importLegacyRecords(f.repo, R"([{"id": "OLD-1\nX", "estimate": {"customer": {"name": "王"}}}])");
    EXPECT_EQ(imported.casesCreated, 0);
    ASSERT_EQ(imported.casesSkipped.size(), 1u);
    EXPECT_EQ(imported.casesSkipped[0].reason, "案號含有不能當資料夾名稱的字元");

    // A calendar property never carries a raw control character.
    const std::string escaped = escapeCalendarText("一\x01二\r\n三\x1f四");
    // The control characters \x01 and \x1f are dropped, while the CR LF pair becomes one escaped
    // line break: a backslash and the letter n, two characters of text.
    EXPECT_EQ(escaped, "一二\\n三四");
}

TEST(FolderSafety, NumbersOutOfRangeNeitherOverflowNorMisprint)
{
    // Sizes are written as plain decimals; those within 100 m read back, a larger one
    // stored by hand is refused by name rather than read as infinity.
    struct Row { double cm; SizeUnit unit; const char *shown; const char *refusal; };
    // The size is given in cm and shown in the row's unit: 1e20 cm is 1e21 mm, written out without
    // an exponent. 10000 cm is exactly 100 m, shown as 100000 mm and still accepted, so the bound
    // is inclusive. An empty refusal means parseSize() must not throw.
    const Row rows[] = {{1e21, SizeUnit::Cm, "1000000000000000000000", "尺寸超過 100 公尺，請確認輸入單位"},
                        {180.5, SizeUnit::Cm, "180.5", ""},
                        {0.001, SizeUnit::Cm, "0.001", ""},
                        {10000, SizeUnit::Mm, "100000", ""},
                        {1e20, SizeUnit::Mm, "1000000000000000000000", "尺寸超過 100 公尺，請確認輸入單位"}};
    for (const Row &r : rows) {
        const QString text = formatSize(r.cm, r.unit);
        EXPECT_EQ(text, QString::fromUtf8(r.shown));
        EXPECT_EQ(failureOf([&] { parseSize(text, r.unit); }), QString::fromUtf8(r.refusal)) << r.shown;
    }

    // A legacy quantity too large for an integer is 1.
    const LegacyConversion converted = convertLegacyRecords(Json::parse(
        R"([{"id": "OLD-1", "estimate": {"customer": {"name": "王"}, "rooms": [{"name": "客廳", "windows": [{"quantity": 1e19}, {"quantity": -1e300}, {"quantity": 3}]}]}}])"));
    ASSERT_EQ(converted.cases.size(), 1u);
    ASSERT_EQ(converted.cases[0].record.windows.size(), 3u);
    // 1e19 exceeds even a signed 64-bit integer, which ends near 9.2e18, and converting such a
    // double to an integer is undefined in C++. The range therefore has to be checked before the
    // cast; a value outside it, on either side, becomes 1, and 3 stays 3.
    EXPECT_EQ(converted.cases[0].record.windows[0].quantity, 1);
    EXPECT_EQ(converted.cases[0].record.windows[1].quantity, 1);
    EXPECT_EQ(converted.cases[0].record.windows[2].quantity, 3);

    // A validity of 1e300 days gives a date, not undefined behaviour.
    QuoteDefaults defaults = defaultQuoteDefaults();
    defaults.validDays = 1e300;
    const Quote q = createQuoteFromItems(makeCaseRecord({.id = "A"}), defaults, true,
                                         QDateTime(QDate(2026, 9, 10), QTime(0, 0), Qt::UTC));
    ASSERT_TRUE(q.validUntil.has_value());
    // The exact date is left open. Ten characters is the length of a date like 2026-09-10, so a
    // year of five or more digits would fail here.
    EXPECT_EQ(q.validUntil->size(), 10u);
}

TEST(FolderSafety, ImportedCustomersKeepTheirOwnStamps)
{
    const LegacyConversion converted = convertLegacyRecords(Json::parse(
        R"([{"id": "OLD-1", "createdAt": "2025-01-01T00:00:00.000Z", "updatedAt": "2025-03-04T00:00:00.000Z",
             "estimate": {"customer": {"name": "王"}}}])"));
    ASSERT_EQ(converted.customers.size(), 1u);
    // The customer inside the old record has no stamps, so it takes those of the record around it,
    // each from the matching field, and not the time of the import.
    EXPECT_EQ(converted.customers[0].createdAt, "2025-01-01T00:00:00.000Z");
    EXPECT_EQ(converted.customers[0].updatedAt, "2025-03-04T00:00:00.000Z");
}

// logo.png belongs to the settings that name it: a settings save refused as a conflict
// leaves it as it was, whether the first look or the last look before the rename finds
// the newer version.
TEST(FolderSafety, ARefusedSettingsSaveLeavesTheLogoAlone)
{
    Folder f;
    // The second argument decides about the logo: bytes store it, std::nullopt removes it. The
    // returned settings carry the new logoPath and stamp, and a later save has to start from them.
    const Settings first = f.repo.saveSettingsWithLogo(*f.repo.loadSettings(), QByteArray("old logo"));
    EXPECT_EQ(first.logoPath, "logo.png");
    // Saving this changed copy makes `first` outdated: it still carries the stamp from before,
    // which is what the two refused saves below depend on.
    Settings elsewhere = first;
    elsewhere.companyName = "青禾窗簾";
    f.repo.saveSettings(elsewhere);

    // First look: the stored settings are newer than the ones edited.
    EXPECT_EQ(failureOf([&] { f.repo.saveSettingsWithLogo(first, QByteArray("new logo")); }),
              QStringLiteral("設定已被其他裝置修改，請重新載入"));
    EXPECT_EQ(f.dir.read(QStringLiteral("logo.png")), QByteArray("old logo"));
    // Removal is held to the same order as replacement: the file may not be deleted before the
    // settings save has been accepted.
    EXPECT_EQ(failureOf([&] { f.repo.saveSettingsWithLogo(first, std::nullopt); }),
              QStringLiteral("設定已被其他裝置修改，請重新載入"));
    EXPECT_EQ(f.dir.read(QStringLiteral("logo.png")), QByteArray("old logo"));

    // Last look: a computer that cannot see the lock (a cloud drive) writes meanwhile.
    class WritesMeanwhile final : public FolderStorage {
    public:
        explicit WritesMeanwhile(std::shared_ptr<FolderStorage> inner) : m_inner(std::move(inner)) {}
        bool exists(const QString &p) override { return m_inner->exists(p); }
        std::optional<std::string> readText(const QString &p) override { return m_inner->readText(p); }
        void writeText(const QString &p, std::string_view t) override { m_inner->writeText(p, t); }
        std::optional<QByteArray> readBytes(const QString &p) override { return m_inner->readBytes(p); }
        void writeBytes(const QString &p, const QByteArray &b) override { m_inner->writeBytes(p, b); }
        QStringList listDirs(const QString &p) override { return m_inner->listDirs(p); }
        QStringList listFiles(const QString &p) override { return m_inner->listFiles(p); }
        void mkdir(const QString &p) override { m_inner->mkdir(p); }
        void remove(const QString &p) override { m_inner->remove(p); }
        void writeTextChecked(const QString &p, std::string_view t, const std::function<void()> &c) override
        {
            // The foreign write slips in after the caller's first look and before the inner
            // storage runs the check `c`, so that check is what has to find it. Other files pass
            // straight through.
            if (p == u"settings.json") {
                Json other = Json::parse(*m_inner->readText(p));
                // Each write gets a later stamp, first 2910 and then 2911. With a fixed one, the
                // second attempt, which loads settings already stamped 2910, would see no
                // difference and be accepted.
                other["updatedAt"] = "29" + std::to_string(10 + m_writes++) + "-01-01T00:00:00.000Z";
                m_inner->writeText(p, serializeRecord(other));
            }
            m_inner->writeTextChecked(p, t, c);
        }
        bool createBytes(const QString &p, const QByteArray &b) override { return m_inner->createBytes(p, b); }
        bool renameNew(const QString &from, const QString &to) override { return m_inner->renameNew(from, to); }
        void withWriteLock(const std::function<void()> &w) override { m_inner->withWriteLock(w); }
        QStringList listTopFiles() override { return m_inner->listTopFiles(); }

    private:
        std::shared_ptr<FolderStorage> m_inner;
        int m_writes = 0;
    };
    DataFolderRepository racing(std::make_shared<WritesMeanwhile>(f.storage));
    // Loaded fresh, so the first look passes and the refusal has to come from the check just
    // before the rename. The second attempt reloads for the same reason.
    const Settings current = *f.repo.loadSettings();
    EXPECT_EQ(failureOf([&] { racing.saveSettingsWithLogo(current, QByteArray("new logo")); }),
              QStringLiteral("設定已被其他裝置修改，請重新載入"));
    EXPECT_EQ(f.dir.read(QStringLiteral("logo.png")), QByteArray("old logo"));
    EXPECT_EQ(failureOf([&] { racing.saveSettingsWithLogo(*f.repo.loadSettings(), std::nullopt); }),
              QStringLiteral("設定已被其他裝置修改，請重新載入"));
    EXPECT_EQ(f.dir.read(QStringLiteral("logo.png")), QByteArray("old logo"));

    // Accepted: the logo and the settings naming it change together.
    const Settings removed = f.repo.saveSettingsWithLogo(*f.repo.loadSettings(), std::nullopt);
    // The stored stamp is 2911 by now, far ahead of the clock, and the save is still accepted:
    // what counts is that the stored version is the one that was loaded, not that the new stamp is
    // later.
    EXPECT_FALSE(removed.logoPath.has_value());
    EXPECT_FALSE(f.dir.exists(QStringLiteral("logo.png")));
}
