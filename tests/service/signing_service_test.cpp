/*
 * Runs the signing service over real HTTP and follows a quote from link to signature, with every
 * way along it that is refused. The shop's side goes through call() with its key; the customer's
 * side goes through httpCall() to the page and its /sign address without one, so a test usually
 * makes a request on one side, acts on the other and reads the status back on the first. Time
 * moves only when a test moves the fixture's clock. The service answers on the test's own thread,
 * so waits must keep the event loop running. The database and command-line tests at the end do
 * without the fixture.
 */
#include "service_fixture.h"
#include "support/png_chunks.h"

#include <QSslSocket>

using namespace corvane;
using namespace corvane::service;
using namespace corvane::test;

namespace {

// The whole good path in order: made, pending, shown, signed, fetched. What comes after the
// signature is then refused, because a signed request is final for both the shop and the customer.
TEST_F(SigningServiceTest, AQuoteGoesFromLinkToSignatureThroughThePage)
{
    const auto [id, url] = createRequest();
    // Each later address is built from the id, so an empty one ends the test here. On the length
    // asked for below: 22 characters from a 64-sign alphabet carry 132 bits, while 21 would carry
    // only 126.
    ASSERT_FALSE(id.empty());
    // Unguessable: at least 128 bits, and the link carries the id but never the key.
    EXPECT_GE(id.size(), 22u);
    EXPECT_EQ(url, u8s(pageUrl(id)));
    EXPECT_EQ(url.find(kShopKey), std::string::npos);

    SigningReply pending = call(requestPath(id), "GET");
    ASSERT_TRUE(pending.result) << pending.error.toStdString();
    EXPECT_EQ(pending.result->value("status", ""), "pending");
    // Fourteen days after the clock's 2026-12-01 02:00 UTC, the same instant the signature is
    // stamped with further down.
    EXPECT_EQ(pending.result->value("expiresAt", ""), "2026-12-15T02:00:00.000Z");

    const HttpAnswer page = httpCall("GET", pageUrl(id));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.headers.value("content-security-policy").contains("script-src 'self'"));
    for (const char *shown : {"青禾窗簾", "客廳遮光窗簾", "遮光布", "NT$ 7,800", "NT$ 8,190", "2027-01-01", "週六上午安裝",
                              "清除重簽", "確認簽署"})
        EXPECT_TRUE(page.body.contains(shown)) << shown;
    // The terms come from the same function the program uses, so a change of wording there must
    // reach the page too.
    for (const std::string &term : quoteAcknowledgements())
        EXPECT_TRUE(page.body.contains(QByteArray::fromStdString(term))) << term;

    const HttpAnswer signedAnswer = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission());
    ASSERT_EQ(signedAnswer.status, 200) << signedAnswer.body.toStdString();

    // A minute passes between signing and fetching. The signedAt of 02:00:00 below therefore has
    // to be the moment of the submission, not that of the fetch.
    clock.advance(60000);
    SigningReply fetched = call(requestPath(id), "GET");
    ASSERT_TRUE(fetched.result) << fetched.error.toStdString();
    EXPECT_EQ(fetched.result->value("status", ""), "signed");
    const OnlineSignature signature = onlineSignatureFromJson(fetched.result->value("signature", Json::object()));
    // Compared byte for byte after decoding: the picture must come back exactly as it was sent,
    // not drawn or packed anew.
    EXPECT_EQ(decodeImageDataUrl(signature.imageDataUrl), signaturePng());
    EXPECT_EQ(signature.signerName, "王小明");
    EXPECT_EQ(signature.signedAt, "2026-12-01T02:00:00.000Z");
    EXPECT_EQ(signature.acceptedTerms, allTerms());

    EXPECT_EQ(call(requestPath(id), "DELETE").error, QStringLiteral("已簽署，無法撤銷"));
    // A second submission, valid in itself and under another name, meets a conflict instead of
    // replacing the first.
    EXPECT_EQ(httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission("李四")).status, 409);
    const HttpAnswer after = httpCall("GET", pageUrl(id));
    EXPECT_TRUE(after.body.contains("此報價已簽署")) << after.body.toStdString();
}

