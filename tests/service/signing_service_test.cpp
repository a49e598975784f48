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

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::service;
using corvane::test::ManualClock;

namespace {

// Two folders' keys, as the program makes them (43 URL-safe characters).
const std::string kShopKey = "Shop0key_ABCDEFGHIJKLMNOPQRSTUVWXYZ-abcdefg";
const std::string kOtherKey = "Other-key_0123456789abcdefghijklmnopqrstuvw";

// The database the tests run on: a SQLite file of their own, or the PostgreSQL server the
// test script started (CORVANE_TEST_POSTGRES holds its connection URL).
QString databaseSpec(const QTemporaryDir &dir)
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
HttpAnswer httpCall(const QByteArray &method, const QString &url, const QByteArray &body = {})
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
QByteArray signaturePng()
{
    // 2 × 1, one dark pixel: made by hand so that the service tests need no QtGui.
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAD0lEQVR4nGMQlFD/zwAEAAceAVDfs/NiAAAAAElFTkSuQmCC");
}

QByteArray submission(const std::string &name, const std::vector<std::string> &terms, const std::string &image)
{
    Json body = Json::object();
    body["signerName"] = name;
    body["acceptedTerms"] = terms;
    body["imageDataUrl"] = image;
    return QByteArray::fromStdString(serializeCompact(body));
}

std::vector<std::string> allTerms()
{
    return {quoteAcknowledgements().begin(), quoteAcknowledgements().end()};
}

QByteArray validSubmission(const std::string &name = "  王小明 ")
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

TEST_F(SigningServiceTest, AQuoteGoesFromLinkToSignatureThroughThePage)
{
    const auto [id, url] = createRequest();
    ASSERT_FALSE(id.empty());
    // Unguessable: at least 128 bits, and the link carries the id but never the key.
    EXPECT_GE(id.size(), 22u);
    EXPECT_EQ(url, u8s(pageUrl(id)));
    EXPECT_EQ(url.find(kShopKey), std::string::npos);

    SigningReply pending = call(requestPath(id), "GET");
    ASSERT_TRUE(pending.result) << pending.error.toStdString();
    EXPECT_EQ(pending.result->value("status", ""), "pending");
    EXPECT_EQ(pending.result->value("expiresAt", ""), "2026-12-15T02:00:00.000Z");

    const HttpAnswer page = httpCall("GET", pageUrl(id));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.headers.value("content-security-policy").contains("script-src 'self'"));
    for (const char *shown : {"青禾窗簾", "客廳遮光窗簾", "遮光布", "NT$ 7,800", "NT$ 8,190", "2027-01-01", "週六上午安裝",
                              "清除重簽", "確認簽署"})
        EXPECT_TRUE(page.body.contains(shown)) << shown;
    for (const std::string &term : quoteAcknowledgements())
        EXPECT_TRUE(page.body.contains(QByteArray::fromStdString(term))) << term;

    const HttpAnswer signedAnswer = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission());
    ASSERT_EQ(signedAnswer.status, 200) << signedAnswer.body.toStdString();

    clock.advance(60000);
    SigningReply fetched = call(requestPath(id), "GET");
    ASSERT_TRUE(fetched.result) << fetched.error.toStdString();
    EXPECT_EQ(fetched.result->value("status", ""), "signed");
    const OnlineSignature signature = onlineSignatureFromJson(fetched.result->value("signature", Json::object()));
    EXPECT_EQ(decodeImageDataUrl(signature.imageDataUrl), signaturePng());
    EXPECT_EQ(signature.signerName, "王小明");
    EXPECT_EQ(signature.signedAt, "2026-12-01T02:00:00.000Z");
    EXPECT_EQ(signature.acceptedTerms, allTerms());

    EXPECT_EQ(call(requestPath(id), "DELETE").error, QStringLiteral("已簽署，無法撤銷"));
    EXPECT_EQ(httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission("李四")).status, 409);
    const HttpAnswer after = httpCall("GET", pageUrl(id));
    EXPECT_TRUE(after.body.contains("此報價已簽署")) << after.body.toStdString();
}

