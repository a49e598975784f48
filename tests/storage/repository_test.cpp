/*
 * Drives a repository that keeps settings, customers, an order library and case folders as JSON
 * and plain files in one shared folder. The fixture gives each of its tests a fresh temporary
 * folder with a repository on it, and a test that needs a second computer opens another repository
 * on the same path, so the two share nothing but the files. Writes are checked by reading the
 * files back, and refusals through failureOf, which yields the message and the error code, often
 * with a folder snapshot from before the call. A save is accepted or refused by comparing the
 * stamp the caller last saw with the one on disk, so the explicit times passed in matter. The last
 * test swaps the real folder for an in-memory one whose reads come back short.
 */
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/memory_folder_storage.h"
#include "storage/repository_io.h"
#include "support/temp_folder.h"

#include <QFile>

#include <map>

#include "support/failure.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::failureOf;
using corvane::test::TempFolder;

namespace {

// Passed to nextCaseId and formatCaseNumber so that the expected numbers do not depend on the day
// the tests run.
const QDate kDay(2026, 9, 10);

class RepositoryTest : public ::testing::Test {
protected:
    // Must be declared before repo: members are built in this order, and repo's initializer
    // already needs dir.path(). They are destroyed in reverse, so the repository goes before the
    // folder does.
    TempFolder dir;
    DataFolderRepository repo{std::make_shared<HostFolderStorage>(dir.path())};

    // Every record gets the same customer and the same stamp, so differences between saved cases
    // come from the id, the title and the time handed to saveCase.
    CaseRecord newCase(const std::string &id, const std::string &title = "王宅")
    {
        return makeCaseRecord({.id = id, .customerId = "c1", .title = title}, "2026-09-01T00:00:00.000Z");
    }
};

} // namespace

// Reading before initialize is allowed. Missing settings come back as no value, while missing
// customers and order items come back as empty envelopes, so callers need to tell "not set up"
// apart for settings alone.
TEST_F(RepositoryTest, AnEmptyFolder)
{
    EXPECT_FALSE(repo.isInitialized());
    EXPECT_FALSE(repo.loadSettings().has_value());
    const CustomerEnvelope customers = repo.loadCustomers();
    EXPECT_TRUE(customers.customers.empty());
    EXPECT_EQ(customers.updatedAt, "");
    EXPECT_TRUE(repo.loadOrderLibrary().items.empty());
    EXPECT_TRUE(repo.listCases().empty());
    // Without a date the number carries today's; with one it carries that day. An empty folder
    // starts the count at 1, padded to four digits.
    EXPECT_EQ(repo.nextCaseId("CVC"), formatCaseNumber("CVC", QDate::currentDate(), 1));
    EXPECT_EQ(repo.nextCaseId("CVC", kDay), "CVC-20260910-0001");
}

TEST_F(RepositoryTest, InitializeWritesTheLayoutOnce)
{
    const Settings s = repo.initialize("青禾窗簾", "2026-09-10T01:00:00.000Z");
    EXPECT_EQ(s.companyName, "青禾窗簾");
    // Compared byte for byte, so key order, the two-space indent, the unescaped Chinese text and
    // the final line feed are all part of the format. An unset logo is written as null and not
    // left out.
    EXPECT_EQ(dir.read(QStringLiteral("settings.json")),
              QByteArray("{\n"
                         "  \"schemaVersion\": 1,\n"
                         "  \"companyName\": \"青禾窗簾\",\n"
                         "  \"industry\": \"curtain\",\n"
                         "  \"logoPath\": null,\n"
                         "  \"caseNumberPrefix\": \"CVC\",\n"
                         "  \"statusLabels\": {},\n"
                         "  \"hiddenStatuses\": [],\n"
                         "  \"assignees\": [],\n"
                         "  \"factories\": [],\n"
                         "  \"createdAt\": \"2026-09-10T01:00:00.000Z\",\n"
                         "  \"updatedAt\": \"2026-09-10T01:00:00.000Z\"\n"
                         "}\n"));
    EXPECT_EQ(dir.read(QStringLiteral("customers.json")),
              QByteArray("{\n  \"schemaVersion\": 1,\n  \"customers\": [],\n"
                         "  \"updatedAt\": \"2026-09-10T01:00:00.000Z\"\n}\n"));
    EXPECT_EQ(dir.read(QStringLiteral("order-library.json")),
              QByteArray("{\n  \"schemaVersion\": 1,\n  \"items\": [],\n"
                         "  \"updatedAt\": \"2026-09-10T01:00:00.000Z\"\n}\n"));
    EXPECT_TRUE(dir.exists(QStringLiteral("cases")));
    EXPECT_TRUE(repo.isInitialized());

    // A second initialize must fail before it writes anything: the snapshot is compared
    // afterwards, so even a rewritten stamp in one of the files would show.
    const auto before = dir.snapshot();
    StorageErrorCode code{};
    EXPECT_EQ(failureOf([&] { repo.initialize("別家"); }, &code),
              QStringLiteral("此資料夾已經初始化過"));
    EXPECT_EQ(code, StorageErrorCode::Conflict);
    EXPECT_EQ(dir.snapshot(), before);
}

