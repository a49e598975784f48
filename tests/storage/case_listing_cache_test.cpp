// Listing the cases parses only what changed, and gives what reading every file gives.
#include "model/record_codec.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/memory_folder_storage.h"
#include "support/temp_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <random>

using namespace corvane;
using corvane::test::TempFolder;

namespace {

// What a listing shows, comparable as text.
std::vector<std::string> shown(const CaseListing &listing)
{
    std::vector<std::string> lines;
    for (const CaseEntry &entry : listing.cases)
        lines.push_back(entry.folder.toStdString() + " " + recordToJson(*entry.record).dump());
    for (const DamagedCase &damaged : listing.damaged)
        lines.push_back("damaged " + damaged.folder.toStdString() + " " + damaged.message.toStdString());
    return lines;
}

CaseRecord numbered(int n, const std::string &title)
{
    char id[32];
    std::snprintf(id, sizeof id, "CVC-20260910-%04d", n);
    return makeCaseRecord({.id = id, .customerId = "c1", .title = title}, "2026-09-01T00:00:00.000Z");
}

} // namespace

// Random saves, deletes, renames, hand edits of the same size, damage and repair, by
// "another computer": after each, the kept listing equals a fresh full reading.
TEST(CaseListingCache, EqualsAFullReadingAfterAnyChanges)
{
    const auto storage = std::make_shared<MemoryFolderStorage>();
    DataFolderRepository listed(storage);
    DataFolderRepository other(storage);
    other.initialize("青禾");
    std::mt19937 random(20261217);
    std::vector<int> numbers;
    int next = 1;
    qint64 parsedBefore = 0;
    qint64 reused = 0;
    const std::vector<CaseEntry> none;
    CaseListing kept = listed.listCasesWithDamage(&none, 0);
    for (int step = 0; step < 400; ++step) {
        const int op = numbers.empty() ? 0 : static_cast<int>(random() % 7);
        const int pick = numbers.empty() ? 0 : numbers[random() % numbers.size()];
        const auto folderOf = [&](int n) { return other.findCaseFolder(numbered(n, "").id); };
        // An operation on a damaged case may be refused; the listing must still agree.
        try {
        switch (op) {
        case 0:
            other.saveCase(numbered(next, "新案 " + std::to_string(next)), "王小明", std::nullopt);
            numbers.push_back(next++);
            break;
        case 1:
            if (auto entry = other.loadCase(numbered(pick, "").id)) {
                CaseRecord r = entry->record;
                r.title += "改";
                other.saveCase(r, "王小明", entry->record->updatedAt);
            }
            break;
        case 2:
            other.deleteCase(numbered(pick, "").id);
            std::erase(numbers, pick);
            break;
        case 3:
            if (auto folder = folderOf(pick)) {
                // Renamed by hand: the number stays in front.
                const QString from = QStringLiteral("cases/") + *folder + QStringLiteral("/case.json");
                const QString to = QStringLiteral("cases/") + folder->section(u'_', 0, 0) + QStringLiteral("_改名")
                                   + QString::number(step) + QStringLiteral("/case.json");
                const std::optional<QByteArray> bytes = storage->readBytes(from);
                storage->writeBytes(to, *bytes);
                storage->remove(QStringLiteral("cases/") + *folder);
            }
            break;
        case 4:
        case 5:
            if (auto folder = folderOf(pick)) {
                // A hand edit that keeps the size: one letter of the title for another.
                const QString path = QStringLiteral("cases/") + *folder + QStringLiteral("/case.json");
                QByteArray bytes = *storage->readBytes(path);
                const qsizetype at = bytes.indexOf("\"updatedAt\"");
                const qsizetype digit = bytes.indexOf('Z', at) - 2;
                bytes[digit] = bytes[digit] == '1' ? '2' : '1';
                storage->writeBytes(path, bytes);
            }
            break;
        case 6:
            if (auto folder = folderOf(pick)) {
                const QString path = QStringLiteral("cases/") + *folder + QStringLiteral("/case.json");
                const QByteArray bytes = *storage->readBytes(path);
                // Damaged, or mended again when it already was.
                storage->writeBytes(path, bytes.startsWith("{\"damaged") ? bytes.mid(12) : "{\"damaged\":1" + bytes);
            }
            break;
        }
        } catch (const StorageError &) {
        }
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        kept = listed.listCasesWithDamage(&kept.cases, kept.generation);
        DataFolderRepository fresh(storage);
        ASSERT_EQ(shown(kept), shown(fresh.listCasesWithDamage()));
        const qint64 parsed = listed.caseFilesParsed() - parsedBefore;
        parsedBefore = listed.caseFilesParsed();
        reused += static_cast<qint64>(kept.cases.size() + kept.damaged.size()) - parsed;
        // One change costs at most the files it touched.
        EXPECT_LE(parsed, 2) << "parsed " << parsed;
    }
    EXPECT_GT(reused, 1000); // the kept records were used, not only read again
}