TEST_F(SigningServiceTest, ARevokedLinkShowsItAndCannotBeSigned)
{
    const auto [id, url] = createRequest();
    const SigningReply revoked = call(requestPath(id), "DELETE");
    EXPECT_TRUE(revoked.error.isEmpty()) << revoked.error.toStdString();
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "revoked");
    const HttpAnswer page = httpCall("GET", pageUrl(id));
    EXPECT_EQ(page.status, 410);
    EXPECT_TRUE(page.body.contains("連結已撤銷"));
    EXPECT_FALSE(page.body.contains("確認簽署"));
    const HttpAnswer sign = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission());
    EXPECT_EQ(sign.status, 410);
    EXPECT_EQ(sign.body, R"({"error":"revoked"})");
}

TEST_F(SigningServiceTest, AKeySeesOnlyItsOwnRequestsAndAMalformedKeyIsRefused)
{
    const auto [id, url] = createRequest();
    EXPECT_EQ(call(requestPath(id), "GET", std::nullopt, kOtherKey).error, QStringLiteral("找不到簽署請求"));
    EXPECT_EQ(call(requestPath(id), "DELETE", std::nullopt, kOtherKey).error, QStringLiteral("找不到簽署請求"));
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");
    EXPECT_EQ(call(QStringLiteral("/v1/requests/unknownRequestId123"), "GET").error, QStringLiteral("找不到簽署請求"));

    for (const std::string &bad : {std::string("short"), kShopKey + "x", kShopKey.substr(0, 42) + "+",
                                   kShopKey.substr(0, 42) + "="}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(call(QStringLiteral("/v1/requests"), "POST", createBody(), bad).error, QStringLiteral("簽署服務拒絕金鑰"));
        EXPECT_EQ(call(requestPath(id), "GET", std::nullopt, bad).error, QStringLiteral("簽署服務拒絕金鑰"));
    }
    // Without the header at all.
    EXPECT_EQ(httpCall("GET", base + requestPath(id)).status, 401);
}

TEST_F(SigningServiceTest, LinksExpireAndRequestsArePurgedByTheClock)
{
    const auto [id, url] = createRequest();
    clock.advance(14LL * 24 * 3600 * 1000 - 1);
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");
    clock.advance(1);
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "expired");
    const HttpAnswer page = httpCall("GET", pageUrl(id));
    EXPECT_EQ(page.status, 410);
    EXPECT_TRUE(page.body.contains("連結已過期"));
    EXPECT_EQ(httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission()).body, R"({"error":"expired"})");

    // A signed one is kept as long, then both go.
    clock.set(QDateTime(QDate(2026, 12, 20), QTime(0, 0), Qt::UTC));
    const auto [signedId, signedUrl] = createRequest();
    ASSERT_EQ(httpCall("POST", pageUrl(signedId) + QStringLiteral("/sign"), validSubmission()).status, 200);
    clock.set(QDateTime(QDate(2026, 12, 1), QTime(2, 0), Qt::UTC).addDays(90).addMSecs(-1));
    EXPECT_EQ(service->purge(), 0);
    clock.advance(1);
    EXPECT_EQ(service->purge(), 1);
    EXPECT_EQ(call(requestPath(id), "GET").error, QStringLiteral("找不到簽署請求"));
    EXPECT_EQ(httpCall("GET", pageUrl(id)).status, 404);
    EXPECT_EQ(call(requestPath(signedId), "GET").result.value_or(Json::object()).value("status", ""), "signed");
    clock.set(QDateTime(QDate(2026, 12, 20), QTime(0, 0), Qt::UTC).addDays(90));
    EXPECT_EQ(service->purge(), 1);
    EXPECT_EQ(call(requestPath(signedId), "GET").error, QStringLiteral("找不到簽署請求"));
}

