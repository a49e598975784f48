#include "guarded_server.h"

#include <QSslSocket>
#include <QTimer>

namespace corvane::service {

bool ConnectionGuard::admit(QTcpSocket *socket)
{
    const QByteArray address = socket->peerAddress().toString().toLatin1();
    Counts &counts = *m_counts;
    const bool proxy = m_limits.proxyOnLoopback && socket->peerAddress().isLoopback();
    if (counts.open >= m_limits.maxConnections || (!proxy && counts.perAddress.value(address) >= m_limits.maxPerAddress)) {
        socket->abort();
        socket->deleteLater();
        return false;
    }
    // A closed connection goes, and with it its place in the counts.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    ++counts.open;
    ++counts.perAddress[address];
    QObject::connect(socket, &QObject::destroyed, [counts = m_counts, address] {
        --counts->open;
        if (--counts->perAddress[address] <= 0)
            counts->perAddress.remove(address);
    });

    struct State {
        qint64 received = 0;
        bool refused = false;
    };
    auto state = std::make_shared<State>();
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleMs);
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setInterval(m_limits.requestMs);
    QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    QObject::connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    idle->start();
    QObject::connect(socket, &QIODevice::bytesWritten, socket, [state, idle, deadline](qint64) {
        idle->start();
        if (!state->refused) {
            state->received = 0; // an answer went out: the next request counts afresh
            deadline->stop();
        }
    });
    const qint64 limit = m_limits.maxRequestBytes;
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, state, idle, deadline, limit] {
        idle->start();
        if (state->refused) {
            socket->readAll();
            return;
        }
        if (state->received == 0)
            deadline->start();
        state->received += socket->bytesAvailable();
        if (state->received <= limit)
            return;
        // What came stays unread by the HTTP server; the client hears why. The rest of its
        // body is read and dropped for a moment before closing: closing on unread data
        // would reset the connection and lose the answer on the way.
        state->refused = true;
        socket->readAll();
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nConnection: close\r\n"
                      "Content-Length: 26\r\n\r\n{\"error\":\"body_too_large\"}");
        QTimer::singleShot(2000, socket, [socket] { socket->disconnectFromHost(); });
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
