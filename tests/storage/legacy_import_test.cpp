/*
 * Feeds exported JSON text to importLegacyRecords and checks the customers and cases it creates
 * through a DataFolderRepository, along with the reasons it gives for skipped records. The data
 * runs from a small hand-written export full of irregular records to thousands of generated ones.
 * Repeating an import must change nothing, since known customers are matched and known case
 * numbers skipped. A storage wrapper that counts listings of the case folder guards the cost of an
 * import, and a progress callback shows how a run is followed and stopped.
 */
#include "storage/host_folder_storage.h"
#include "storage/legacy_import.h"
#include "storage/memory_folder_storage.h"
#include "support/temp_folder.h"

#include "support/failure.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::failureOf;

namespace {

// Eight records: three can become cases, and five are skipped for a blank name, a missing number,
// two entries that are not objects, and a repeated number. Padded names and phones, missing codes
// and a windows value that is no list exercise the repairs made on the way.
const char *kExport = R"({"version": 1, "records": [
  {"id": "CVC-20250101-0001", "status": "measured", "assignedTo": "小林", "measurementDate": "2025-01-05",
   "updatedAt": "2025-01-06T00:00:00.000Z", "createdAt": "2025-01-01T00:00:00.000Z",
   "estimate": {"customer": {"name": " 王小明 ", "phone": "0912", "area": "台北市", "projectName": ""},
                "rooms": [{"name": "客廳", "windows": [
                    {"id": "w1", "code": "W01", "curtainType": "double", "widthCm": 180, "heightCm": 240,
                     "requirement": {"install": "ceiling", "operation": "electric"}, "needsMotorControl": true},
                    {"id": "w2", "code": "W07"}]},
                          {"name": "主臥", "windows": [{"id": "w3"}, {"id": "w4", "code": ""}]},
                          {"name": "壞掉的", "windows": "not a list"}]}},
  {"id": "CVC-20250101-0002", "estimate": {"customer": {"name": "王小明", "phone": " 0912 ", "projectName": "王宅二期"}}},
  {"id": "CVC-20250101-0003", "estimate": {"customer": {"name": "王小明", "phone": "0999"}}},
  {"id": "CVC-20250101-0004", "estimate": {"customer": {"name": "   "}}},
  {"estimate": {"customer": {"name": "無號"}}},
  "a record that is a string",
  42,
  {"id": "CVC-20250101-0001", "estimate": {"customer": {"name": "重複"}}}
]})";

} // namespace

TEST(LegacyImport, CreatesCustomersAndCasesOnce)
{
    corvane::test::TempFolder dir;
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
    repo.initialize("青禾");
    // Same name as the first three records but with phone 0999, so only the third may match it;
    // name and phone together identify a customer.
    Customer existing = makeCustomer("王小明", "2026-09-01T00:00:00.000Z");
    existing.phone = "0999";
    existing.note = "老客戶";
    repo.upsertCustomer(existing);

    const LegacyImportResult result = importLegacyRecords(repo, kExport);
    // 王小明|0912 and 重複 (whose case is then skipped); 王小明|0999 is already there.
    EXPECT_EQ(result.customersCreated, 2);
    // Created and skipped add up to the eight records of the export: 3 + 5.
    EXPECT_EQ(result.casesCreated, 3);
    std::vector<std::pair<std::string, std::string>> skipped;
    for (const auto &s : result.casesSkipped)
        skipped.emplace_back(s.id, s.reason);
    // Skips are reported in file order. Entries without a usable number share one placeholder, so
    // for them the id does not identify the record.
    EXPECT_EQ(skipped, (std::vector<std::pair<std::string, std::string>>{
                           {"CVC-20250101-0004", "缺少案號或客戶姓名"},
                           {"(無案號)", "缺少案號或客戶姓名"},
                           {"(無案號)", "缺少案號或客戶姓名"},
                           {"(無案號)", "缺少案號或客戶姓名"},
                           {"CVC-20250101-0001", "案號已存在，未覆蓋"}}));

    const auto customers = repo.loadCustomers().customers;
    ASSERT_EQ(customers.size(), 3u);
    EXPECT_EQ(customers[2].name, "重複");
    // The name arrives with spaces around it and is stored trimmed.
    EXPECT_EQ(customers[1].name, "王小明");
    EXPECT_EQ(customers[1].phone, "0912");
    EXPECT_EQ(customers[1].address, "台北市");
    EXPECT_EQ(customers[0].note, "老客戶"); // matched customer left as it was

    const CaseEntry first = repo.loadCase("CVC-20250101-0001").value();
    EXPECT_EQ(first.folder, QStringLiteral("CVC-20250101-0001_王小明"));
    // The project name is empty, so the title is built from the customer's name; the second record
    // has a project name and uses that alone.
    EXPECT_EQ(first.record->title, "王小明 窗簾");
    EXPECT_EQ(first.record->customerId, customers[1].id);
    EXPECT_EQ(first.record->status, "measured");
    EXPECT_EQ(first.record->measurementDate.value(), "2025-01-05");
    // Both times come from the export and not from the moment of the import.
    EXPECT_EQ(first.record->updatedAt, "2025-01-06T00:00:00.000Z");
    EXPECT_EQ(first.record->createdAt, "2025-01-01T00:00:00.000Z");
    // Two windows from each of the first two rooms; the third room, whose windows value is a
    // string, adds none and does not spoil the record.
    ASSERT_EQ(first.record->windows.size(), 4u);
    EXPECT_EQ(first.record->windows[0].installMethod, "ceiling");
    EXPECT_EQ(first.record->windows[0].operation, "electric");
    EXPECT_EQ(first.record->windows[1].code, "W07");
    // Windows with a missing or empty code are numbered on from W07, the highest code present.
    // Numbering by position would have given W03 and W04.
    EXPECT_EQ(first.record->windows[2].code, "W08");
    EXPECT_EQ(first.record->windows[3].code, "W09");
    EXPECT_EQ(first.record->windows[2].room, "主臥");
    EXPECT_EQ(first.record->windows[2].name, "一般窗");
    EXPECT_EQ(first.record->windowOrderItems.size(), 4u + 1u + 1u + 1u); // double+motor, then 3 undecided

    // The phone " 0912 " is trimmed before matching, so this case joins the customer created for
    // the first record.
    EXPECT_EQ(repo.loadCase("CVC-20250101-0002")->record->customerId, customers[1].id);
    EXPECT_EQ(repo.loadCase("CVC-20250101-0002")->record->title, "王宅二期");
    EXPECT_EQ(repo.loadCase("CVC-20250101-0003")->record->customerId, existing.id);

    // Taken after the first import so that the second can be shown to leave the folder as it was.
    // The four "already there" skips are the three created cases plus the repeated number; the
    // other four records fail as before.
    const auto before = dir.snapshot();
    const LegacyImportResult again = importLegacyRecords(repo, kExport);
    EXPECT_EQ(again.customersCreated, 0);
    EXPECT_EQ(again.casesCreated, 0);
    EXPECT_EQ(std::count_if(again.casesSkipped.begin(), again.casesSkipped.end(),
                            [](const LegacySkip &s) { return s.reason == "案號已存在，未覆蓋"; }), 4);
    EXPECT_EQ(dir.snapshot(), before);
}

