#pragma once
// The signing service on loopback over a database of its own, and the program's client
// talking to it, for the service tests.

#include "sign_database.h"
#include "signing_service.h"

#include "model/quotes.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "platform/signing_client.h"
#include "support/manual_clock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvane::test {

using service::ServiceOptions;
using service::SignDatabase;
using service::SigningService;

// Two folders' keys, as the program makes them (43 URL-safe characters).
inline const std::string kShopKey = "Shop0key_ABCDEFGHIJKLMNOPQRSTUVWXYZ-abcdefg";
inline const std::string kOtherKey = "Other-key_0123456789abcdefghijklmnopqrstuvw";

// The database the tests run on: a SQLite file of their own, or the PostgreSQL server the
// test script started (CORVANE_TEST_POSTGRES holds its connection URL).
inline QString databaseSpec(const QTemporaryDir &dir)
{
    const QByteArray postgres = qgetenv("CORVANE_TEST_POSTGRES");
    if (!postgres.isEmpty())
        return QString::fromUtf8(postgres);
    return QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("signing.sqlite"));
}

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

// One request the way a browser sends it, waited for.
inline HttpAnswer httpCall(const QByteArray &method, const QString &url, const QByteArray &body = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        answer.headers[name.toLower()] = value;
    reply->deleteLater();
    return answer;
}

// A small drawn PNG, as the page's canvas gives it.
inline QByteArray signaturePng()
{
    // 2 × 1, one dark pixel: made by hand so that the service tests need no QtGui.
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAD0lEQVR4nGMQlFD/zwAEAAceAVDfs/NiAAAAAElFTkSuQmCC");
}

inline QByteArray submission(const std::string &name, const std::vector<std::string> &terms, const std::string &image)
{
    Json body = Json::object();
    body["signerName"] = name;
    body["acceptedTerms"] = terms;
    body["imageDataUrl"] = image;
    return QByteArray::fromStdString(serializeCompact(body));
}

inline std::vector<std::string> allTerms()
{
    return {quoteAcknowledgements().begin(), quoteAcknowledgements().end()};
}

inline QByteArray pictureSubmission(const QByteArray &png)
{
    return submission("王小明", allTerms(), "data:image/png;base64," + png.toBase64().toStdString());
}

inline QByteArray validSubmission(const std::string &name = "  王小明 ")
{
    return submission(name, allTerms(), "data:image/png;base64," + signaturePng().toBase64().toStdString());
}

class SigningServiceTest : public ::testing::Test {
protected:
    void SetUp() override { startService(ServiceOptions{}); }

    void startService(ServiceOptions options)
    {
        service.reset();
        database.reset();
        options.host = QHostAddress::LocalHost;
        options.port = 0;
        static int connections = 0;
        database = std::make_unique<SignDatabase>(databaseSpec(dir), QStringLiteral("test-%1").arg(++connections));
        // The PostgreSQL database outlives a test: each starts without the others' requests.
        database->purgeCreatedUntil(std::numeric_limits<qint64>::max());
        service = std::make_unique<SigningService>(options, *database, clock);
        port = service->start();
        ASSERT_NE(port, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        client.setTimeout(10000);
    }

    SigningConfig config(const std::string &key = kShopKey) const { return {u8s(base + u'/'), key}; }

    SigningReply call(const QString &path, const QByteArray &method, const std::optional<QByteArray> &body = std::nullopt,
                      const std::string &key = kShopKey)
    {
        std::optional<SigningReply> reply;
        client.call(config(key), path, method, body, [&](SigningReply r) { reply = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 20000));
        return reply.value_or(SigningReply{std::nullopt, QStringLiteral("(no answer)")});
    }

    // The program's own create request for a quote of two lines.
    QByteArray createBody(const std::string &title = "客廳遮光窗簾") const
    {
        Settings settings;
        settings.companyName = "青禾窗簾";
        settings.quoteDefaults = defaultQuoteDefaults();
        settings.quoteDefaults->phone = "02-2345-6789";
        CaseRecord record;
        record.id = "case-1";
        Quote quote;
        quote.number = "Q-20261218-01";
        quote.title = title;
        QuoteLine a = newQuoteLine();
        a.name = "遮光布";
        a.spec = "寬 180 × 高 200";
        a.quantity = 2;
        a.unitPrice = 3500;
        QuoteLine b = newQuoteLine();
        b.name = "安裝";
        b.unitPrice = 800;
        quote.items = {a, b};
        quote.validUntil = "2027-01-01";
        quote.notes = "週六上午安裝";
        return createSignRequest(&settings, "王小明", record, applyQuoteTotals(quote));
    }

    // Creates a request as the program does; gives its id and link.
    std::pair<std::string, std::string> createRequest(const std::string &key = kShopKey)
    {
        const SigningReply reply = call(QStringLiteral("/v1/requests"), "POST", createBody(), key);
        EXPECT_TRUE(reply.error.isEmpty()) << reply.error.toStdString();
        const Json result = reply.result.value_or(Json::object());
        return {result.value("id", std::string()), result.value("url", std::string())};
    }

    QString requestPath(const std::string &id) const { return signRequestPath(id).value(); }
    QString pageUrl(const std::string &id) const { return base + QStringLiteral("/s/") + qs(id); }

    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 1), QTime(2, 0), Qt::UTC)};
    std::unique_ptr<SignDatabase> database;
    std::unique_ptr<SigningService> service;
    SigningClient client;
    quint16 port = 0;
    QString base;
};

} // namespace corvane::test