// On a real disk: a file written within the file system's tick of its reading is read
// again even when an edit keeps its size and time; settled files are not read again, and
// a replaced or edited one is.
TEST(CaseListingCache, OnDiskTheTimesAndIdentityTell)
{
    TempFolder dir;
    DataFolderRepository listed(std::make_shared<HostFolderStorage>(dir.path()));
    DataFolderRepository other(std::make_shared<HostFolderStorage>(dir.path()));
    other.initialize("青禾");
    for (int n = 1; n <= 20; ++n)
        other.saveCase(numbered(n, "王宅"), "王小明", std::nullopt);
    const QString file = dir.file(QStringLiteral("cases/CVC-20260910-0007_王小明/case.json"));
    ASSERT_TRUE(QFile::exists(file));

    // Just written: an edit in place that keeps size and modification time is still seen.
    const std::vector<CaseEntry> none;
    CaseListing last = listed.listCasesWithDamage(&none, 0);
    const auto again = [&] { return last = listed.listCasesWithDamage(&last.cases, last.generation); };
    EXPECT_EQ(last.cases.size(), 20u);
    const QDateTime modified = QFileInfo(file).lastModified();
    QFile edit(file);
    ASSERT_TRUE(edit.open(QIODevice::ReadWrite));
    QByteArray bytes = edit.readAll();
    const qsizetype at = bytes.indexOf("王宅");
    ASSERT_GE(at, 0);
    bytes.replace(at, 6, "李宅"); // same length in UTF-8
    edit.seek(0);
    edit.write(bytes);
    edit.close();
    QFile stamp(file);
    ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stamp.setFileTime(modified, QFileDevice::FileModificationTime));
    stamp.close();
    ASSERT_EQ(QFileInfo(file).lastModified(), modified);
    const auto titleOf7 = [&](const CaseListing &listing) {
        for (const CaseEntry &e : listing.cases)
            if (e.record->id == "CVC-20260910-0007")
                return e.record->title;
        return std::string();
    };
    EXPECT_EQ(titleOf7(again()), "李宅");

    // An hour on, every file is settled: listing again parses nothing.
    const qint64 later = (QDateTime::currentMSecsSinceEpoch() + 3600 * 1000) * 1000000;
    listed.setFileClock([later] { return later; });
    again();
    const qint64 before = listed.caseFilesParsed();
    EXPECT_EQ(again().cases.size(), 20u);
    EXPECT_EQ(listed.caseFilesParsed(), before);
    // A listing that is not the last one is no ground to skip reading.
    const CaseListing stale = last;
    again();
    listed.listCasesWithDamage(&stale.cases, stale.generation);
    EXPECT_EQ(listed.caseFilesParsed(), before + 20);
    again();
    const qint64 settled = listed.caseFilesParsed();

    // Another computer's save replaces the file: only that one is parsed again.
    CaseRecord changed = other.loadCase("CVC-20260910-0003")->record;
    const std::string seen = changed.updatedAt;
    changed.title = "陳宅";
    other.saveCase(changed, "王小明", seen);
    other.deleteCase("CVC-20260910-0004");
    const CaseListing after = again();
    EXPECT_EQ(listed.caseFilesParsed(), settled + 1);
    EXPECT_EQ(after.cases.size(), 19u);
    DataFolderRepository fresh(std::make_shared<HostFolderStorage>(dir.path()));
    EXPECT_EQ(shown(after), shown(fresh.listCasesWithDamage()));
}

// Folders copied by hand (a backup beside the case, or another case's folder still carrying
// its number): after a listing, saving and deleting go to the folder that searching the
// folder finds, never to a copy.
TEST(CaseListingCache, CopiedFoldersNeverTakeACasesPlace)
{
    const auto storage = std::make_shared<MemoryFolderStorage>();
    DataFolderRepository repo(storage);
    repo.initialize("青禾");
    const CaseEntry original = repo.saveCase(numbered(1, "王宅"), "王小明", std::nullopt);
    ASSERT_EQ(original.folder, QStringLiteral("CVC-20260910-0001_王小明"));
    const QByteArray bytes = *storage->readBytes(QStringLiteral("cases/") + original.folder + QStringLiteral("/case.json"));
    for (const char *copy : {"CVC-20260910-0001_王小明 - 複製", "CVC-20260910-0000_舊"})
        storage->writeBytes(QStringLiteral("cases/") + QString::fromUtf8(copy) + QStringLiteral("/case.json"), bytes);
    const std::vector<CaseEntry> none;
    repo.listCasesWithDamage(&none, 0); // the index is made from this listing

    DataFolderRepository searching(storage); // no listing: searches the folder
    EXPECT_EQ(repo.findCaseFolder(original.record->id), searching.findCaseFolder(original.record->id));
    EXPECT_EQ(repo.loadCase(original.record->id)->folder, original.folder);
    CaseRecord changed = original.record;
    changed.title = "王宅改";
    EXPECT_EQ(repo.saveCase(changed, "王小明", original.record->updatedAt).folder, original.folder);
    repo.deleteCase(original.record->id);
    EXPECT_FALSE(storage->exists(QStringLiteral("cases/") + original.folder));
    for (const char *copy : {"CVC-20260910-0001_王小明 - 複製", "CVC-20260910-0000_舊"})
        EXPECT_TRUE(storage->exists(QStringLiteral("cases/") + QString::fromUtf8(copy))) << copy;
}
