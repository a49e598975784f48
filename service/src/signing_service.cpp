/*
 * Answers the HTTP requests of the signing service: a client with a key creates, fetches and
 * revokes signing requests, and a customer opens a link and signs. Each request goes through
 * handleRequest(), where route() picks a handler and the Reply it gives, or an exception, becomes
 * one answer with shared headers. start() has to succeed first, since it opens the port and
 * settles the base of the links that create() hands out. The stored requests live in the database,
 * which other instances may change too, so handlers read them through findLive() and leave the
 * final word on signing and revoking to the database's marking calls.
 */
#include "signing_service.h"

#include "guarded_server.h"
#include "png_check.h"
#include "sign_database.h"
#include "sign_page.h"

#include "model/clock.h"
#include "model/errors.h"
#include "model/json.h"
#include "model/signing.h"
#include "model/utf8.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <sodium.h>

#include <array>

#include <stdexcept>

namespace corvane::service {

// What a handler wants sent, without touching the socket; handleRequest() alone writes it out.
// Several places fill it by position, so the order status, body, type, retryAfter must stay as it
// is.
struct SigningService::Reply {
    int status = 200;
    QByteArray body;
    QByteArray type = "application/json";
    // Seconds for the Retry-After header; 0 leaves the header out.
    int retryAfter = 0;

