/*
 * Turns sheets into the bytes of an Excel workbook or a CSV and passes them to the file commands
 * to be stored. writeSpreadsheet chooses the form: CSV bytes come straight from csvBytes, while a
 * workbook is written by libxlsxwriter into a scratch folder and read back, so the target is not
 * touched until all its bytes exist. A cancel is polled between rows and before the slow or final
 * steps, and leaves as an exception that also clears the scratch folder. A failed write is
 * reworded by spreadsheetWriteFailure from the text of its reason.
 */
#include "storage/spreadsheet_file.h"

#include "storage/storage_error.h"
#include "storage/xlsx_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace corvane {

namespace {

// Excel keeps at most this many characters in a cell and rows in a sheet.
constexpr qsizetype kCellMax = 32767;
// The header takes one of these rows, so a sheet has room for 1048575 rows of data.
constexpr size_t kRowsMax = 1048576;

// Throwing ends the export from any depth, the row callback given to csvBytes included. An empty
// function means the export cannot be cancelled.
void stopWhenCancelled(const std::function<bool()> &cancelled)
{
    if (cancelled && cancelled())
        throw StorageError(QStringLiteral("已取消匯出"));
}

// XML refuses control characters; a cell keeps tabs and line breaks.
QByteArray cellText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    // A Windows line end keeps only its line feed: "a\r\nb" becomes "a\nb".
    for (QChar c : text)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n')
            clean += c;
        else if (c == u'\r')
            continue;
    // Measured after the cleaning, so dropped characters do not use up the limit.
    if (clean.size() > kCellMax)
        clean.truncate(kCellMax);
    return clean.toUtf8();
}

// Closes the workbook when an exception leaves workbookBytes early: libxlsxwriter frees a workbook
// only through its close, even one nobody will read.
struct WorkbookCloser {
    void operator()(lxw_workbook *workbook) const
    {
        if (workbook)
            xlsxLibrary().workbook_close(workbook);
    }
};

// Excel dates have no time zone: the parts are taken as they stand. Milliseconds are dropped.
lxw_datetime dateTimeOf(const QDate &date, const QTime &time)
{
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), static_cast<double>(time.second())};
}

