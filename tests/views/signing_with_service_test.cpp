// The quote tab against the real signing service on loopback.
#include "sign_database.h"
#include "signing_service.h"
#include "views/signing_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

using namespace corvane;
using corvane::test::dotPng;
using corvane::test::Signing;

namespace {

// The quote tab against the real signing service on loopback: the link it makes is signed
// on the service's page, and the next check records the customer's signature.
TEST(OnlineSigning, AQuoteIsSignedThroughTheRealService)
{
    QTemporaryDir dir;
    SystemClock clock;
    // Declared after the temporary directory, so it is destroyed before the directory and its
    // SQLite file are removed.
    service::SignDatabase database(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("signing.sqlite")),
                                   QStringLiteral("quote-tab"));
    service::ServiceOptions options;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The port really in
    // use comes from start(), and 0 from there stops the test.
    options.port = 0;
    service::SigningService signingService(options, database, clock);
    const quint16 port = signingService.start();
    ASSERT_NE(port, 0);

    Signing s(true, {}, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    s.openQuotes();
    s.press("createLink");
    ASSERT_TRUE(s.quote().signRequest) << s.lastNotice().toStdString();
    const SignRequest request = *s.quote().signRequest;
    EXPECT_EQ(s.quote().status, "sent");
    EXPECT_TRUE(QString::fromStdString(request.url).startsWith(QStringLiteral("http://127.0.0.1:%1/s/").arg(port)));

    // Asking before anyone has signed must give the "not signed yet" notice. This ties the
    // acceptance checked further down to the POST in between.
    s.press("fetchResult");
    EXPECT_EQ(s.lastNotice(), QStringLiteral("客戶尚未簽署"));

    // The customer signs on the page.
    const QByteArray png = dotPng();
    Json submission = Json::object();
    submission["signerName"] = "王小明";
    // The terms are taken from quoteAcknowledgements() rather than written out, so the submission
    // follows the list when its wording changes.
    submission["acceptedTerms"] = std::vector<std::string>(quoteAcknowledgements().begin(), quoteAcknowledgements().end());
    submission["imageDataUrl"] = "data:image/png;base64," + png.toBase64().toStdString();
    QNetworkAccessManager network;
    QNetworkRequest post{QUrl(QString::fromStdString(request.url) + QStringLiteral("/sign"))};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = network.post(post, QByteArray::fromStdString(serializeCompact(submission)));
    // The reply only advances while events are processed, which qWaitFor does between its checks.
    // A plain blocking wait here would never see it finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;

    s.press("fetchResult");
    const Quote &q = s.quote();
    EXPECT_EQ(q.status, "accepted");
    ASSERT_TRUE(q.signature);
    EXPECT_EQ(q.signature->method, "line");
    EXPECT_EQ(q.signature->signerName, "王小明");
    EXPECT_EQ(q.signature->imagePath, "attachments/CVC-1-Q1_線上簽名_王小明.png");
    // The signature keeps a path relative to the case folder, while this read starts at the data
    // root, hence the extra "cases/CVC-1_王小明/" in front. Comparing with the posted bytes shows the
    // image survived base64 and storage unchanged.
    EXPECT_EQ(s.data.read(QStringLiteral("cases/CVC-1_王小明/attachments/CVC-1-Q1_線上簽名_王小明.png")), png);
    EXPECT_EQ(s.stored()["quotedAmount"], q.total);
    EXPECT_TRUE(s.lastNotice().endsWith(QStringLiteral(" 線上簽署")));
}

} // namespace
