#include "storage/backup.h"
#include "storage/host_folder_storage.h"
#include "storage/storage_error.h"
#include "support/host_tool.h"
#include "support/failure.h"
#include "support/temp_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

using namespace corvane;
using corvane::test::failureOf;
using corvane::test::TempFolder;

namespace {

// A data folder as a shop has it: settings, customers, a logo, cases with photos (stored
// as they are) and attachments, plus what a backup must leave out.
void fillShop(const TempFolder &data, int cases = 3)
{
    QRandomGenerator random(7); // photos that do not compress
    const auto noise = [&](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = static_cast<char>(random.bounded(256));
        return bytes;
    };
    data.write(QStringLiteral("settings.json"), R"({"companyName":"青禾"})");
    data.write(QStringLiteral("customers.json"), R"({"customers":[{"id":"c1","name":"王小明"}]})");
    data.write(QStringLiteral("logo.png"), noise(3000));
    for (int n = 1; n <= cases; ++n) {
        const QString folder = QStringLiteral("cases/CVC-20261218-%1_王小明").arg(n, 4, 10, QChar(u'0'));
        data.write(folder + QStringLiteral("/case.json"), QStringLiteral(R"({"id":"%1","title":"王宅"})").arg(n).toUtf8());
        data.write(folder + QStringLiteral("/photos/客廳 W01.jpg"), noise(20000 + n));
        data.write(folder + QStringLiteral("/attachments/報價單.pdf"), noise(5000));
    }
    data.write(QStringLiteral(".corvane.lock"), "");
    data.write(QStringLiteral("cases/.case.json.tmp-1-abcdef01"), "half");
}

TempFolder::Snapshot withoutHidden(TempFolder::Snapshot files)
{
    std::erase_if(files, [](const auto &entry) {
        const QStringList parts = entry.first.split(u'/');
        return std::any_of(parts.begin(), parts.end(), [](const QString &p) { return p.startsWith(u'.'); });
    });
    return files;
}

// The name libzip opens a file by: UTF-8 on Windows, the file system's bytes elsewhere.
QByteArray zipName(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// A zip written by hand, with the entries given (name, bytes, is a link).
struct RawEntry {
    QByteArray name;
    QByteArray bytes;
    bool link = false;
};
void writeZip(const QString &path, const std::vector<RawEntry> &entries)
{
    int code = 0;
    zip_t *zip = zip_open(zipName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const RawEntry &entry : entries) {
        zip_source_t *source = zip_source_buffer(zip, entry.bytes.constData(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        if (entry.link)
            zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// The manifest of a backup that holds `files` (path, bytes), each listed with `listed` bytes
// (its own size when -1).
QByteArray manifestOf(const std::vector<std::pair<QByteArray, QByteArray>> &files, qint64 listed = -1)
{
    QByteArray list;
    for (const auto &[path, bytes] : files) {
        if (!list.isEmpty())
            list += ',';
        list += R"({"path":")" + path + R"(","size":)" + QByteArray::number(listed < 0 ? bytes.size() : listed)
                + R"(,"sha256":")" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + R"("})";
    }
    return R"({"format":"corvane-backup","formatVersion":1,"files":[)" + list + "]}";
}

// The highest resident memory of this process so far, in kilobytes.
long peakKilobytes()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return long(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

} // namespace

// Backup, check, restore into a new folder: the same files byte for byte, hidden
// temporaries and locks left out; and the backup passes Debian's unzip.
TEST(Backup, RestoresTheFolderByteForByte)
{
    TempFolder data;
    fillShop(data);
    TempFolder out;
    const QString zipPath = out.file(QStringLiteral("備份.zip"));
    HostFolderStorage storage(data.path());
    std::vector<std::pair<qint64, qint64>> progress;
    const BackupManifest written = writeBackup(storage, zipPath, QStringLiteral("1.2.0"), QStringLiteral("2026-12-18T10:00:00Z"),
                                               {{}, [&](qint64 done, qint64 total) { progress.push_back({done, total}); }});
    EXPECT_EQ(written.files.size(), 3u + 3u * 3u);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("備份.zip")});

    const BackupManifest checked = verifyBackup(zipPath);
    EXPECT_EQ(checked.programVersion, QStringLiteral("1.2.0"));
    EXPECT_EQ(checked.files.size(), written.files.size());

    TempFolder restored;
    const QString target = restored.file(QStringLiteral("還原"));
    restoreBackup(zipPath, target);
    TempFolder::Snapshot expected = withoutHidden(data.snapshot());
    EXPECT_EQ(TempFolder::snapshotOf(target), expected);

    // Photos are stored as they are, the JSON compressed.
    int code = 0;
    zip_t *zip = zip_open(zipName(zipPath).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(zip, "cases/CVC-20261218-0001_王小明/photos/客廳 W01.jpg", 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_STORE);
    ASSERT_EQ(zip_stat(zip, "settings.json", 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    zip_discard(zip);

#ifndef Q_OS_WIN // under wine the relay runs it
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip is not installed";
#endif
    const test::ToolRun unzip = test::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zipPath}, 30000);
    ASSERT_TRUE(unzip.finished) << unzip.err.toStdString();
    EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString() << unzip.err.toStdString();
}

// A damaged or unsafe backup is refused, and nothing is left in the chosen folder.
TEST(Backup, RefusesDamagedAndUnsafeBackups)
{
    TempFolder data;
    fillShop(data, 1);
    TempFolder out;
    const QString good = out.file(QStringLiteral("good.zip"));
    HostFolderStorage storage(data.path());
    writeBackup(storage, good, QStringLiteral("1"), QStringLiteral("t"));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // One byte flipped inside the stored photo.
    QByteArray flipped = bytes;
    const qsizetype photo = flipped.indexOf("photos/") + 2000;
    flipped[photo] = static_cast<char>(flipped[photo] ^ 0x40);
    const QString flippedPath = out.file(QStringLiteral("flipped.zip"));
    QFile flippedFile(flippedPath);
    ASSERT_TRUE(flippedFile.open(QIODevice::WriteOnly));
    flippedFile.write(flipped);
    flippedFile.close();

    const QByteArray manifest = R"({"format":"corvane-backup","formatVersion":1,"files":[]})";
    const QString escaping = out.file(QStringLiteral("escaping.zip"));
    writeZip(escaping, {{"../outside.txt", "x"}, {"corvane-backup.json", manifest}});
    const QString absolute = out.file(QStringLiteral("absolute.zip"));
    writeZip(absolute, {{"/etc/outside.txt", "x"}, {"corvane-backup.json", manifest}});
    const QString link = out.file(QStringLiteral("link.zip"));
    writeZip(link, {{"cases", "/etc", true}, {"corvane-backup.json", manifest}});
    const QString noManifest = out.file(QStringLiteral("plain.zip"));
    writeZip(noManifest, {{"settings.json", "{}"}});
    const QString unlisted = out.file(QStringLiteral("unlisted.zip"));
    writeZip(unlisted, {{"settings.json", "{}"}, {"corvane-backup.json", manifest}});

    const struct {
        QString backup;
        const char *why;
    } rows[] = {
        {flippedPath, "備份檔已損壞"},
        {escaping, "會寫到資料夾以外的項目「../outside.txt」"},
        {absolute, "會寫到資料夾以外的項目「/etc/outside.txt」"},
        {link, "備份檔含有連結「cases」"},
        {noManifest, "這不是案務簿的備份檔"},
        {unlisted, "「settings.json」不在備份清單上"},
        {out.file(QStringLiteral("missing.zip")), "無法開啟備份檔：找不到檔案"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.backup.toStdString());
        EXPECT_TRUE(failureOf([&] { verifyBackup(row.backup); }).contains(QString::fromUtf8(row.why)))
            << failureOf([&] { verifyBackup(row.backup); }).toStdString();
        TempFolder target;
        const QString into = target.file(QStringLiteral("new"));
        EXPECT_TRUE(failureOf([&] { restoreBackup(row.backup, into); }).contains(QString::fromUtf8(row.why)));
        EXPECT_TRUE(QDir(into).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_FALSE(QFile::exists(target.file(QStringLiteral("outside.txt"))));
    }

    // Never over a folder that has anything in it.
    TempFolder busy;
    busy.write(QStringLiteral("settings.json"), "{}");
    EXPECT_TRUE(failureOf([&] { restoreBackup(good, busy.path()); }).contains(QStringLiteral("必須是空的")));
    EXPECT_EQ(busy.read(QStringLiteral("settings.json")), "{}");
}

// A case rewritten over and over while the backup runs is in it wholly old or wholly
// new, never a mix; the manifest's hash is of the bytes in the archive.
TEST(Backup, AFileSavedDuringTheBackupIsWhollyOneVersion)
{
    TempFolder data;
    fillShop(data, 20);
    const QString busyCase = QStringLiteral("cases/CVC-20261218-0001_王小明/case.json");
    const auto version = [](int n) { return QByteArray(1000 + (n % 7) * 300, static_cast<char>('a' + n % 26)); };
    data.write(busyCase, version(0));
    HostFolderStorage storage(data.path());
    std::atomic_bool stop = false;
    std::atomic_int saves = 0;
    std::thread writer([&] {
        HostFolderStorage other(data.path());
        for (int n = 0; !stop; ++n) {
            other.writeBytes(busyCase, version(n));
            ++saves;
        }
    });
    TempFolder out;
    TempFolder restored;
    for (int round = 0; round < 5; ++round) {
        const QString zipPath = out.file(QStringLiteral("b%1.zip").arg(round));
        writeBackup(storage, zipPath, QStringLiteral("1"), QStringLiteral("t"));
        const QString into = restored.file(QString::number(round));
        restoreBackup(zipPath, into);
        QFile file(into + u'/' + busyCase);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(bytes, QByteArray(bytes.size(), bytes[0]));
        EXPECT_EQ((bytes.size() - 1000) % 300, 0);
    }
    stop = true;
    writer.join();
    EXPECT_GT(saves.load(), 0);
}

// A backup cancelled while it is written, or while it is checked, leaves no new file,
// not even its hidden partial one, and an older backup of that name stays as it was.
TEST(Backup, CancellingLeavesNoFile)
{
    TempFolder data;
    fillShop(data, 5);
    HostFolderStorage storage(data.path());
    const struct {
        const char *when;
        std::function<bool(qint64 done, qint64 total)> stop;
    } rows[] = {
        {"writing", [](qint64 done, qint64 total) { return done > 0 && done < total / 2; }},
        {"checking", [](qint64 done, qint64 total) { return done > total / 2; }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.when);
        TempFolder out;
        out.write(QStringLiteral("b.zip"), "an older backup");
        qint64 done = 0, total = 1;
        const QString why = failureOf([&] {
            writeBackup(storage, out.file(QStringLiteral("b.zip")), QStringLiteral("1"), QStringLiteral("t"),
                        {[&] { return row.stop(done, total); }, [&](qint64 d, qint64 t) { done = d, total = t; }});
        });
        EXPECT_EQ(why, QStringLiteral("已取消備份"));
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("b.zip")});
        EXPECT_EQ(out.read(QStringLiteral("b.zip")), "an older backup");
    }
}

// A name that is legal here but could not be restored on Windows is told before anything
// is written.
TEST(Backup, RefusesANameItCouldNotRestore)
{
    TempFolder data;
    fillShop(data, 1);
    data.write(QStringLiteral("cases/CVC-20261218-0001_王小明/attachments/報價 10:30.pdf"), "x");
    HostFolderStorage storage(data.path());
    TempFolder out;
    const QString why = failureOf(
        [&] { writeBackup(storage, out.file(QStringLiteral("b.zip")), QStringLiteral("1"), QStringLiteral("t")); });
    EXPECT_TRUE(why.contains(QStringLiteral("「cases/CVC-20261218-0001_王小明/attachments/報價 10:30.pdf」的名稱含有 :")))
        << why.toStdString();
    EXPECT_TRUE(QDir(out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Automatic backups keep the newest of the last 7 days and of the 4 weeks before.
TEST(Backup, RotationKeepsSevenDailyAndFourWeekly)
{
    const QDateTime today(QDate(2026, 12, 18), QTime(9, 0));
    std::vector<QDateTime> times;
    for (int day = 0; day < 60; ++day) {
        times.push_back(today.addDays(-day));
        times.push_back(today.addDays(-day).addSecs(-3600)); // an earlier one the same day
    }
    const std::vector<size_t> pruned = backupsToPrune(times);
    std::vector<QDateTime> kept;
    for (size_t i = 0; i < times.size(); ++i)
        if (std::find(pruned.begin(), pruned.end(), i) == pruned.end())
            kept.push_back(times[i]);
    std::sort(kept.begin(), kept.end(), std::greater<>());
    ASSERT_EQ(kept.size(), 11u);
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(kept[day], today.addDays(-day)); // the newer of each day
    // Before those (back to Saturday 12 December), the newest of each week: that week's
    // Friday, then Sundays.
    const QDate weekly[] = {QDate(2026, 12, 11), QDate(2026, 12, 6), QDate(2026, 11, 29), QDate(2026, 11, 22)};
    for (int week = 0; week < 4; ++week)
        EXPECT_EQ(kept[7 + week], QDateTime(weekly[week], QTime(9, 0)));

    EXPECT_TRUE(backupsToPrune({}).empty());
    EXPECT_TRUE(backupsToPrune({today, today.addDays(-1)}).empty());
}

// A file far bigger than memory should hold goes through backup, check and restore a
// piece at a time. Each process of the test run starts small, so a step holding the file
// whole raises the peak by the file's size. (Run with other tests in one process the
// peak may already be higher; then this cannot see the fault, never wrongly report one.)
TEST(Backup, AHugeFileIsBackedUpCheckedAndRestoredInBoundedMemory)
{
    constexpr qint64 kHuge = qint64(256) << 20;
    constexpr long kAllowedKb = 64 * 1024;
    TempFolder data;
    data.write(QStringLiteral("settings.json"), "{}");
    data.write(QStringLiteral("cases/CVC-1/attachments/掃描.bin"), "");
    {
        QFile huge(data.file(QStringLiteral("cases/CVC-1/attachments/掃描.bin")));
        ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
        ASSERT_TRUE(huge.resize(kHuge)); // zeros, stored sparse: no disk used
        huge.seek(kHuge / 2);
        huge.write("middle");
    }
    TempFolder out;
    const QString zipPath = out.file(QStringLiteral("b.zip"));
    HostFolderStorage storage(data.path());

    long before = peakKilobytes();
    const BackupManifest written = writeBackup(storage, zipPath, QStringLiteral("1"), QStringLiteral("t"));
    EXPECT_LT(peakKilobytes() - before, kAllowedKb) << "writing";
    ASSERT_EQ(written.files.size(), 2u);
    EXPECT_EQ(written.files[0].size, kHuge);
    EXPECT_LT(QFileInfo(zipPath).size(), kHuge / 100);

    before = peakKilobytes();
    verifyBackup(zipPath);
    EXPECT_LT(peakKilobytes() - before, kAllowedKb) << "checking";

    TempFolder restored;
    before = peakKilobytes();
    restoreBackup(zipPath, restored.path());
    EXPECT_LT(peakKilobytes() - before, kAllowedKb) << "restoring";
    QFile back(restored.file(QStringLiteral("cases/CVC-1/attachments/掃描.bin")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.size(), kHuge);
    back.seek(kHuge / 2);
    EXPECT_EQ(back.read(6), "middle");
}

// A file bigger than is held whole, changed while it is read: the backup starts over and
// has it wholly as it became.
TEST(Backup, ABigFileChangedWhileReadIsReadAgainWhole)
{
    TempFolder data;
    data.write(QStringLiteral("settings.json"), "{}");
    const QString big = QStringLiteral("cases/CVC-1/attachments/圖面.pdf");
    const qsizetype size = 12 << 20;
    data.write(big, QByteArray(size, 'a'));

    // The folder, with the big file rewritten once, after its first piece was read.
    struct ChangingOnce final : FolderStorage {
        HostFolderStorage inner;
        QString changing;
        QByteArray changed;
        int opened = 0;
        explicit ChangingOnce(const QString &root) : inner(root) {}
        bool exists(const QString &p) override { return inner.exists(p); }
        std::optional<std::string> readText(const QString &p) override { return inner.readText(p); }
        void writeText(const QString &p, std::string_view t) override { inner.writeText(p, t); }
        std::optional<QByteArray> readBytes(const QString &p) override { return inner.readBytes(p); }
        void writeBytes(const QString &p, const QByteArray &b) override { inner.writeBytes(p, b); }
        QStringList listDirs(const QString &p) override { return inner.listDirs(p); }
        QStringList listFiles(const QString &p) override { return inner.listFiles(p); }
        void mkdir(const QString &p) override { inner.mkdir(p); }
        void remove(const QString &p) override { inner.remove(p); }
        void writeTextChecked(const QString &p, std::string_view t, const std::function<void()> &b) override
        {
            inner.writeTextChecked(p, t, b);
        }
        bool createBytes(const QString &p, const QByteArray &b) override { return inner.createBytes(p, b); }
        bool renameNew(const QString &f, const QString &t) override { return inner.renameNew(f, t); }
        void withWriteLock(const std::function<void()> &w) override { inner.withWriteLock(w); }
        QStringList listTopFiles() override { return inner.listTopFiles(); }
        QStringList listTopDirs() override { return inner.listTopDirs(); }
        std::optional<FileSignature> signature(const QString &p) override { return inner.signature(p); }
        std::unique_ptr<FilePieces> openPieces(const QString &p) override
        {
            struct Rewriting final : FilePieces {
                ChangingOnce *folder = nullptr;
                std::unique_ptr<FilePieces> pieces;
                qsizetype read(char *into, qsizetype n) override
                {
                    const qsizetype got = pieces->read(into, n);
                    if (!folder->changed.isEmpty()) {
                        folder->inner.writeBytes(folder->changing, folder->changed);
                        folder->changed.clear();
                    }
                    return got;
                }
            };
            ++opened;
            auto rewriting = std::make_unique<Rewriting>();
            rewriting->folder = this;
            rewriting->pieces = inner.openPieces(p);
            return rewriting;
        }
    } storage(data.path());
    storage.changing = big;
    storage.changed = QByteArray(size + 5, 'b');

    TempFolder out;
    const QString zipPath = out.file(QStringLiteral("b.zip"));
    const BackupManifest written = writeBackup(storage, zipPath, QStringLiteral("1"), QStringLiteral("t"));
    EXPECT_EQ(storage.opened, 2); // the first reading was given up
    TempFolder restored;
    restoreBackup(zipPath, restored.path());
    EXPECT_EQ(restored.read(big), QByteArray(size + 5, 'b'));
    EXPECT_EQ(written.files[0].size, size + 5);
}

// An entry that unpacks to more than its manifest lists (a zip bomb listed as small) is
// refused before anything is written; so is a restore the disk has no room for.
TEST(Backup, RestoreRefusesMoreThanListedAndMoreThanTheDiskHolds)
{
    TempFolder out;
    const QByteArray zeros(8 << 20, '\0');
    const QString bomb = out.file(QStringLiteral("bomb.zip"));
    writeZip(bomb, {{"settings.json", "{}"},
                    {"cases/x.bin", zeros},
                    {"corvane-backup.json", manifestOf({{"settings.json", "{}"}, {"cases/x.bin", zeros}}, 2)}});
    const QString huge = out.file(QStringLiteral("huge.zip"));
    writeZip(huge, {{"settings.json", "{}"},
                    {"corvane-backup.json", manifestOf({{"settings.json", "{}"}}, qint64(1) << 46)}});
    const struct {
        QString backup;
        const char *restoring;
        const char *checking; // empty: the check passes over what only a restore needs
    } rows[] = {
        {bomb, "「cases/x.bin」解開後比備份清單所列的大小（2 位元組）還大", "「cases/x.bin」解開後比備份清單所列的大小"},
        {huge, "磁碟空間不足：還原需要", "「settings.json」與備份清單不符"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.backup.toStdString());
        EXPECT_TRUE(failureOf([&] { verifyBackup(row.backup); }).contains(QString::fromUtf8(row.checking)))
            << failureOf([&] { verifyBackup(row.backup); }).toStdString();
        TempFolder target;
        const QString why = failureOf([&] { restoreBackup(row.backup, target.path()); });
        EXPECT_TRUE(why.contains(QString::fromUtf8(row.restoring))) << why.toStdString();
        EXPECT_TRUE(target.snapshot().empty());
    }
}

// Names that are two on this disk but one on Windows or macOS, or that Windows cannot
// hold at all, are refused by the restore before anything is unpacked, and by the check.
TEST(Backup, RestoreRefusesNamesOtherSystemsWouldFoldOrRefuse)
{
    const QByteArray nfc = QStringLiteral("cases/Jos\u00e9/case.json").toUtf8();
    const QByteArray nfd = QStringLiteral("cases/Jose\u0301/case.json").toUtf8();
    const struct {
        std::vector<QByteArray> names;
        const char *why;
    } rows[] = {
        {{"customers.json", "CUSTOMERS.json"}, "「customers.json」和「CUSTOMERS.json」在 Windows 或 macOS 上是同一個檔案（只差在大小寫）"},
        {{nfc, nfd}, "在 Windows 或 macOS 上是同一個檔案（兩者看來相同，只差在 Unicode 字元的組合方式）"},
        {{"cases/a/photos", "cases/A/Photos/1.jpg"}, "在 Windows 或 macOS 上是同一個檔案（一個檔案和一個資料夾同名）"},
        {{"CON"}, "「CON」的名稱是 Windows 保留的裝置名稱"},
        {{"cases/AUX.txt"}, "「cases/AUX.txt」的名稱「AUX.txt」是 Windows 保留的裝置名稱"},
        {{"nul.json"}, "「nul.json」的名稱是 Windows 保留的裝置名稱"},
        {{"cases/com1.tar.gz"}, "保留的裝置名稱"},
        {{"cases/報價."}, "「報價.」以句點或空格結尾，Windows 不接受"},
        {{"cases/王宅 /case.json"}, "「王宅 」以句點或空格結尾"},
        {{"a<b.json"}, "含有 Windows 不接受的字元 <"},
        {{"cases/問號?.pdf"}, "含有 Windows 不接受的字元 ?"},
        {{"cases/x|y*z\".pdf"}, "含有 Windows 不接受的字元 |*\""},
        {{"cases/tab\tname"}, "含有控制字元，Windows 不接受"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        TempFolder out;
        std::vector<RawEntry> entries;
        std::vector<std::pair<QByteArray, QByteArray>> listed;
        for (const QByteArray &name : row.names) {
            entries.push_back({name, "x"});
            listed.push_back({name, "x"});
        }
        entries.push_back({"corvane-backup.json", manifestOf(listed)});
        const QString zipPath = out.file(QStringLiteral("b.zip"));
        writeZip(zipPath, entries);
        EXPECT_TRUE(failureOf([&] { verifyBackup(zipPath); }).contains(QString::fromUtf8(row.why)))
            << failureOf([&] { verifyBackup(zipPath); }).toStdString();
        TempFolder target;
        const QString why = failureOf([&] { restoreBackup(zipPath, target.path()); });
        EXPECT_TRUE(why.contains(QString::fromUtf8(row.why))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("不予還原"))) << why.toStdString();
        EXPECT_TRUE(target.snapshot().empty());
    }
}

// The backup refuses what its restore would refuse, before anything is written; names
// that only look like those go in.
TEST(Backup, RefusesNamesOtherSystemsWouldFoldOrRefuse)
{
    const struct {
        std::vector<QString> names;
        const char *why; // empty: backed up
    } rows[] = {
        {{QStringLiteral("customers.json"), QStringLiteral("CUSTOMERS.json")},
         "「CUSTOMERS.json」和「customers.json」在 Windows 或 macOS 上會是同一個檔案（只差在大小寫）"},
        {{QStringLiteral("cases/Jos\u00e9/case.json"), QStringLiteral("cases/Jose\u0301/case.json")},
         "在 Windows 或 macOS 上會是同一個檔案"},
        {{QStringLiteral("cases/X/attachments/CON.pdf")}, "「CON.pdf」是 Windows 保留的裝置名稱，這個備份無法在 Windows 上還原"},
        {{QStringLiteral("cases/X/attachments/草圖.")}, "以句點或空格結尾"},
        {{QStringLiteral("cases/X/attachments/何時?.pdf")}, "含有 Windows 不接受的字元 ?"},
        {{QStringLiteral("cases/X/attachments/console.json"), QStringLiteral("cases/X/attachments/auxiliary.txt"),
          QStringLiteral("cases/X/attachments/lpt10.txt"), QStringLiteral("cases/X/attachments/CON-2.pdf"),
          QStringLiteral("cases/X/attachments/a.b.c"), QStringLiteral("cases/X/attachments/Ｃ.json"),
          QStringLiteral("cases/X/attachments/c.json")},
         ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        TempFolder data;
        data.write(QStringLiteral("settings.json"), "{}");
#ifdef Q_OS_WIN
        // Names this disk folds or refuses cannot be set up here: only a folder of another
        // system holds them (the restore test above reads them from a zip).
        try {
            for (const QString &name : row.names)
                data.write(name, "x");
        } catch (...) {
            continue;
        }
        const auto made = data.snapshot();
        if (std::any_of(row.names.begin(), row.names.end(), [&](const QString &name) { return !made.count(name); }))
            continue;
#else
        for (const QString &name : row.names)
            data.write(name, "x");
#endif
        HostFolderStorage storage(data.path());
        TempFolder out;
        const QString why = failureOf(
            [&] { writeBackup(storage, out.file(QStringLiteral("b.zip")), QStringLiteral("1"), QStringLiteral("t")); });
        if (*row.why == 0) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            continue;
        }
        EXPECT_TRUE(why.contains(QString::fromUtf8(row.why))) << why.toStdString();
        EXPECT_TRUE(QDir(out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// A backup that cannot be written says why in the words every save uses, never the
// system's English.
TEST(Backup, WriteFailuresAreToldAsSavesTellThem)
{
    TempFolder data;
    fillShop(data, 1);
    HostFolderStorage storage(data.path());
    const auto failingWith = [](WriteStep step, int code) {
        return [step, code](WriteStep at) { return at == step ? code : 0; };
    };
    const struct {
        const char *when;
        QString target; // relative to the output folder
        FileCommands::FaultInjector fault;
        const char *why;
    } rows[] = {
        {"disk full", QStringLiteral("b.zip"), failingWith(WriteStep::Write, ENOSPC), "無法寫入備份檔：磁碟空間不足"},
#ifdef EDQUOT // no quota errno on Windows
        {"over quota", QStringLiteral("b.zip"), failingWith(WriteStep::Write, EDQUOT), "無法寫入備份檔：超過磁碟的使用配額"},
#endif
        {"refused", QStringLiteral("b.zip"), failingWith(WriteStep::CreateTemp, EACCES),
         "無法寫入備份檔：沒有權限存取這個檔案或資料夾"},
        {"folder missing", QStringLiteral("不在/b.zip"), {}, "無法寫入備份檔：找不到檔案或資料夾"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.when);
        TempFolder out;
        BackupControl control;
        control.writeFault = row.fault;
        const QString why = failureOf(
            [&] { writeBackup(storage, out.file(row.target), QStringLiteral("1"), QStringLiteral("t"), control); });
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(row.why))) << why.toStdString();
        EXPECT_TRUE(QDir(out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}
