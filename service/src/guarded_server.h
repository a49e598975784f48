#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>

#include <memory>

namespace corvane::service {

// Whom an address's limits count: one IPv4 address, or one IPv6 /64, the block a single
// customer line is usually given.
QByteArray addressSubject(const QHostAddress &address);

// Qt's HTTP server keeps a whole request in memory before anyone sees it and keeps every
// connection as long as the client likes. The guard sees each connection first: it
// refuses connections above the caps, answers 413 and closes once one request passes
// `maxRequestBytes`, answers 503 and closes when the requests still arriving on all
// connections together pass `maxBufferedBytes`, and closes a connection idle for
// `idleMs`, whose request line and headers take longer than `headMs` or whose whole
// request takes longer than `requestMs` to arrive, so that no client can fill the memory
// or the file handles.
class ConnectionGuard {
public:
    struct Limits {
        qint64 maxRequestBytes = 0;
        qint64 maxBufferedBytes = 0;
        int maxConnections = 0;
        int maxPerAddress = 0;
        bool proxyOnLoopback = false; // the reverse proxy's connections count only in all
        int idleMs = 0;
        int headMs = 0;
        int requestMs = 0;
    };
    // What one address may hold: never more than a sixty-fourth of the total, so that the
    // addresses of a few clients together cannot take every place.
    static int perAddressCap(const Limits &limits);
    explicit ConnectionGuard(const Limits &limits) : m_limits(limits) {}
    // Takes the connection under watch, or closes it when a cap is reached (false).
    bool admit(QTcpSocket *socket);
    int open() const { return m_counts->open; }

private:
    // Shared with each connection's end, which may come after the guard has gone.
    struct Counts {
        int open = 0;
        QHash<QByteArray, int> perAddress;
        qint64 buffered = 0; // bytes of requests not yet answered, on every connection
    };
    Limits m_limits;
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};

class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(std::shared_ptr<ConnectionGuard> guard, QObject *parent)
        : QTcpServer(parent), m_guard(std::move(guard))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::shared_ptr<ConnectionGuard> m_guard;
};

class GuardedSslServer : public QSslServer {
public:
    GuardedSslServer(std::shared_ptr<ConnectionGuard> guard, const QSslConfiguration &configuration, QObject *parent);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::shared_ptr<ConnectionGuard> m_guard;
};

} // namespace corvane::service
