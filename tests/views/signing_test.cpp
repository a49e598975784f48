/*
 * Checks quote signing from the wire up to the screen. The first tests call the signing client
 * alone against a fake server and look at requests, error texts, time limits, redirects and
 * certificates. The next ones press the quote tab's buttons and compare what was sent, what the
 * open draft holds, what is on disk and which notice was shown. The last one draws a signature in
 * the dialog and inspects the saved picture. Refusals are checked twice over: the right message
 * appears, and nothing was sent or stored that should not be.
 */
#include "identity.h"
#include "model/quotes.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "platform/signing_client.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/host_tool.h"
#include "support/wine.h"
#include "support/app_fixture.h"
#include "support/fake_signing_server.h"
#include "support/png_chunks.h"
#include "support/typing.h"
#include "views/signing_fixture.h"
#include "views/case/case_detail_view.h"
#include "views/quotes/quote_tab.h"
#include "views/quotes/signature_dialog.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSslKey>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::FakeSigningServer;
using corvane::test::Signing;
using corvane::test::dotPng;
using corvane::test::signedBody;
using corvane::test::kKey;
using corvane::test::typeText;
using corvane::test::pngRows;
using corvane::test::pngWithImageData;
using corvane::test::zlibStream;

namespace {

// Waits for the client's answer.
SigningReply callAndWait(SigningClient &client, const SigningConfig &config, const QString &path, const QByteArray &method,
                         const std::optional<QByteArray> &body = std::nullopt)
{
    // Empty means that the callback has not run yet, which a reply carrying an error could not
    // express.
    std::optional<SigningReply> reply;
    client.call(config, path, method, body, [&](SigningReply r) { reply = std::move(r); });
    // Runs the event loop while waiting. The 20 seconds are far longer than the short limits some
    // tests set, so those limits end the call first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 20000));
    // Without an answer the caller gets a reply with no result and a text of its own, so its
    // checks fail readably instead of reading an empty optional.
    return reply.value_or(SigningReply{std::nullopt, QStringLiteral("(no answer)")});
}

} // namespace

// --- the client and the protocol ---

TEST(SigningClientTest, RequestsCarryTheKeyAndTheTypeWithOrWithoutATrailingSlash)
{
    FakeSigningServer server;
    server.answer(200, R"({"ok":true})");
    SigningClient client;
    // The base is joined with a path that starts with a slash, so a base ending in one would give
    // "//v1" if it were simply appended.
    for (const QString &base : {server.base(), server.base() + u'/'}) {
        const SigningConfig config{u8s(base), kKey};
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("DELETE"), QByteArray("POST")}) {
            // Only POST has a body here, yet the content type is expected on GET and DELETE too.
            const SigningReply reply = callAndWait(client, config, QStringLiteral("/v1/requests/abc"), method,
                                                   method == "POST" ? std::optional<QByteArray>("{}") : std::nullopt);
            ASSERT_TRUE(reply.result) << reply.error.toStdString();
            EXPECT_EQ((*reply.result)["ok"], true);
            // Requests pile up over the loop, so the one just made is the last.
            const FakeSigningServer::Request &r = server.requests.back();
            EXPECT_EQ(r.method, method);
            EXPECT_EQ(r.path, "/v1/requests/abc") << base.toStdString();
            EXPECT_EQ(r.headers.value("authorization"), QByteArray("Bearer ") + kKey);
            EXPECT_EQ(r.headers.value("content-type"), "application/json") << method.toStdString();
        }
    }
}

TEST(SigningClientTest, FailuresAreNamedByTheServiceOrByTheirStatus)
{
    // The first three error codes have their own wording. The 502 body is not JSON and the 500
    // body has a code without wording, so both fall back to the status number: 502 gives
    // "簽署服務錯誤（502）".
    const struct {
        int status;
        const char *body;
        const char *message;
    } cases[] = {
        {401, R"({"error":"unauthorized"})", "簽署服務拒絕金鑰"},
        {404, R"({"error":"not_found"})", "找不到簽署請求"},
        {409, R"({"error":"already_signed"})", "已簽署，無法撤銷"},
        {502, "<html><body>Bad Gateway</body></html>", "簽署服務錯誤（502）"},
        {500, R"({"error":"boom"})", "簽署服務錯誤（500）"},
    };
    FakeSigningServer server;
    SigningClient client;
    for (const auto &c : cases) {
        server.answer(c.status, c.body);
        const SigningReply reply = callAndWait(client, {u8s(server.base()), kKey}, QStringLiteral("/v1/requests/x"), "GET");
        EXPECT_FALSE(reply.result);
        EXPECT_EQ(reply.error, QString::fromUtf8(c.message)) << c.status;
        // The text is shown to the user, so the key must not appear in it.
        EXPECT_FALSE(reply.error.contains(QString::fromLatin1(kKey)));
    }
    // A success whose body is no JSON object counts as an empty object.
    server.answer(200, "not json");
    // The same client is used after five failures, which also shows that a failed call leaves
    // nothing behind that spoils the next.
    const SigningReply reply = callAndWait(client, {u8s(server.base()), kKey}, QStringLiteral("/v1/requests/x"), "GET");
    ASSERT_TRUE(reply.result);
    EXPECT_TRUE(reply.result->is_object() && reply.result->empty());
}

