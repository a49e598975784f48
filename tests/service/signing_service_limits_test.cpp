// The service's bounds: sizes, rates, connections, the proxy's address, and status
// changes that only one of two instances can make.
#include "service_fixture.h"

#include "guarded_server.h"

#include <QFile>

#include <algorithm>

using namespace corvane;
using namespace corvane::service;
using namespace corvane::test;

namespace {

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
    // The page's submit hears it in JSON, which its script reads.
    const HttpAnswer submit = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission());
    EXPECT_EQ(submit.status, 429);
    EXPECT_EQ(submit.body, R"({"error":"rate_limited"})");
    EXPECT_EQ(submit.headers.value("retry-after"), "60");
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

    // All of them come through the proxy's own connections: those count only in all.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < ServiceOptions{}.maxConnectionsPerAddress + 1; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(held.back()->waitForConnected(5000));
    }
    EXPECT_EQ(page("198.51.100.3"), 404);
    for (const auto &socket : held)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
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

// A client that sends nothing, or a request that never ends, does not keep its
// connection: the service closes it when its time is up.
TEST_F(SigningServiceTest, IdleAndEndlessConnectionsAreClosed)
{
    ServiceOptions options;
    options.idleMs = 1000;
    options.headMs = 2000;
    options.requestMs = 5000;
    startService(options);
    QTcpSocket idle, dripping, slowHead;
    for (QTcpSocket *s : {&idle, &dripping, &slowHead}) {
        s->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s->waitForConnected(5000));
    }
    // The end of the head comes in two reads: it is still seen.
    dripping.write("POST /s/abcdefghijklmnopqrstuv/sign HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r");
    slowHead.write("GET /healthz HTTP/1.1\r\n");
    QTest::qWait(300);
    dripping.write("\n");
    // A byte every 100 ms keeps both from being idle, never from their deadlines: the head's
    // comes first, the body has the rest of the request's time. The margins leave room for a
    // loaded machine.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        dripping.write("a");
        slowHead.write("X");
    });
    drip.start(100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(dripping.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slowHead.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(dripping.state(), QAbstractSocket::ConnectedState) << "a body is not held to the head's deadline";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dripping.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_TRUE(dripping.readAll().isEmpty()); // no answer to a request that never came whole
    EXPECT_TRUE(slowHead.readAll().isEmpty());
}

// Slow clients on twenty addresses, each holding as many connections as one address may
// and sending a header line every 4 s: ordinary requests are served meanwhile, and the
// slow heads are closed at their deadline, long before the request's.
TEST_F(SigningServiceTest, SlowHeadsOnManyAddressesLeaveRoomForOthers)
{
    ServiceOptions options;
    options.requestMs = 120000;
    startService(options);
    const int perAddress = ServiceOptions{}.maxConnectionsPerAddress;
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int a = 2; a < 22; ++a)
        for (int i = 0; i < perAddress; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            ASSERT_TRUE(socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(a)), 0));
            socket->connectToHost(QHostAddress::LocalHost, port);
            // With the events running, so that the service takes each in as it comes.
            ASSERT_TRUE(QTest::qWaitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 5000));
            socket->write("GET /healthz HTTP/1.1\r\nHost: x\r\n");
            slow.push_back(std::move(socket));
        }
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (const auto &socket : slow)
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("X-Slow: 1\r\n");
    });
    drip.start(4000);
    const auto held = [&] {
        QCoreApplication::processEvents();
        return std::count_if(slow.begin(), slow.end(),
                             [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    int served = 0;
    for (int i = 0; i < 24; ++i)
        served += httpCall("GET", base + QStringLiteral("/healthz")).status == 200;
    EXPECT_EQ(served, 24);
    EXPECT_EQ(held(), std::ssize(slow)) << "the slow connections were let go before the ordinary requests ran";
    // Never idle, still inside the request's time: only the head's deadline closes them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return held() == 0; }, 25000)) << held() << " still open";
    for (const auto &socket : slow)
        EXPECT_FALSE(socket->readAll().startsWith("HTTP/1.1 200"));
}

// A fresh key is a tenant of its own, so the links one address makes are counted apart:
// each is kept for 90 days, and the per-key caps would not hold a key-per-link client.
TEST_F(SigningServiceTest, LinksMadeFromOneAddressAreCountedAcrossKeys)
{
    ServiceOptions options;
    options.addressCreatesPerHour = 2;
    startService(options);
    const std::string keys[] = {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
                                "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"};
    EXPECT_TRUE(call(QStringLiteral("/v1/requests"), "POST", createBody(), keys[0]).error.isEmpty());
    // A request that is not kept does not count.
    EXPECT_EQ(call(QStringLiteral("/v1/requests"), "POST", QByteArray("{}"), keys[1]).error,
              QStringLiteral("簽署服務錯誤（400）"));
    EXPECT_TRUE(call(QStringLiteral("/v1/requests"), "POST", createBody(), keys[1]).error.isEmpty());
    EXPECT_EQ(call(QStringLiteral("/v1/requests"), "POST", createBody(), keys[2]).error,
              QStringLiteral("簽署服務錯誤（429）"));
    // Fetching is not making: the first key still reads its link.
    EXPECT_TRUE(call(QStringLiteral("/v1/requests/") + QStringLiteral("x").repeated(32), "GET", std::nullopt, keys[0])
                    .error == QStringLiteral("找不到簽署請求"));
    clock.advance(3600 * 1000);
    EXPECT_TRUE(call(QStringLiteral("/v1/requests"), "POST", createBody(), keys[2]).error.isEmpty());
}

TEST(AddressSubject, OneIpv4AddressOrOneIpv6SlashSixtyFour)
{
    struct Case {
        const char *address;
        QByteArray subject;
    };
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"}, // an IPv4 client on a dual-stack socket
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(addressSubject(QHostAddress(QString::fromLatin1(c.address))), c.subject);
    }
}

#ifdef Q_OS_LINUX
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// A client that goes on sending after its body was refused cannot make the service hold
// what it sends: it is dropped as it comes, and the connection ends.
TEST_F(SigningServiceTest, BytesSentAfterARefusalAreNotKept)
{
    ServiceOptions options;
    options.maxBodyBytes = 64 * 1024;
    startService(options);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("POST /v1/requests HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000000\r\n\r\n");
    const QByteArray piece(256 * 1024, 'a');
    const qint64 before = residentBytes();
    qint64 sent = 0;
    QByteArray answer;
    // Up to 200 MB, each piece written out before the next, so that the client holds little.
    while (sent < 200 * 1024 * 1024 && socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(piece);
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sent += piece.size();
        answer += socket.readAll();
    }
    QCoreApplication::processEvents();
    answer += socket.readAll();
    const qint64 grown = residentBytes() - before;
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).toStdString();
    EXPECT_LT(grown, 32 * 1024 * 1024) << "after " << sent << " bytes sent";
    // The service stops reading long before 200 MB: the connection is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_LT(sent, 200 * 1024 * 1024);
}
#endif

