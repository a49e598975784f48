#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkReply;
class QNetworkRequest;

namespace corvane {

// Same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);

// What the program's network clients accept as a destination.
enum class UrlVerdict { Allowed, Malformed, NotHttps };
// https anywhere, or plain http to this computer itself (127.0.0.0/8, ::1, localhost) for a
// local service and the tests.
UrlVerdict secureOrLoopback(const QString &url);

// What every request of the program carries: redirects only when the caller allows
// each one, always from the network, no cookies, a stall timeout, and certificates
// checked (against the system's and `trusted`).
void applyRequestDefaults(QNetworkRequest &request, int timeoutMs, const QList<QSslCertificate> &trusted = {});

// A stall timeout ends only a silent transfer; a server that sends a byte now and then
// would keep it alive for ever. `expired` runs (once) when the reply has not finished
// within `totalMs`.
void limitDuration(QNetworkReply *reply, int totalMs, std::function<void()> expired);
// For large transfers: `slow` runs (once) when fewer than `minBytesPerSecond` arrived
// over any window of `windowMs`.
void requireMinimumRate(QNetworkReply *reply, qint64 minBytesPerSecond, int windowMs, std::function<void()> slow);

} // namespace corvane