// The running number is shared by the whole folder: the next one is the highest four-digit number
// found in the case folder names plus one, whatever day or prefix that folder has.
TEST_F(RepositoryTest, CaseNumbersCountAcrossDaysAndPrefixes)
{
    struct Row { std::vector<const char *> folders; const char *next; };
    // In the second row 7 and 12 are found under two prefixes and two dates, so the next is 13;
    // notes_2024 is not a case number, or the answer would be 2025. In the fourth row 10000 has
    // five digits and is not counted, so 9999 gives 10000 again. In the last row CVC-0004_x_y
    // counts without any date, and 4 gives 5.
    const Row rows[] = {
        {{}, "CVC-20260910-0001"},
        {{"CVC-20250101-0007", "ABC-20260301-0012_王小明", "misc", "notes_2024"}, "CVC-20260910-0013"},
        {{"CVC-20260910-9999"}, "CVC-20260910-10000"},
        {{"CVC-20260910-9999", "CVC-20260910-10000"}, "CVC-20260910-10000"},
        {{"CVC-20260910-0003x", "CVC-0004_x_y"}, "CVC-20260910-0005"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.next);
        // A new storage for each row, since folders left from an earlier row would raise the
        // count.
        auto memory = std::make_shared<MemoryFolderStorage>();
        DataFolderRepository m(memory);
        for (const char *f : r.folders)
            memory->mkdir(QStringLiteral("cases/") + QString::fromUtf8(f));
        EXPECT_EQ(m.nextCaseId("CVC", kDay), r.next);
    }
}

// nextCaseId only proposes a number and reserves nothing. Past 9999 it proposes 10000 again and
// again, and what keeps the existing case from being overwritten is saveCase, which refuses a
// taken number when no earlier stamp is given.
TEST_F(RepositoryTest, AFiveDigitNumberIsRefusedTheSecondTime)
{
    repo.initialize("青禾");
    repo.saveCase(newCase("CVC-20260910-9999"), "", std::nullopt);
    const std::string next = repo.nextCaseId("CVC", kDay);
    EXPECT_EQ(next, "CVC-20260910-10000");
    repo.saveCase(newCase(next), "", std::nullopt);
    const std::string again = repo.nextCaseId("CVC", kDay);
    EXPECT_EQ(again, next);
    EXPECT_EQ(failureOf([&] { repo.saveCase(newCase(again), "", std::nullopt); }),
              QStringLiteral("案號 CVC-20260910-10000 已存在"));
}

// The folder name is the case number, an underscore and the cleaned customer name. When cleaning
// leaves nothing, the underscore goes too.
TEST(CaseFolderName, CleansAndCutsTheCustomerName)
{
    struct Row { const char *name; const char *folder; };
    // Spaces, tabs, the wide space and characters Windows forbids are removed, not replaced. The
    // name is then cut to 20 UTF-16 units: Chen and eight emoji make 4 + 16 = 20 and fit, while 19
    // letters and an emoji make 21, so the whole emoji goes rather than half of it. Trailing dots
    // have to be dropped after the cut: in the row with 19 characters and a dot, the cut itself
    // leaves the dot at the end. A dot inside the name stays.
    const Row rows[] = {
        {"王 小明/台北*", "CVC-1_王小明台北"},
        {"a\\b:c*d?e\"f<g>h|i\tj\u3000k", "CVC-1_abcdefghijk"},
        {"一二三四五六七八九十一二三四五六七八九十超過", "CVC-1_一二三四五六七八九十一二三四五六七八九十"},
        {"", "CVC-1"},
        {" /:* ", "CVC-1"},
        {"Chen😀😀😀😀😀😀😀😀", "CVC-1_Chen😀😀😀😀😀😀😀😀"},
        {"ABCDEFGHIJKLMNOPQRS😀", "CVC-1_ABCDEFGHIJKLMNOPQRS"},
        // Windows drops a trailing dot and would find another folder.
        {"ABC Co.", "CVC-1_ABCCo"},
        {"...", "CVC-1"},
        {"一二三四五六七八九十一二三四五六七八九.超過", "CVC-1_一二三四五六七八九十一二三四五六七八九"},
        {"林.記", "CVC-1_林.記"},
        {"CON", "CVC-1_CON"}, // not a device name after the number
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(caseFolderName("CVC-1", r.name), QString::fromUtf8(r.folder));
    }
    // Four digits is the least width, not a limit: 1 is padded to 0001 and 12345 is written in
    // full.
    EXPECT_EQ(formatCaseNumber("CVC", kDay, 1), "CVC-20260910-0001");
    EXPECT_EQ(formatCaseNumber("X", kDay, 12345), "X-20260910-12345");
}

TEST_F(RepositoryTest, FindingAndLoadingCases)
{
    repo.initialize("青禾");
    repo.saveCase(newCase("CVC-20260910-0001"), "王小明", std::nullopt);
    // This number begins with the whole of CVC-20260910-0001, so a lookup by bare prefix could
    // pick the wrong folder. The match has to end at the end of the name or at the underscore.
    dir.write(QStringLiteral("cases/CVC-20260910-00011/case.json"), "{}");
    // A folder with the right name but no case.json, as can be left by hand or by a sync that is
    // not finished.
    QDir().mkpath(dir.file(QStringLiteral("cases/CVC-20260910-0002_empty")));

    EXPECT_EQ(repo.findCaseFolder("CVC-20260910-0001").value(), QStringLiteral("CVC-20260910-0001_王小明"));
    EXPECT_FALSE(repo.findCaseFolder("CVC-20260910-0003").has_value());
    // Numbers are compared as text: 001 does not find 0001, though both mean one.
    EXPECT_FALSE(repo.findCaseFolder("CVC-20260910-001").has_value());
    EXPECT_EQ(repo.loadCase("CVC-20260910-0001")->record->title, "王宅");
    EXPECT_FALSE(repo.loadCase("CVC-20260910-0002").has_value()); // no case.json
    const auto all = repo.listCases();
    // The two are 0001 and 00011, whose file holds just an empty object. The folder without
    // case.json is left out instead of failing the listing.
    EXPECT_EQ(all.size(), 2u);
}

