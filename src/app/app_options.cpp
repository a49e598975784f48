/*
 * Turns the command line into a ParsedOptions that holds an error text, a request for help or
 * version, or the complete options. commandLineArguments() fetches the arguments as Unicode, and
 * parseAppOptions() checks them and stops at the first problem. The parser and the help text both
 * take their names and descriptions from the Parser struct, so the two show the same wording.
 * Nothing here prints or exits; that is left to the caller.
 */
#include "app/app_options.h"

#include "identity.h"

#include <QCommandLineParser>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#endif

namespace corvane {

namespace {

// Each use builds a fresh one. A new option needs a member here, a place in addOptions(), a line
// in parseAppOptions() that reads it, and a place in the list of appUsageText().
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("顯示這段說明")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("顯示版本")};
    QCommandLineOption preview{QStringLiteral("preview"),
                               QStringLiteral("預覽模式：資料只放在記憶體")};
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("開啟示範資料（含預覽模式）")};
    QCommandLineOption view{QStringLiteral("view"), QStringLiteral("開啟時顯示的畫面"),
                            QStringLiteral("畫面")};
    QCommandLineOption tab{QStringLiteral("tab"), QStringLiteral("案件頁開啟的分頁"),
                           QStringLiteral("分頁")};
    QCommandLineOption caseId{QStringLiteral("case"), QStringLiteral("開啟時顯示的案件（案號）"),
                              QStringLiteral("案號")};
    QCommandLineOption industry{QStringLiteral("industry"),
                                QStringLiteral("示範資料的行業範本（curtain 或 generic）"),
                                QStringLiteral("行業")};
    QCommandLineOption fontScale{QStringLiteral("font-scale"),
                                 QStringLiteral("這次執行的文字大小（normal、large、xlarge），不會記住"),
                                 QStringLiteral("大小")};
    QCommandLineOption dialog{QStringLiteral("dialog"),
                              QStringLiteral("開啟後打開對話框（new-case、new-customer、customer、item、new-item、delete-case、quote、new-quote、quote-picker、quote-picker:搜尋字、quote-print），供截圖"),
                              QStringLiteral("對話框")};
    QCommandLineOption startupTiming{QStringLiteral("startup-timing"),
                                     QStringLiteral("印出從啟動到主畫面出現的毫秒數")};
    QCommandLineOption quitWhenShown{QStringLiteral("quit-when-shown"),
                                     QStringLiteral("視窗第一次畫好後立即結束，不等資料讀完（量測啟動時間用）")};
    QCommandLineOption windowSize{QStringLiteral("window-size"),
                                  QStringLiteral("視窗大小，例如 960x640；小於 960x640 時如同在放不下的小螢幕上"),
                                  QStringLiteral("寬x高")};
    QCommandLineOption quotePdf{QStringLiteral("quote-pdf"),
                                QStringLiteral("把案件的一份報價寫成 PDF 後結束，不需螢幕；例如 CVC-20260910-0001:CVC-20260910-0001-Q1:報價.pdf"),
                                QStringLiteral("案號:報價單號:檔案")};
    QCommandLineOption orderSheetPdf{QStringLiteral("order-sheet-pdf"),
                                     QStringLiteral("把案件尚未下單的項目寫成各工廠的下單單 PDF 後結束，不需螢幕；多個案件以逗號分開，例如 CVC-20260910-0001,CVC-20260911-0002:下單單.pdf"),
                                     QStringLiteral("案號:檔案")};
    QCommandLineOption update{QStringLiteral("update"),
                              QStringLiteral("檢查並安裝新版本（不開視窗），完成後以其餘選項重新啟動")};
    QCommandLineOption backup{QStringLiteral("backup"),
                              QStringLiteral("把記住的資料夾備份成 zip 檔並驗證後結束，不開視窗（供排程使用）"),
                              QStringLiteral("檔案.zip")};
    QCommandLineOption verifyBackup{QStringLiteral("verify-backup"),
                                    QStringLiteral("檢查一個備份檔的每個檔案後結束，不開視窗"),
                                    QStringLiteral("檔案.zip")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("把視窗畫成 PNG 存到此路徑後結束"),
                                  QStringLiteral("路徑")};

    Parser()
    {
        // Reads -preview as --preview; by default Qt would take it as the separate options -p, -r
        // and so on.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, version, preview, demo, view, tab, caseId, industry, dialog, fontScale,
                           windowSize, startupTiming, quitWhenShown, screenshot, quotePdf, orderSheetPdf, update, backup,
                           verifyBackup});
    }
};

} // namespace

