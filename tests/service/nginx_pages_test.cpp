// The shipped error pages through a real nginx on loopback, in front of the service.
#include "service_fixture.h"

#include <QStandardPaths>
#include <QTcpServer>

using namespace corvane;
using namespace corvane::test;

namespace {

// Port 0 lets the system choose. The probe socket closes on return, so the number comes back with
// nobody listening on it, as both uses need: nginx binds one and the other has to refuse
// connections. 0 means that listening failed.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// What nginx answers itself reaches the customer in Traditional Chinese, from the pages
// and the error_page lines shipped beside the example configuration; the service's own
// answers pass through as they are.
TEST_F(SigningServiceTest, NginxShowsItsOwnFailuresInChinese)
{
    if (!qEnvironmentVariableIsEmpty("CORVANE_TEST_POSTGRES"))
        GTEST_SKIP() << "nginx's pages are the same on either database";
    // Given folders, findExecutable searches those and not PATH, which often lacks /usr/sbin for
    // an ordinary user.
    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    ASSERT_FALSE(nginx.isEmpty()) << "no nginx: scripts/common.sh installs it";
    const QString packaging = QStringLiteral(CORVANE_TEST_SOURCE "/../packaging/service");
    QFile shipped(packaging + QStringLiteral("/nginx-signing-errors.conf"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray errors = shipped.readAll();
    // The replacement below would silently do nothing if the shipped path changed, and nginx would
    // then look for pages installed on the machine instead of those in the source tree.
    ASSERT_TRUE(errors.contains("/usr/share/corvane-signing-service/error-pages/"));
    errors.replace("/usr/share/corvane-signing-service/error-pages/", QFile::encodeName(packaging + QStringLiteral("/error-pages/")));

    // A service that takes the connection and never answers, and a port nobody listens on.
    QTcpServer silent;
    // The connection succeeds but no reply is ever written, so the one-second read timeout in the
    // configuration runs out and gives 504. The dead port refuses at once, which gives 502.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const quint16 dead = freePort();
    const quint16 front = freePort();
    ASSERT_NE(dead, 0);
    ASSERT_NE(front, 0);

    QTemporaryDir work;
    const QByteArray w = QFile::encodeName(work.path());
    // The file is closed when the lambda returns, so its text is on disk before nginx starts and
    // reads it.
    const auto write = [&](const char *name, const QByteArray &text) {
        QFile f(work.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("errors.conf", errors);
    // The closing slash matters: with a path in proxy_pass, nginx puts it in place of the matched
    // location, so /up/healthz reaches the service as /healthz.
    const QByteArray up = "http://127.0.0.1:" + QByteArray::number(port) + "/";
    // Without daemon and master process, the process started here is nginx itself, and stopping it
    // leaves no workers behind. Its pid, log and temporary paths lie in the test's folder, so no
    // special rights are needed. One request a minute with no burst lets the first through and
    // refuses the next.
    write("nginx.conf",
          "daemon off; master_process off; worker_processes 1;\n"
          "pid " + w + "/nginx.pid; error_log " + w + "/error.log;\n"
          "events { worker_connections 64; }\n"
          "http {\n"
          "  access_log off;\n"
          "  client_body_temp_path " + w + "/body; proxy_temp_path " + w + "/proxy;\n"
          "  fastcgi_temp_path " + w + "/fastcgi; uwsgi_temp_path " + w + "/uwsgi; scgi_temp_path " + w + "/scgi;\n"
          "  limit_req_zone $binary_remote_addr zone=test:1m rate=1r/m;\n"
          "  server {\n"
          "    listen 127.0.0.1:" + QByteArray::number(front) + ";\n"
          "    client_max_body_size 3m;\n"
          "    include " + w + "/errors.conf;\n"
          "    location /up/ { proxy_pass " + up + "; }\n"
          "    location /down/ { proxy_pass http://127.0.0.1:" + QByteArray::number(dead) + "/; }\n"
          "    location /silent/ { proxy_pass http://127.0.0.1:" + QByteArray::number(silent.serverPort()) +
          "/; proxy_read_timeout 1s; }\n"
          "    location /limited/ { limit_req zone=test; limit_req_status 429; proxy_pass " + up + "; }\n"
          "    location /busy/ { return 503; }\n"
          "  }\n"
          "}\n");
    // Declared after the folder, so it is destroyed first: when an assertion returns early,
    // QProcess kills nginx before its files are removed. Merged channels let the check below print
    // whatever nginx said.
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // The log is also named on the command line because nginx opens one before it has read the
    // configuration.
    server.start(nginx, {QStringLiteral("-p"), work.path() + u'/', QStringLiteral("-e"), work.filePath(QStringLiteral("error.log")),
                         QStringLiteral("-c"), work.filePath(QStringLiteral("nginx.conf"))});
    ASSERT_TRUE(server.waitForStarted(5000));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(front);
    // The wait ends when the port accepts a connection or when nginx has exited, so a bad
    // configuration fails at once instead of after ten seconds. The state check that follows tells
    // the two apart.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, front);
            return probe.waitForConnected(200) || server.state() == QProcess::NotRunning;
        },
        10000));
    ASSERT_EQ(server.state(), QProcess::Running) << server.readAll().toStdString();

    struct Case {
        const char *what;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        QString shown; // the page's heading; empty where none of the pages is shown
    };
    // The order counts for the two limited rows: the first uses up the minute's allowance and the
    // second must follow it. The large body is 4 MiB against a limit of 3 MiB. The 401 comes from
    // the service, as httpCall sends no key, and must arrive without a page of nginx's.
    const Case cases[] = {
        {"the service answering", "GET", QStringLiteral("/up/healthz"), {}, 200, {}},
        {"its own refusal", "GET", QStringLiteral("/up/v1/requests/x"), {}, 401, {}},
        {"a body above nginx's limit", "POST", QStringLiteral("/up/s/abc/sign"), QByteArray(4 * 1024 * 1024, 'a'), 413,
         QStringLiteral("送出的資料太大")},
        {"the service down", "GET", QStringLiteral("/down/healthz"), {}, 502, QStringLiteral("簽署服務暫時無法使用")},
        {"the service silent", "GET", QStringLiteral("/silent/healthz"), {}, 504, QStringLiteral("簽署服務回應逾時")},
        {"busy", "GET", QStringLiteral("/busy/"), {}, 503, QStringLiteral("簽署服務忙碌中")},
        {"the first of a limited address", "GET", QStringLiteral("/limited/healthz"), {}, 200, {}},
        {"the next too soon", "GET", QStringLiteral("/limited/healthz"), {}, 429, QStringLiteral("操作太頻繁")},
        {"the pages themselves", "GET", QStringLiteral("/_signing-errors/502.html"), {}, 404, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpAnswer answer = httpCall(c.method, base + c.path, c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body.left(300).toStdString();
        const QString text = QString::fromUtf8(answer.body);
        // The main element serves as the mark of a shipped page, so its absence shows that the
        // answer was not replaced by one.
        if (c.shown.isEmpty()) {
            EXPECT_FALSE(text.contains(QStringLiteral("<main>"))) << answer.body.left(300).toStdString();
            continue;
        }
        EXPECT_TRUE(text.contains(QStringLiteral("<h1>") + c.shown + QStringLiteral("</h1>"))) << answer.body.left(300).toStdString();
        // httpCall stores header names in lower case, so they are looked up that way. The charset
        // is checked because the Chinese text depends on it.
        EXPECT_TRUE(answer.headers.value("content-type").startsWith("text/html")) << answer.headers.value("content-type").toStdString();
        EXPECT_TRUE(answer.headers.value("content-type").contains("utf-8"));
        // The name would appear in nginx's built-in error page, so this catches a fallback to it.
        EXPECT_FALSE(text.contains(QStringLiteral("nginx"))) << answer.body.left(300).toStdString();
    }
    // A polite stop first, then a forced one after five seconds, waited for so that the process is
    // gone before its folder is.
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}

} // namespace
