#pragma once

#include <QString>
#include <QUrl>

namespace corvane {

// Same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);

// What the program's network clients accept as a destination.
enum class UrlVerdict { Allowed, Malformed, NotHttps };
// https anywhere, or plain http to this computer itself (127.0.0.0/8, ::1, localhost) for a
// local service and the tests.
UrlVerdict secureOrLoopback(const QString &url);

} // namespace corvane