TEST_F(SigningServiceTest, ARevokedLinkShowsItAndCannotBeSigned)
{
    const auto [id, url] = createRequest();
    const SigningReply revoked = call(requestPath(id), "DELETE");
    EXPECT_TRUE(revoked.error.isEmpty()) << revoked.error.toStdString();
    // If the call fails there is no result; the empty object then gives an empty status, so the
    // check fails with a readable message instead of reading a missing value. The other status
    // checks are written the same way.
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "revoked");
    const HttpAnswer page = httpCall("GET", pageUrl(id));
    EXPECT_EQ(page.status, 410);
    EXPECT_TRUE(page.body.contains("連結已撤銷"));
    EXPECT_FALSE(page.body.contains("確認簽署"));
    // Posted directly, without the page: hiding the button is not enough, the service itself has
    // to refuse the signature.
    const HttpAnswer sign = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission());
    EXPECT_EQ(sign.status, 410);
    EXPECT_EQ(sign.body, R"({"error":"revoked"})");
}

// Two different refusals: a well-formed key that does not own the request hears that it is not
// found, while a malformed key is turned away as a key, whatever it asks for.
TEST_F(SigningServiceTest, AKeySeesOnlyItsOwnRequestsAndAMalformedKeyIsRefused)
{
    const auto [id, url] = createRequest();
    // The answer is the same as for an id that does not exist, checked below, so another key
    // cannot learn from it that this id is in use.
    EXPECT_EQ(call(requestPath(id), "GET", std::nullopt, kOtherKey).error, QStringLiteral("找不到簽署請求"));
    EXPECT_EQ(call(requestPath(id), "DELETE", std::nullopt, kOtherKey).error, QStringLiteral("找不到簽署請求"));
    // The other key's DELETE must also have changed nothing, which its error text alone would not
    // show.
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");
    EXPECT_EQ(call(QStringLiteral("/v1/requests/unknownRequestId123"), "GET").error, QStringLiteral("找不到簽署請求"));

    // One key too short, one a character too long, and two of 43 characters that end in + or =.
    // Those signs belong to ordinary Base64 and its padding, not to the unpadded URL form.
    for (const std::string &bad : {std::string("short"), kShopKey + "x", kShopKey.substr(0, 42) + "+",
                                   kShopKey.substr(0, 42) + "="}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(call(QStringLiteral("/v1/requests"), "POST", createBody(), bad).error, QStringLiteral("簽署服務拒絕金鑰"));
        // The id is a real one here, yet the answer speaks of the key and not of the request.
        EXPECT_EQ(call(requestPath(id), "GET", std::nullopt, bad).error, QStringLiteral("簽署服務拒絕金鑰"));
    }
    // Without the header at all.
    EXPECT_EQ(httpCall("GET", base + requestPath(id)).status, 401);
}

// Two limits count from a request's making: 14 days until the link ends and 90 days until the row
// is purged. Each is tested one millisecond before and exactly on it, so a comparison off by one
// shows.
TEST_F(SigningServiceTest, LinksExpireAndRequestsArePurgedByTheClock)
{
    const auto [id, url] = createRequest();
    clock.advance(14LL * 24 * 3600 * 1000 - 1);
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");
    // The end itself already counts as expired: the link is good for times before expiresAt, not
    // at it.
    clock.advance(1);
    // Expired is still an answer, not a missing request: the shop can read the status until the
    // purge takes the row.
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "expired");
    const HttpAnswer page = httpCall("GET", pageUrl(id));
    EXPECT_EQ(page.status, 410);
    EXPECT_TRUE(page.body.contains("連結已過期"));
    EXPECT_EQ(httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission()).body, R"({"error":"expired"})");

    // A signed one is kept as long, then both go.
    clock.set(QDateTime(QDate(2026, 12, 20), QTime(0, 0), Qt::UTC));
    const auto [signedId, signedUrl] = createRequest();
    ASSERT_EQ(httpCall("POST", pageUrl(signedId) + QStringLiteral("/sign"), validSubmission()).status, 200);
    // Back to the first request, made on 1 December at 02:00: 90 days later is 1 March 2027 at
    // 02:00, and this is the millisecond before.
    clock.set(QDateTime(QDate(2026, 12, 1), QTime(2, 0), Qt::UTC).addDays(90).addMSecs(-1));
    EXPECT_EQ(service->purge(), 0);
    clock.advance(1);
    // Purge returns how many requests it removed. Only the first has reached its age; the second
    // was made on 20 December and stays.
    EXPECT_EQ(service->purge(), 1);
    EXPECT_EQ(call(requestPath(id), "GET").error, QStringLiteral("找不到簽署請求"));
    // Once purged the page is 404 where it was 410 before, since nothing is left to say that the
    // link ever existed.
    EXPECT_EQ(httpCall("GET", pageUrl(id)).status, 404);
    // By now this link's own 14 days are long over, since they ended on 3 January. A signature
    // outlasts them, so the status stays signed and does not turn to expired.
    EXPECT_EQ(call(requestPath(signedId), "GET").result.value_or(Json::object()).value("status", ""), "signed");
    clock.set(QDateTime(QDate(2026, 12, 20), QTime(0, 0), Qt::UTC).addDays(90));
    EXPECT_EQ(service->purge(), 1);
    EXPECT_EQ(call(requestPath(signedId), "GET").error, QStringLiteral("找不到簽署請求"));
}