    static Reply json(int status, const Json &value)
    {
        return {status, QByteArray::fromStdString(serializeCompact(value)), "application/json", 0};
    }
    static Reply rateLimited(int retryAfter) { return {429, R"({"error":"rate_limited"})", "application/json", retryAfter}; }
    static Reply error(int status, const char *code)
    {
        Json value = Json::object();
        value["error"] = code;
        return json(status, value);
    }
    static Reply html(int status, const QByteArray &page) { return {status, page, "text/html; charset=utf-8", 0}; }
};

namespace {

// The LL makes every product with it 64-bit: 30 days are 2,592,000,000 ms, which a 32-bit int
// cannot hold.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// Pixels per side. It bounds the size the PNG header claims and is handed to the real decoder as
// well, so both checks in sign() agree.
constexpr int kMaxImageSide = 4096;
// The page may run only its own script and style sheet and send only to its own origin.
constexpr const char *kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// A random request id: 24 bytes (192 bits) as 32 URL-safe characters.
QByteArray newRequestId()
{
    // The bytes may start uninitialized because the next call fills all of them. 24 divides by 3,
    // so the Base64 comes out as exactly 32 characters with no padding.
    QByteArray bytes(24, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The shape of an id is decided by signRequestPath() alone, so links and routes cannot come to
// disagree about it.
bool wellFormedId(const QString &id)
{
    return signRequestPath(u8s(id)).has_value();
}

// UTC with milliseconds, whatever the server's time zone: 0 gives "1970-01-01T00:00:00.000Z".
std::string isoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// The status a fetch reports: a pending request past its time has expired.
const char *effectiveStatus(const StoredRequest &r, qint64 now)
{
    // Only a pending request can expire; one signed in time stays signed after expiresAt. The end
    // is exclusive: with expiresAt 1000, a request is pending at 999 and expired at 1000. The
    // stored status stays "pending", so expiry has to be worked out on every read.
    if (r.status == "pending" && now >= r.expiresAt)
        return "expired";
    if (r.status == "signed")
        return "signed";
    if (r.status == "revoked")
        return "revoked";
    return "pending";
}

// The CRC-32 that PNG chunks carry, one table lookup per byte. The inversions at the start and the
// end cancel between calls, so passing an earlier result as crc continues that checksum over the
// next piece.
quint32 crc32(const char *data, qsizetype size, quint32 crc = 0)
{
    // Built once, on the first call; C++ makes the initialization of a local static thread-safe.
    // Entry n is the remainder of the single byte n after eight shift steps in reflected bit
    // order, lowest bit first.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A whole PNG within the bounds: its signature, IHDR first with a sane size, every chunk
// whole with its checksum, and IEND last.
bool acceptablePng(const QByteArray &png)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature))
        return false;
    // Reads a big-endian number as PNG stores them. The quint8 cast comes first, because a plain
    // char of 0x80 or more may be negative and would spread its sign over the higher bytes. The
    // caller must have checked that four bytes are there.
    const auto be32 = [&](qsizetype at) {
        return (quint32(quint8(png[at])) << 24) | (quint32(quint8(png[at + 1])) << 16) |
               (quint32(quint8(png[at + 2])) << 8) | quint32(quint8(png[at + 3]));
    };
    qsizetype at = 8;
    bool first = true;
    // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum, so 12 bytes is the
    // smallest one possible. This test makes the reads of length and type stay inside the data.
    while (at + 12 <= png.size()) {
        // Held in 64 bits, so that a claimed length of 0xFFFFFFFF stays a large positive number
        // and fails the next test. In a file of 45 bytes with at = 8, the most a chunk may claim
        // is 45 - 8 - 12 = 25.
        const qint64 length = be32(at);
        if (length > png.size() - at - 12)
            return false;
        const QByteArray type = png.mid(at + 4, 4);
        if (first) {
            // An IHDR always has 13 bytes of data. With that and the length test passed, width at
            // at + 8 and height at at + 12 are known to be inside the file.
            if (type != "IHDR" || length != 13)
                return false;
            const quint32 width = be32(at + 8), height = be32(at + 12);
            if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
                return false;
            first = false;
        }
        // The checksum covers type and data but not the length field, hence the start at at + 4
        // and length + 4 bytes. It is stored right after the data.
        if (crc32(png.constData() + at + 4, length + 4) != be32(at + 8 + length))
            return false;
        // Steps over the whole chunk: an IHDR at 8 with 13 bytes of data puts the next chunk at 8
        // + 12 + 13 = 33.
        at += 12 + length;
        // Bytes after IEND make the file unacceptable, so nothing can be appended to the picture
        // and stored with it.
        if (type == "IEND")
            return at == png.size();
    }
    // Fewer than 12 bytes were left before an IEND came: the file is cut short.
    return false;
}

// A NUL inside a text: PostgreSQL refuses to store it, and no quote or name holds one.
bool holdsNul(const Json &json)
{
    if (json.is_string())
        return json.get_ref<const std::string &>().find('\0') != std::string::npos;
    if (json.is_structured())
        for (const auto &[key, value] : json.items())
            if (key.find('\0') != std::string::npos || holdsNul(value))
                return true;
    return false;
}

} // namespace

// Keeps its own copy of the options, since start() may fill in the public address, but only
// references to database and clock, which must outlive the service. The timer is set up here and
// runs only once start() has succeeded.
SigningService::SigningService(const ServiceOptions &options, SignDatabase &database, const Clock &clock,
                               QObject *parent)
    : QAbstractHttpServer(parent), m_options(options), m_database(database), m_clock(clock),
      m_keyLimit(options.keyRequestsPerMinute), m_addressLimit(options.addressRequestsPerMinute),
      m_createLimit(options.addressCreatesPerHour, 3600 * 1000),
      m_purgeTimer(new QTimer(this))
{
    m_purgeTimer->setInterval(options.purgeIntervalSeconds * 1000);
    // A failure is caught here because an exception must not leave a slot into Qt's event loop.
    connect(m_purgeTimer, &QTimer::timeout, this, [this] {
        // A database away for a moment: the next round deletes what this one could not.
        try {
            purge();
        } catch (const std::exception &failure) {
            qWarning("signing service: purge failed: %s", failure.what());
        }
    });
}

SigningService::~SigningService() = default;

// Throws when the TLS files cannot be read or parsed, and gives 0 when the address cannot be
// listened on, so a caller has to handle both.
quint16 SigningService::start()
{
    // Shared with the server object created below, so one set of limits covers the connections of
    // either kind of server.
    auto guard = std::make_shared<ConnectionGuard>(ConnectionGuard::Limits{
        .maxRequestBytes = m_options.maxBodyBytes + 64 * 1024, // room for the headers
        .maxBufferedBytes = m_options.maxBufferedBytes,
        .maxConnections = m_options.maxConnections,
        .maxPerAddress = m_options.maxConnectionsPerAddress,
        .proxyOnLoopback = m_options.behindProxy,
        .idleMs = m_options.idleMs,
        .headMs = m_options.headMs,
        .requestMs = m_options.requestMs,
    });
    QTcpServer *server = nullptr;
    if (!m_options.tlsCertificate.isEmpty()) {
        QFile certificateFile(m_options.tlsCertificate), keyFile(m_options.tlsKey);
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the TLS certificate or key");
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem);
        const QByteArray keyPem = keyFile.readAll();
        // QSslKey has to be told the algorithm and is null when the PEM holds another kind, so EC
        // is tried first and RSA second.
        QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
        if (chain.isEmpty() || key.isNull())
            throw std::runtime_error("the TLS certificate or key is not PEM");
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(chain);
        configuration.setPrivateKey(key);
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        server = new GuardedSslServer(guard, configuration, this);
    } else {
        server = new GuardedTcpServer(guard, this);
    }
    // The listening comes before bind(), so a failed server can simply be deleted here and is
    // never known to the HTTP layer.
    if (!server->listen(m_options.host, m_options.port)) {
        delete server;
        return 0;
    }
    bind(server);
    if (m_options.publicUrl.isEmpty()) {
        const QString host = m_options.host.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(m_options.host.toString())
                                 : m_options.host.toString();
        m_options.publicUrl = QStringLiteral("%1://%2:%3")
                                  .arg(m_options.tlsCertificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"),
                                       host)
                                  .arg(server->serverPort());
    }
    // One round at once, so that old data need not wait for the first interval. Unlike in the
    // timer, a database failure here reaches the caller of start().
    purge();
    m_purgeTimer->start();
    return server->serverPort();
}

