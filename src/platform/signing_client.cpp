/*
 * Sends one HTTP request to the signing service and turns whatever happens into a SigningReply or
 * a message for the user. The address is checked first, then the reply is watched for redirects,
 * size and total time by handlers that share one Outcome. A handler that stops the transfer
 * records its reason there, and the finished handler reads it before it looks at Qt's own error.
 */
#include "platform/signing_client.h"

#include "model/utf8.h"
#include "platform/network_rules.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace corvane {

namespace {

const QString kNoAnswer = QStringLiteral("簽署服務沒有回應，請稍後再試");

} // namespace

QString signingUrlProblem(const QString &url)
{
    switch (secureOrLoopback(url)) {
    case UrlVerdict::Allowed:
        return {};
    case UrlVerdict::Malformed:
        return QStringLiteral("簽署服務網址有誤，請到設定頁確認");
    case UrlVerdict::NotHttps:
        break;
    }
    return QStringLiteral("簽署服務網址必須以 https:// 開頭");
}

SigningClient::SigningClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Under this policy Qt follows a redirect only after redirectAllowed() is emitted, which the
    // handler in call() does for the same origin.
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

void SigningClient::addTrustedCertificates(const QList<QSslCertificate> &certificates)
{
    // Certificates add up over repeated calls, and call() passes the whole list along with each
    // new request.
    m_trusted += certificates;
    // Connections already made keep the trust they were made with.
    m_network->clearConnectionCache();
}

void SigningClient::call(const SigningConfig &config, const QString &path, const QByteArray &method,
                         const std::optional<QByteArray> &body, std::function<void(SigningReply)> done)
{
    const QString address = signingRequestUrl(config.serviceUrl, path);
    // The joined address is checked, not just the base URL, because that is where the key would
    // go. The refusal is queued, so done runs after call() has returned.
    if (const QString problem = signingUrlProblem(address); !problem.isEmpty()) {
        // Refused before any connection: the key goes nowhere.
        QMetaObject::invokeMethod(this, [done, problem] { done({std::nullopt, problem}); }, Qt::QueuedConnection);
        return;
    }
    const QUrl url(address, QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setRawHeader("authorization", "Bearer " + QByteArray::fromStdString(config.apiKey));
    request.setRawHeader("content-type", "application/json");
    applyRequestDefaults(request, m_timeoutMs, m_trusted);

    // An absent body and an empty one differ: an empty QByteArray still goes out as a body.
    QNetworkReply *reply = body ? m_network->sendCustomRequest(request, method, *body)
                                : m_network->sendCustomRequest(request, method);
    struct Outcome {
        QString refused; // set when we stopped the transfer ourselves
    };
    // Set refused before calling abort(), since abort() can run the finished handler before it
    // returns.
    auto outcome = std::make_shared<Outcome>();
    connect(reply, &QNetworkReply::redirected, reply, [reply, url, outcome](const QUrl &to) {
        // The authorization header would go along: only to the same origin.
        if (sameOrigin(url, to)) {
            emit reply->redirectAllowed();
            return;
        }
        outcome->refused = QStringLiteral("簽署服務把請求轉到其他網站，已拒絕");
        reply->abort();
    });
    // Exactly kMaxBody bytes pass and one more is refused. An earlier reason is kept.
    const auto tooLarge = [reply, outcome](qint64 size) {
        if (size > kMaxBody && outcome->refused.isEmpty()) {
            outcome->refused = QStringLiteral("簽署服務的回應過大，已拒收");
            reply->abort();
        }
    };
    // A declared length stops an oversized reply early; the downloadProgress handler below covers
    // replies that declare none.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            tooLarge(length.toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [tooLarge](qint64 received, qint64) { tooLarge(received); });
    limitDuration(reply, m_deadlineMs, [reply, outcome] {
        if (outcome->refused.isEmpty()) {
            outcome->refused = kNoAnswer;
            reply->abort();
        }
    });
    // TLS errors are never ignored: the reply ends with SslHandshakeFailedError.

    connect(reply, &QNetworkReply::finished, this, [reply, outcome, done] {
        reply->deleteLater();
        // Must come before the error tests: our own abort() also shows up as
        // OperationCanceledError and would be reported as a missing answer.
        if (!outcome->refused.isEmpty()) {
            done({std::nullopt, outcome->refused});
            return;
        }
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            done({std::nullopt, kNoAnswer});
            return;
        }
        if (error == QNetworkReply::SslHandshakeFailedError) {
            done({std::nullopt, QStringLiteral("無法確認簽署服務的安全憑證（TLS），連線已中止")});
            return;
        }
        // Qt reports a status such as 404 as an error too, but the service did answer, so the
        // status and body go on to signingReplyFromResponse.
        if (status.isValid()) {
            // The extra byte tells a body over the limit from one that just fits.
            const QByteArray bytes = reply->read(kMaxBody + 1);
            if (bytes.size() > kMaxBody) {
                done({std::nullopt, QStringLiteral("簽署服務的回應過大，已拒收")});
                return;
            }
            done(signingReplyFromResponse(status.toInt(), bytes));
            return;
        }
        done({std::nullopt, QStringLiteral("無法連線到簽署服務，請確認網路")});
    });
}

} // namespace corvane