TEST_F(SigningServiceTest, BadInputIsRefusedWithItsCode)
{
    struct Case {
        const char *what;
        QByteArray body;
        const char *code;
    };
    Json noTotal = parseJson(createBody().toStdString());
    noTotal["quote"].erase("total");
    Json textQuantity = parseJson(createBody().toStdString());
    textQuantity["quote"]["items"][0]["quantity"] = "2";
    const Case creates[] = {
        {"no JSON", "{not json", "invalid_json"},
        {"an array", "[]", "invalid_request"},
        {"a missing total", QByteArray::fromStdString(serializeCompact(noTotal)), "invalid_request"},
        {"a quantity as text", QByteArray::fromStdString(serializeCompact(textQuantity)), "invalid_request"},
    };
    for (const Case &c : creates) {
        SCOPED_TRACE(c.what);
        const SigningReply reply = call(QStringLiteral("/v1/requests"), "POST", c.body);
        EXPECT_EQ(reply.error, QStringLiteral("簽署服務錯誤（400）"));
        QNetworkRequest raw{QUrl(base + QStringLiteral("/v1/requests"))};
        const HttpAnswer answer = [&] {
            QNetworkAccessManager network;
            raw.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(kShopKey));
            QNetworkReply *r = network.post(raw, c.body);
            EXPECT_TRUE(QTest::qWaitFor([&] { return r->isFinished(); }, 20000));
            HttpAnswer a{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), {}};
            delete r;
            return a;
        }();
        EXPECT_EQ(parseJson(answer.body.toStdString()).value("error", ""), c.code);
    }

    const auto [id, url] = createRequest();
    const std::string png = "data:image/png;base64," + signaturePng().toBase64().toStdString();
    const Case signs[] = {
        {"an empty name", submission("   ", allTerms(), png), "invalid_name"},
        {"a term left unticked", submission("王小明", {allTerms()[0], allTerms()[1]}, png), "terms_not_accepted"},
        {"other terms", submission("王小明", {"a", "b", "c"}, png), "terms_not_accepted"},
        {"a JPEG", submission("王小明", allTerms(), "data:image/jpeg;base64,/9j/4AAQ"), "invalid_image"},
        {"no PNG inside", submission("王小明", allTerms(), "data:image/png;base64,aGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8gd29ybGQ="), "invalid_image"},
        {"no Base64", submission("王小明", allTerms(), "data:image/png;base64,***"), "invalid_image"},
        {"a PNG cut short", submission("王小明", allTerms(), "data:image/png;base64," + signaturePng().left(40).toBase64().toStdString()), "invalid_image"},
        {"a PNG with a wrong checksum", submission("王小明", allTerms(), "data:image/png;base64," + [] {
             QByteArray png = signaturePng();
             png[30] = char(png[30] ^ 1);
             return png.toBase64().toStdString();
         }()), "invalid_image"},
        {"no JSON", "signerName=x", "invalid_json"},
    };
    for (const Case &c : signs) {
        SCOPED_TRACE(c.what);
        const HttpAnswer answer = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), c.body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(parseJson(answer.body.toStdString()).value("error", ""), c.code);
    }
    // None of them signed it.
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");
}

TEST_F(SigningServiceTest, OversizedBodiesAndPicturesAreRefused)
{
    ServiceOptions options;
    options.maxBodyBytes = 16 * 1024;
    options.maxImageBytes = 2 * 1024;
    startService(options);
    const auto [id, url] = createRequest();

    // A quote over the limit: refused by the service with its code.
    const QByteArray big = createBody(std::string(20 * 1024, 'x'));
    EXPECT_EQ(call(QStringLiteral("/v1/requests"), "POST", big).error, QStringLiteral("簽署服務錯誤（413）"));

    // A picture over its own bound.
    QByteArray png = signaturePng();
    png.append(QByteArray(3 * 1024, '\0'));
    const HttpAnswer image = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"),
                                      submission("王小明", allTerms(), "data:image/png;base64," + png.toBase64().toStdString()));
    EXPECT_EQ(image.status, 413);
    EXPECT_EQ(image.body, R"({"error":"image_too_large"})");

    // A body far over the limit is cut off as it arrives, before it is kept whole.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray huge(4 * 1024 * 1024, 'a');
    socket.write("POST /s/" + QByteArray::fromStdString(id) + "/sign HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                 QByteArray::number(huge.size()) + "\r\n\r\n");
    socket.write(huge);
    QByteArray answer;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (socket.isOpen())
                answer += socket.readAll();
            return answer.contains("body_too_large") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        20000));
    // Then the service closes the connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 20000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains("body_too_large")) << answer.left(400).toStdString();
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");
}