// Every refusal must carry its own code, not only a 400, and must leave the stored request as it
// was.
TEST_F(SigningServiceTest, BadInputIsRefusedWithItsCode)
{
    // Used for both tables below: what names the case in a failure, body is sent as it stands, and
    // code is the error expected in the JSON answer.
    struct Case {
        const char *what;
        QByteArray body;
        const char *code;
    };
    // Each broken quote starts from a valid body and differs in one place, so a refusal can only
    // come from that place.
    Json noTotal = parseJson(createBody().toStdString());
    noTotal["quote"].erase("total");
    Json textQuantity = parseJson(createBody().toStdString());
    textQuantity["quote"]["items"][0]["quantity"] = "2";
    Json nulInTitle = parseJson(createBody().toStdString());
    // The length is given because a plain literal would end at the NUL: two characters of 3 bytes,
    // the NUL, then two more make 13.
    nulInTitle["quote"]["title"] = std::string("客廳\0窗簾", 13);
    const Case creates[] = {
        {"no JSON", "{not json", "invalid_json"},
        {"a NUL in the title", QByteArray::fromStdString(serializeCompact(nulInTitle)), "invalid_request"},
        {"an array", "[]", "invalid_request"},
        {"a missing total", QByteArray::fromStdString(serializeCompact(noTotal)), "invalid_request"},
        {"a quantity as text", QByteArray::fromStdString(serializeCompact(textQuantity)), "invalid_request"},
    };
    // Each body is sent twice. The client's reply holds only a message with the HTTP status, so a
    // plain request follows to read the error code out of the body.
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
            // Deleted while its network manager still lives; status and body were already copied
            // into the answer.
            delete r;
            return a;
        }();
        EXPECT_EQ(parseJson(answer.body.toStdString()).value("error", ""), c.code);
    }

    const auto [id, url] = createRequest();
    const std::string png = "data:image/png;base64," + signaturePng().toBase64().toStdString();
    // The picture cases go deeper step by step: wrong type, wrong signature, broken Base64, broken
    // chunks, then sound chunks around bad rows. Filter 7 is unknown because PNG defines 0 to 4,
    // and chopping 5 bytes takes the 4-byte zlib checksum and one byte of the data before it.
    const Case signs[] = {
        {"an empty name", submission("   ", allTerms(), png), "invalid_name"},
        {"a NUL in the name", submission(std::string("王\0小明", 10), allTerms(), png), "invalid_name"},
        {"a term left unticked", submission("王小明", {allTerms()[0], allTerms()[1]}, png), "terms_not_accepted"},
        {"other terms", submission("王小明", {"a", "b", "c"}, png), "terms_not_accepted"},
        {"a JPEG", submission("王小明", allTerms(), "data:image/jpeg;base64,/9j/4AAQ"), "invalid_image"},
        {"no PNG inside", submission("王小明", allTerms(), "data:image/png;base64,aGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8gd29ybGQ="), "invalid_image"},
        {"no Base64", submission("王小明", allTerms(), "data:image/png;base64,***"), "invalid_image"},
        {"a PNG cut short", submission("王小明", allTerms(), "data:image/png;base64," + signaturePng().left(40).toBase64().toStdString()), "invalid_image"},
        {"a PNG with a wrong checksum", submission("王小明", allTerms(), "data:image/png;base64," + [] {
             QByteArray png = signaturePng();
             // A PNG has 8 bytes of signature, then the IHDR chunk: 4 of length, 4 of type, 13 of
             // data. Its checksum fills bytes 29 to 32, so flipping a bit in byte 30 spoils the
             // checksum and leaves the data alone.
             png[30] = char(png[30] ^ 1);
             return png.toBase64().toStdString();
         }()), "invalid_image"},
        // Sound chunks and checksums around image data that does not decode.
        {"image data that is not zlib", pictureSubmission(pngWithImageData(2, 2, "not a zlib stream")), "invalid_image"},
        {"rows cut short", pictureSubmission(pngWithImageData(2, 2, zlibStream(pngRows(2, 1)))), "invalid_image"},
        {"an unknown row filter", pictureSubmission(pngWithImageData(2, 2, zlibStream(pngRows(2, 2, 7)))), "invalid_image"},
        {"rows left over", pictureSubmission(pngWithImageData(2, 2, zlibStream(pngRows(2, 40)))), "invalid_image"},
        {"a zlib stream cut short", pictureSubmission(pngWithImageData(2, 2, zlibStream(pngRows(2, 2)).chopped(5))), "invalid_image"},
        {"no JSON", "signerName=x", "invalid_json"},
    };
    // All cases go to the same request. If one were wrongly accepted, the ones after it would get
    // a conflict instead of their 400, so look at the first failure.
    for (const Case &c : signs) {
        SCOPED_TRACE(c.what);
        const HttpAnswer answer = httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), c.body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(parseJson(answer.body.toStdString()).value("error", ""), c.code);
    }
    // None of them signed it.
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");
    // The same making, with whole image data, is a picture.
    EXPECT_EQ(httpCall("POST", pageUrl(id) + QStringLiteral("/sign"),
                       pictureSubmission(pngWithImageData(2, 2, zlibStream(pngRows(2, 2)))))
                  .status,
              200);
}