// Uses the same cutoff as findLive(), so what is hidden from readers and what is due for deletion
// follow one rule. Change them together.
int SigningService::purge()
{
    return m_database.purgeCreatedUntil(now() - m_options.keepDays * kDayMs);
}

// A test of shape only, which says nothing about who holds the key. 32 bytes are 256 bits, and at
// 6 bits a character that takes 43 characters without padding. An empty key, as api() passes when
// the header is absent, fails on its length.
bool SigningService::wellFormedKey(const QByteArray &key)
{
    if (key.size() != 43)
        return false;
    for (const char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// The way handlers read a request. Empty means unknown or past its keeping time, and callers treat
// the two alike. With keepDays 30, a request created exactly 30 days ago is already gone.
std::optional<StoredRequest> SigningService::findLive(const QByteArray &id)
{
    // Past its keeping time it is gone, also before the next purge has deleted it.
    auto stored = m_database.find(id);
    if (stored && stored->createdAt <= now() - m_options.keepDays * kDayMs)
        return std::nullopt;
    return stored;
}

qint64 SigningService::now() const
{
    return m_clock.msecsSinceEpoch();
}

// The tenant is a keyed hash of the key, 32 bytes as 64 hex characters, so the database row holds
// no key itself. The same key gives the same tenant only while the pepper stays the same; with
// another pepper, existing requests would no longer match their keys.
QByteArray SigningService::tenantOf(const QByteArray &key) const
{
    const QByteArray pepper = m_database.keyPepper();
    unsigned char hash[32];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char *>(key.constData()),
                       static_cast<unsigned long long>(key.size()),
                       reinterpret_cast<const unsigned char *>(pepper.constData()), static_cast<size_t>(pepper.size()));
    return QByteArray(reinterpret_cast<const char *>(hash), sizeof hash).toHex();
}

QByteArray SigningService::clientAddress(const QHttpServerRequest &request) const
{
    const QHostAddress peer = request.remoteAddress();
    // The forwarded header counts only when the connection comes from this machine and a proxy is
    // configured; otherwise any client could choose its own address and with it its own rate
    // limit.
    if (m_options.behindProxy && peer.isLoopback()) {
        const QList<QByteArray> hops = request.value("x-forwarded-for").split(',');
        // A proxy appends the peer it saw, so of "a, b" only b comes from the nearest proxy, while
        // a may be whatever the client sent. A missing header splits into one empty entry, which
        // does not parse, and the peer's own address is used.
        const QByteArray last = hops.last().trimmed();
        if (QHostAddress address; address.setAddress(QString::fromLatin1(last)))
            return addressSubject(address);
    }
    return addressSubject(peer);
}

// Whatever a handler throws becomes a 503, with the details in the log only. The status line,
// headers and body must be written in this order.
bool SigningService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Reply reply;
    try {
        reply = route(request);
    } catch (const std::exception &failure) {
        qWarning("signing service: %s", failure.what());
        reply = Reply::error(503, "unavailable");
    }
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    const bool close = request.value("connection").toLower().contains("close");
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.type);
    // Measured on the reply's body even for HEAD, which must announce the length a GET would have.
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    responder.writeHeader("Content-Security-Policy", kPagePolicy);
    if (reply.retryAfter > 0)
        responder.writeHeader("Retry-After", QByteArray::number(reply.retryAfter));
    // Served over TLS directly, the browser is told to keep to it (a proxy says it itself).
    if (!m_options.tlsCertificate.isEmpty())
        responder.writeHeader("Strict-Transport-Security", "max-age=31536000");
    if (close)
        responder.writeHeader("Connection", "close");
    // HEAD: the headers of the same answer, and no body after them.
    responder.writeBody(head ? QByteArray() : reply.body);
    if (close)
        socket->disconnectFromHost();
    // True tells Qt that the request has been answered; false would make it call missingHandler().
    return true;
}

