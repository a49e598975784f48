#include "guarded_server.h"

#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace corvane::service {

QByteArray addressSubject(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ipv4).toString().toLatin1();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString().toLatin1() + "/64";
}

namespace {

// After a refusal, what the client still sends is read and dropped for a moment, so that
// it reads the answer instead of a reset; but no more than this, nor for longer.
constexpr qint64 kDrainBytes = 1 << 20;
constexpr int kDrainMs = 2000;

} // namespace

int ConnectionGuard::perAddressCap(const Limits &limits)
{
    return std::max(1, std::min(limits.maxPerAddress, limits.maxConnections / 64));
}

bool ConnectionGuard::admit(QTcpSocket *socket)
{
    const QByteArray address = addressSubject(socket->peerAddress());
    Counts &counts = *m_counts;
    const bool proxy = m_limits.proxyOnLoopback && socket->peerAddress().isLoopback();
    if (counts.open >= m_limits.maxConnections || (!proxy && counts.perAddress.value(address) >= perAddressCap(m_limits))) {
        socket->abort();
        socket->deleteLater();
        return false;
    }
    struct State {
        qint64 received = 0; // of the request arriving, counted in counts.buffered
        qint64 drained = 0;
        bool refused = false;
        bool headDone = false; // the request line and headers have all come
        QByteArray tail;       // the last bytes seen of a head, for an end that spans two reads
    };
    auto state = std::make_shared<State>();
    // A closed connection goes, and with it its place in the counts.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    ++counts.open;
    ++counts.perAddress[address];
    QObject::connect(socket, &QObject::destroyed, [counts = m_counts, address, state] {
        --counts->open;
        if (--counts->perAddress[address] <= 0)
            counts->perAddress.remove(address);
        counts->buffered -= state->received;
    });

    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleMs);
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setInterval(m_limits.requestMs);
    // A head sent a line at a time would otherwise keep its place for the whole request
    // time, never idle; a new connection must begin its request as promptly.
    auto *head = new QTimer(socket);
    head->setSingleShot(true);
    head->setInterval(m_limits.headMs);
    QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    QObject::connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    QObject::connect(head, &QTimer::timeout, socket, [socket] { socket->abort(); });
    idle->start();
    head->start();
    QObject::connect(socket, &QIODevice::bytesWritten, socket, [counts = m_counts, state, idle, deadline, head](qint64) {
        idle->start();
        if (!state->refused) {
            // An answer went out: the next request counts afresh.
            counts->buffered -= state->received;
            state->received = 0;
            state->headDone = false;
            state->tail.clear();
            deadline->stop();
            head->stop();
        }
    });
    const auto drain = [socket, state] {
        state->drained += socket->readAll().size();
        if (state->drained > kDrainBytes)
            socket->abort();
    };
    const auto refuse = [socket, counts = m_counts, state, drain](const QByteArray &answer) {
        state->refused = true;
        counts->buffered -= state->received;
        state->received = 0;
        // Qt's HTTP server reads inside a transaction, which keeps every byte read since the
        // request began: without its handler and its transaction, what is drained is freed.
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        if (socket->isTransactionStarted())
            socket->rollbackTransaction();
        QObject::connect(socket, &QIODevice::readyRead, socket, drain);
        drain();
        socket->write(answer);
        QTimer::singleShot(kDrainMs, socket, [socket] { socket->disconnectFromHost(); });
    };
    const Limits limits = m_limits;
    QObject::connect(socket, &QIODevice::readyRead, socket,
                     [socket, counts = m_counts, state, idle, deadline, head, limits, refuse] {
                         idle->start();
                         if (state->received == 0) {
                             deadline->start();
                             if (!head->isActive())
                                 head->start();
                         }
                         const qint64 arrived = socket->bytesAvailable();
                         // The HTTP server has not read these yet: peeked, they are only the new bytes.
                         if (!state->headDone && arrived > 0) {
                             const QByteArray seen = state->tail + socket->peek(arrived);
                             if (seen.contains("\r\n\r\n")) {
                                 state->headDone = true;
                                 head->stop();
                             } else {
                                 state->tail = seen.right(3);
                             }
                         }
                         state->received += arrived;
                         counts->buffered += arrived;
                         // What came stays unread by the HTTP server; the client hears why.
                         if (state->received > limits.maxRequestBytes)
                             refuse("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                                    "Connection: close\r\nContent-Length: 26\r\n\r\n{\"error\":\"body_too_large\"}");
                         else if (counts->buffered > limits.maxBufferedBytes)
                             refuse("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                                    "Retry-After: 10\r\nConnection: close\r\nContent-Length: 16\r\n\r\n{\"error\":\"busy\"}");
                     });
    return true;
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (m_guard->admit(socket))
        addPendingConnection(socket);
}

GuardedSslServer::GuardedSslServer(std::shared_ptr<ConnectionGuard> guard, const QSslConfiguration &configuration,
                                   QObject *parent)
    : QSslServer(parent), m_guard(std::move(guard))
{
    setSslConfiguration(configuration);
}

void GuardedSslServer::incomingConnection(qintptr descriptor)
{
    const QList<QSslSocket *> before = findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly);
    QSslServer::incomingConnection(descriptor);
    for (QSslSocket *socket : findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly))
        if (!before.contains(socket))
            m_guard->admit(socket);
}

} // namespace corvane::service