TEST_F(SigningServiceTest, ManyRequestsFromOneKeyOrAddressAreSlowedDown)
{
    ServiceOptions options;
    options.keyRequestsPerMinute = 3;
    options.addressRequestsPerMinute = 5;
    startService(options);
    const auto [id, url] = createRequest();
    EXPECT_TRUE(call(requestPath(id), "GET").error.isEmpty());
    EXPECT_TRUE(call(requestPath(id), "GET").error.isEmpty());
    EXPECT_EQ(call(requestPath(id), "GET").error, QStringLiteral("簽署服務錯誤（429）"));
    // Another folder is not held up by this one, until the address is.
    EXPECT_TRUE(call(requestPath(id), "GET", std::nullopt, kOtherKey).error == QStringLiteral("找不到簽署請求"));
    const HttpAnswer page = httpCall("GET", pageUrl(id));
    EXPECT_EQ(page.status, 429);
    EXPECT_EQ(page.headers.value("retry-after"), "60");
    clock.advance(60000);
    EXPECT_TRUE(call(requestPath(id), "GET").error.isEmpty());
    EXPECT_EQ(httpCall("GET", pageUrl(id)).status, 200);
}

// Each change happens in one conditional statement, so that of two instances acting at
// once only one succeeds, whatever each saw a moment before.
TEST_F(SigningServiceTest, EachStatusChangeTakesOnlyFromPending)
{
    const qint64 created = clock.msecsSinceEpoch();
    const qint64 expires = created + 1000;
    int n = 0;
    const auto fresh = [&] {
        StoredRequest r;
        r.id = "transition" + QByteArray::number(++n);
        r.tenant = "tenant";
        r.document = "{}";
        r.createdAt = created;
        r.expiresAt = expires;
        r.status = "pending";
        database->insert(r);
        return r.id;
    };
    struct Step {
        const char *what;
        std::function<bool(const QByteArray &)> first, second;
        bool secondSucceeds;
        const char *status;
    };
    const auto sign = [&](qint64 at) { return [&, at](const QByteArray &id) { return database->markSigned(id, "{}", at); }; };
    const auto revoke = [&](const char *tenant) {
        return [&, tenant](const QByteArray &id) { return database->markRevoked(id, tenant); };
    };
    const Step steps[] = {
        {"signed twice", sign(created), sign(created), false, "signed"},
        {"signed after a revoke", revoke("tenant"), sign(created), false, "revoked"},
        {"revoked after signing", sign(created), revoke("tenant"), false, "signed"},
        {"signed at the very end", [](const QByteArray &) { return true; }, sign(expires - 1), true, "signed"},
        {"signed once expired", [](const QByteArray &) { return true; }, sign(expires), false, "pending"},
        {"revoked by another key", [](const QByteArray &) { return true; }, revoke("other"), false, "pending"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const QByteArray id = fresh();
        step.first(id);
        EXPECT_EQ(step.second(id), step.secondSucceeds);
        EXPECT_EQ(database->find(id).value().status, step.status);
    }
}

TEST_F(SigningServiceTest, BehindAProxyTheForwardedAddressIsLimitedOnlyFromLoopback)
{
    ServiceOptions options;
    options.behindProxy = true;
    options.addressRequestsPerMinute = 1;
    startService(options);
    const auto page = [&](const QByteArray &forwarded) {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(pageUrl("someRequestIdThatIsNotThere"))};
        request.setRawHeader("X-Forwarded-For", forwarded);
        QNetworkReply *reply = network.get(request);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    };
    // The last address is the one the proxy added; each customer has a limit of its own.
    EXPECT_EQ(page("203.0.113.9, 198.51.100.1"), 404);
    EXPECT_EQ(page("203.0.113.9, 198.51.100.1"), 429);
    EXPECT_EQ(page("198.51.100.2"), 404);
    // One IPv6 customer line is one /64.
    EXPECT_EQ(page("2001:db8:1:2::1"), 404);
    EXPECT_EQ(page("2001:db8:1:2:ffff::9"), 429);
}