// Takes the same way, so that a request arriving here gets the same routing and headers.
void SigningService::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    handleRequest(request, socket);
}

// Order matters little between the branches, but the address limit in the /s/ branch stands before
// any database work. parts.value(i) gives an empty string past the end, so short paths such as "/"
// fall through to the 404 page.
SigningService::Reply SigningService::route(const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    // "/s/{id}/" would load the page's files from the wrong folder: only exact paths.
    if (path.size() > 1 && path.endsWith(u'/'))
        return Reply::html(404, closedSignPage(QStringLiteral("找不到此頁"), QStringLiteral("請確認連結是否完整。")));
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    auto method = request.method();
    if (method == QHttpServerRequest::Method::Head)
        method = QHttpServerRequest::Method::Get;
    if (parts.value(0) == QLatin1String("v1") && parts.value(1) == QLatin1String("requests"))
        return api(request, parts);
    if (parts.value(0) == QLatin1String("healthz") && parts.size() == 1) {
        // Healthy only with the database answering, so that a load balancer looks elsewhere.
        if (!m_database.ping())
            return Reply::error(503, "unavailable");
        return Reply::json(200, Json{{"ok", true}});
    }
    if (parts.value(0) == QLatin1String("static") && parts.size() == 2 && method == QHttpServerRequest::Method::Get) {
        if (const auto asset = signPageAsset(parts[1]))
            return {200, asset->first, asset->second, 0};
    }
    if (parts.value(0) == QLatin1String("s") && (parts.size() == 2 || parts.size() == 3) && wellFormedId(parts[1])) {
        const QByteArray address = clientAddress(request);
        // The same limiter and key as in api(), so page views, submits and API calls from one
        // address draw on one budget.
        if (!m_addressLimit.allow("address:" + address, now())) {
            const int retry = m_addressLimit.retryAfter("address:" + address, now());
            // The page's submit reads JSON; a person opening the link reads a page.
            if (method == QHttpServerRequest::Method::Post)
                return Reply::rateLimited(retry);
            return Reply{429, closedSignPage(QStringLiteral("操作太頻繁"), QStringLiteral("請稍候一分鐘再試。")),
                         "text/html; charset=utf-8", retry};
        }
        if (parts.size() == 2 && method == QHttpServerRequest::Method::Get)
            return showPage(parts[1].toLatin1());
        if (parts.size() == 3 && parts[2] == QLatin1String("sign") && method == QHttpServerRequest::Method::Post)
            return sign(request, parts[1].toLatin1());
    }
    return Reply::html(404, closedSignPage(QStringLiteral("找不到此頁"), QStringLiteral("請確認連結是否完整。")));
}

// Checks run from key to address limit to tenant limit, and only then is the path or the database
// looked at. HEAD counts as GET; handleRequest() drops the body.
SigningService::Reply SigningService::api(const QHttpServerRequest &request, const QStringList &parts)
{
    const QByteArray authorization = request.value("authorization");
    const QByteArray key = authorization.startsWith("Bearer ") ? authorization.mid(7) : QByteArray();
    if (!wellFormedKey(key))
        return Reply::error(401, "unauthorized");
    const QByteArray tenant = tenantOf(key);
    const qint64 t = now();
    const QByteArray address = "address:" + clientAddress(request);
    // The address first: one refused there adds no entry per key it tries.
    if (!m_addressLimit.allow(address, t))
        return Reply::rateLimited(m_addressLimit.retryAfter(address, t));
    if (!m_keyLimit.allow("key:" + tenant, t))
        return Reply::rateLimited(m_keyLimit.retryAfter("key:" + tenant, t));
    auto method = request.method();
    if (method == QHttpServerRequest::Method::Head)
        method = QHttpServerRequest::Method::Get;
    if (parts.size() == 2) {
        if (method == QHttpServerRequest::Method::Post)
            return create(request, tenant);
        return Reply::error(405, "method_not_allowed");
    }
    if (parts.size() != 3 || !wellFormedId(parts[2]))
        return Reply::error(404, "not_found");
    const QByteArray id = parts[2].toLatin1();
    if (method == QHttpServerRequest::Method::Get)
        return fetch(id, tenant);
    if (method == QHttpServerRequest::Method::Delete)
        return revoke(id, tenant);
    return Reply::error(405, "method_not_allowed");
}

