/*
 * Plays an HTTP server inside the test's own event loop, so the test must keep events running
 * while a client waits. Each accepted socket gathers bytes until a whole request is there; the
 * request is recorded, passed to the prepared handler, and the response written back. The fields
 * of the response choose how the server misbehaves: silence, a wrong or absent length, or a slow
 * body. Without a handler the answer is status 200 with an empty JSON object.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace corvane::test {

// An HTTP service on loopback for tests (the signing service, the release feed): it records every request and answers with
// what the test prepared. HTTP/1.1, one request per connection; over TLS when given a
// certificate.
class FakeSigningServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body = "{}";
        QByteArray location;  // a redirect target
        bool silent = false;  // never answer
        // With 100 here and a 10-byte body, the client is promised 90 bytes that never come before
        // the connection closes.
        std::optional<qint64> declaredLength; // a Content-Length other than the body's (cut short)
        bool withoutLength = false;           // no Content-Length: the body ends when the connection does
        int dripMs = 0;                       // send the body one byte at a time, this far apart
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeSigningServer(std::optional<QSslConfiguration> tls = std::nullopt)
    {
        if (tls) {
            auto *server = new QSslServer();
            server->setSslConfiguration(*tls);
            m_server.reset(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        // No port is named, so the system picks a free one and servers can run side by side;
        // base() and port() tell which.
        m_server->listen(QHostAddress::LocalHost);
        // With TLS a socket joins the queue only after its handshake, and this signal follows the
        // queue. A failed handshake therefore never reaches serve() or the connection count.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
    }

    QString base(const char *scheme = "http") const
    {
        // The scheme is not taken from the TLS setting: a test with a certificate passes "https".
        return QStringLiteral("%1://127.0.0.1:%2").arg(QString::fromLatin1(scheme)).arg(m_server->serverPort());
    }
    quint16 port() const { return m_server->serverPort(); }
    void answer(Handler handler) { m_handler = std::move(handler); }
    // Every answer the same.
    void answer(int status, const QByteArray &body)
    {
        m_handler = [status, body](const Request &) { return Response{status, body, {}, false}; };
    }

    QList<Request> requests;
    int connections = 0;

private:
    void serve(QTcpSocket *socket)
    {
        ++connections;
        // Shared with the handler below, so the bytes last from one read to the next and go when
        // the socket does.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // A request may arrive in pieces: until the blank line is in, wait for the next read.
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            // "POST /a HTTP/1.1" gives the method POST and the path /a; trimming removes the
            // carriage return left by the split.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank-line separator. With the head ending at 100 and a length of 20,
            // the request is whole at 124 bytes. A missing length counts as 0.
            if (buffer->size() - headEnd - 4 < length)
                return;
            request.body = buffer->mid(headEnd + 4, length);
            buffer->clear();
            // Recorded before the handler runs, so a handler that looks at the list finds the
            // current request in it.
            requests << request;
            const Response response = m_handler ? m_handler(request) : Response{};
            // The socket stays open, so the client has to give up by itself.
            if (response.silent)
                return;
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
            if (!response.location.isEmpty())
                reply += "Location: " + response.location + "\r\n";
            reply += "Content-Type: application/json\r\n";
            // Leaving the length out wins over a declared one.
            if (!response.withoutLength)
                reply += "Content-Length: " + QByteArray::number(response.declaredLength.value_or(response.body.size()))
                         + "\r\n";
            reply += "Connection: close\r\n\r\n";
            if (response.dripMs > 0) {
                // A server that never stalls long enough for a stall timeout, yet never ends.
                socket->write(reply);
                // The timer belongs to the socket, so a client that hangs up ends the drip too.
                auto *drip = new QTimer(socket);
                auto rest = std::make_shared<QByteArray>(response.body);
                QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, rest] {
                    // Closing takes one more tick: 3 bytes at 10 ms go out at about 10, 20 and 30
                    // ms, and the connection closes at 40.
                    if (rest->isEmpty()) {
                        drip->stop();
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(rest->left(1));
                    rest->remove(0, 1);
                });
                drip->start(response.dripMs);
                return;
            }
            socket->write(reply + response.body);
            // Qt sends what is still waiting to be written before it closes, so the reply is not
            // cut off.
            socket->disconnectFromHost();
        });
    }

    std::unique_ptr<QTcpServer> m_server;
    Handler m_handler;
};

} // namespace corvane::test
