// The Windows half of the file commands, on a real Windows file system (or wine's).
#include "platform/file_commands.h"
#include "platform/path_rules.h"
#include "support/temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

using namespace corvane;
using corvane::test::TempFolder;

namespace {

QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const FileCommandError &e) {
        return e.text();
    }
    return {};
}

std::wstring nativeOf(const QString &path)
{
    return windowsSystemPath(QDir::toNativeSeparators(path)).toStdWString();
}

class WindowsFileCommands : public ::testing::Test {
protected:
    TempFolder dir;
    FileCommands fs;
    std::vector<int> waits;
    QString root() const { return dir.path(); }
    void SetUp() override
    {
        fs.setHeldFileWait([this](int ms) { waits.push_back(ms); });
    }
    // Every entry left in the folder, hidden ones too.
    QStringList everything(const QString &relative = QString()) const
    {
        return QDir(dir.file(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(WindowsFileCommands, AWriteReplacesTheWholeFileUnderChineseNames)
{
    const QString path = QStringLiteral("cases/CVC-20260910-0001_王小明/報價單 一.json");
    fs.writeText(root(), path, "{\"a\": 1}\n");
    fs.writeText(root(), path, "{}\n");
    EXPECT_EQ(fs.readText(root(), path).value(), "{}\n");
    EXPECT_EQ(fs.listDirs(root(), QStringLiteral("cases")), QStringList{QStringLiteral("CVC-20260910-0001_王小明")});
    EXPECT_EQ(everything(QStringLiteral("cases/CVC-20260910-0001_王小明")), QStringList{QStringLiteral("報價單 一.json")});
    EXPECT_FALSE(fs.createBytes(root(), path, QByteArray("x")));
    EXPECT_EQ(fs.readText(root(), path).value(), "{}\n");
    EXPECT_TRUE(fs.renameNew(root(), path, QStringLiteral("cases/窗簾.json")));
    EXPECT_FALSE(fs.exists(root(), path));
}

// "B.jpg" and "b.jpg" are one file here: a new file never takes another's place.
TEST_F(WindowsFileCommands, NamesDifferingOnlyInCaseAreOneFile)
{
    ASSERT_TRUE(fs.createBytes(root(), QStringLiteral("photos/B.jpg"), QByteArray("first")));
    EXPECT_FALSE(fs.createBytes(root(), QStringLiteral("photos/b.jpg"), QByteArray("second")));
    fs.writeBytes(root(), QStringLiteral("photos/x.jpg"), QByteArray("x"));
    EXPECT_FALSE(fs.renameNew(root(), QStringLiteral("photos/x.jpg"), QStringLiteral("photos/b.JPG")));
    EXPECT_EQ(fs.readBytes(root(), QStringLiteral("photos/B.jpg")).value(), QByteArray("first"));
}

// Device names never reach the system: "aux.txt" would block on a serial port.
TEST_F(WindowsFileCommands, DeviceNamesAreRefusedWithAMessage)
{
    for (const char *name : {"CON", "nul", "PRN.x", "aux.txt", "COM1.json", "cases/LPT1/case.json", "NUL."}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromUtf8(name);
        for (const auto &call : std::vector<std::function<void()>>{
                 [&] { fs.writeText(root(), path, "x"); },
                 [&] { (void)fs.readBytes(root(), path); },
                 [&] { (void)fs.exists(root(), path); },
                 [&] { fs.remove(root(), path); }}) {
            EXPECT_TRUE(errorOf(call).contains(QStringLiteral("是 Windows 保留給裝置的名稱")));
        }
    }
    EXPECT_TRUE(everything().isEmpty());
}

// An antivirus scanner or a cloud client reading the file keeps it from being replaced:
// the save waits, longer each time, and tells the user in Chinese when it gives up.
TEST_F(WindowsFileCommands, AReaderHoldingTheFileIsWaitedForThenNamed)
{
    fs.writeText(root(), QStringLiteral("case.json"), "old\n");
    HANDLE reader = CreateFileW(nativeOf(dir.file(QStringLiteral("case.json"))).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const QString error = errorOf([&] { fs.writeText(root(), QStringLiteral("case.json"), "new\n"); });
    EXPECT_EQ(error, QStringLiteral("「case.json」正被其他程式開啟（例如防毒軟體或雲端硬碟程式），請稍後再試"));
    ASSERT_GE(waits.size(), 3u);
    int total = 0;
    for (size_t i = 0; i < waits.size(); ++i) {
        total += waits[i];
        if (i > 0 && i + 1 < waits.size()) {
            EXPECT_GE(waits[i], waits[i - 1]);
        }
    }
    EXPECT_EQ(total, HeldFileRetry::kBudgetMs);
    EXPECT_EQ(everything(), QStringList{QStringLiteral("case.json")}); // no temporary file left
    CloseHandle(reader);
    EXPECT_EQ(fs.readText(root(), QStringLiteral("case.json")).value(), "old\n");

    // Let go while the save waits: it goes through.
    reader = CreateFileW(nativeOf(dir.file(QStringLiteral("case.json"))).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    waits.clear();
    fs.setHeldFileWait([&](int ms) {
        waits.push_back(ms);
        if (waits.size() == 2)
            CloseHandle(reader);
    });
    fs.writeText(root(), QStringLiteral("case.json"), "new\n");
    EXPECT_EQ(waits.size(), 2u);
    EXPECT_EQ(fs.readText(root(), QStringLiteral("case.json")).value(), "new\n");
}

// A folder watch keeps a removed folder on the disk (pending removal, its name taken):
// the removal moves it aside first, so the name is free at once.
TEST_F(WindowsFileCommands, AWatchedFolderIsRemovedAtOnce)
{
    fs.writeText(root(), QStringLiteral("cases/A/case.json"), "{}\n");
    fs.writeBytes(root(), QStringLiteral("cases/A/photos/1.jpg"), QByteArray("jpg"));
    SetFileAttributesW(nativeOf(dir.file(QStringLiteral("cases/A/photos/1.jpg"))).c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE watch = FindFirstChangeNotificationW(nativeOf(dir.file(QStringLiteral("cases/A"))).c_str(), FALSE,
                                                FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    ASSERT_NE(watch, INVALID_HANDLE_VALUE);
    fs.remove(root(), QStringLiteral("cases/A"));
    EXPECT_FALSE(fs.exists(root(), QStringLiteral("cases/A")));
    EXPECT_TRUE(fs.listDirs(root(), QStringLiteral("cases")).isEmpty());
    fs.writeText(root(), QStringLiteral("cases/A/case.json"), "{\"again\": true}\n");
    EXPECT_EQ(fs.readText(root(), QStringLiteral("cases/A/case.json")).value(), "{\"again\": true}\n");
    FindCloseChangeNotification(watch);
    EXPECT_EQ(everything(QStringLiteral("cases")), QStringList{QStringLiteral("A")});
}

// A file open inside the folder keeps it: the failure says so, and nothing is hidden.
TEST_F(WindowsFileCommands, AFolderThatCannotGoIsLeftWhereItWas)
{
    fs.writeText(root(), QStringLiteral("cases/A/case.json"), "{}\n");
    HANDLE reader = CreateFileW(nativeOf(dir.file(QStringLiteral("cases/A/case.json"))).c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const QString error = errorOf([&] { fs.remove(root(), QStringLiteral("cases/A")); });
    CloseHandle(reader);
    EXPECT_EQ(error, QStringLiteral("「case.json」正被其他程式開啟（例如防毒軟體或雲端硬碟程式），請稍後再試"));
    EXPECT_EQ(everything(QStringLiteral("cases")), QStringList{QStringLiteral("A")});
    EXPECT_TRUE(fs.exists(root(), QStringLiteral("cases/A/case.json")));
}

// Paths past 260 characters, through the \\?\ form (wine does not enforce the limit, so
// the building of that form has its own test in path_rules_test.cpp).
TEST_F(WindowsFileCommands, LongPathsAreWrittenListedAndRemoved)
{
    const QString deep = QString(60, QChar(0x738B)) + u'/' + QString(60, u'b') + u'/' + QString(60, u'c') + u'/'
                         + QString(60, u'd');
    const QString file = deep + QStringLiteral("/報價單.json");
    ASSERT_GT(root().size() + file.size(), 260);
    fs.writeText(root(), file, "{}\n");
    fs.writeText(root(), file, "{\"b\": 2}\n");
    EXPECT_EQ(fs.readText(root(), file).value(), "{\"b\": 2}\n");
    EXPECT_EQ(fs.listFiles(root(), deep), QStringList{QStringLiteral("報價單.json")});
    EXPECT_TRUE(fs.stat(root(), file).has_value());
    fs.remove(root(), deep.section(u'/', 0, 0));
    EXPECT_TRUE(everything().isEmpty());
}

// A name past the 255 characters a part of a path may have, with its temporary name: too
// long, not "not found".
TEST_F(WindowsFileCommands, ANameTooLongIsToldAsSuch)
{
    EXPECT_EQ(errorOf([&] { fs.writeText(root(), QStringLiteral("cases/") + QString(240, u'a') + QStringLiteral(".json"), "x"); }),
              QStringLiteral("檔名或路徑太長 (os error 206)"));
    EXPECT_TRUE(everything().isEmpty());
}

// A file where a folder should be: the user's words for it, not "bad unit" (ENOTDIR
// read as a Windows number).
TEST_F(WindowsFileCommands, AFileInTheWayIsToldAsSuch)
{
    fs.writeText(root(), QStringLiteral("cases"), "not a folder");
    EXPECT_EQ(errorOf([&] { fs.writeText(root(), QStringLiteral("cases/A/case.json"), "{}"); }),
              QStringLiteral("路徑中有一段不是資料夾 (os error 267)"));
    EXPECT_EQ(errorOf([&] { fs.mkdir(root(), QStringLiteral("cases/A")); }),
              QStringLiteral("路徑中有一段不是資料夾 (os error 267)"));
}