TEST_F(SigningServiceTest, HeadAnswersWithoutABodyAndConnectionsAreCapped)
{
    ServiceOptions options;
    options.maxConnectionsPerAddress = 2;
    startService(options);
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(first.waitForConnected(5000));
    // HEAD then GET on one connection: the second answer must start where the first ended.
    first.write("HEAD /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray answers;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (first.isOpen())
                answers += first.readAll();
            return first.state() == QAbstractSocket::UnconnectedState;
        },
        20000)) << "Connection: close is kept";
    EXPECT_EQ(answers.count("HTTP/1.1 200"), 2) << answers.toStdString();
    EXPECT_EQ(answers.count(R"({"ok":true})"), 1) << answers.toStdString();
    EXPECT_TRUE(answers.endsWith(R"({"ok":true})")) << answers.toStdString();

    // Two open connections from one address; a third is closed at once.
    QTcpSocket a, b, c;
    for (QTcpSocket *s : {&a, &b, &c}) {
        s->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s->waitForConnected(5000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.state() == QAbstractSocket::UnconnectedState; }, 20000));
    EXPECT_EQ(a.state(), QAbstractSocket::ConnectedState);
    a.abort();
    // Once one goes, another may come (as soon as the service has seen it go).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTcpSocket d;
            d.connectToHost(QHostAddress::LocalHost, port);
            if (!d.waitForConnected(5000))
                return false;
            d.write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
            return QTest::qWaitFor([&] { return d.bytesAvailable() > 0 || d.state() != QAbstractSocket::ConnectedState; },
                                   5000)
                   && d.readAll().startsWith("HTTP/1.1 200");
        },
        20000));
}

TEST_F(SigningServiceTest, TwoInstancesShareTheDatabaseAndOnlyOneSignatureWins)
{
    static int connections = 0;
    SignDatabase secondDatabase(databaseSpec(dir), QStringLiteral("second-%1").arg(++connections));
    ServiceOptions options;
    options.host = QHostAddress::LocalHost;
    options.port = 0;
    SigningService second(options, secondDatabase, clock);
    const quint16 secondPort = second.start();
    ASSERT_NE(secondPort, 0);
    const QString secondBase = QStringLiteral("http://127.0.0.1:%1").arg(secondPort);

    const auto [id, url] = createRequest();
    EXPECT_EQ(httpCall("POST", secondBase + QStringLiteral("/s/") + qs(id) + QStringLiteral("/sign"), validSubmission()).status, 200);
    EXPECT_EQ(httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission("李四")).status, 409);
    const SigningReply fetched = call(requestPath(id), "GET");
    EXPECT_EQ(onlineSignatureFromJson(fetched.result.value_or(Json::object()).value("signature", Json::object())).signerName,
              "王小明");
}

TEST_F(SigningServiceTest, QuoteTextIsShownAsTextNeverRunAsScript)
{
    const SigningReply reply =
        call(QStringLiteral("/v1/requests"), "POST", createBody("<script>alert('x')</script>\"><img src=x onerror=alert(1)>"));
    ASSERT_TRUE(reply.result);
    const HttpAnswer page = httpCall("GET", pageUrl(reply.result->value("id", "")));
    EXPECT_FALSE(page.body.contains("<script>alert"));
    EXPECT_FALSE(page.body.contains("<img"));
    EXPECT_TRUE(page.body.contains("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"));
    // The only script is the service's own file.
    EXPECT_EQ(page.body.count("<script"), 1);
    EXPECT_TRUE(page.body.contains("<script src=\"../static/sign.js\"></script>"));
    const HttpAnswer script = httpCall("GET", base + QStringLiteral("/static/sign.js"));
    EXPECT_EQ(script.status, 200);
    EXPECT_TRUE(script.headers.value("content-type").startsWith("text/javascript"));
}

