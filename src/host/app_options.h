#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// What the command line asks of this run.
struct AppOptions {
    bool preview = false; // every folder in memory; no desktop services
    bool demo = false;    // opens the demonstration folder; implies preview
    QString view;
    QString tab;
    QString industry;
    QString screenshotPath;
    QString dialog;         // a dialog to open over the first view, for screenshots
    QString fontScale;      // this run only, not stored: normal, large or xlarge
    bool startupTiming = false;
};

struct ParsedOptions {
    std::optional<AppOptions> options; // none when the command line was refused
    QString error;                     // why, for the user
    bool helpShown = false;
};

// `arguments` includes the program name first, as QCoreApplication::arguments() does.
ParsedOptions parseAppOptions(const QStringList &arguments);

QString appUsageText();

} // namespace corvane