// Returns the whole workbook file in memory. Both callbacks may be empty; every failure shown
// here, like a cancel, is a StorageError.
QByteArray workbookBytes(const std::vector<Sheet> &sheets, const std::function<bool()> &cancelled,
                         const std::function<void(qint64, qint64)> &progress)
{
    // Each sheet adds its rows and one for its header: sheets of 10 and 5 rows give 1 + 11 + 6 =
    // 18 steps.
    qint64 total = 1; // closing the workbook is the last step
    for (const Sheet &sheet : sheets) {
        // Every sheet is checked before the library is loaded, so an oversized last sheet fails at
        // once. It also keeps the later casts to lxw_row_t in range.
        if (sheet.rows.size() >= kRowsMax)
            throw StorageError(QStringLiteral("「%1」有 %2 列，超過 Excel 一個工作表能放的列數，請改用篩選縮小範圍")
                                   .arg(sheet.name)
                                   .arg(sheet.rows.size()));
        total += static_cast<qint64>(sheet.rows.size()) + 1;
    }
    const XlsxLibrary &x = xlsxLibrary();
    // Declared before the workbook and so destroyed after it: a close during unwinding still finds
    // its folder.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw StorageError(QStringLiteral("無法建立暫存資料夾，請確認系統的暫存空間"));
    const QString path = scratch.filePath(QStringLiteral("export.xlsx"));
    const QByteArray nativePath = QFile::encodeName(path);
    const QByteArray tmpdir = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    // The library's own temporary files go into the scratch folder too and vanish with it. The C
    // struct wants a non-const pointer, hence the cast.
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(x.workbook_new_opt(nativePath.constData(), &options));
    if (!workbook)
        throw StorageError(QStringLiteral("無法建立 Excel 檔"));
    lxw_workbook *book = workbook.get();
    lxw_format *header = x.workbook_add_format(book);
    x.format_set_bold(header);
    x.format_set_bg_color(header, 0xEEF2F7);
    x.format_set_bottom(header, LXW_BORDER_THIN);
    lxw_format *money = x.workbook_add_format(book);
    // The part after the semicolon is for negative amounts: -1500 shows as -NT$1,500.
    x.format_set_num_format(money, "\"NT$\"#,##0;-\"NT$\"#,##0");
    lxw_format *date = x.workbook_add_format(book);
    x.format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = x.workbook_add_format(book);
    x.format_set_num_format(dateTime, "yyyy-mm-dd hh:mm");
    lxw_format *wrapped = x.workbook_add_format(book);
    x.format_set_text_wrap(wrapped);
    x.format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);

    qint64 done = 0;
    for (const Sheet &sheet : sheets) {
        // Excel limits the length of sheet names. Two names alike up to the cut become duplicates,
        // which the library refuses with a null worksheet.
        const QByteArray name = sheet.name.left(LXW_SHEETNAME_MAX).toUtf8();
        lxw_worksheet *ws = x.workbook_add_worksheet(book, name.constData());
        if (!ws)
            throw StorageError(QStringLiteral("工作表名稱「%1」無法使用").arg(sheet.name));
        // Must hold a width for each column: it is indexed below without a check.
        const std::vector<double> widths = fittedColumnWidths(sheet);
        for (size_t c = 0; c < sheet.columns.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            x.worksheet_set_column(ws, column, column, widths[c], nullptr);
            x.worksheet_write_string(ws, 0, column, cellText(sheet.columns[c]).constData(), header);
        }
        x.worksheet_freeze_panes(ws, 1, 0);
        // The range includes the header at row 0, so the row count is also the last row's index.
        // Without columns, the size minus one would wrap around.
        if (!sheet.columns.empty())
            x.worksheet_autofilter(ws, 0, 0, static_cast<lxw_row_t>(sheet.rows.size()),
                                 static_cast<lxw_col_t>(sheet.columns.size() - 1));
        for (size_t r = 0; r < sheet.rows.size(); ++r) {
            const auto row = static_cast<lxw_row_t>(r + 1);
            const auto &cells = sheet.rows[r];
            // A short row leaves its remaining cells blank; cells beyond the last column are left
            // out.
            for (size_t c = 0; c < cells.size() && c < sheet.columns.size(); ++c) {
                const SheetCell &cell = cells[c];
                const auto column = static_cast<lxw_col_t>(c);
                switch (cell.kind) {
                case SheetCell::Kind::Empty:
                    break;
                case SheetCell::Kind::Text:
                    // Excel shows line breaks inside a cell only when wrapping is on.
                    x.worksheet_write_string(ws, row, column, cellText(cell.text).constData(),
                                           cell.text.contains(u'\n') ? wrapped : nullptr);
                    break;
                case SheetCell::Kind::Number:
                    x.worksheet_write_number(ws, row, column, cell.number, nullptr);
                    break;
                case SheetCell::Kind::Money:
                    x.worksheet_write_number(ws, row, column, cell.number, money);
                    break;
                case SheetCell::Kind::Date: {
                    lxw_datetime value = dateTimeOf(cell.date, QTime(0, 0));
                    x.worksheet_write_datetime(ws, row, column, &value, date);
                    break;
                }
                case SheetCell::Kind::DateTime: {
                    lxw_datetime value = dateTimeOf(cell.time.date(), cell.time.time());
                    x.worksheet_write_datetime(ws, row, column, &value, dateTime);
                    break;
                }
                }
            }
            // Rows 0, 64, 128 and so on report, so even an empty-looking long sheet can be
            // cancelled midway without asking at each row.
            if (r % 64 == 0) {
                stopWhenCancelled(cancelled);
                if (progress)
                    progress(done + static_cast<qint64>(r), total);
            }
        }
        // The same share this sheet has in `total`, so the next sheet's progress goes on from
        // here.
        done += static_cast<qint64>(sheet.rows.size()) + 1;
    }
    // The last chance before the close, which assembles and packs the file in one call that cannot
    // be interrupted.
    stopWhenCancelled(cancelled);
    // The close frees the workbook even when it fails, so ownership is released first; otherwise
    // the deleter would close it a second time.
    const lxw_error closed = x.workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        throw StorageError(QStringLiteral("無法寫出 Excel 檔（%1），請確認系統的暫存空間")
                               .arg(QString::fromUtf8(x.lxw_strerror(closed))));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("無法讀回暫存的 Excel 檔"));
    // Read in full now, because the scratch folder is deleted on return.
    QByteArray bytes = file.readAll();
    if (progress)
        progress(total, total);
    return bytes;
}

} // namespace

