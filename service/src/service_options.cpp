#include "service_options.h"

#include <QUrl>

namespace corvane::service {

QString serviceUsage()
{
    return QStringLiteral(
        "corvane-signing-service [options]\n"
        "  --listen HOST:PORT          address to listen on (default 127.0.0.1:8480)\n"
        "  --database sqlite:PATH      SQLite file (default sqlite:signing.sqlite)\n"
        "  --database postgresql://USER:PASSWORD@HOST:PORT/DATABASE\n"
        "  --public-url URL            base of the links handed out (https://sign.example.tw)\n"
        "  --tls-certificate PATH      PEM certificate chain: serve HTTPS directly\n"
        "  --tls-key PATH              PEM private key of that certificate\n"
        "  --behind-proxy              take the client address from X-Forwarded-For of a local proxy\n"
        "  --link-days N               days a link can be signed (default 14)\n"
        "  --keep-days N               days before a request is deleted (default 90)\n"
        "  --max-body-bytes N          largest request body (default 2097152)\n"
        "  --max-image-bytes N         largest signature picture (default 1048576)\n"
        "  --key-rate N                requests per minute per key (default 120)\n"
        "  --address-rate N            requests per minute per client address (default 300)\n"
        "  --address-creates N         links made per hour per client address (default 60)\n"
        "  --purge-interval-seconds N  how often expired data is deleted (default 3600)\n"
        "  --max-quote-bytes N         largest create request (default 262144)\n"
        "  --max-pending-per-key N     open links one key may have (default 1000)\n"
        "  --max-connections N         open connections in all (default 512)\n"
        "  --max-connections-per-address N   at most a 64th of --max-connections (default 8)\n"
        "  --max-buffered-bytes N      requests still arriving, all connections together (default 134217728)\n"
        "  --idle-seconds N            close a connection idle this long (default 30)\n"
        "  --head-seconds N            longest time for a request line and headers (default 10)\n"
        "  --request-seconds N         longest time for one request to arrive (default 60)\n"
        "The database can also come from the environment's CORVANE_SIGNING_DATABASE.\n");
}

namespace {

std::optional<qint64> positive(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::variant<ServiceOptions, QString> parseServiceOptions(const QStringList &arguments)
{
    ServiceOptions o;
    if (const QString fromEnvironment = qEnvironmentVariable("CORVANE_SIGNING_DATABASE"); !fromEnvironment.isEmpty())
        o.database = fromEnvironment;
    for (int i = 1; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        const bool flag = name == QLatin1String("--behind-proxy");
        if (!flag) {
            if (const int eq = name.indexOf(u'='); eq > 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return QStringLiteral("%1 needs a value").arg(name);
            }
        }
        const auto number = [&](auto &target) -> bool {
            const auto n = positive(value);
            if (!n || *n > std::numeric_limits<std::remove_reference_t<decltype(target)>>::max())
                return false;
            target = static_cast<std::remove_reference_t<decltype(target)>>(*n);
            return true;
        };
        bool ok = true;
        if (flag) {
            o.behindProxy = true;
        } else if (name == QLatin1String("--listen")) {
            const int colon = value.lastIndexOf(u':');
            const auto port = positive(value.mid(colon + 1));
            QString host = value.left(colon);
            if (host.startsWith(u'[') && host.endsWith(u']'))
                host = host.mid(1, host.size() - 2);
            ok = colon > 0 && port && *port <= 65535 && o.host.setAddress(host);
            if (ok)
                o.port = static_cast<quint16>(*port);
        } else if (name == QLatin1String("--database")) {
            ok = value.startsWith(QLatin1String("sqlite:")) || value.startsWith(QLatin1String("postgresql://")) ||
                 value.startsWith(QLatin1String("postgres://"));
            o.database = value;
        } else if (name == QLatin1String("--public-url")) {
            const QUrl url(value, QUrl::StrictMode);
            ok = url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
                 !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
            o.publicUrl = value.endsWith(u'/') ? value.chopped(1) : value;
        } else if (name == QLatin1String("--tls-certificate")) {
            o.tlsCertificate = value;
        } else if (name == QLatin1String("--tls-key")) {
            o.tlsKey = value;
        } else if (name == QLatin1String("--link-days")) {
            ok = number(o.linkDays);
        } else if (name == QLatin1String("--keep-days")) {
            ok = number(o.keepDays);
        } else if (name == QLatin1String("--max-body-bytes")) {
            ok = number(o.maxBodyBytes);
        } else if (name == QLatin1String("--max-image-bytes")) {
            ok = number(o.maxImageBytes);
        } else if (name == QLatin1String("--key-rate")) {
            ok = number(o.keyRequestsPerMinute);
        } else if (name == QLatin1String("--address-rate")) {
            ok = number(o.addressRequestsPerMinute);
        } else if (name == QLatin1String("--address-creates")) {
            ok = number(o.addressCreatesPerHour);
        } else if (name == QLatin1String("--max-buffered-bytes")) {
            ok = number(o.maxBufferedBytes);
        } else if (name == QLatin1String("--purge-interval-seconds")) {
            // Its timer counts milliseconds in an int.
            ok = number(o.purgeIntervalSeconds) && o.purgeIntervalSeconds <= std::numeric_limits<int>::max() / 1000;
        } else if (name == QLatin1String("--max-quote-bytes")) {
            ok = number(o.maxQuoteBytes);
        } else if (name == QLatin1String("--max-pending-per-key")) {
            ok = number(o.maxPendingPerKey);
        } else if (name == QLatin1String("--max-connections")) {
            ok = number(o.maxConnections);
        } else if (name == QLatin1String("--max-connections-per-address")) {
            ok = number(o.maxConnectionsPerAddress);
        } else if (name == QLatin1String("--idle-seconds")) {
            ok = number(o.idleMs) && o.idleMs <= std::numeric_limits<int>::max() / 1000;
            o.idleMs *= 1000;
        } else if (name == QLatin1String("--head-seconds")) {
            ok = number(o.headMs) && o.headMs <= std::numeric_limits<int>::max() / 1000;
            o.headMs *= 1000;
        } else if (name == QLatin1String("--request-seconds")) {
            ok = number(o.requestMs) && o.requestMs <= std::numeric_limits<int>::max() / 1000;
            o.requestMs *= 1000;
        } else {
            return QStringLiteral("unknown option %1\n\n%2").arg(name, serviceUsage());
        }
        if (!ok)
            return QStringLiteral("%1: cannot use \"%2\"").arg(name, value);
    }
    if (o.tlsCertificate.isEmpty() != o.tlsKey.isEmpty())
        return QStringLiteral("--tls-certificate and --tls-key go together");
    // A few addresses together must not be able to take every place.
    if (qint64(o.maxConnectionsPerAddress) * 64 > o.maxConnections)
        return QStringLiteral("--max-connections-per-address may be at most a 64th of --max-connections (%1)")
            .arg(std::max(1, o.maxConnections / 64));
    if (o.headMs > o.requestMs)
        return QStringLiteral("--head-seconds must not be longer than --request-seconds");
    if (o.keepDays < o.linkDays)
        return QStringLiteral("--keep-days must not be shorter than --link-days");
    return o;
}

} // namespace corvane::service
