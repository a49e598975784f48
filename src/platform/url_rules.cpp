/*
 * Decides which URLs the program may contact and whether two URLs share an origin, working on the
 * parsed text alone.
 */
#include "platform/url_rules.h"

#include <QHostAddress>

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
        // QHostAddress parses literals without a DNS lookup; other names are not loopback.
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
            return UrlVerdict::Allowed;
    }
    return UrlVerdict::NotHttps;
}

} // namespace corvane