// The order of the tests matters: a lack of permission means a held file when `replacing`, but a
// closed folder otherwise.
QString spreadsheetWriteFailure(const QString &fileName, const QString &reason, bool replacing)
{
    // The cause is known only by these phrases: they must match the wording of the file commands'
    // errors, or the message falls through to the general one.
    const bool inUse = reason.contains(QStringLiteral("正被其他程式使用"));
    const bool refused = reason.contains(QStringLiteral("沒有權限"));
    if (replacing && (inUse || refused))
        return QStringLiteral("無法取代「%1」：檔案可能正在 Excel 或其他程式中開啟。請先關閉它再匯出，或存成別的檔名。（%2）")
            .arg(fileName, reason);
    if (reason.contains(QStringLiteral("磁碟空間不足")) || reason.contains(QStringLiteral("配額")))
        return QStringLiteral("磁碟空間不足，無法儲存「%1」。請清出空間或存到別的磁碟。（%2）").arg(fileName, reason);
    if (refused || reason.contains(QStringLiteral("唯讀")))
        return QStringLiteral("無法寫入這個資料夾，「%1」沒有存成。請換一個資料夾。（%2）").arg(fileName, reason);
    return QStringLiteral("無法儲存「%1」：%2").arg(fileName, reason);
}

void writeSpreadsheet(const std::vector<Sheet> &sheets, const SpreadsheetTarget &target, const QString &csvSheet,
                      const std::function<bool()> &cancelled, const std::function<void(qint64, qint64)> &progress,
                      const FileCommands &commands)
{
    if (sheets.empty())
        throw StorageError(QStringLiteral("沒有可匯出的資料"));
    const QFileInfo info(target.path);
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    QByteArray bytes;
    if (target.format == SpreadsheetFormat::Csv) {
        // The first sheet stands unless a name matches; with duplicate names the last match wins.
        const Sheet *chosen = &sheets.front();
        for (const Sheet &sheet : sheets)
            if (sheet.name == csvSheet)
                chosen = &sheet;
        const auto total = static_cast<qint64>(chosen->rows.size()) + 1;
        bytes = csvBytes(*chosen, [&](size_t row) {
            if (row % 256 == 0) {
                stopWhenCancelled(cancelled);
                if (progress)
                    progress(static_cast<qint64>(row), total);
            }
        });
    } else {
        bytes = workbookBytes(sheets, cancelled, progress);
    }
    // From here on a cancel is no longer looked at.
    stopWhenCancelled(cancelled);
    // A folder this program may write into that still refuses: the file itself is held.
    const bool replacing = QFileInfo::exists(target.path) && QFileInfo(folder).isWritable();
    // Tested after the bytes are built, so a folder that disappeared during a long export is named
    // in the message.
    if (!QFileInfo(folder).isDir())
        throw StorageError(QStringLiteral("找不到資料夾「%1」，「%2」沒有存成").arg(QDir::toNativeSeparators(folder), name));
    try {
        commands.writeBytes(folder, name, bytes);
    } catch (const FileCommandError &e) {
        throw StorageError(spreadsheetWriteFailure(name, e.text(), replacing));
    }
}

} // namespace corvane