TEST(SigningClientTest, AServerThatDripsIsGivenUpAtTheDeadline)
{
    FakeSigningServer server;
    server.answer([](const FakeSigningServer::Request &) {
        // Leading spaces are valid in JSON, so this body would count as a success if it ever
        // arrived whole. The failure can therefore only come from the time limit.
        FakeSigningServer::Response response{200, QByteArray(2000, ' ') + "{}"};
        response.dripMs = 20; // never 30 s without a byte, never done
        return response;
    });
    SigningClient client;
    // The deadline bounds the whole call, while setTimeout() in a later test ends one in which
    // nothing arrives. Steady dripping gets past the second limit but not the first.
    client.setDeadline(400);
    QElapsedTimer clock;
    clock.start();
    const SigningReply reply = callAndWait(client, {u8s(server.base()), kKey}, QStringLiteral("/v1/requests/x"), "GET");
    EXPECT_FALSE(reply.result);
    EXPECT_EQ(reply.error, QStringLiteral("簽署服務沒有回應，請稍後再試"));
    // Leaves ample room for a slow machine and still lies well below the 20 seconds callAndWait()
    // would wait.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(SigningClientTest, PlainHttpOnlyToThisComputer)
{
    SigningClient client;
    // Plain http is refused for a private network address as well as for a public name, and ftp
    // even on this computer. The last entry is no address at all.
    for (const char *url : {"http://10.0.0.1:9", "http://sign.example.com", "ftp://127.0.0.1", "not a url"}) {
        const SigningReply reply = callAndWait(client, {url, kKey}, QStringLiteral("/v1/requests"), "POST", QByteArray("{}"));
        EXPECT_FALSE(reply.result) << url;
        // Either wording will do, since an address can fail for its scheme or for not being
        // readable as one.
        EXPECT_TRUE(reply.error == QStringLiteral("簽署服務網址必須以 https:// 開頭")
                    || reply.error == QStringLiteral("簽署服務網址有誤，請到設定頁確認"))
            << url << " " << reply.error.toStdString();
    }
    // These are put to the address check alone, without a request, since nothing need be listening
    // there. An empty answer means that there is no objection.
    for (const char *url : {"https://sign.example.com", "http://127.0.0.1:8080", "http://localhost:1", "http://[::1]:2"})
        EXPECT_EQ(signingUrlProblem(QString::fromLatin1(url)), QString()) << url;
}

TEST(SigningClientTest, RedirectsStayOnTheSameOrigin)
{
    // Two servers listening at once cannot share an address and port, so going from one to the
    // other changes the origin.
    FakeSigningServer elsewhere;
    elsewhere.answer(200, R"({"stolen":true})");
    FakeSigningServer server;
    // "moved" leads to another path on this server and "away" to the other server. The 307 asks
    // the client to repeat the same request there, which would take the authorization header along
    // if it were followed.
    server.answer([&](const FakeSigningServer::Request &r) {
        if (r.path == "/v1/requests/moved")
            return FakeSigningServer::Response{302, "{}", (server.base() + QStringLiteral("/v1/requests/here")).toUtf8(), false};
        if (r.path == "/v1/requests/away")
            return FakeSigningServer::Response{307, "{}", (elsewhere.base() + QStringLiteral("/steal")).toUtf8(), false};
        return FakeSigningServer::Response{200, R"({"here":true})", {}, false};
    });
    SigningClient client;
    const SigningConfig config{u8s(server.base()), kKey};
    SigningReply reply = callAndWait(client, config, QStringLiteral("/v1/requests/moved"), "GET");
    ASSERT_TRUE(reply.result) << reply.error.toStdString();
    EXPECT_EQ((*reply.result)["here"], true);

    reply = callAndWait(client, config, QStringLiteral("/v1/requests/away"), "GET");
    EXPECT_FALSE(reply.result);
    EXPECT_EQ(reply.error, QStringLiteral("簽署服務把請求轉到其他網站，已拒絕"));
    // A connection made late would still show up in this time, so the check below does not pass
    // merely because it came too early.
    QTest::qWait(100);
    EXPECT_TRUE(elsewhere.requests.isEmpty()); // the key never reached the other address
}

TEST(SigningClientTest, CertificatesAreCheckedAndATrustedOneIsAccepted)
{
    if (test::underWine())
        GTEST_SKIP() << "wine's Schannel (GnuTLS) cannot serve TLS with a certificate of ours; Windows can";
    test::TempFolder folder;
    const QString key = folder.file(QStringLiteral("key.pem"));
    const QString cert = folder.file(QStringLiteral("cert.pem"));
    // The client connects to an IP address, and host name checking wants that address among the
    // certificate's alternative names. The certificate signs itself, so trusting it alone is
    // enough to complete the chain.
    const test::ToolRun openssl = test::runTool(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    ASSERT_TRUE(openssl.finished) << openssl.err.toStdString();
    ASSERT_EQ(openssl.exitCode, 0) << openssl.err.toStdString();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(cert);
    ASSERT_EQ(certificates.size(), 1);
    tls.setLocalCertificate(certificates[0]);
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    // This is the server's side: it asks for no certificate from the client. The client's own
    // checking is not affected.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    FakeSigningServer server(tls);
    server.answer(200, R"({"secure":true})");
    const SigningConfig config{u8s(server.base("https")), kKey};

    SigningClient client;
    SigningReply reply = callAndWait(client, config, QStringLiteral("/v1/requests/x"), "GET");
    EXPECT_FALSE(reply.result);
    EXPECT_EQ(reply.error, QStringLiteral("無法確認簽署服務的安全憑證（TLS），連線已中止"));
    // The handshake fails before any HTTP is sent, so the key has not left the client.
    EXPECT_TRUE(server.requests.isEmpty());

    // Client, server and address stay the same, so the added trust is the one thing that can
    // change the outcome.
    client.addTrustedCertificates(certificates);
    reply = callAndWait(client, config, QStringLiteral("/v1/requests/x"), "GET");
    ASSERT_TRUE(reply.result) << reply.error.toStdString();
    EXPECT_EQ((*reply.result)["secure"], true);
    // One request in all, which confirms again that the refused attempt delivered none.
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].headers.value("authorization"), QByteArray("Bearer ") + kKey);
}

