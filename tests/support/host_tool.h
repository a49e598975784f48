#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvane::test {

// A tool of the machine the suite runs on (pdftotext, openssl, minisign, python3...), run
// to read what the program wrote. Started here on Linux. A Windows test program under
// wine starts no Linux program: it asks the relay that scripts/windows.sh keeps on
// loopback (CORVANE_TOOL_RELAY_PORT) to run the tool there, on the same files.
struct ToolRun {
    bool finished = false; // started and ended within the time
    int exitCode = -1;
    QByteArray out, err;
};

ToolRun runTool(const QString &tool, const QStringList &arguments, int timeoutMs = 60000);

} // namespace corvane::test