TEST(LegacyImport, BadFiles)
{
    DataFolderRepository repo(std::make_shared<MemoryFolderStorage>());
    struct Row { const char *text; const char *message; };
    // Two failures are told apart: text that does not parse, the empty text included, and valid
    // JSON without a list of records. The last row is a JSON string that merely contains brackets,
    // and it is not unpacked.
    const Row rows[] = {
        {"{\"records\": [", "檔案不是合法的 JSON"},
        {"", "檔案不是合法的 JSON"},
        {"42", "找不到案件陣列；請用 README 裡的 Console 指令重新匯出"},
        {"{\"records\": {}, \"cases\": \"x\"}", "找不到案件陣列；請用 README 裡的 Console 指令重新匯出"},
        {"\"[]\"", "找不到案件陣列；請用 README 裡的 Console 指令重新匯出"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(failureOf([&] { importLegacyRecords(repo, r.text); }), QString::fromUtf8(r.message));
    }
    // A list may stand alone or under a known key, and a null under "records" does not keep the
    // list under "cases" from being found.
    for (const char *empty : {"[]", "{\"caseRecords\": []}", "{\"records\": null, \"cases\": []}"}) {
        const LegacyImportResult result = importLegacyRecords(repo, empty);
        EXPECT_EQ(result.customersCreated + result.casesCreated, 0);
        EXPECT_TRUE(result.casesSkipped.empty());
    }
    // A number that would lead out of the case folder costs only its own record: it is skipped, no
    // exception ends the import, and no case folder appears.
    const LegacyImportResult odd = importLegacyRecords(
        repo, R"([{"id": "../escape", "estimate": {"customer": {"name": "王"}}}])");
    ASSERT_EQ(odd.casesSkipped.size(), 1u);
    EXPECT_EQ(odd.casesCreated, 0);
    EXPECT_TRUE(repo.storage().listDirs(QStringLiteral("cases")).isEmpty());
}

TEST(LegacyImport, FiveThousandRecords)
{
    Json records = Json::array();
    for (int i = 0; i < 5000; ++i) {
        // Numbers run from OLD-100000 to OLD-104999, while i % 700 with a constant phone yields
        // 700 distinct customers. Json::array is spelled out because a bare braced list can be
        // taken for an object.
        Json r = {{"id", "OLD-" + std::to_string(100000 + i)},
                  {"estimate", {{"customer", {{"name", "客戶" + std::to_string(i % 700)}, {"phone", "09"}}},
                                {"rooms", Json::array({{{"name", "客廳"}, {"windows", Json::array({{{"id", "w"}}})}}})}}}};
        records.push_back(r);
    }
    records.push_back(records[0]); // the same number twice in one file
    DataFolderRepository repo(std::make_shared<MemoryFolderStorage>());
    repo.initialize("青禾");
    const LegacyImportResult result = importLegacyRecords(repo, records.dump());
    EXPECT_EQ(result.customersCreated, 700);
    EXPECT_EQ(result.casesCreated, 5000);
    ASSERT_EQ(result.casesSkipped.size(), 1u);
    EXPECT_EQ(result.casesSkipped[0].reason, "案號已存在，未覆蓋");
    EXPECT_EQ(repo.listCases().size(), 5000u);
}

TEST(LegacyImport, SnippetIsTheExactConsoleLine)
{
    EXPECT_STREQ(kLegacyExportSnippet,
                 "copy(localStorage.getItem(\"corvane-curtain-case-records-v1:tenant:corvane-design\") ?? "
                 "localStorage.getItem(\"corvane-curtain-case-records-v1\") ?? \"[]\")");
}

namespace {

// Counts how often the case folders are listed.
class CountingStorage final : public FolderStorage {
public:
    MemoryFolderStorage inner;
    int caseListings = 0;
    bool exists(const QString &p) override { return inner.exists(p); }
    std::optional<std::string> readText(const QString &p) override { return inner.readText(p); }
    void writeText(const QString &p, std::string_view t) override { inner.writeText(p, t); }
    std::optional<QByteArray> readBytes(const QString &p) override { return inner.readBytes(p); }
    void writeBytes(const QString &p, const QByteArray &b) override { inner.writeBytes(p, b); }
    QStringList listDirs(const QString &p) override
    {
        // The comparison adds 1 or 0. Only the exact path "cases" counts, so listing inside one
        // case folder leaves the number alone.
        caseListings += p == u"cases";
        return inner.listDirs(p);
    }
    QStringList listFiles(const QString &p) override { return inner.listFiles(p); }
    void mkdir(const QString &p) override { inner.mkdir(p); }
    void remove(const QString &p) override { inner.remove(p); }
    // The check is handed on untouched, which leaves it to the inner storage when to run it.
    void writeTextChecked(const QString &p, std::string_view t, const std::function<void()> &c) override
    {
        inner.writeTextChecked(p, t, c);
    }
    bool createBytes(const QString &p, const QByteArray &b) override { return inner.createBytes(p, b); }
    bool renameNew(const QString &from, const QString &to) override { return inner.renameNew(from, to); }
    void withWriteLock(const std::function<void()> &work) override { inner.withWriteLock(work); }
    QStringList listTopFiles() override { return inner.listTopFiles(); }
};

// Builds the text of an export with numbers from 0001 up to count, padded to four digits, and
// customer names that repeat after 40. For i = 7 this gives a leading comma, CVC-20250101-0007 and
// 客戶7.
std::string manyRecords(int count)
{
    QString text = QStringLiteral(R"({"version": 1, "records": [)");
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral(R"(%1{"id": "CVC-20250101-%2", "estimate": {"customer": {"name": "客戶%3"}}})")
                    .arg(i > 1 ? QStringLiteral(",") : QString())
                    .arg(i, 4, 10, QLatin1Char('0'))
                    .arg(i % 40);
    return (text + QStringLiteral("]}")).toStdString();
}

} // namespace

TEST(LegacyImport, ListsTheCaseFoldersOnceAndReportsProgress)
{
    auto storage = std::make_shared<CountingStorage>();
    DataFolderRepository repo(storage);
    repo.initialize("青禾");
    repo.saveCase(makeCaseRecord({.id = "CVC-20250101-0007"},
                                 "2026-09-01T00:00:00.000Z"), "", std::nullopt); // already there
    // Reset here so that listings made while preparing the repository are not charged to the
    // import.
    storage->caseListings = 0;
    std::vector<std::pair<int, int>> steps;
    const LegacyImportResult result = importLegacyRecords(repo, manyRecords(300), [&](int done, int total) {
        steps.emplace_back(done, total);
        return true;
    });
    // Must be read before the listCases call below, which may itself list the case folder.
    EXPECT_EQ(storage->caseListings, 1); // not once per case: that grew with the square of the count
    // One less than 300 because number 0007 was saved beforehand; listCases still finds 300.
    EXPECT_EQ(result.casesCreated, 299);
    EXPECT_EQ(result.customersCreated, 40);
    // One report before the first record and one after each of the 300, the skipped one included.
    ASSERT_EQ(steps.size(), 301u);
    EXPECT_EQ(steps.front(), std::make_pair(0, 300));
    EXPECT_EQ(steps.back(), std::make_pair(300, 300));
    EXPECT_EQ(repo.listCases().size(), 300u);

    // Stopping part-way keeps what was created and says so.
    auto other = std::make_shared<CountingStorage>();
    DataFolderRepository second(other);
    second.initialize("青禾");
    // Returning false stops the run. The callback agrees for 0 to 9 and refuses at 10, by which
    // time ten cases exist.
    const LegacyImportResult stopped =
        importLegacyRecords(second, manyRecords(50), [](int done, int) { return done < 10; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.casesCreated, 10);
    EXPECT_EQ(second.listCases().size(), 10u);
}