// The records are built with one and the same stamp, so the order can only come from the times
// given to saveCase. These are neither in id order nor in the order of saving, so a listing by
// either of those would fail here.
TEST_F(RepositoryTest, ListsLatestFirst)
{
    repo.initialize("青禾");
    repo.saveCase(newCase("A-1"), "", std::nullopt, "2026-01-01T00:00:00.000Z");
    repo.saveCase(newCase("A-2"), "", std::nullopt, "2026-03-01T00:00:00.000Z");
    repo.saveCase(newCase("A-3"), "", std::nullopt, "2026-02-01T00:00:00.000Z");
    std::vector<std::string> ids;
    for (const auto &e : repo.listCases())
        ids.push_back(e.record->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"A-2", "A-3", "A-1"}));
}

TEST_F(RepositoryTest, SavedFilesIndentByTwoAndEndWithALineFeed)
{
    repo.initialize("青禾");
    const CaseEntry e = repo.saveCase(newCase("CVC-20260910-0001"), "林", std::nullopt);
    // The folder name is taken from the returned entry because it also holds the customer name,
    // which the id alone does not give.
    const QByteArray text = dir.read(QStringLiteral("cases/") + e.folder + QStringLiteral("/case.json"));
    EXPECT_TRUE(text.startsWith("{\n  \"schemaVersion\": 1,\n  \"id\": \"CVC-20260910-0001\",\n"));
    EXPECT_TRUE(text.endsWith("}\n"));
    EXPECT_FALSE(text.endsWith("\n\n"));
}

// Keys the program does not know, at the top level and inside a window, must outlive a load, a
// change and a save. Dropping them would silently erase what users added to the file.
TEST_F(RepositoryTest, HandAddedKeysSurviveASave)
{
    repo.initialize("青禾");
    const CaseEntry first = repo.saveCase(newCase("CVC-20260910-0001"), "林", std::nullopt);
    const QString path = QStringLiteral("cases/") + first.folder + QStringLiteral("/case.json");
    Json json = Json::parse(dir.read(path).toStdString());
    Json edited = Json::object();
    edited["ourNote"] = "手動加的";
    for (auto &[k, v] : json.items())
        edited[k] = v;
    WindowItem w = makeWindowItem();
    w.code = "W01";
    edited["windows"] = Json::array({recordToJson(w)});
    edited["windows"][0]["sillHeight"] = 90;
    // Written straight to disk, past the repository, the way a hand edit would arrive.
    dir.write(path, QByteArray::fromStdString(serializeRecord(edited)));

    CaseEntry loaded = repo.loadCase("CVC-20260910-0001").value();
    loaded.record->title = "林宅客廳";
    // The loaded stamp is passed as the one last seen, so the save is accepted. The empty customer
    // name does not rename the folder: the new title is read back below from the old path, which
    // still ends in the customer's name.
    repo.saveCase(loaded.record, "", loaded.record->updatedAt);
    const Json after = Json::parse(dir.read(path).toStdString());
    EXPECT_EQ(after["ourNote"], "手動加的");
    EXPECT_EQ(after["windows"][0]["sillHeight"], 90);
    EXPECT_EQ(after["title"], "林宅客廳");
}

// A stamp from an earlier load is no conflict when the case is gone: the save brings it back, so
// work open on one computer is not lost because another deleted the case.
TEST_F(RepositoryTest, SavingACaseDeletedElsewhereRecreatesIt)
{
    repo.initialize("青禾");
    const CaseEntry e = repo.saveCase(newCase("CVC-20260910-0001"), "林", std::nullopt);
    repo.deleteCase("CVC-20260910-0001");
    EXPECT_FALSE(repo.loadCase("CVC-20260910-0001").has_value());
    repo.deleteCase("CVC-20260910-0001"); // a missing case is no error
    const CaseEntry again = repo.saveCase(e.record, "", e.record->updatedAt);
    // The folder is made anew from the customer name given to this save. That is empty here, so
    // only the number remains and the former suffix does not return.
    EXPECT_EQ(again.folder, QStringLiteral("CVC-20260910-0001"));
    EXPECT_TRUE(repo.loadCase("CVC-20260910-0001").has_value());
}

TEST_F(RepositoryTest, CaseNumbersThatWouldBePathsAreRefused)
{
    // The id becomes part of a folder name, so separators, a parent step and an empty id are
    // refused as InvalidPath.
    for (const char *id : {"../settings", "a/b", "..", ""}) {
        SCOPED_TRACE(id);
        StorageErrorCode code{};
        failureOf([&] { repo.saveCase(newCase(id), "", std::nullopt); }, &code);
        EXPECT_EQ(code, StorageErrorCode::InvalidPath);
    }
    // The refusal comes before any write. The folder was never initialized, so its snapshot must
    // still be empty.
    EXPECT_EQ(dir.snapshot().size(), 0u);
}

