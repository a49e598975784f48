#pragma once

#include "rate_limiter.h"
#include "sign_database.h"
#include "service_options.h"

#include <QAbstractHttpServer>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace corvane {
class Clock;
}

namespace corvane::service {

// The signing service's HTTP side: the program's JSON interface under /v1/requests (a
// folder's key in the authorization header), the customer's page under /s/{id} with its
// submit, and the page's own script and style sheet.
class SigningService : public QAbstractHttpServer {
    Q_OBJECT
public:
    SigningService(const ServiceOptions &options, SignDatabase &database, const Clock &clock,
                   QObject *parent = nullptr);
    ~SigningService() override;

    // Listens on the options' address (port 0: any free one); gives the port, or 0.
    quint16 start();
    // The base of the links it hands out.
    QString publicUrl() const { return m_options.publicUrl; }
    // Deletes what is older than the keeping time; gives how many requests went.
    int purge();

    // A folder's key as the program makes it: 43 characters of URL-safe Base64.
    static bool wellFormedKey(const QByteArray &key);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply;
    Reply route(const QHttpServerRequest &request);
    Reply api(const QHttpServerRequest &request, const QStringList &parts);
    Reply create(const QHttpServerRequest &request, const QByteArray &tenant);
    Reply fetch(const QByteArray &id, const QByteArray &tenant);
    Reply revoke(const QByteArray &id, const QByteArray &tenant);
    Reply showPage(const QByteArray &id);
    Reply sign(const QHttpServerRequest &request, const QByteArray &id);
    std::optional<StoredRequest> findLive(const QByteArray &id);
    QByteArray clientAddress(const QHttpServerRequest &request) const;
    QByteArray tenantOf(const QByteArray &key) const;
    qint64 now() const;

    ServiceOptions m_options;
    SignDatabase &m_database;
    const Clock &m_clock;
    RateLimiter m_keyLimit;
    RateLimiter m_addressLimit;
    RateLimiter m_createLimit; // per address, per hour
    QTimer *m_purgeTimer;
};

} // namespace corvane::service