TEST_F(SigningServiceTest, ServesHttpsDirectlyWithACertificateAndKey)
{
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    ServiceOptions options;
    options.tlsCertificate = certificate;
    options.tlsKey = key;
    startService(options);
    base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    EXPECT_EQ(service->publicUrl(), base);

    // Refused until the program trusts the certificate, then the whole exchange works.
    EXPECT_EQ(call(QStringLiteral("/v1/requests"), "POST", createBody()).error,
              QStringLiteral("無法確認簽署服務的安全憑證（TLS），連線已中止"));
    client.addTrustedCertificates(QSslCertificate::fromPath(certificate));
    const auto [id, url] = createRequest();
    EXPECT_EQ(url, u8s(pageUrl(id)));
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");
}

// The customer's side in a real browser: the system Chromium, driven over the DevTools
// Protocol, signs on the page; the program's client then finds the signature.
TEST_F(SigningServiceTest, ACustomerSignsInARealBrowser)
{
    if (!qEnvironmentVariableIsEmpty("CORVANE_TEST_POSTGRES"))
        GTEST_SKIP() << "the page is the same on either database";
    const QString tools = qEnvironmentVariable("CORVANE_BROWSER_TOOLS");
    if (tools.isEmpty() || !QDir(tools + QStringLiteral("/node_modules/puppeteer-core")).exists()) {
        if (qEnvironmentVariableIsSet("CORVANE_REQUIRE_BROWSER"))
            FAIL() << "puppeteer-core is not installed in " << tools.toStdString() << " (scripts/test.sh installs it)";
        GTEST_SKIP() << "no browser tools: scripts/test.sh installs them";
    }
    const SigningReply created =
        call(QStringLiteral("/v1/requests"), "POST", createBody("<script>alert('x')</script>客廳遮光窗簾"));
    ASSERT_TRUE(created.result) << created.error.toStdString();
    const std::string id = created.result->value("id", "");
    const QString out = qEnvironmentVariable("CORVANE_BROWSER_OUT", dir.filePath(QStringLiteral("browser")));

    QProcess node;
    node.setProcessChannelMode(QProcess::MergedChannels);
    // The service answers on this thread, so the browser is waited for without blocking it.
    node.start(QStringLiteral("node"), {QStringLiteral(CORVANE_TEST_SOURCE "/service/browser/sign_in_browser.cjs"),
                                        qs(created.result->value("url", "")), out, tools});
    ASSERT_TRUE(QTest::qWaitFor([&] { return node.state() == QProcess::NotRunning; }, 120000));
    const QByteArray said = node.readAll();
    ASSERT_EQ(node.exitStatus(), QProcess::NormalExit) << said.toStdString();
    ASSERT_EQ(node.exitCode(), 0) << said.toStdString();

    const SigningReply fetched = call(requestPath(id), "GET");
    ASSERT_TRUE(fetched.result) << fetched.error.toStdString();
    EXPECT_EQ(fetched.result->value("status", ""), "signed");
    const OnlineSignature signature = onlineSignatureFromJson(fetched.result->value("signature", Json::object()));
    EXPECT_EQ(signature.signerName, "王小明");
    const QByteArray png = decodeImageDataUrl(signature.imageDataUrl);
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // A drawn stroke, not an empty canvas.
    EXPECT_GT(png.size(), 1000);
    for (const char *picture : {"before.png", "after.png"})
        EXPECT_TRUE(QFile::exists(out + u'/' + QLatin1String(picture))) << picture;
}

