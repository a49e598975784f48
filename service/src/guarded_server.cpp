#include "guarded_server.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace corvane::service {

void guardRequestSize(QTcpSocket *socket, qint64 limit)
{
    struct State {
        qint64 received = 0;
        bool refused = false;
    };
    auto state = std::make_shared<State>();
    QObject::connect(socket, &QIODevice::bytesWritten, socket, [state](qint64) {
        if (!state->refused)
            state->received = 0;
    });
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, state, limit] {
        if (state->refused) {
            socket->readAll();
            return;
        }
        state->received += socket->bytesAvailable();
        if (state->received <= limit)
            return;
        // What came stays unread by the HTTP server; the client hears why. The rest of its
        // body is read and dropped for a moment before closing: closing on unread data
        // would reset the connection and lose the answer on the way.
        state->refused = true;
        socket->readAll();
        const QByteArray body = R"({"error":"body_too_large"})";
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QTimer::singleShot(2000, socket, [socket] { socket->disconnectFromHost(); });
    });
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    guardRequestSize(socket, m_limit);
    addPendingConnection(socket);
}

GuardedSslServer::GuardedSslServer(qint64 limit, const QSslConfiguration &configuration, QObject *parent)
    : QSslServer(parent), m_limit(limit)
{
    setSslConfiguration(configuration);
}

void GuardedSslServer::incomingConnection(qintptr descriptor)
{
    const QList<QSslSocket *> before = findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly);
    QSslServer::incomingConnection(descriptor);
    for (QSslSocket *socket : findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly))
        if (!before.contains(socket))
            guardRequestSize(socket, m_limit);
}

} // namespace corvane::service