SigningService::Reply SigningService::create(const QHttpServerRequest &request, const QByteArray &tenant)
{
    const QByteArray body = request.body();
    // The smaller of the two limits applies, since a quote has its own bound besides the one for
    // every body.
    if (body.size() > std::min(m_options.maxBodyBytes, m_options.maxQuoteBytes))
        return Reply::error(413, "body_too_large");
    // Every well-formed key is a tenant: each may keep only so many open links.
    if (m_database.countPending(tenant, now()) >= m_options.maxPendingPerKey)
        return Reply::error(429, "too_many_pending");
    Json json;
    try {
        json = parseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    } catch (const std::exception &) {
        return Reply::error(400, "invalid_json");
    }
    if (holdsNul(json))
        return Reply::json(400, Json{{"error", "invalid_request"}, {"message", "NUL in a text"}});
    SignDocument document;
    try {
        document = signDocumentFromJson(json);
    } catch (const AppError &problem) {
        Json answer = Json::object();
        answer["error"] = "invalid_request";
        answer["message"] = u8s(problem.message());
        return Reply::json(400, answer);
    }
    // The customer must tick the terms to sign, so a request needs at least one; more than ten are
    // refused.
    if (document.terms.empty() || document.terms.size() > 10)
        return Reply::json(400, Json{{"error", "invalid_request"}, {"message", "terms"}});
    // Counted once the request would be kept, so that a client's mistakes do not use it up.
    const QByteArray creator = "creates:" + clientAddress(request);
    if (!m_createLimit.allow(creator, now()))
        return Reply::rateLimited(m_createLimit.retryAfter(creator, now()));
    StoredRequest stored;
    stored.id = newRequestId();
    stored.tenant = tenant;
    // Kept as the service read it, so that nothing the page shows went around the check.
    stored.document = QByteArray::fromStdString(serializeCompact(signDocumentJson(document)));
    stored.createdAt = now();
    // Taken from createdAt and not from a second look at the clock, so the two are exactly
    // linkDays apart: 14 days are 1,209,600,000 ms.
    stored.expiresAt = stored.createdAt + m_options.linkDays * kDayMs;
    stored.status = "pending";
    m_database.insert(stored);
    Json answer = Json::object();
    answer["id"] = stored.id.toStdString();
    answer["url"] = u8s(m_options.publicUrl + QStringLiteral("/s/") + QString::fromLatin1(stored.id));
    answer["expiresAt"] = isoTime(stored.expiresAt);
    answer["status"] = "pending";
    return Reply::json(201, answer);
}

SigningService::Reply SigningService::fetch(const QByteArray &id, const QByteArray &tenant)
{
    const auto stored = findLive(id);
    // Another tenant's request gets the same answer as an unknown id, so a key cannot be used to
    // find out which ids exist.
    if (!stored || stored->tenant != tenant)
        return Reply::error(404, "not_found");
    Json answer = Json::object();
    answer["id"] = id.toStdString();
    answer["status"] = effectiveStatus(*stored, now());
    answer["createdAt"] = isoTime(stored->createdAt);
    answer["expiresAt"] = isoTime(stored->expiresAt);
    if (stored->status == "signed")
        answer["signature"] = parseJson(stored->signature.toStdString());
    return Reply::json(200, answer);
}

SigningService::Reply SigningService::revoke(const QByteArray &id, const QByteArray &tenant)
{
    const auto stored = findLive(id);
    if (!stored || stored->tenant != tenant)
        return Reply::error(404, "not_found");
    // False means that nothing was changed, and only a second look tells why. A request already
    // revoked, or gone by now, still answers 200, so a client may repeat the call without harm.
    if (!m_database.markRevoked(id, tenant)) {
        // Signed (perhaps a moment ago, through another instance), or revoked before.
        const auto now = findLive(id);
        if (now && now->status == "signed")
            return Reply::error(409, "already_signed");
    }
    return Reply::json(200, Json{{"id", id.toStdString()}, {"status", "revoked"}});
}