// Bodies arriving slowly on many connections at once are held only up to a total: above
// it the service answers 503 and lets go, and once they are gone it serves again.
TEST_F(SigningServiceTest, RequestsStillArrivingAreHeldOnlyUpToATotal)
{
    ServiceOptions options;
    options.maxBodyBytes = 1024 * 1024;
    options.maxBufferedBytes = 300 * 1024;
    startService(options);
    const auto [id, url] = createRequest();
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    QByteArray refused;
    for (int i = 0; i < 4 && refused.isEmpty(); ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write("POST /s/" + QByteArray::fromStdString(id) + "/sign HTTP/1.1\r\nHost: x\r\nContent-Length: 900000\r\n\r\n");
        socket->write(QByteArray(120 * 1024, 'a'));
        // Held, nothing comes back; refused, the answer does.
        const bool answered = QTest::qWaitFor([&] { return socket->bytesAvailable() > 0; }, 500);
        if (i < 2) {
            EXPECT_FALSE(answered) << "two bodies fit in 300 KB";
        }
        refused = socket->readAll();
        slow.push_back(std::move(socket));
    }
    // A later one takes the total past it.
    EXPECT_GE(slow.size(), 3u);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << refused.left(200).toStdString();
    EXPECT_TRUE(refused.contains(R"({"error":"busy"})"));
    // The refused connection is let go; the held ones wait inside their time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.back()->state() == QAbstractSocket::UnconnectedState; }, 10000))
        << "the refused connection is kept";
    for (size_t i = 0; i + 1 < slow.size(); ++i)
        EXPECT_EQ(slow[i]->state(), QAbstractSocket::ConnectedState);
    slow.clear();
    // Their bytes go with them: a body that fits only in what they held is served.
    const QByteArray large(200 * 1024, 'a');
    int status = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            status = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), large).status;
            return status == 400;
        },
        5000))
        << "answered " << status;
}

} // namespace
