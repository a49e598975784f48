#include "platform/network_rules.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace corvane {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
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
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
            return UrlVerdict::Allowed;
    }
    return UrlVerdict::NotHttps;
}

void applyRequestDefaults(QNetworkRequest &request, int timeoutMs, const QList<QSslCertificate> &trusted)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(timeoutMs);
    if (request.url().scheme() == u"https") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!trusted.isEmpty())
            tls.addCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }
}

} // namespace corvane