TEST(SigningClientTest, ASilentServiceTimesOutAndAHugeAnswerIsRefused)
{
    FakeSigningServer server;
    // The last field makes the server take the request and stay silent.
    server.answer([](const FakeSigningServer::Request &) { return FakeSigningServer::Response{200, {}, {}, true}; });
    SigningClient client;
    client.setTimeout(300);
    SigningReply reply = callAndWait(client, {u8s(server.base()), kKey}, QStringLiteral("/v1/requests/x"), "GET");
    EXPECT_FALSE(reply.result);
    EXPECT_EQ(reply.error, QStringLiteral("簽署服務沒有回應，請稍後再試"));

    // Back to the normal limit, or the large answer below might be ended by the 300 ms and give
    // the wrong message.
    client.setTimeout(SigningClient::kTimeoutMs);
    // Ten bytes over the limit, so the size is what gets it refused and not its content alone.
    server.answer(200, QByteArray(SigningClient::kMaxBody + 10, ' '));
    reply = callAndWait(client, {u8s(server.base()), kKey}, QStringLiteral("/v1/requests/x"), "GET");
    EXPECT_FALSE(reply.result);
    EXPECT_EQ(reply.error, QStringLiteral("簽署服務的回應過大，已拒收"));
}

// --- online signing from the quote tab ---