TEST_F(RepositoryTest, CaseFilesGetCleanUnusedNames)
{
    repo.initialize("青禾");
    struct Row { const char *area; const char *wanted; const char *stored; };
    // The rows build on one another and their order matters: a name is taken because an earlier
    // row stored it. The counter goes before the last extension, so archive.tar.gz becomes
    // archive.tar_2.gz. A run of forbidden characters turns into one underscore, x//::y.pdf into
    // x_y.pdf, and a leading dot into one as well. Cleaning comes before the search for a free
    // name: "note " becomes note_, which "note." already holds, and so ends as note__2.
    const Row rows[] = {
        {"photos", "photo.jpg", "photos/photo.jpg"},
        {"photos", "photo.jpg", "photos/photo_2.jpg"},
        {"photos", "photo.jpg", "photos/photo_3.jpg"},
        {"photos", "PHOTO.JPG", "photos/PHOTO_4.JPG"}, // one file to Windows
        {"attachments", "archive.tar.gz", "attachments/archive.tar.gz"},
        {"attachments", "archive.tar.gz", "attachments/archive.tar_2.gz"},
        {"attachments", "README", "attachments/README"},
        {"attachments", "README", "attachments/README_2"},
        {"attachments", "a/b:c.pdf", "attachments/a_b_c.pdf"},
        {"attachments", "x//::y.pdf", "attachments/x_y.pdf"},
        {"attachments", "報價 單.pdf", "attachments/報價 單.pdf"},
        {"attachments", ".env", "attachments/_env"},
        {"attachments", ".env", "attachments/_env_2"},
        {"attachments", "..", "attachments/__"},
        {"attachments", "", "attachments/檔案"},
        // Names Windows refuses, so that a folder written here opens there.
        {"attachments", "CON.txt", "attachments/CON_.txt"},
        {"attachments", "nul", "attachments/nul_"},
        {"attachments", "Com1.tar.gz", "attachments/Com1_.tar.gz"},
        {"attachments", "lpt9 .jpg", "attachments/lpt9 _.jpg"},
        {"attachments", "console.txt", "attachments/console.txt"},
        {"attachments", "COM10.txt", "attachments/COM10.txt"},
        {"attachments", "note.", "attachments/note_"},
        {"attachments", "note ", "attachments/note__2"},
        {"attachments", "COM0.txt", "attachments/COM0_.txt"},
        {"attachments", "conin$.log", "attachments/conin$_.log"},
        {"attachments", "AUX. .pdf", "attachments/AUX_. .pdf"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.stored);
        // The case folder needs no case.json for this: CVC-1 was never saved as a case. The
        // expected path doubles as the content, so the read below shows that the returned path
        // leads to the bytes just written.
        const QString stored = repo.writeCaseFile(QStringLiteral("CVC-1"), QString::fromUtf8(r.area),
                                                  QString::fromUtf8(r.wanted), QByteArray(r.stored));
        EXPECT_EQ(stored, QString::fromUtf8(r.stored));
        EXPECT_EQ(repo.readCaseFile(QStringLiteral("CVC-1"), stored).value(), QByteArray(r.stored));
    }
    repo.removeCaseFile(QStringLiteral("CVC-1"), QStringLiteral("photos/photo.jpg"));
    EXPECT_FALSE(repo.readCaseFile(QStringLiteral("CVC-1"), QStringLiteral("photos/photo.jpg")).has_value());
    EXPECT_EQ(DataFolderRepository::casePath(QStringLiteral("F"), QStringLiteral("photos/p.jpg")),
              QStringLiteral("cases/F/photos/p.jpg"));
}

// The folder is shared with Windows (and macOS) computers, where names differing only in
// case are one file: a photo must never take the place of another computer's.
TEST_F(RepositoryTest, CaseFileNamesAreUniqueWhateverTheirCase)
{
    repo.initialize("青禾");
    // Stored by another computer meanwhile: this one has not listed them yet.
    for (const char *name : {"B.jpg", "B_2.JPG", "Ä.png", "ΣΟΦΙΑ.jpg"})
        dir.write(QStringLiteral("cases/CVC-1/photos/") + QString::fromUtf8(name), QByteArray(name));
    struct Row { const char *wanted; const char *stored; };
    // For b.jpg both B.jpg and B_2.JPG are in the way, so it gets _3; B.JPG then also meets
    // b_3.jpg and gets _4. The last two rows need case folding beyond ASCII.
    const Row rows[] = {
        {"b.jpg", "photos/b_3.jpg"},
        {"B.JPG", "photos/B_4.JPG"},
        {"ä.png", "photos/ä_2.png"},
        {"σοφια.jpg", "photos/σοφια_2.jpg"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.wanted);
        const QString stored = repo.writeCaseFile(QStringLiteral("CVC-1"), QStringLiteral("photos"),
                                                  QString::fromUtf8(r.wanted), QByteArray(r.wanted));
        EXPECT_EQ(stored, QString::fromUtf8(r.stored));
    }
    // Each file from the other computer still holds its own name as content, so none was
    // overwritten.
    for (const char *name : {"B.jpg", "B_2.JPG", "Ä.png", "ΣΟΦΙΑ.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dir.read(QStringLiteral("cases/CVC-1/photos/") + QString::fromUtf8(name)), QByteArray(name));
    }
    // No two stored names are one file to a system that ignores case.
    QStringList names = QDir(dir.file(QStringLiteral("cases/CVC-1/photos"))).entryList(QDir::Files);
    // Four files were there and four were added. Folding the names and dropping duplicates must
    // still leave eight; fewer would mean that two of them clash where case is ignored.
    for (QString &name : names)
        name = name.toCaseFolded();
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 8);
}

