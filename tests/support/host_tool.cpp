/*
 * Runs an external program and hands back its exit code and raw output. On Windows one JSON line
 * goes to a loopback relay and one comes back, while elsewhere the program is a direct child
 * process. A failure is reported in the returned value.
 */
#include "support/host_tool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>

namespace corvane::test {

ToolRun runTool(const QString &tool, const QStringList &arguments, int timeoutMs)
{
    ToolRun run;
#ifdef Q_OS_WIN
    bool portOk = false;
    const quint16 port = quint16(qEnvironmentVariableIntValue("CORVANE_TOOL_RELAY_PORT", &portOk));
    if (!portOk) {
        run.err = "no tool relay (CORVANE_TOOL_RELAY_PORT): scripts/windows.sh test runs one for " + tool.toUtf8();
        return run;
    }
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000)) {
        run.err = "the tool relay did not answer: " + socket.errorString().toUtf8();
        return run;
    }
    const QJsonObject request{{QStringLiteral("tool"), tool},
                              {QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                              {QStringLiteral("timeout"), timeoutMs / 1000.0}};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QByteArray line;
    // The relay has the tool's own limit plus ten seconds to send something, so 60000 ms waits up
    // to 70000 ms for each read. With no reply the JSON is empty, finished stays false and the
    // exit code -1.
    while (!line.endsWith('\n') && socket.waitForReadyRead(timeoutMs + 10000))
        line += socket.readAll();
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    run.finished = answer.value(QStringLiteral("started")).toBool();
    run.exitCode = answer.value(QStringLiteral("exit")).toInt(-1);
    run.out = QByteArray::fromBase64(answer.value(QStringLiteral("out")).toString().toLatin1());
    run.err = QByteArray::fromBase64(answer.value(QStringLiteral("err")).toString().toLatin1());
#else
    QProcess process;
    process.start(tool, arguments);
    // A tool that cannot start, overruns or crashes counts as not finished.
    run.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
#endif
    return run;
}

} // namespace corvane::test