TEST(SigningDatabase, KeepsOnlyAHashOfTheKeyAndUpgradesItsSchemaOnce)
{
    if (!qEnvironmentVariableIsEmpty("CORVANE_TEST_POSTGRES"))
        GTEST_SKIP() << "reads the SQLite file itself";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("signing.sqlite"));
    ManualClock clock;
    std::string id;
    {
        SignDatabase database(QStringLiteral("sqlite:") + file, QStringLiteral("hash-1"));
        ServiceOptions options;
        options.port = 0;
        SigningService service(options, database, clock);
        const quint16 port = service.start();
        SigningClient client;
        std::optional<SigningReply> reply;
        Settings settings;
        CaseRecord record;
        client.call({QStringLiteral("http://127.0.0.1:%1").arg(port).toStdString(), kShopKey},
                    QStringLiteral("/v1/requests"), "POST", createSignRequest(&settings, "", record, Quote{}),
                    [&](SigningReply r) { reply = std::move(r); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 20000));
        ASSERT_TRUE(reply->result) << reply->error.toStdString();
        id = reply->result->value("id", "");
    }
    // Opening again keeps what is there.
    { SignDatabase again(QStringLiteral("sqlite:") + file, QStringLiteral("hash-2")); ASSERT_TRUE(again.find(QByteArray::fromStdString(id))); }
    QByteArray everything;
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        everything += f.readAll();
    }
    EXPECT_TRUE(everything.contains(QByteArray::fromStdString(id)));
    EXPECT_FALSE(everything.contains(QByteArray::fromStdString(kShopKey)));

    // A database from a newer service is left alone.
    {
        SignDatabase database(QStringLiteral("sqlite:") + file, QStringLiteral("hash-3"));
        QSqlQuery(QSqlDatabase::database(QStringLiteral("hash-3")))
            .exec(QStringLiteral("UPDATE service_meta SET value = '99' WHERE name = 'schema_version'"));
    }
    EXPECT_THROW(SignDatabase(QStringLiteral("sqlite:") + file, QStringLiteral("hash-4")), std::runtime_error);
}

} // namespace

namespace {

TEST(ServiceOptions, TheCommandLineIsReadOrRefusedWithTheReason)
{
    const auto read = [](QStringList arguments) {
        arguments.prepend(QStringLiteral("corvane-signing-service"));
        return parseServiceOptions(arguments);
    };
    const auto options = read({QStringLiteral("--listen"), QStringLiteral("0.0.0.0:9000"), QStringLiteral("--database"),
                               QStringLiteral("postgresql://sign:pw@db:5432/signing"), QStringLiteral("--public-url=https://sign.example.tw/"),
                               QStringLiteral("--behind-proxy"), QStringLiteral("--link-days"), QStringLiteral("7")});
    ASSERT_TRUE(std::holds_alternative<ServiceOptions>(options)) << std::get<QString>(options).toStdString();
    const ServiceOptions &o = std::get<ServiceOptions>(options);
    EXPECT_EQ(o.host, QHostAddress(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.publicUrl, QStringLiteral("https://sign.example.tw"));
    EXPECT_TRUE(o.behindProxy);
    EXPECT_EQ(o.linkDays, 7);
    EXPECT_EQ(o.keepDays, 90);

    const QList<QStringList> refused = {
        {QStringLiteral("--listen"), QStringLiteral("localhost")},
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:70000")},
        {QStringLiteral("--database"), QStringLiteral("mysql://x")},
        {QStringLiteral("--public-url"), QStringLiteral("ftp://sign.example.tw")},
        {QStringLiteral("--public-url"), QStringLiteral("https://sign.example.tw/?a=1")},
        {QStringLiteral("--link-days"), QStringLiteral("0")},
        {QStringLiteral("--link-days"), QStringLiteral("100")},
        {QStringLiteral("--tls-certificate"), QStringLiteral("cert.pem")},
        {QStringLiteral("--max-body-bytes")},
        {QStringLiteral("--unknown"), QStringLiteral("1")},
    };
    for (const QStringList &arguments : refused) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        EXPECT_TRUE(std::holds_alternative<QString>(read(arguments)));
    }
}

} // namespace