TEST(OnlineSigning, ALinkForADraftSendsTheQuoteAndSavesAtOnce)
{
    Signing s;
    s.server.answer(200, R"({"id":"r-1","url":"https://sign.example/s/r-1","expiresAt":"2026-12-30T00:00:00.000Z"})");
    ui::QuoteTab *tab = s.openQuotes();
    ASSERT_NE(tab, nullptr);
    // An unsaved edit elsewhere in the case goes along with the save.
    s.m_view->draft()->patch([](CaseRecord &r) { r.title = "王宅（改）"; });
    // A copy, because pressing the button changes the quote's status and gives it a link.
    const Quote before = s.quote();
    // Built after the title edit and before the press, from the same draft the tab will use. The
    // body is compared byte for byte below, so both must start from the same state.
    const QByteArray expected =
        createSignRequest(&*s.store().settings(), "王小明", s.m_view->draft()->working(), before);
    s.press("createLink");

    ASSERT_EQ(s.server.requests.size(), 1);
    const auto &request = s.server.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/requests");
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(s.quote().status, "sent");
    ASSERT_TRUE(s.quote().signRequest);
    EXPECT_EQ(s.quote().signRequest->status, "pending");
    EXPECT_EQ(s.quote().signRequest->id, "r-1");
    const Json stored = s.stored();
    // The link is saved together with the whole draft, so the unsaved title reaches the disk and
    // the draft is no longer dirty.
    EXPECT_EQ(stored["title"], "王宅（改）");
    EXPECT_EQ(stored["quotes"][0]["signRequest"]["url"], "https://sign.example/s/r-1");
    EXPECT_FALSE(s.m_view->draft()->isDirty());
    // The link is copied without a further click, and the text offered for copying carries the
    // same address.
    EXPECT_EQ(s.services.clipboard, QStringLiteral("https://sign.example/s/r-1"));
    EXPECT_EQ(s.services.copyableTexts,
              (QStringList{"簽署連結已建立並複製，請貼到 LINE 傳給客戶：", "https://sign.example/s/r-1"}));
    // Pending: the link's own buttons instead of making another.
    EXPECT_FALSE(s.shown("createLink"));
    EXPECT_TRUE(s.shown("fetchResult") && s.shown("copyLink") && s.shown("revokeLink"));
}

TEST(OnlineSigning, TheRequestBodyIsCompactAndInProtocolOrder)
{
    Settings settings;
    settings.companyName = "青禾";
    CaseRecord record;
    record.id = "CVC-1";
    Quote quote;
    quote.number = "CVC-1-Q1";
    quote.title = "王宅";
    QuoteLine line = newQuoteLine();
    line.name = "安裝";
    line.spec = "";
    // A fraction shows that quantities are not cut to whole numbers: 1.5 × 1000 gives 1500, the
    // tax of 500 basis points (5 %) adds 75, and the total is 1575.
    line.quantity = 1.5;
    line.unitPrice = 1000;
    quote.items = {line};
    // Fills in the line total and the sums, which the body only repeats.
    quote = applyQuoteTotals(quote);
    // These settings have no quote defaults, so the company is written with its name alone.
    const QByteArray body = createSignRequest(&settings, "王小明", record, quote);
    EXPECT_EQ(QString::fromUtf8(body),
              QStringLiteral(R"({"company":{"name":"青禾"},"customerName":"王小明","caseId":"CVC-1","quote":{"number":"CVC-1-Q1",)"
                             R"("title":"王宅","items":[{"name":"安裝","spec":"","unit":"式","quantity":1.5,"unitPrice":1000,)"
                             R"("lineTotal":1500}],"discount":0,"taxRateBasisPoints":500,"subtotal":1500,"taxAmount":75,)"
                             R"("total":1575,"validUntil":null,"paymentTerms":"","notes":""},"terms":["我已詳閱本報價單的品項、規格、數量與金額",)"
                             R"("我同意本報價單所載之付款條件","我瞭解尺寸、材質與施作內容以最終確認為準"]})"));
    // Once quote defaults exist, all the contact fields are written, with the blank ones as empty
    // strings. Only the start is compared, since the rest was covered above.
    settings.quoteDefaults = defaultQuoteDefaults();
    settings.quoteDefaults->phone = "02-1234";
    EXPECT_TRUE(createSignRequest(&settings, "", record, quote)
                    .startsWith(R"({"company":{"name":"青禾","phone":"02-1234","address":"","taxId":"","bankInfo":""},"customerName":"")"));
    // The service reads it back with the same code and writes the same bytes, with or
    // without the contact details.
    for (const QByteArray &sent : {body, createSignRequest(&settings, "", record, quote)})
        EXPECT_EQ(QByteArray::fromStdString(serializeCompact(signDocumentJson(signDocumentFromJson(parseJson(sent.toStdString()))))),
                  sent);
}

TEST(OnlineSigning, ASentQuoteStaysSentAndFailuresAreSaid)
{
    // The server's address is given with a slash at its end, the form in which a user might enter
    // it.
    Signing s(true, QStringLiteral("/"));
    ui::QuoteTab *tab = s.openQuotes();
    // Sent before any link exists, so making one has to leave the status alone instead of moving
    // it on from draft.
    s.m_view->draft()->saveNow([](CaseRecord &r) { (*r.quotes)[0].status = "sent"; });
    s.server.answer(401, R"({"error":"unauthorized"})");
    s.press("createLink");
    EXPECT_EQ(s.server.requests.back().path, "/v1/requests"); // one slash, whatever the base ends in
    EXPECT_EQ(s.lastNotice(), QStringLiteral("簽署服務拒絕金鑰"));
    // A refused creation leaves no link behind, so the button stays and the second press can
    // succeed.
    EXPECT_FALSE(s.quote().signRequest);
    // An empty expiry is accepted and does not stop the link from being stored.
    s.server.answer(200, R"({"id":"r-2","url":"https://sign.example/s/r-2","expiresAt":""})");
    s.press("createLink");
    EXPECT_EQ(s.quote().status, "sent");
    EXPECT_EQ(s.quote().signRequest->id, "r-2");
    EXPECT_NE(tab, nullptr);
}

TEST(OnlineSigning, FetchingRecordsWhatTheServiceReports)
{
    // Known states have their own wording, while others are shown as the service wrote them.
    // "signed" is among the latter here because no signature came with it.
    const struct {
        const char *status;
        const char *notice;
    } cases[] = {
        {"pending", "客戶尚未簽署"},
        {"expired", "簽署連結已過期，請重新產生"},
        {"revoked", "簽署連結已撤銷"},
        {"signed", "signed"}, // without a signature object
        {"weird", "weird"},
    };
    for (const auto &c : cases) {
        // A new fixture for each case, so request counts and stored states start afresh.
        Signing s;
        s.server.answer(200, QStringLiteral(R"({"status":"%1"})").arg(QString::fromLatin1(c.status)).toUtf8());
        s.openQuotes();
        s.givePendingLink();
        s.press("fetchResult");
        ASSERT_EQ(s.server.requests.size(), 1);
        EXPECT_EQ(s.server.requests[0].method, "GET");
        EXPECT_EQ(s.server.requests[0].path, "/v1/requests/req_1-A");
        EXPECT_EQ(s.lastNotice(), QString::fromUtf8(c.notice));
        EXPECT_EQ(s.quote().signRequest->status, c.status);
        EXPECT_EQ(s.quote().status, "sent"); // never accepted without a signature
        // The reported state is saved at once, even one the program does not know.
        EXPECT_EQ(s.stored()["quotes"][0]["signRequest"]["status"], c.status);
        // Anything but pending offers a new link again.
        EXPECT_EQ(s.shown("createLink"), std::string(c.status) != "pending") << c.status;
    }
}

// An id from the service is a path segment: "." or ".." would move the request to
// another path ("/v1/requests/.." is "/v1"), so such ids are refused before anything
// goes out, and never stored from a create.
TEST(OnlineSigning, RequestIdsThatWouldChangeThePathAreRefused)
{
    // These cover steps to a parent or the same folder, no id, a further segment, the start of a
    // query, an encoded slash, a space and letters outside ASCII.
    for (const char *id : {"..", ".", "", "a/b", "a?b", "a%2F..", "r 1", "請求"}) {
        SCOPED_TRACE(id);
        {
            Signing s;
            s.openQuotes();
            // The bad id is put straight into the case, as if it had been stored earlier. Fetching
            // and revoking must therefore check it again, not only creation.
            s.givePendingLink(id);
            QApplication::processEvents();
            // Clicked directly and not through press(), as no request is expected to start and
            // there is nothing to wait for.
            QTest::mouseClick(s.m_tab->findChild<QPushButton *>(QStringLiteral("fetchResult")), Qt::LeftButton);
            QTest::mouseClick(s.m_tab->findChild<QPushButton *>(QStringLiteral("revokeLink")), Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_TRUE(s.services.questions.isEmpty()); // nothing to ask about
            // Every call to the service is counted as it is made, before anything is sent.
            EXPECT_EQ(s.services.signingCalls, 0);
            EXPECT_TRUE(s.server.requests.isEmpty());
            EXPECT_EQ(s.lastNotice(), QStringLiteral("簽署服務的回應格式有誤"));
            // The refusal leaves the stored link as it was.
            EXPECT_EQ(s.stored()["quotes"][0]["signRequest"]["status"], "pending");
        }
        if (*id == '\0')
            continue; // an empty id at creation has its own message
        // The second half goes the other way: the id arrives from the service in an otherwise
        // sound answer to a creation.
        Signing s;
        s.server.answer(200, QStringLiteral(R"({"id":"%1","url":"https://sign.example/s/x","expiresAt":""})")
                                 .arg(QString::fromUtf8(id))
                                 .toUtf8());
        s.openQuotes();
        s.press("createLink");
        EXPECT_EQ(s.lastNotice(), QStringLiteral("簽署服務的回應格式有誤"));
        // The request did go out here, but its answer is dropped whole: no link in the file and no
        // address on the clipboard.
        EXPECT_FALSE(s.stored()["quotes"][0].contains("signRequest"));
        EXPECT_TRUE(s.services.clipboard.isEmpty());
    }
}

TEST(OnlineSigning, ASignedResultBecomesTheAcceptedQuoteWithItsPicture)
{
    Signing s;
    s.server.answer(200, signedBody());
    s.openQuotes();
    s.givePendingLink();
    // A picture of that name is there already: the new one is numbered.
    s.data.write(QStringLiteral("cases/CVC-1_王小明/attachments/CVC-1-Q1_線上簽名_王小明.png"), "old");
    s.press("fetchResult");

    const Quote &q = s.quote();
    EXPECT_EQ(q.status, "accepted");
    ASSERT_TRUE(q.signature);
    EXPECT_EQ(q.signature->method, "line");
    EXPECT_EQ(q.signature->signerName, "王小明");
    EXPECT_EQ(q.signature->signedAt, "2026-09-10T07:04:05.000Z");
    EXPECT_EQ(q.signature->acceptedTerms, std::vector<std::string>{"我已詳閱"});
    EXPECT_EQ(q.signature->imagePath, "attachments/CVC-1-Q1_線上簽名_王小明_2.png");
    EXPECT_EQ(q.signRequest->status, "signed");
    const Json stored = s.stored();
    EXPECT_EQ(stored["quotedAmount"], q.total);
    EXPECT_EQ(stored["quotes"][0]["status"], "accepted");
    // The older file lies in the folder but was not recorded in the case, so only the new picture
    // is listed.
    ASSERT_EQ(stored["attachments"].size(), 1u);
    EXPECT_EQ(stored["attachments"][0]["note"], "CVC-1-Q1 線上簽名");
    EXPECT_EQ(stored["attachments"][0]["mimeType"], "image/png");
    // The picture is stored byte for byte as the service sent it.
    EXPECT_EQ(s.data.read(QStringLiteral("cases/CVC-1_王小明/attachments/CVC-1-Q1_線上簽名_王小明_2.png")), dotPng());
    // The notice is checked at its start and end. The time of day between them is left out,
    // because it may depend on the machine's time zone.
    EXPECT_TRUE(s.lastNotice().startsWith(QStringLiteral("CVC-1-Q1 客戶已於 2026/9/10 ")));
    EXPECT_TRUE(s.lastNotice().endsWith(QStringLiteral(" 線上簽署")));
    // A signed request has nothing left to fetch.
    EXPECT_FALSE(s.shown("fetchResult"));
}

TEST(OnlineSigning, AVoidedQuoteWithAPendingLinkCanStillBeSigned)
{
    Signing s;
    s.openQuotes();
    s.givePendingLink();
    s.m_view->draft()->saveNow([](CaseRecord &r) {
        (*r.quotes)[0].status = "void";
        // Voiding here also takes away the case's amount, so the check at the end shows that
        // signing puts it back from the quote's total.
        r.quotedAmount = std::nullopt;
    });
    // A link that is still pending keeps its buttons, since the customer can go on using it
    // whatever the quote's status.
    EXPECT_TRUE(s.shown("fetchResult") && s.shown("copyLink") && s.shown("revokeLink"));
    s.server.answer(200, signedBody());
    s.press("fetchResult");
    EXPECT_EQ(s.quote().status, "accepted");
    EXPECT_EQ(s.m_view->draft()->working().quotedAmount, std::optional<double>(s.quote().total));
}

// A picture that cannot be read is no signature: nothing is written, the quote stays unsigned.
TEST(OnlineSigning, ABadPictureFailsTheFetch)
{
    // Shared by the cases whose Base64 is sound but whose picture is refused.
    const QString undecodable = QStringLiteral("線上簽名圖已損壞，無法讀取；報價維持未簽署");
    // Each case gets one step further than the one before it, from text that is not Base64 to a
    // picture at fault only in its size. The short one declares two rows and holds one, and the
    // filter case uses 7 where PNG defines 0 to 4.
    const struct {
        const char *what;
        QByteArray base64;
        QString notice;
    } cases[] = {
        {"not Base64", "@@@", QStringLiteral("簽名圖資料有誤，無法解碼")},
        {"not a PNG", QByteArray("hello world").toBase64(), undecodable},
        // Sound chunks and checksums around image data that does not decode.
        {"image data that is not zlib", pngWithImageData(2, 2, "not a zlib stream").toBase64(), undecodable},
        {"rows cut short", pngWithImageData(2, 2, zlibStream(pngRows(2, 1))).toBase64(), undecodable},
        {"an unknown row filter", pngWithImageData(2, 2, zlibStream(pngRows(2, 2, 7))).toBase64(), undecodable},
        {"too wide to be a signature", pngWithImageData(5000, 1, zlibStream(pngRows(5000, 1))).toBase64(), undecodable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Signing s;
        // Put together as bytes, since the picture is already Base64 and needs no further
        // conversion.
        s.server.answer(200, QByteArray(R"({"status":"signed","signature":{"imageDataUrl":"data:image/png;base64,)") +
                                 c.base64 + R"(","signerName":"王"}})");
        s.openQuotes();
        s.givePendingLink();
        s.press("fetchResult");
        EXPECT_EQ(s.lastNotice(), c.notice);
        EXPECT_EQ(s.quote().status, "sent");
        // Still pending, so the user can fetch again once the service has a readable picture.
        EXPECT_EQ(s.quote().signRequest->status, "pending");
        EXPECT_FALSE(s.quote().signature);
        EXPECT_TRUE(s.m_view->draft()->working().attachments.empty());
        // Looks at the folder itself, as a file left there without an entry in the case would
        // escape the check above. It also passes if the folder was never made.
        EXPECT_TRUE(QDir(s.data.file(QStringLiteral("cases/CVC-1_王小明/attachments"))).isEmpty());
    }
    // The same making, with whole image data, is recorded.
    Signing s;
    // Built by the same helpers as the refused ones, which shows that those failed for their
    // faults and not for the way they were made.
    const QByteArray good = pngWithImageData(2, 2, zlibStream(pngRows(2, 2)));
    s.server.answer(200, QByteArray(R"({"status":"signed","signature":{"imageDataUrl":"data:image/png;base64,)") +
                             good.toBase64() + R"(","signerName":"王"}})");
    s.openQuotes();
    s.givePendingLink();
    s.press("fetchResult");
    EXPECT_EQ(s.quote().status, "accepted");
    EXPECT_EQ(s.data.read(QStringLiteral("cases/CVC-1_王小明/attachments/CVC-1-Q1_線上簽名_王.png")), good);
}

TEST(OnlineSigning, RevokingAsksFirstAndASignedRequestCannotBeRevoked)
{
    Signing s;
    s.openQuotes();
    s.givePendingLink();
    // The answer has to be set before the click, because the question comes up while the click is
    // handled.
    s.services.answerYesNo(false);
    QApplication::processEvents();
    QTest::mouseClick(s.m_tab->findChild<QPushButton *>(QStringLiteral("revokeLink")), Qt::LeftButton);
    // A "no" ends it before anything is sent.
    EXPECT_TRUE(s.server.requests.isEmpty());
    EXPECT_EQ(s.services.questions.back(), QStringLiteral("撤銷後客戶打開連結會看到「連結已撤銷」。確定？"));

    // The customer signed in the meantime. The link stays pending, so the signature can still be
    // fetched.
    s.server.answer(409, R"({"error":"already_signed"})");
    s.services.answerYesNo(true);
    s.press("revokeLink");
    EXPECT_EQ(s.lastNotice(), QStringLiteral("已簽署，無法撤銷"));
    EXPECT_EQ(s.quote().signRequest->status, "pending");

    // The service's empty object is enough, as the new state follows from the success and not from
    // the body.
    s.server.answer(200, "{}");
    s.services.answerYesNo(true);
    s.press("revokeLink");
    EXPECT_EQ(s.server.requests.back().method, "DELETE");
    EXPECT_EQ(s.lastNotice(), QStringLiteral("已撤銷簽署連結"));
    EXPECT_EQ(s.stored()["quotes"][0]["signRequest"]["status"], "revoked");
}

TEST(OnlineSigning, WhileARequestRunsItsQuotesButtonsWaitButCopyingDoesNot)
{
    Signing s;
    // A silent server keeps the request running, so the buttons can be looked at meanwhile.
    s.server.answer([](const FakeSigningServer::Request &) { return FakeSigningServer::Response{200, {}, {}, true}; });
    // Set on the client the application itself uses. Half a second ends the request soon, yet
    // leaves time for the checks and the copy click.
    s.services.signing.setTimeout(500);
    s.openQuotes();
    s.givePendingLink();
    QApplication::processEvents();
    QTest::mouseClick(s.m_tab->findChild<QPushButton *>(QStringLiteral("fetchResult")), Qt::LeftButton);
    QApplication::processEvents();
    // Buttons are looked up again after events have run, as the earlier pointers may no longer be
    // the ones on show.
    EXPECT_FALSE(s.m_tab->findChild<QPushButton *>(QStringLiteral("fetchResult"))->isEnabled());
    EXPECT_FALSE(s.m_tab->findChild<QPushButton *>(QStringLiteral("revokeLink"))->isEnabled());
    auto *copy = s.m_tab->findChild<QPushButton *>(QStringLiteral("copyLink"));
    EXPECT_TRUE(copy->isEnabled());
    // Copying needs only the stored address, so it works while the request is still out.
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(s.services.copyableTexts, (QStringList{"簽署連結：", "https://sign.example/s/req1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.m_tab->busyQuote().empty(); }, 5000));
    EXPECT_EQ(s.lastNotice(), QStringLiteral("簽署服務沒有回應，請稍後再試"));
    // The request failed without changing the link, so fetching is offered again.
    EXPECT_TRUE(s.m_tab->findChild<QPushButton *>(QStringLiteral("fetchResult"))->isEnabled());
}

TEST(OnlineSigning, WithSigningOffNothingGoesOut)
{
    Signing s(false);
    s.openQuotes();
    EXPECT_FALSE(s.shown("createLink"));
    // There is no button to press, so the action is called directly. It must check the setting
    // itself and not rely on the button being absent.
    s.m_tab->createLink(s.quote().id);
    EXPECT_EQ(s.lastNotice(), QStringLiteral("請先到設定頁啟用線上簽署"));
    // Stands for a link made before signing was turned off. Its buttons remain, but only copying
    // works without the service.
    s.givePendingLink();
    EXPECT_TRUE(s.shown("fetchResult") && s.shown("copyLink") && s.shown("revokeLink"));
    s.m_tab->fetchResult(s.quote().id);
    s.m_tab->revokeLink(s.quote().id); // no question either
    QApplication::processEvents();
    EXPECT_EQ(s.services.signingCalls, 0); // counted as a call is made, before anything is sent
    // Even a connection without a request would be counted here.
    EXPECT_EQ(s.server.connections, 0);
    s.m_tab->copyLink(s.quote().id);
    EXPECT_EQ(s.services.clipboard, QStringLiteral("https://sign.example/s/req1"));
}

TEST(OnlineSigning, TurningSigningOnMakesANewKeyAndOffRemovesIt)
{
    Signing s(false);
    s.open();
    s.store().enableSigning();
    // A copy, so the first key is still at hand after the settings change below.
    const std::optional<SigningConfig> on = signingConfig(&*s.store().settings());
    ASSERT_TRUE(on);
    EXPECT_EQ(on->apiKey.size(), 43u);
    // The anchors tie the whole key to 43 letters, digits, hyphens and underscores, which can go
    // into a header without escaping.
    EXPECT_EQ(QString::fromStdString(on->apiKey).contains(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$"))), true);
    EXPECT_EQ(on->serviceUrl, identity::signingServiceUrl);
    // Turning it on again while it is on also makes a new key, so the old one is not kept.
    s.store().enableSigning();
    EXPECT_NE(signingConfig(&*s.store().settings())->apiKey, on->apiKey);
    s.store().disableSigning();
    EXPECT_FALSE(s.store().settings()->signing.has_value());
    // The entry is gone from the file too, so the key does not linger on disk.
    EXPECT_FALSE(Json::parse(s.data.read(QStringLiteral("settings.json")).toStdString()).contains("signing"));
}

// --- in person ---

TEST(InPersonSigning, AStrokeANameAndThreeTicksSignTheQuote)
{
    // Online signing is off, which shows that signing in person does not depend on it.
    Signing s(false);
    ui::QuoteTab *tab = s.openQuotes();
    QApplication::processEvents();
    QTest::mouseClick(tab->findChild<QPushButton *>(QStringLiteral("signInPerson")), Qt::LeftButton);
    ui::InPersonSignatureDialog *dialog = tab->signatureDialog();
    ASSERT_NE(dialog, nullptr);
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("signerName"));
    EXPECT_TRUE(name->hasFocus());
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmSignature"));
    auto *clear = dialog->findChild<QPushButton *>(QStringLiteral("clearSignature"));
    const auto boxes = dialog->findChildren<QCheckBox *>(QStringLiteral("acknowledgement"));
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_FALSE(clear->isEnabled());

    // The spaces around the name are dropped later: both the stored name and the picture's file
    // name come without them.
    typeText(name, QStringLiteral(" 王小明 "));
    for (QCheckBox *b : boxes)
        b->setChecked(true);
    EXPECT_FALSE(confirm->isEnabled()); // nothing drawn yet

    ui::SignaturePad *pad = dialog->pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(30, 40));
    // The height goes in steps as x grows: x = 30 gives 70, x = 40 gives 40 and x = 70 gives 70
    // again. The line therefore zigzags between 40 and 70.
    for (int x = 30; x <= 200; x += 10)
        QTest::mouseMove(pad, QPoint(x, 40 + (x % 40)));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(200, 60));
    EXPECT_TRUE(pad->drawn());
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(confirm->isEnabled());
    // One missing tick is enough to block confirming, whatever else is in place.
    boxes[1]->setChecked(false);
    EXPECT_FALSE(confirm->isEnabled());
    boxes[1]->setChecked(true);
    // Clearing takes away the drawing but leaves name and ticks, so the new stroke below is all
    // that is needed to confirm again.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_FALSE(confirm->isEnabled());
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(pad, QPoint(120, 80));
    QTest::mouseMove(pad, QPoint(220, 60));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(220, 60));
    ASSERT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Lets queued work run, so that the dialog has gone before the tab is asked about it.
    QTest::qWait(0);
    EXPECT_EQ(tab->signatureDialog(), nullptr);

    const QString path = QStringLiteral("cases/CVC-1_王小明/attachments/CVC-1-Q1_簽名_王小明.png");
    const QImage picture = QImage::fromData(s.data.read(path), "PNG");
    ASSERT_FALSE(picture.isNull());
    // Counts the pixels that are not fully transparent. Enough of them show a stroke, while a
    // quarter of the area or more would mean that background or frame had been saved too.
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            inked += qAlpha(picture.pixel(x, y)) > 0;
    EXPECT_GT(inked, 50);
    EXPECT_LT(inked, picture.width() * picture.height() / 4); // strokes only: no border, no fill
    // The corner lies outside the strokes, so it shows that the background is transparent.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);

    const Json stored = s.stored();
    EXPECT_EQ(stored["quotes"][0]["status"], "accepted");
    EXPECT_EQ(stored["quotes"][0]["signature"]["method"], "in-person");
    EXPECT_EQ(stored["quotes"][0]["signature"]["signerName"], "王小明");
    EXPECT_EQ(stored["quotes"][0]["signature"]["imagePath"], "attachments/CVC-1-Q1_簽名_王小明.png");
    // One for each box that was ticked.
    EXPECT_EQ(stored["quotes"][0]["signature"]["acceptedTerms"].size(), 3u);
    // Signing in person sets the case's amount in the same way as an online signature does.
    EXPECT_EQ(stored["quotedAmount"], s.quote().total);
    EXPECT_EQ(stored["attachments"][0]["note"], "CVC-1-Q1 簽名");
    EXPECT_EQ(s.lastNotice(), QStringLiteral("CVC-1-Q1 已簽認並存檔"));
    EXPECT_FALSE(s.shown("signInPerson")); // accepted
}