// The list must begin with the program's name, which QCommandLineParser skips.
ParsedOptions parseAppOptions(const QStringList &arguments)
{
    Parser p;
    ParsedOptions result;
    // parse() reports a failure and returns, where process() would print a message and end the
    // program. Unknown names get a text of their own that points to --help.
    if (!p.parser.parse(arguments)) {
        const QStringList unknown = p.parser.unknownOptionNames();
        if (!unknown.isEmpty())
            result.error = QStringLiteral("不認得的選項：--%1（用 --help 查看可用的選項）")
                               .arg(unknown.join(QStringLiteral("、--")));
        else
            result.error = QStringLiteral("命令列有誤：%1").arg(p.parser.errorText());
        return result;
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("不認得的參數：%1")
                           .arg(p.parser.positionalArguments().join(u' '));
        return result;
    }
    // Help wins over version, and both win over bad values: "--help --window-size=abc" still shows
    // the help.
    if (p.parser.isSet(p.help)) {
        result.helpShown = true;
        return result;
    }
    if (p.parser.isSet(p.version)) {
        result.versionShown = true;
        return result;
    }
    // Filled on the side and handed over only at the end, so an error return carries no half-read
    // options.
    AppOptions options;
    options.demo = p.parser.isSet(p.demo);
    // Demo data implies preview mode, which keeps everything in memory.
    options.preview = p.parser.isSet(p.preview) || options.demo;
    // The texts are passed on as given, without a check of their values here; an option that was
    // not used gives an empty string.
    options.view = p.parser.value(p.view);
    options.tab = p.parser.value(p.tab);
    options.caseId = p.parser.value(p.caseId);
    options.industry = p.parser.value(p.industry);
    options.screenshotPath = p.parser.value(p.screenshot);
    options.fontScale = p.parser.value(p.fontScale);
    options.dialog = p.parser.value(p.dialog);
    options.startupTiming = p.parser.isSet(p.startupTiming);
    options.quitWhenShown = p.parser.isSet(p.quitWhenShown);
    options.update = p.parser.isSet(p.update);
    if (p.parser.isSet(p.windowSize)) {
        const QStringList parts = p.parser.value(p.windowSize).split(u'x');
        // toInt() gives 0 for text that is no number, so one test below catches every bad form:
        // "960" and "960x640x2" have the wrong number of parts, "960xabc" has height 0, and
        // "-5x640" is negative.
        const int width = parts.size() == 2 ? parts[0].toInt() : 0;
        const int height = parts.size() == 2 ? parts[1].toInt() : 0;
        if (width <= 0 || height <= 0) {
            result.error = QStringLiteral("--window-size 需要「寬x高」，例如 960x640");
            return result;
        }
        options.windowSize = QSize(width, height);
    }
    if (p.parser.isSet(p.quotePdf)) {
        // The output path may hold colons of its own (C:\\…), so only the first two split.
        const QString value = p.parser.value(p.quotePdf);
        const qsizetype first = value.indexOf(u':');
        const qsizetype second = first < 0 ? -1 : value.indexOf(u':', first + 1);
        // All three parts must be non-empty. For "A:B:C:\x.pdf" first is 1 and second is 3, which
        // gives "A", "B" and "C:\x.pdf". A missing colon is -1 and fails the same comparisons as
        // an empty part.
        if (first <= 0 || second <= first + 1 || second + 1 >= value.size()) {
            result.error = QStringLiteral("--quote-pdf 需要「案號:報價單號:輸出檔.pdf」");
            return result;
        }
        options.quotePdf = QuotePdfRequest{value.left(first), value.mid(first + 1, second - first - 1), value.mid(second + 1)};
    }
    if (p.parser.isSet(p.orderSheetPdf)) {
        const QString value = p.parser.value(p.orderSheetPdf);
        const qsizetype colon = value.indexOf(u':');
        // The max keeps a missing colon from reaching left() as -1, which would return the whole
        // text. "A,B:out.pdf" has its colon at 3 and gives A and B; empty entries are dropped, so
        // ",:out.pdf" has no case left and is refused. Later colons stay in the path.
        const QStringList ids = value.left(std::max<qsizetype>(colon, 0)).split(u',', Qt::SkipEmptyParts);
        if (colon <= 0 || ids.isEmpty() || colon + 1 >= value.size()) {
            result.error = QStringLiteral("--order-sheet-pdf 需要「案號:輸出檔.pdf」（多個案號以逗號分開）");
            return result;
        }
        options.orderSheetPdf = OrderSheetPdfRequest{ids, value.mid(colon + 1)};
    }
    options.backupTo = p.parser.value(p.backup);
    options.verifyBackup = p.parser.value(p.verifyBackup);
    // An empty value alone could also mean that the option was not used, so isSet() tells
    // "--backup=" from no --backup at all.
    if ((p.parser.isSet(p.backup) && options.backupTo.isEmpty())
        || (p.parser.isSet(p.verifyBackup) && options.verifyBackup.isEmpty())) {
        result.error = QStringLiteral("--backup 和 --verify-backup 需要一個 zip 檔的路徑");
        return result;
    }
    if (p.parser.isSet(p.screenshot) && options.screenshotPath.isEmpty()) {
        result.error = QStringLiteral("--screenshot 需要一個檔案路徑");
        return result;
    }
    result.options = options;
    return result;
}

