#pragma once

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>

namespace corvane::service {

// Qt's HTTP server keeps a whole request in memory before anyone sees it. These servers
// count what each connection sends before the HTTP server reads it, and answer 413 and
// close once one request passes `limit` bytes, so that no client can fill the memory.
class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(qint64 limit, QObject *parent) : QTcpServer(parent), m_limit(limit) {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 m_limit;
};

class GuardedSslServer : public QSslServer {
public:
    GuardedSslServer(qint64 limit, const QSslConfiguration &configuration, QObject *parent);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 m_limit;
};

// Counts the connection's bytes per request; the count restarts when an answer is written.
void guardRequestSize(QTcpSocket *socket, qint64 limit);

} // namespace corvane::service