// Two services on one database stand for two running instances. A link made through one is signed
// through the other, so neither may rely on what it alone remembers.
TEST_F(SigningServiceTest, TwoInstancesShareTheDatabaseAndOnlyOneSignatureWins)
{
    // Qt keeps database connections by name across the whole process, so the counter gives every
    // run of this test in one process a new name.
    static int connections = 0;
    SignDatabase secondDatabase(databaseSpec(dir), QStringLiteral("second-%1").arg(++connections));
    ServiceOptions options;
    options.host = QHostAddress::LocalHost;
    // Port 0 lets the system pick a free one. start() returns the port chosen, and 0 means that it
    // did not start.
    options.port = 0;
    SigningService second(options, secondDatabase, clock);
    const quint16 secondPort = second.start();
    ASSERT_NE(secondPort, 0);
    const QString secondBase = QStringLiteral("http://127.0.0.1:%1").arg(secondPort);

    const auto [id, url] = createRequest();
    EXPECT_EQ(httpCall("POST", secondBase + QStringLiteral("/s/") + qs(id) + QStringLiteral("/sign"), validSubmission()).status, 200);
    // The late signer comes through the instance that made the link and has not itself handled a
    // signature; it has to learn of it from the database.
    EXPECT_EQ(httpCall("POST", pageUrl(id) + QStringLiteral("/sign"), validSubmission("李四")).status, 409);
    const SigningReply fetched = call(requestPath(id), "GET");
    EXPECT_EQ(onlineSignatureFromJson(fetched.result.value_or(Json::object()).value("signature", Json::object())).signerName,
              "王小明");
}

// The text tries to close an attribute and to open two tags. The page must show all of it with its
// signs escaped, so onerror= may appear, but only as text.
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
    // The count above allows one script tag and this pins which it is, so inline script added to
    // the page would fail here.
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
    // Set by hand to https and then compared with the address the service gives out, which must
    // change its scheme once it has a certificate.
    base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    EXPECT_EQ(service->publicUrl(), base);

    // Refused until the program trusts the certificate, then the whole exchange works.
    EXPECT_EQ(call(QStringLiteral("/v1/requests"), "POST", createBody()).error,
              QStringLiteral("無法確認簽署服務的安全憑證（TLS），連線已中止"));
    // Only the client's trust changes between the refused call and this one; the service goes on
    // running as it was.
    client.addTrustedCertificates(QSslCertificate::fromPath(certificate));
    const auto [id, url] = createRequest();
    EXPECT_EQ(url, u8s(pageUrl(id)));
    EXPECT_EQ(call(requestPath(id), "GET").result.value_or(Json::object()).value("status", ""), "pending");

    // Served over TLS directly, it tells browsers to keep to HTTPS.
    QSslSocket socket;
    // This socket does not share the client's trust, so it is given the certificate separately. A
    // raw socket is used in order to see the header as it is sent.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(certificate));
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // The service answers on this thread: waited for with the events running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.isEncrypted(); }, 10000)) << socket.errorString().toStdString();
    socket.write("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000)) << "Connection: close is kept";
    answer += socket.readAll();
    // Header names may come in any case, so all is lowered first. The line breaks on both sides
    // make the whole line match, and 31536000 seconds are 365 days.
    EXPECT_TRUE(answer.toLower().contains("\r\nstrict-transport-security: max-age=31536000\r\n"))
        << answer.left(600).toStdString();
}

