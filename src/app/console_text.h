#pragma once

#include <QString>

#include <cstdio>
#include <optional>

namespace corvane {

// A line for the user on standard output or error. On Windows the program has no console
// of its own (a window program): started from cmd.exe or PowerShell it writes to that
// console, as UTF-16 so that Chinese shows whatever the code page; into a pipe or a file
// it writes UTF-8.
void printLine(std::FILE *stream, const QString &text);

// The folder the offscreen platform (--screenshot, --quote-pdf) should take its fonts
// from: "fonts" beside the program, when it is there and none is named already. On
// Windows that platform reads no system fonts at all.
std::optional<QString> offscreenFontFolder(const QString &programFolder, bool alreadyNamed);

// Sets QT_QPA_FONTDIR so, on Windows; before the application object exists.
void useFontsBesideTheProgram();

} // namespace corvane