// A stored name plus the hidden temporary name of its write must fit the 255 bytes a
// file name may have: long names (a signer's name, a camera's) are cut by whole
// characters, keeping the extension and the "_2" of a taken name.
TEST_F(RepositoryTest, LongCaseFileNamesAreShortenedToFit)
{
    repo.initialize("青禾");
    const QString emoji = QStringLiteral("\U0001F600");
    struct Row {
        const char *what;
        QString name;
        QString ending;
    };
    // The limit counts UTF-8 bytes, not characters: 200 characters of three bytes are 600 bytes
    // though fewer than 255 characters. In the second row 225 letters and .jpg take 229 of the 230
    // bytes, so no four-byte emoji fits and the cut falls right where one begins.
    const Row rows[] = {
        {"signer's name", QStringLiteral("CVC-1-Q1_線上簽名_") + QString(200, QChar(0x738B)) + QStringLiteral(".png"), QStringLiteral(".png")},
        {"emoji at the cut", QString(225, u'a') + emoji.repeated(40) + QStringLiteral(".jpg"),
         QStringLiteral(".jpg")},
        {"no extension", QString(400, QChar(0x5C0F)), QString()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        QStringList stored;
        // Stored twice so that the second name needs "_2". The suffix must fit in the same 230
        // bytes, so the base has to be cut further and not the suffix.
        for (int n = 0; n < 2; ++n)
            stored << repo.writeCaseFile(QStringLiteral("CVC-1"), QStringLiteral("attachments"), r.name, QByteArray("x"));
        for (const QString &path : stored) {
            const QString name = path.section(u'/', -1);
            EXPECT_LE(name.toUtf8().size(), 230) << name.toStdString();
            EXPECT_TRUE(name.endsWith(r.ending));
            EXPECT_FALSE(name.back().isHighSurrogate());
            // Half a surrogate pair would turn into U+FFFD on the way through UTF-8 and back, so
            // equality shows that the cut fell between whole characters.
            EXPECT_EQ(name, QString::fromUtf8(name.toUtf8())); // no broken character
            EXPECT_EQ(repo.readCaseFile(QStringLiteral("CVC-1"), path).value(), QByteArray("x"));
        }
        EXPECT_NE(stored[0], stored[1]);
        EXPECT_TRUE(stored[1].section(u'/', -1).endsWith(QStringLiteral("_2") + r.ending));
    }
    // A lone surrogate cannot be written: the name reported is the one stored.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b.jpg");
    // The returned path is what a caller keeps and later reads by, so it must already hold the
    // replacement character that ends up on disk.
    const QString stored = repo.writeCaseFile(QStringLiteral("CVC-1"), QStringLiteral("photos"), lone, QByteArray("y"));
    EXPECT_EQ(stored, QStringLiteral("photos/a\uFFFDb.jpg"));
    EXPECT_EQ(repo.readCaseFile(QStringLiteral("CVC-1"), stored).value(), QByteArray("y"));
    EXPECT_TRUE(dir.exists(QStringLiteral("cases/CVC-1/photos/a\uFFFDb.jpg")));
}

// A photo record's path comes from case.json, which anyone on the shared folder can
// edit: removing it must never take a folder or a file outside the case's file areas.
TEST_F(RepositoryTest, RemovingCaseFilesStaysInsideTheFileAreas)
{
    repo.initialize("青禾");
    const CaseEntry e = repo.saveCase(newCase("CVC-20260910-0001"), "林", std::nullopt);
    const QString photo = repo.writeCaseFile(e.folder, QStringLiteral("photos"), QStringLiteral("p.jpg"), "x");
    // Makes photos/sub a real folder with a file in it, so the refusals below are about paths that
    // exist, not ones that are merely missing.
    repo.writeCaseFile(e.folder, QStringLiteral("photos/sub"), QStringLiteral("q.jpg"), "y");
    // Only a file directly inside a file area may be removed. The areas themselves, subfolders and
    // what is in them, case.json, parent steps, backslashes and an empty path are refused as
    // InvalidPath.
    for (const char *path : {"photos", "photos/sub", "attachments", "case.json", "photos/sub/q.jpg", "../CVC-x/photos/p.jpg",
                             "photos/..", "photos\\p.jpg", ""}) {
        SCOPED_TRACE(path);
        StorageErrorCode code{};
        failureOf([&] { repo.removeCaseFile(e.folder, QString::fromUtf8(path)); }, &code);
        EXPECT_EQ(code, StorageErrorCode::InvalidPath);
    }
    EXPECT_TRUE(repo.loadCase("CVC-20260910-0001").has_value());
    // Reading is wider than removing: the nested file can be read though its removal was just
    // refused.
    EXPECT_TRUE(repo.readCaseFile(e.folder, QStringLiteral("photos/sub/q.jpg")).has_value());
    repo.removeCaseFile(e.folder, photo);
    EXPECT_FALSE(repo.readCaseFile(e.folder, photo).has_value());
    repo.removeCaseFile(e.folder, photo); // already gone: no error
}

TEST_F(RepositoryTest, CustomersAndLibraryItemsMergeByIdentifier)
{
    repo.initialize("青禾", "2026-09-10T00:00:00.000Z");
    // A second repository on the same path plays another computer; what it knows of the first
    // one's changes it can learn only from the files.
    DataFolderRepository other(std::make_shared<HostFolderStorage>(dir.path()));
    Customer wang = makeCustomer("王小明", "2026-09-01T00:00:00.000Z");
    Customer lin = makeCustomer("林小姐", "2026-09-01T00:00:00.000Z");
    repo.upsertCustomer(wang, "2026-09-10T01:00:00.000Z");
    other.upsertCustomer(lin, "2026-09-10T02:00:00.000Z");
    wang.phone = "0912-345-678";
    // The local copy still carries its stamp of 1 September, yet the update is accepted: an upsert
    // re-reads the list and replaces the entry with the same identifier, with no check against an
    // older stamp as in saveCase. The returned customer carries the new stamp.
    const Customer saved = repo.upsertCustomer(wang, "2026-09-10T03:00:00.000Z");
    EXPECT_EQ(saved.updatedAt, "2026-09-10T03:00:00.000Z");
    const auto envelope = other.loadCustomers();
    ASSERT_EQ(envelope.customers.size(), 2u);
    EXPECT_EQ(envelope.customers[0].phone, "0912-345-678"); // replaced in its place
    EXPECT_EQ(envelope.customers[1].name, "林小姐");
    // The envelope takes the stamp of the latest upsert, whichever computer made it.
    EXPECT_EQ(envelope.updatedAt, "2026-09-10T03:00:00.000Z");

    OrderLibraryItem track;
    track.id = "lib-1";
    track.type = "track";
    track.productName = "鋁軌";
    repo.upsertOrderLibraryItem(track);
    // Same content under a new id is a second item: only the id decides whether an upsert replaces
    // or adds.
    track.id = "lib-2";
    other.upsertOrderLibraryItem(track);
    EXPECT_EQ(repo.loadOrderLibrary().items.size(), 2u);
    EXPECT_EQ(repo.deleteOrderLibraryItem("lib-1").items.size(), 1u);
    // Deleting an unknown id is no error and returns the list as it is.
    EXPECT_EQ(repo.deleteOrderLibraryItem("no-such-id").items.size(), 1u);
    // A price that was never set is left out of the JSON, not written as null as the logo path in
    // the settings is.
    EXPECT_FALSE(recordToJson(repo.loadOrderLibrary().items[0]).contains("publicListPrice"));
}

TEST_F(RepositoryTest, StaleWritersAreRefusedAndTheFolderIsUntouched)
{
    repo.initialize("青禾", "2026-09-10T00:00:00.000Z");
    DataFolderRepository other(std::make_shared<HostFolderStorage>(dir.path()));
    const CaseEntry created = repo.saveCase(newCase("CVC-20260910-0001"), "王", std::nullopt,
                                            "2026-09-10T01:00:00.000Z");
    // These copies are taken before the other computer saves, so each holds a stamp that is out of
    // date by the time it is used below.
    const Settings settings = repo.loadSettings().value();
    const CustomerEnvelope customers = repo.loadCustomers();
    const OrderLibraryEnvelope library = repo.loadOrderLibrary();

    // The other computer saves first.
    CaseRecord theirs = other.loadCase("CVC-20260910-0001")->record;
    theirs.title = "對方的修改";
    other.saveCase(theirs, "", theirs.updatedAt, "2026-09-10T02:00:00.000Z");
    Settings theirSettings = other.loadSettings().value();
    theirSettings.companyName = "對方";
    other.saveSettings(theirSettings, "2026-09-10T02:00:00.000Z");
    other.upsertCustomer(makeCustomer("陳", "2026-09-01T00:00:00.000Z"), "2026-09-10T02:00:00.000Z");
    OrderLibraryItem item;
    item.id = "x";
    other.upsertOrderLibraryItem(item, "2026-09-10T02:00:00.000Z");

    // Taken after the other computer's saves: a refused write must leave exactly that state
    // behind.
    const auto before = dir.snapshot();
    CaseRecord mine = created.record;
    mine.title = "我的修改";
    struct Row { std::function<void()> call; const char *message; };
    // The stamp last seen travels in different ways: saveCase, saveCustomers and saveOrderLibrary
    // take it as an argument, while saveSettings reads it from the settings themselves and its
    // second argument is the current time. The new times of 03:00 are later than the saves at
    // 02:00, so the refusal rests on the old stamp and not on the clock. The last row gives no
    // stamp, which means a new case, and fails because the number exists.
    const Row rows[] = {
        {[&] { repo.saveCase(mine, "", created.record->updatedAt, "2026-09-10T03:00:00.000Z"); },
         "案件 CVC-20260910-0001 已被其他裝置修改，請重新載入後再存"},
        {[&] { repo.saveSettings(settings, "2026-09-10T03:00:00.000Z"); },
         "設定已被其他裝置修改，請重新載入"},
        {[&] { repo.saveCustomers({}, customers.updatedAt); }, "客戶資料已被其他裝置修改，請重新載入"},
        {[&] { repo.saveOrderLibrary({}, library.updatedAt); }, "下單資料庫已被其他裝置修改，請重新載入"},
        {[&] { repo.saveCase(newCase("CVC-20260910-0001"), "王", std::nullopt); },
         "案號 CVC-20260910-0001 已存在"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        StorageErrorCode code{};
        EXPECT_EQ(failureOf(r.call, &code), QString::fromUtf8(r.message));
        EXPECT_EQ(code, StorageErrorCode::Conflict);
        EXPECT_EQ(dir.snapshot(), before);
    }
    EXPECT_EQ(repo.loadCase("CVC-20260910-0001")->record->title, "對方的修改");
}

// Stamps must grow with every save even when the clocks disagree. A new stamp is the current time,
// or one millisecond past the stored one if the clock is not ahead of it.
TEST_F(RepositoryTest, AClockTenMinutesBehindCannotOverwriteANewerSave)
{
    DataFolderRepository ahead(std::make_shared<HostFolderStorage>(dir.path()));
    DataFolderRepository behind(std::make_shared<HostFolderStorage>(dir.path()));
    ahead.initialize("青禾", "2026-09-10T10:00:00.000Z");
    const CaseEntry created = ahead.saveCase(newCase("CVC-20260910-0001"), "王", std::nullopt,
                                             "2026-09-10T10:00:00.000Z");
    // Both computers open the case.
    const CaseRecord seenByAhead = ahead.loadCase("CVC-20260910-0001")->record;
    CaseRecord seenByBehind = behind.loadCase("CVC-20260910-0001")->record;

    // The computer whose clock is ten minutes behind saves: its stamp must still move forward.
    seenByBehind.title = "慢的電腦";
    const CaseEntry slow = behind.saveCase(seenByBehind, "", seenByBehind.updatedAt,
                                           "2026-09-10T09:51:00.000Z");
    // The clock says 09:51 but the file holds 10:00:00.000, so the save is stamped 10:00:00.001.
    // Storing 09:51 would make the newer content look older than the copy it replaced.
    EXPECT_EQ(slow.record->updatedAt, "2026-09-10T10:00:00.001Z");

    // The other computer's stale copy is later in its own clock, yet refused.
    CaseRecord stale = seenByAhead;
    // This copy was read at 10:00:00.000 and the file now says .001, so the save is refused
    // although 10:01 is later than both.
    stale.title = "快的電腦";
    EXPECT_EQ(failureOf([&] { ahead.saveCase(stale, "", stale.updatedAt, "2026-09-10T10:01:00.000Z"); }),
              QStringLiteral("案件 CVC-20260910-0001 已被其他裝置修改，請重新載入後再存"));
    EXPECT_EQ(ahead.loadCase("CVC-20260910-0001")->record->title, "慢的電腦");

    // Settings and customers likewise.
    Settings aheadSettings = ahead.loadSettings().value();
    Settings behindSettings = behind.loadSettings().value();
    behindSettings.companyName = "慢";
    EXPECT_EQ(behind.saveSettings(behindSettings, "2026-09-10T09:50:00.000Z").updatedAt,
              "2026-09-10T10:00:00.001Z");
    EXPECT_EQ(failureOf([&] { ahead.saveSettings(aheadSettings, "2026-09-10T10:05:00.000Z"); }),
              QStringLiteral("設定已被其他裝置修改，請重新載入"));
    // The customer is new and its own stamp is days old, so the step to .001 is counted from the
    // stamp initialize gave customers.json.
    const Customer c = behind.upsertCustomer(makeCustomer("王", "2026-09-01T00:00:00.000Z"), "2026-09-10T09:50:00.000Z");
    EXPECT_EQ(c.updatedAt, "2026-09-10T10:00:00.001Z");
    (void)created;
}

TEST_F(RepositoryTest, DamagedCaseFilesAreListedApartWithAClearMessage)
{
    const char *fixtures[] = {"empty.json", "truncated.json", "random.bin", "zeros.json"};
    for (const char *fixture : fixtures) {
        SCOPED_TRACE(fixture);
        // A folder for each fixture instead of the shared one, so that the snapshot and the next
        // number start from the same state each time.
        TempFolder folder;
        DataFolderRepository r(std::make_shared<HostFolderStorage>(folder.path()));
        QFile source(QStringLiteral(CORVANE_TEST_DATA "/damaged/") + QString::fromUtf8(fixture));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        folder.write(QStringLiteral("cases/CVC-20260910-0001_王/case.json"), source.readAll());
        // The message names the case folder and the file, so that a user can find the one to
        // repair.
        const QString expected =
            QStringLiteral("CVC-20260910-0001_王/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞");
        // A record with nothing but an id is enough to load, which gives the listing a healthy
        // case beside the damaged one.
        folder.write(QStringLiteral("cases/CVC-20260910-0002/case.json"), R"({"id": "CVC-20260910-0002"})");
        const auto before = folder.snapshot();
        const CaseListing listing = r.listCasesWithDamage();
        ASSERT_EQ(listing.cases.size(), 1u); // the other cases stay within reach
        EXPECT_EQ(listing.cases[0].record->id, "CVC-20260910-0002");
        ASSERT_EQ(listing.damaged.size(), 1u);
        EXPECT_EQ(listing.damaged[0].folder, QStringLiteral("CVC-20260910-0001_王"));
        EXPECT_EQ(listing.damaged[0].message, expected);
        // Loading a damaged case fails with the same message and does not return an empty value,
        // which would mean that the case does not exist.
        EXPECT_EQ(failureOf([&] { r.loadCase("CVC-20260910-0001"); }), expected);
        EXPECT_EQ(folder.snapshot(), before); // the damaged file is never touched
        EXPECT_EQ(r.nextCaseId("CVC", kDay), "CVC-20260910-0003"); // its number stays taken
    }
    // Top-level files name themselves.
    dir.write(QStringLiteral("settings.json"), "{\"companyName\": ");
    EXPECT_EQ(failureOf([&] { repo.loadSettings(); }),
              QStringLiteral("settings.json 不是合法的 JSON，可能是同步到一半或被手動改壞"));
    // This is valid JSON, but an array where an object is needed, and it is reported in the same
    // words as a file that cannot be parsed.
    dir.write(QStringLiteral("customers.json"), "[1, 2]");
    EXPECT_EQ(failureOf([&] { repo.loadCustomers(); }),
              QStringLiteral("customers.json 不是合法的 JSON，可能是同步到一半或被手動改壞"));
}

namespace {

// A network mount that still reports a replaced file's old size: its first reads of a
// path come back cut short.
class CutShortReads final : public FolderStorage {
public:
    // cutReads is how many first reads of each path come back short. staleSizeMs is what the
    // storage reports about itself: above zero for a network folder, zero for a local disk.
    CutShortReads(int cutReads, int staleSizeMs) : m_cutReads(cutReads), m_staleSizeMs(staleSizeMs) {}

    std::optional<QByteArray> readBytes(const QString &p) override
    {
        auto bytes = m_inner.readBytes(p);
        // Counted per path, and only when the file exists. Half of a small JSON object is never
        // complete JSON: the 26 bytes written in the test below are cut to 13, which ends inside
        // the key.
        if (bytes && m_cut[p]++ < m_cutReads)
            bytes->truncate(bytes->size() / 2);
        return bytes;
    }
    int staleSizeMs() override { return m_staleSizeMs; }

    bool exists(const QString &p) override { return m_inner.exists(p); }
    // Text reads are passed on whole, so a cut is seen only by code that reads through readBytes,
    // as readJsonFile does.
    std::optional<std::string> readText(const QString &p) override { return m_inner.readText(p); }
    void writeText(const QString &p, std::string_view t) override { m_inner.writeText(p, t); }
    void writeBytes(const QString &p, const QByteArray &b) override { m_inner.writeBytes(p, b); }
    QStringList listDirs(const QString &p) override { return m_inner.listDirs(p); }
    QStringList listFiles(const QString &p) override { return m_inner.listFiles(p); }
    void mkdir(const QString &p) override { m_inner.mkdir(p); }
    void remove(const QString &p) override { m_inner.remove(p); }
    void writeTextChecked(const QString &p, std::string_view t, const std::function<void()> &check) override
    {
        m_inner.writeTextChecked(p, t, check);
    }
    bool createBytes(const QString &p, const QByteArray &b) override { return m_inner.createBytes(p, b); }
    bool renameNew(const QString &from, const QString &to) override { return m_inner.renameNew(from, to); }
    void withWriteLock(const std::function<void()> &work) override { m_inner.withWriteLock(work); }
    QStringList listTopFiles() override { return m_inner.listTopFiles(); }

private:
    MemoryFolderStorage m_inner;
    int m_cutReads;
    int m_staleSizeMs;
    // A path not seen before starts at zero, the value operator[] gives a new entry.
    std::map<QString, int> m_cut;
};

} // namespace

// A record that does not parse is read a second time, but only where the storage says that sizes
// can be stale. On a local disk a broken file is reported at once, since reading again would bring
// the same bytes.
TEST(RepositoryOnMounts, ARecordReadCutShortIsReadOnceMoreOnANetworkFolderOnly)
{
    struct Case {
        const char *what;
        int cutReads;
        int staleSizeMs;
        bool parses;
    };
    // With one short read the retry gets the whole file; with two the retry is short as well and
    // the file counts as broken, so there is no third attempt. The third row would parse on a
    // second read, which shows that zero allows none.
    const Case cases[] = {
        {"network folder, one read cut short", 1, 1, true},
        {"network folder, cut short again: broken", 2, 1, false},
        {"local disk, one read cut short: broken at once", 1, 0, false},
        {"local disk, whole", 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new storage for each row, because the counters of short reads would otherwise carry
        // over.
        CutShortReads storage(c.cutReads, c.staleSizeMs);
        storage.writeText(QStringLiteral("settings.json"), "{\"companyName\": \"青禾\"}\n");
        // ASSERT_TRUE leaves only the lambda, so the comparison of the failure message still runs
        // after it.
        const QString failure = failureOf([&] {
            const auto json = repository_io::readJsonFile(storage, QStringLiteral("settings.json"),
                                                          QStringLiteral("settings.json"));
            ASSERT_TRUE(json);
            EXPECT_EQ(json->value("companyName", ""), "青禾");
        });
        if (c.parses)
            EXPECT_EQ(failure, QString());
        else
            EXPECT_EQ(failure, QStringLiteral("settings.json 不是合法的 JSON，可能是同步到一半或被手動改壞"));
    }
}
