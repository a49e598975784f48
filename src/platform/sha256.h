#pragma once

#include <QByteArray>

namespace corvane {

// The SHA-256 digest of `bytes` (32 bytes). OpenSSL's where this computer has it, loaded
// at the first call; Qt's own otherwise, which gives the same digest more slowly.
QByteArray sha256(const QByteArray &bytes);

// Whether sha256() uses OpenSSL (for the tests).
bool sha256UsesOpenSsl();

} // namespace corvane
