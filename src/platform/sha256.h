#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace corvane {

// The SHA-256 digest of `bytes` (32 bytes). OpenSSL's where this computer has it, loaded
// at the first call; Qt's own otherwise, which gives the same digest more slowly.
QByteArray sha256(const QByteArray &bytes);

// The same digest taken piece by piece, for what is too big to hold at once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(QByteArrayView bytes);
    // The digest of everything added (32 bytes); the hash starts over afterwards.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Whether sha256() uses OpenSSL (for the tests).
bool sha256UsesOpenSsl();

} // namespace corvane
