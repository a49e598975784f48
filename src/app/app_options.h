#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// --quote-pdf: one quote of one case written as a PDF, without a window.
struct QuotePdfRequest {
    QString caseId;
    QString quoteNumber;
    QString output;
};

// --order-sheet-pdf: the order sheets of the open lines of one or more cases as a PDF.
struct OrderSheetPdfRequest {
    QStringList caseIds;
    QString output;
};

// What the command line asks of this run.
struct AppOptions {
    bool preview = false; // every folder in memory; no desktop services
    bool demo = false;    // opens the demonstration folder; implies preview
    QString view;
    QString tab;
    QString caseId;         // --case: the case opened first
    QString industry;
    QString screenshotPath;
    QString dialog;         // a dialog to open over the first view, for screenshots
    QString fontScale;      // this run only, not stored: normal, large or xlarge
    QSize windowSize;       // --window-size=WxH; empty: the usual 1280 × 820
    bool startupTiming = false;
    bool quitWhenShown = false; // for timing start-up as a whole process
    bool update = false;    // --update: check and install without a window
    std::optional<QuotePdfRequest> quotePdf;
    std::optional<OrderSheetPdfRequest> orderSheetPdf;
    QString backupTo;     // --backup: the remembered data folder backed up, without a window
    QString verifyBackup; // --verify-backup: one backup checked
};

struct ParsedOptions {
    std::optional<AppOptions> options; // none when the command line was refused or answered
    QString error;                     // why, for the user
    bool helpShown = false;
    bool versionShown = false;
};

// `arguments` includes the program name first. Needs no application object, so the
// answers to --help, --version and a wrong option need no display.
ParsedOptions parseAppOptions(const QStringList &arguments);

// The program's arguments as the system passed them (wide characters on Windows).
QStringList commandLineArguments(int argc, char **argv);

QString appUsageText();
QString appVersionText();

} // namespace corvane
