/*
 * Decides which URLs may be contacted and bounds how requests behave. sameOrigin and
 * secureOrLoopback judge URLs without network traffic, and applyRequestDefaults prepares a request
 * before it is sent. The two timer functions then watch a running reply and only call back; ending
 * the transfer is left to the callback.
 */
#include "platform/network_rules.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace corvane {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // A missing port counts as the scheme's default, so https without a port equals https with
    // 443.
    const int defaultPort = a.scheme() == u"https" ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort) == b.port(defaultPort);
}

UrlVerdict secureOrLoopback(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return UrlVerdict::Malformed;
    if (parsed.scheme() == u"https")
        return UrlVerdict::Allowed;
    if (parsed.scheme() == u"http") {
        const QString host = parsed.host();
        // QHostAddress parses literal addresses and does no lookup, so a name that merely resolves
        // to loopback is refused.
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
            return UrlVerdict::Allowed;
    }
    return UrlVerdict::NotHttps;
}

void applyRequestDefaults(QNetworkRequest &request, int timeoutMs, const QList<QSslCertificate> &trusted)
{
    // Each redirect waits for the caller's approval, which is where a check on the new URL
    // belongs.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Limits time without progress, not total time; limitDuration covers the latter.
    request.setTransferTimeout(timeoutMs);
    // Set the request's URL before calling, or the TLS settings are skipped. The given
    // certificates extend the default authorities.
    if (request.url().scheme() == u"https") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!trusted.isEmpty())
            tls.addCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }
}

void limitDuration(QNetworkReply *reply, int totalMs, std::function<void()> expired)
{
    // As a child of the reply, the timer dies with it and cannot fire on a deleted reply.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, expired = std::move(expired)] {
        if (!reply->isFinished())
            expired();
    });
    timer->start(totalMs);
}

void requireMinimumRate(QNetworkReply *reply, qint64 minBytesPerSecond, int windowMs, std::function<void()> slow)
{
    struct Count {
        qint64 received = 0;
        qint64 atWindowStart = 0;
    };
    auto count = std::make_shared<Count>();
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [count](qint64 received, qint64) { count->received = received; });
    auto *timer = new QTimer(reply);
    // At 1000 bytes per second and a 5000 ms window, each window must bring 5000 bytes.
    const qint64 needed = minBytesPerSecond * windowMs / 1000;
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timer, count, needed, slow = std::move(slow)] {
        if (reply->isFinished())
            return timer->stop();
        if (count->received - count->atWindowStart < needed) {
            // Stopped first, so slow runs at most once.
            timer->stop();
            slow();
            return;
        }
        count->atWindowStart = count->received;
    });
    timer->start(windowMs);
}

} // namespace corvane
