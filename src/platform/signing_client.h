#pragma once

#include "model/signing.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace corvane {

// Why a URL may not receive the key: only https, or plain http to this computer itself
// (a local service, the tests). Empty when it may.
QString signingUrlProblem(const QString &url);

// Requests to the online signing service over Qt's network stack, answered on the
// calling thread without blocking it. The key travels only in the authorization
// header, only to https (or loopback http), never across a redirect to another origin,
// and no message ever carries it. Certificates are always checked.
class SigningClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 30000;  // without a byte moving
    static constexpr int kDeadlineMs = 60000; // the whole request
    static constexpr qint64 kMaxBody = 10 * 1024 * 1024;

    explicit SigningClient(QObject *parent = nullptr);

    // One request: `path` after the base URL, `method` GET, POST or DELETE.
    void call(const SigningConfig &config, const QString &path, const QByteArray &method,
              const std::optional<QByteArray> &body, std::function<void(SigningReply)> done);

    // Seams for tests: shorter waits, and certificates trusted beside the system's.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    void setDeadline(int ms) { m_deadlineMs = ms; }
    void addTrustedCertificates(const QList<QSslCertificate> &certificates);

private:
    QNetworkAccessManager *m_network;
    int m_timeoutMs = kTimeoutMs;
    int m_deadlineMs = kDeadlineMs;
    QList<QSslCertificate> m_trusted;
};

} // namespace corvane