// The customer's side in a real browser: the system Chromium, driven over the DevTools
// Protocol, signs on the page; the program's client then finds the signature.
TEST_F(SigningServiceTest, ACustomerSignsInARealBrowser)
{
    if (!qEnvironmentVariableIsEmpty("CORVANE_TEST_POSTGRES"))
        GTEST_SKIP() << "the page is the same on either database";
    const QString tools = qEnvironmentVariable("CORVANE_BROWSER_TOOLS");
    if (tools.isEmpty() || !QDir(tools + QStringLiteral("/node_modules/puppeteer-core")).exists()) {
        // Without the tools the test is skipped, unless this variable is set, even to nothing:
        // then a missing browser is a failure, so a run that relies on this test cannot pass
        // without it.
        if (qEnvironmentVariableIsSet("CORVANE_REQUIRE_BROWSER"))
            FAIL() << "puppeteer-core is not installed in " << tools.toStdString() << " (scripts/test.sh installs it)";
        GTEST_SKIP() << "no browser tools: scripts/test.sh installs them";
    }
    const SigningReply created =
        call(QStringLiteral("/v1/requests"), "POST", createBody("<script>alert('x')</script>客廳遮光窗簾"));
    ASSERT_TRUE(created.result) << created.error.toStdString();
    const std::string id = created.result->value("id", "");
    // Set CORVANE_BROWSER_OUT to keep the pictures somewhere of your own; otherwise they land in
    // the test's directory.
    const QString out = qEnvironmentVariable("CORVANE_BROWSER_OUT", dir.filePath(QStringLiteral("browser")));

    QProcess node;
    // Errors and ordinary output arrive in one stream, so the failure messages below show all that
    // the script said, in order.
    node.setProcessChannelMode(QProcess::MergedChannels);
    // The service answers on this thread, so the browser is waited for without blocking it.
    node.start(QStringLiteral("node"), {QStringLiteral(CORVANE_TEST_SOURCE "/service/browser/sign_in_browser.cjs"),
                                        qs(created.result->value("url", "")), out, tools});
    ASSERT_TRUE(QTest::qWaitFor([&] { return node.state() == QProcess::NotRunning; }, 120000));
    const QByteArray said = node.readAll();
    // Checked before the exit code, which means nothing if the process crashed.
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

// Looks into the files on disk, because the service's answers could not show whether the key had
// been written down.
TEST(SigningDatabase, KeepsOnlyAHashOfTheKeyAndUpgradesItsSchemaOnce)
{
    if (!qEnvironmentVariableIsEmpty("CORVANE_TEST_POSTGRES"))
        GTEST_SKIP() << "reads the SQLite file itself";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("signing.sqlite"));
    ManualClock clock;
    std::string id;
    {
        // The inner block closes the service and its database before the file is opened again and
        // read.
        SignDatabase database(QStringLiteral("sqlite:") + file, QStringLiteral("hash-1"));
        ServiceOptions options;
        options.port = 0;
        SigningService service(options, database, clock);
        const quint16 port = service.start();
        SigningClient client;
        std::optional<SigningReply> reply;
        Settings settings;
        CaseRecord record;
        // The call returns at once and the reply comes later through the callback, so the test
        // waits with the events running until it is filled.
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
    // Every file in the directory is read, not only the database, since SQLite may keep data in
    // journal files beside it.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        everything += f.readAll();
    }
    // Shows that the bytes read do hold this request. Without it, the key's absence below would
    // also pass on empty or wrong files.
    EXPECT_TRUE(everything.contains(QByteArray::fromStdString(id)));
    EXPECT_FALSE(everything.contains(QByteArray::fromStdString(kShopKey)));

    // A database from a newer service is left alone.
    {
        SignDatabase database(QStringLiteral("sqlite:") + file, QStringLiteral("hash-3"));
        // The connection is reached by the name given to SignDatabase just above. The block then
        // ends, so the raised version is stored and the connection closed before the next opening.
        QSqlQuery(QSqlDatabase::database(QStringLiteral("hash-3")))
            .exec(QStringLiteral("UPDATE service_meta SET value = '99' WHERE name = 'schema_version'"));
    }
    // Opening must throw rather than go on with a layout this program does not know.
    EXPECT_THROW(SignDatabase(QStringLiteral("sqlite:") + file, QStringLiteral("hash-4")), std::runtime_error);
}

} // namespace