SigningService::Reply SigningService::showPage(const QByteArray &id)
{
    const auto stored = findLive(id);
    if (!stored)
        return Reply::html(404, closedSignPage(QStringLiteral("找不到此簽署連結"),
                                               QStringLiteral("連結可能有誤，或資料已超過保存期限而刪除。請向店家確認。")));
    const SignDocument document = signDocumentFromJson(parseJson(stored->document.toStdString()));
    // Copied into a std::string so that the comparisons below look at the text; two const char
    // pointers would be compared by address.
    const std::string status = effectiveStatus(*stored, now());
    if (status == "signed")
        return Reply::html(200, signedSignPage(document, onlineSignatureFromJson(parseJson(stored->signature.toStdString()))));
    if (status == "revoked")
        return Reply::html(410, closedSignPage(QStringLiteral("連結已撤銷"), QStringLiteral("店家已撤銷這個簽署連結。如有疑問請直接聯絡店家。")));
    if (status == "expired")
        return Reply::html(410, closedSignPage(QStringLiteral("連結已過期"), QStringLiteral("這個簽署連結已超過有效期限，請向店家索取新的連結。")));
    return Reply::html(200, pendingSignPage(document, stored->expiresAt));
}

// The cheap checks come first and the decoding of the picture last. The status read at the start
// is only a first look, since markSigned() decides at the end.
SigningService::Reply SigningService::sign(const QHttpServerRequest &request, const QByteArray &id)
{
    const QByteArray body = request.body();
    if (body.size() > m_options.maxBodyBytes)
        return Reply::error(413, "body_too_large");
    const auto stored = findLive(id);
    if (!stored)
        return Reply::error(404, "not_found");
    const std::string status = effectiveStatus(*stored, now());
    if (status == "signed")
        return Reply::error(409, "already_signed");
    if (status != "pending")
        return Reply::error(410, status == "revoked" ? "revoked" : "expired");
    Json json;
    try {
        json = parseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    } catch (const std::exception &) {
        return Reply::error(400, "invalid_json");
    }
    if (!json.is_object())
        return Reply::error(400, "invalid_json");
    if (holdsNul(json))
        return Reply::error(400, "invalid_name");
    const OnlineSignature submitted = onlineSignatureFromJson(json);
    // Trimmed before it is measured and stored, so a name of spaces counts as empty. The limit
    // counts UTF-16 units, so a character outside the basic plane counts as two.
    const QString name = qs(submitted.signerName).trimmed();
    if (name.isEmpty() || name.size() > 80)
        return Reply::error(400, "invalid_name");
    const SignDocument document = signDocumentFromJson(parseJson(stored->document.toStdString()));
    // Every term of the quote must be agreed to, as the page shows them.
    if (submitted.acceptedTerms != document.terms)
        return Reply::error(400, "terms_not_accepted");
    static const std::string prefix = "data:image/png;base64,";
    if (submitted.imageDataUrl.compare(0, prefix.size(), prefix) != 0)
        return Reply::error(400, "invalid_image");
    QByteArray png;
    try {
        png = decodeImageDataUrl(submitted.imageDataUrl);
    } catch (const AppError &) {
        return Reply::error(400, "invalid_image");
    }
    if (png.size() > m_options.maxImageBytes)
        return Reply::error(413, "image_too_large");
    // The walk over the chunks comes first, so the decoder only sees files whose structure,
    // checksums and claimed size have passed.
    if (!acceptablePng(png) || !decodesAsPng(png, kMaxImageSide))
        return Reply::error(400, "invalid_image");
    // Built anew rather than stored as submitted: the picture is encoded again from the checked
    // bytes, the time is the service's own, and the terms are those of the stored quote.
    OnlineSignature signature;
    signature.imageDataUrl = prefix + png.toBase64().toStdString();
    signature.signerName = u8s(name);
    signature.signedAt = isoTime(now());
    signature.acceptedTerms = document.terms;
    const QByteArray signatureJson = QByteArray::fromStdString(serializeCompact(onlineSignatureJson(signature)));
    // The status may have changed since the first look, so the result of this call has to be
    // checked before success is reported.
    if (!m_database.markSigned(id, signatureJson, now())) {
        // Changed in between, perhaps through another instance: say what it became.
        const auto again = findLive(id);
        if (!again)
            return Reply::error(404, "not_found");
        const std::string became = effectiveStatus(*again, now());
        return became == "signed" ? Reply::error(409, "already_signed") : Reply::error(410, became == "revoked" ? "revoked" : "expired");
    }
    return Reply::json(200, Json{{"status", "signed"}, {"signedAt", signature.signedAt}});
}

} // namespace corvane::service
