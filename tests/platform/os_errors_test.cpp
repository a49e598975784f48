#include "platform/file_commands.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace corvane;

// A number means what its code's category says: a mingw build gets errno values from
// std::filesystem's generic codes and Windows numbers from its system codes, and the
// same number is another failure in each.
TEST(OsErrors, CodesAreReadByTheirCategory)
{
    constexpr auto E = ErrorNumbers::Errno;
    constexpr auto W = ErrorNumbers::Windows;
    struct Row {
        std::error_code code;
        ErrorNumbers systemNumbers; // what the system category speaks on the build
        const char *text;
    };
    const Row rows[] = {
        // A file in the way, a full disk: errno on Windows is not "bad unit", "out of paper".
        {std::make_error_code(std::errc::not_a_directory), W, "路徑中有一段不是資料夾"},
        {std::make_error_code(std::errc::no_space_on_device), W, "磁碟空間不足"},
        {std::make_error_code(std::errc::no_such_file_or_directory), W, "找不到檔案或資料夾"},
        {std::make_error_code(std::errc::permission_denied), W, "沒有權限存取這個檔案或資料夾"},
        {std::make_error_code(std::errc::filename_too_long), W, "檔名或路徑太長"},
        {std::make_error_code(std::errc::file_exists), E, "檔案已存在"},
        {std::make_error_code(std::errc::read_only_file_system), E, "磁碟或資料夾是唯讀的"},
        // Windows' own numbers, from its system category.
        {std::error_code(112, std::system_category()), W, "磁碟空間不足"},
        {std::error_code(39, std::system_category()), W, "磁碟空間不足"},
        {std::error_code(267, std::system_category()), W, "路徑中有一段不是資料夾"},
        {std::error_code(32, std::system_category()), W, "檔案正被其他程式使用"},
        {std::error_code(5, std::system_category()), W, "沒有權限存取這個檔案或資料夾"},
        {std::error_code(206, std::system_category()), W, "檔名或路徑太長"},
        {std::error_code(183, std::system_category()), W, "檔案已存在"},
        {std::error_code(3, std::system_category()), W, "找不到檔案或資料夾"},
        {std::error_code(1295, std::system_category()), W, "超過磁碟的使用配額"},
        {std::error_code(64, std::system_category()), W, "網路資料夾沒有回應，請確認連線"},
        // On POSIX the system category speaks errno.
        {std::error_code(ENOSPC, std::system_category()), E, "磁碟空間不足"},
        {std::error_code(ENOTDIR, std::system_category()), E, "路徑中有一段不是資料夾"},
        {std::error_code(ENOENT, std::system_category()), E, "找不到檔案或資料夾"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.code.category().name() + std::string(" ") + std::to_string(r.code.value()));
        EXPECT_EQ(describeError(r.code.value(), numbersOf(r.code, r.systemNumbers)), QString::fromUtf8(r.text));
    }
    // ENOTDIR and ENOSPC are other failures as Windows numbers (a bad unit, no paper).
    EXPECT_NE(describeError(ENOTDIR, W), describeError(ENOTDIR, E));
    EXPECT_NE(describeError(ENOSPC, W), describeError(ENOSPC, E));
}

// What a user reads when std::filesystem fails here, whichever category it chose.
TEST(OsErrors, AFileSystemFailureIsToldInTheUsersWords)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("in-the-way")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(file.fileName().toStdWString()) / "x", code);
    ASSERT_TRUE(code);
    const QString text = osErrorText(code);
    EXPECT_TRUE(text == QStringLiteral("路徑中有一段不是資料夾 (os error %1)").arg(ENOTDIR)
                || text == QStringLiteral("檔案已存在 (os error %1)").arg(EEXIST))
        << text.toStdString();
    EXPECT_EQ(osErrorText(std::make_error_code(std::errc::no_space_on_device)),
              QStringLiteral("磁碟空間不足 (os error %1)").arg(ENOSPC));
}

// A file another program holds is tried again, waiting longer each time, within a bound;
// any other failure is told at once.
TEST(HeldFileRetry, BacksOffWithinItsBudgetThenGivesTheLastError)
{
    constexpr int kHeld = 32;
    constexpr int kOther = 5;
    struct Row {
        const char *what;
        std::vector<int> results; // what each attempt gives; the last repeats
        int budget;
        int expected;
        std::vector<int> waits;
    };
    const Row rows[] = {
        {"works at once", {0}, 4000, 0, {}},
        {"let go after three tries", {kHeld, kHeld, kHeld, 0}, 4000, 0, {20, 40, 80}},
        {"held throughout", {kHeld}, 4000, kHeld, {20, 40, 80, 160, 320, 640, 1000, 1000, 740}},
        {"a short budget", {kHeld}, 100, kHeld, {20, 40, 40}},
        {"no budget", {kHeld}, 0, kHeld, {}},
        {"another failure", {kOther}, 4000, kOther, {}},
        {"held, then another failure", {kHeld, kOther}, 4000, kOther, {20}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        size_t attempts = 0;
        std::vector<int> waits;
        const int code = HeldFileRetry::run(
            [&] { return r.results[std::min(attempts++, r.results.size() - 1)]; },
            [](int c) { return c == kHeld; }, [&](int ms) { waits.push_back(ms); }, r.budget);
        EXPECT_EQ(code, r.expected);
        EXPECT_EQ(waits, r.waits);
        EXPECT_EQ(attempts, r.waits.size() + 1);
        int total = 0;
        for (int ms : waits)
            total += ms;
        EXPECT_LE(total, r.budget);
    }
}