namespace {

TEST(ServiceOptions, TheCommandLineIsReadOrRefusedWithTheReason)
{
    // The parser expects the program's name first, as in a real argument list, so it is put in
    // front here and the cases list only options.
    const auto read = [](QStringList arguments) {
        arguments.prepend(QStringLiteral("corvane-signing-service"));
        return parseServiceOptions(arguments);
    };
    // Values are given both as the next argument and after an equals sign, and both must be read.
    // The public address loses its trailing slash, so that paths can be added to it.
    const auto options = read({QStringLiteral("--listen"), QStringLiteral("0.0.0.0:9000"), QStringLiteral("--database"),
                               QStringLiteral("postgresql://sign:pw@db:5432/signing"), QStringLiteral("--public-url=https://sign.example.tw/"),
                               QStringLiteral("--behind-proxy"), QStringLiteral("--link-days"), QStringLiteral("7"),
                               QStringLiteral("--idle-seconds"), QStringLiteral("5"), QStringLiteral("--head-seconds"),
                               QStringLiteral("4")});
    // The message is built only when the check fails, which is when the result holds the reason as
    // text; reading it otherwise would throw.
    ASSERT_TRUE(std::holds_alternative<ServiceOptions>(options)) << std::get<QString>(options).toStdString();
    const ServiceOptions &o = std::get<ServiceOptions>(options);
    EXPECT_EQ(o.host, QHostAddress(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.publicUrl, QStringLiteral("https://sign.example.tw"));
    EXPECT_TRUE(o.behindProxy);
    EXPECT_EQ(o.linkDays, 7);
    // Not on the command line above, so this is the default, as is the request time below. Seconds
    // given as options are held in milliseconds: 5 becomes 5000.
    EXPECT_EQ(o.keepDays, 90);
    EXPECT_EQ(o.idleMs, 5000);
    EXPECT_EQ(o.headMs, 4000);
    EXPECT_EQ(o.requestMs, 60000);

    // Each with the reason it is refused for, as the service prints it.
    const QList<std::pair<QStringList, QString>> refused = {
        {{"--listen", "localhost"}, "--listen: cannot use \"localhost\""},
        {{"--listen", "127.0.0.1:70000"}, "--listen: cannot use \"127.0.0.1:70000\""},
        {{"--database", "mysql://x"}, "--database: cannot use \"mysql://x\""},
        {{"--public-url", "ftp://sign.example.tw"}, "--public-url: cannot use \"ftp://sign.example.tw\""},
        {{"--public-url", "https://sign.example.tw/?a=1"}, "--public-url: cannot use \"https://sign.example.tw/?a=1\""},
        {{"--link-days", "0"}, "--link-days: cannot use \"0\""},
        {{"--link-days", "100"}, "--keep-days must not be shorter than --link-days"},
        {{"--tls-certificate", "cert.pem"}, "--tls-certificate and --tls-key go together"},
        {{"--max-body-bytes"}, "--max-body-bytes needs a value"},
        // Past an int of milliseconds.
        {{"--purge-interval-seconds", "3000000"}, "--purge-interval-seconds: cannot use \"3000000\""},
        {{"--unknown", "1"}, "unknown option --unknown"},
        // Sixteen addresses could take every place.
        {{"--max-connections-per-address", "32"},
         "--max-connections-per-address may be at most a 64th of --max-connections (8)"},
        {{"--max-connections", "100", "--max-connections-per-address", "2"},
         "--max-connections-per-address may be at most a 64th of --max-connections (1)"},
        {{"--head-seconds", "61"}, "--head-seconds must not be longer than --request-seconds"},
    };
    // Several cases lean on defaults: 100 link days exceed the 90 kept, and a 61-second head
    // exceeds the 60-second request. The 64th is rounded down, so 100 connections allow 1 per
    // address and 2 is refused. 3000000 seconds would be 3000000000 ms, above the int limit of
    // 2147483647.
    for (const auto &[arguments, reason] : refused) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto result = read(arguments);
        ASSERT_TRUE(std::holds_alternative<QString>(result));
        // The first line is the reason; an unknown option adds the usage below it.
        EXPECT_EQ(std::get<QString>(result).section(u'\n', 0, 0), reason);
    }
}

} // namespace
