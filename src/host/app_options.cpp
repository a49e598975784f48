/*
 * Turns the command line into one of three outcomes: a filled AppOptions, an error text for the
 * user, or a request for help. Parser holds the option table and both public functions build their
 * own copy of it, so the usage text and the parse work from the same list. The checks run in a
 * fixed order and the first that applies ends the parse. Nothing is printed here.
 */
#include "host/app_options.h"

#include <QCommandLineParser>

namespace corvane {

namespace {

// The options are members, so isSet() and value() take the object itself and a misspelled option
// does not compile.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("顯示這段說明")};
    QCommandLineOption preview{QStringLiteral("preview"),
                               QStringLiteral("預覽模式：資料只放在記憶體")};
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("開啟示範資料（含預覽模式）")};
    QCommandLineOption view{QStringLiteral("view"), QStringLiteral("開啟時顯示的畫面"),
                            QStringLiteral("畫面")};
    QCommandLineOption tab{QStringLiteral("tab"), QStringLiteral("案件頁開啟的分頁"),
                           QStringLiteral("分頁")};
    QCommandLineOption industry{QStringLiteral("industry"),
                                QStringLiteral("示範資料的行業範本（curtain 或 generic）"),
                                QStringLiteral("行業")};
    QCommandLineOption fontScale{QStringLiteral("font-scale"),
                                 QStringLiteral("這次執行的文字大小（normal、large、xlarge），不會記住"),
                                 QStringLiteral("大小")};
    QCommandLineOption dialog{QStringLiteral("dialog"),
                              QStringLiteral("開啟後打開對話框（new-case、new-customer、customer），供截圖"),
                              QStringLiteral("對話框")};
    QCommandLineOption startupTiming{QStringLiteral("startup-timing"),
                                     QStringLiteral("印出從啟動到主畫面出現的毫秒數")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("把視窗畫成 PNG 存到此路徑後結束"),
                                  QStringLiteral("路徑")};

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("案務簿：窗簾與小型工程的案件管理"));
        // Reads "-preview" as "--preview"; the default mode would split it into single letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, preview, demo, view, tab, industry, dialog, fontScale, startupTiming, screenshot});
    }
};

} // namespace

ParsedOptions parseAppOptions(const QStringList &arguments)
{
    Parser p;
    ParsedOptions result;
    // parse() only reports failure, where process() would print and exit, so the caller keeps
    // control of output and exit code.
    if (!p.parser.parse(arguments)) {
        const QStringList unknown = p.parser.unknownOptionNames();
        // The names come without dashes: "foo" and "bar" give "--foo、--bar". With no unknown name
        // the cause is another one, such as a missing value, and Qt's own text is shown.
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
    // Comes after the refusals, so "--help extra" is an error.
    if (p.parser.isSet(p.help)) {
        result.helpShown = true;
        return result;
    }
    AppOptions options;
    options.demo = p.parser.isSet(p.demo);
    options.preview = p.parser.isSet(p.preview) || options.demo;
    // An option that was not given yields an empty string, since none declares a default.
    options.view = p.parser.value(p.view);
    options.tab = p.parser.value(p.tab);
    options.industry = p.parser.value(p.industry);
    options.screenshotPath = p.parser.value(p.screenshot);
    options.fontScale = p.parser.value(p.fontScale);
    options.dialog = p.parser.value(p.dialog);
    options.startupTiming = p.parser.isSet(p.startupTiming);
    // isSet() tells "--screenshot=" from no such option; the value is empty in both cases.
    if (p.parser.isSet(p.screenshot) && options.screenshotPath.isEmpty()) {
        result.error = QStringLiteral("--screenshot 需要一個檔案路徑");
        return result;
    }
    // Set only here, so `options` stays empty on each earlier return.
    result.options = options;
    return result;
}

QString appUsageText()
{
    Parser p;
    return p.parser.helpText();
}

} // namespace corvane