// Gives the arguments with the program's name first, as parseAppOptions() expects.
QStringList commandLineArguments(int argc, char **argv)
{
    QStringList arguments;
#ifdef _WIN32
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    // On Windows argv comes in the ANSI code page, which can lose characters of a path, so the
    // wide command line is split again. The strings lie in one block with the pointer array, and
    // the single LocalFree() releases them all.
    if (LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
#else
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    return arguments;
}

// Written here rather than by QCommandLineParser, which needs an application object.
QString appUsageText()
{
    Parser p;
    QString text = QStringLiteral("用法：%1 [選項]\n案務簿：窗簾與小型工程的案件管理\n\n選項：\n")
                       .arg(QString::fromUtf8(identity::executable));
    // The order of the help lines. An option left out here would still be accepted but would not
    // be shown.
    const QList<QCommandLineOption> options{p.help,     p.version,  p.preview, p.demo,   p.view,
                                            p.tab,      p.caseId,   p.industry, p.dialog, p.fontScale,
                                            p.windowSize, p.startupTiming, p.quitWhenShown, p.screenshot, p.quotePdf, p.orderSheetPdf,
                                            p.update, p.backup, p.verifyBackup};
    QStringList heads;
    for (const QCommandLineOption &o : options) {
        QStringList names;
        // One letter gets one dash and longer names get two, so help appears as "-h, --help".
        for (const QString &name : o.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString head = names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            head += QStringLiteral("=<%1>").arg(o.valueName());
        heads << head;
    }
    // Chinese characters take two columns of a terminal.
    const auto columns = [](const QString &s) {
        qsizetype n = 0;
        for (QChar c : s)
            n += c.unicode() >= 0x1100 ? 2 : 1;
        return n;
    };
    // The widest head must be known before the first line is written. With a width of 20, a head
    // of 12 columns gets 8 spaces, so the descriptions start in one column.
    qsizetype width = 0;
    for (const QString &head : heads)
        width = std::max(width, columns(head));
    // The three texts go into one arg() call, which fills the places in a single pass; a "%1"
    // inside a description would not be replaced again.
    for (qsizetype i = 0; i < options.size(); ++i)
        text += QStringLiteral("  %1%2  %3\n")
                    .arg(heads[i], QString(width - columns(heads[i]), u' '), options[i].description());
    return text;
}

QString appVersionText()
{
    return QStringLiteral("案務簿 %1").arg(QString::fromUtf8(identity::version));
}

} // namespace corvane
