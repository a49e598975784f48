#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <variant>

namespace corvane::service {

// How one service instance runs; every limit is a setting so that a shop, a test or a
// load run can choose its own.
struct ServiceOptions {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8480;
    // "sqlite:PATH" or "postgresql://user:password@host:port/database"; without
    // --database, the environment's CORVANE_SIGNING_DATABASE (keeps a password out of the
    // process list).
    QString database = QStringLiteral("sqlite:signing.sqlite");
    // The base of the links handed out; the links are this followed by "/s/{id}". Empty:
    // this instance's own address.
    QString publicUrl;
    QString tlsCertificate;
    QString tlsKey;
    int linkDays = 14;       // a link can be signed this long after creation
    int keepDays = 90;       // everything of a request is deleted this long after creation
    qint64 maxBodyBytes = 2 * 1024 * 1024;
    qint64 maxImageBytes = 1024 * 1024;
    qint64 maxQuoteBytes = 256 * 1024; // a create request: a quote's text, no pictures
    int maxPendingPerKey = 1000;       // open links a key may have at once
    int maxConnections = 512;
    // At most a sixty-fourth of maxConnections: sixteen addresses hold a quarter at most.
    int maxConnectionsPerAddress = 8;
    int idleMs = 30000;    // a connection with nothing moving is closed
    int headMs = 10000;    // the longest a request line and its headers may take
    int requestMs = 60000; // the longest one request may take to arrive
    int keyRequestsPerMinute = 120;
    int addressRequestsPerMinute = 300;
    // Every well-formed key is a tenant of its own, so a fresh key per request escapes the
    // per-key caps: links made from one address are counted apart, as each is kept for
    // keepDays.
    int addressCreatesPerHour = 60;
    // Requests still arriving, on every connection together: above it, new bytes are
    // refused with 503 instead of held in memory.
    qint64 maxBufferedBytes = 128 * 1024 * 1024;
    // Behind a reverse proxy on this machine: the client's address is the last one the
    // proxy adds to X-Forwarded-For, trusted only when the peer is loopback.
    bool behindProxy = false;
    int purgeIntervalSeconds = 3600;
};

// The options of the command line, or the reason they cannot be used.
std::variant<ServiceOptions, QString> parseServiceOptions(const QStringList &arguments);
QString serviceUsage();

} // namespace corvane::service
