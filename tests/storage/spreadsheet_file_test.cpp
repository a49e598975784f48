/*
 * Checks that writing a spreadsheet either replaces the target completely or leaves the folder
 * exactly as it was. One test makes a chosen step of the write fail and compares the message and a
 * snapshot of the folder; the other follows successful writes, progress, cancelling and a missing
 * folder. Both build their sheets with sheetsOf and turn a thrown StorageError into text with
 * failureOf.
 */
#include "storage/spreadsheet_file.h"
#include "storage/storage_error.h"
#include "support/temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace corvane;
using corvane::test::TempFolder;

namespace {

// Returns the customer sheet first and the case sheet second. The order matters: the test of an
// unknown sheet name expects the first one. Row i holds "CVC-i" and the amount i.
std::vector<Sheet> sheetsOf(size_t rows)
{
    Sheet cases{QStringLiteral("案件"), {QStringLiteral("案號"), QStringLiteral("金額")}, {}};
    for (size_t i = 0; i < rows; ++i)
        cases.rows.push_back({SheetCell::textCell(QStringLiteral("CVC-%1").arg(i)), SheetCell::moneyCell(double(i))});
    Sheet customers{QStringLiteral("客戶"), {QStringLiteral("姓名")}, {{SheetCell::textCell(QStringLiteral("王"))}}};
    return {customers, cases};
}

// Gives the message of a StorageError. When nothing is thrown, the placeholder makes the caller's
// text checks fail readably; other exceptions pass through.
QString failureOf(const std::function<void()> &write)
{
    try {
        write();
    } catch (const StorageError &e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

// A failed write tells why in the user's words and leaves the earlier file, and no
// temporary one, behind; a file that cannot be replaced (open in Excel on Windows)
// is named as such.
TEST(SpreadsheetFile, FailuresLeaveTheEarlierFileAndSayWhy)
{
    // A step to fail, the error it fails with, whether an older file is there, and words the
    // message must contain.
    struct Row { WriteStep step; int error; bool earlier; const char *says; };
    // The same error can need different words: EACCES means an unwritable folder when the
    // temporary file is made, but a file in use when it is renamed.
    const Row rows[] = {
        {WriteStep::CreateTemp, EACCES, false, "無法寫入這個資料夾"},
        {WriteStep::CreateTemp, EROFS, true, "無法寫入這個資料夾"},
        {WriteStep::Write, ENOSPC, true, "磁碟空間不足"},
#ifdef EDQUOT
        {WriteStep::Fsync, EDQUOT, false, "磁碟空間不足"},
#endif
        {WriteStep::Rename, EBUSY, true, "可能正在 Excel 或其他程式中開啟"},
        {WriteStep::Rename, EACCES, true, "可能正在 Excel 或其他程式中開啟"},
        {WriteStep::Rename, EIO, true, "讀寫磁碟時發生錯誤"},
    };
    for (SpreadsheetFormat format : {SpreadsheetFormat::Xlsx, SpreadsheetFormat::Csv})
        for (const Row &r : rows) {
            TempFolder folder;
            const QString name = format == SpreadsheetFormat::Csv ? QStringLiteral("案件.csv") : QStringLiteral("案件.xlsx");
            if (r.earlier)
                folder.write(name, "earlier");
            const auto before = folder.snapshot();
            FileCommands commands;
            // Zero lets a step go ahead, so in the Rename rows the temporary file has really been
            // written and must be cleaned up.
            commands.setFaultInjector([&](WriteStep step) { return step == r.step ? r.error : 0; });
            const QString message = failureOf([&] {
                writeSpreadsheet(sheetsOf(3), {folder.file(name), format}, QStringLiteral("案件"), {}, {}, commands);
            });
            EXPECT_TRUE(message.contains(QString::fromUtf8(r.says))) << message.toStdString();
            EXPECT_TRUE(message.contains(name)) << message.toStdString();
            // The snapshot holds names and contents, so a leftover file or a changed older one
            // would show.
            EXPECT_EQ(folder.snapshot(), before) << message.toStdString();
        }
}

TEST(SpreadsheetFile, ReplacesInOneStepAndStopsWhenCancelled)
{
    TempFolder folder;
    const QString csv = folder.file(QStringLiteral("案件.csv"));
    const QString xlsx = folder.file(QStringLiteral("全部.xlsx"));
    std::vector<std::pair<qint64, qint64>> reported;
    const auto progress = [&](qint64 done, qint64 total) { reported.emplace_back(done, total); };
    writeSpreadsheet(sheetsOf(2000), {xlsx, SpreadsheetFormat::Xlsx}, {}, {}, progress);
    // An xlsx file is a ZIP archive, and these four bytes open its first entry.
    EXPECT_TRUE(folder.read(QStringLiteral("全部.xlsx")).startsWith("PK\x03\x04"));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().first, reported.back().second);
    // Progress may repeat a value but never go back.
    for (size_t i = 1; i < reported.size(); ++i)
        EXPECT_LE(reported[i - 1].first, reported[i].first);

    // The CSV of the sheet asked for; the first when no sheet has that name.
    writeSpreadsheet(sheetsOf(2), {csv, SpreadsheetFormat::Csv}, QStringLiteral("案件"), {}, {});
    // The CSV starts with the UTF-8 byte order mark, ends its lines with CR LF and writes whole
    // amounts without decimals.
    EXPECT_EQ(folder.read(QStringLiteral("案件.csv")), QByteArray("\xEF\xBB\xBF案號,金額\r\nCVC-0,0\r\nCVC-1,1\r\n"));
    writeSpreadsheet(sheetsOf(2), {csv, SpreadsheetFormat::Csv}, QStringLiteral("報價"), {}, {});
    EXPECT_EQ(folder.read(QStringLiteral("案件.csv")), QByteArray("\xEF\xBB\xBF姓名\r\n王\r\n"));

    const auto before = folder.snapshot();
    for (SpreadsheetFormat format : {SpreadsheetFormat::Xlsx, SpreadsheetFormat::Csv}) {
        int asked = 0;
        const QString message = failureOf([&] {
            // The first three questions answer no and the fourth yes, so the cancel comes once the
            // work has begun.
            writeSpreadsheet(sheetsOf(5000), {format == SpreadsheetFormat::Csv ? csv : xlsx, format},
                             QStringLiteral("案件"), [&] { return ++asked > 3; }, {});
        });
        EXPECT_EQ(message, QStringLiteral("已取消匯出"));
        EXPECT_EQ(folder.snapshot(), before);
    }

    const QString gone = folder.file(QStringLiteral("沒有這個資料夾/案件.xlsx"));
    EXPECT_TRUE(failureOf([&] { writeSpreadsheet(sheetsOf(1), {gone, SpreadsheetFormat::Xlsx}, {}, {}, {}); })
                    .startsWith(QStringLiteral("找不到資料夾")));
    // The missing folder must not be created on the way to the error.
    EXPECT_FALSE(QDir(folder.file(QStringLiteral("沒有這個資料夾"))).exists());
}
