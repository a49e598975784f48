#include "platform/sha256.h"

#include <QCryptographicHash>
#include <QLibrary>

// Only the declarations: the library is loaded by name, not linked.
#include <openssl/evp.h>

namespace corvane {

namespace {

// OpenSSL hashes with the processor's SHA instructions, several times faster than Qt,
// which matters for a backup of gigabytes. Linked to the program it would be loaded
// and relocated at every start, and it is the largest library the program uses, so it
// is loaded when the first digest is asked for.
struct OpenSsl {
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
};

const OpenSsl &openSsl()
{
    static const OpenSsl loaded = [] {
#if defined(CORVANE_LIBCRYPTO_FILE)
        QLibrary library(QStringLiteral(CORVANE_LIBCRYPTO_FILE)); // from the build: libcrypto.so.3
#elif defined(Q_OS_WIN)
        QLibrary library(QStringLiteral("libcrypto-3-x64"));
#else
        QLibrary library(QStringLiteral("crypto"), 3);
#endif
        OpenSsl found;
        if (!library.load())
            return found;
        found.digest = reinterpret_cast<decltype(&EVP_Digest)>(library.resolve("EVP_Digest"));
        found.sha256 = reinterpret_cast<decltype(&EVP_sha256)>(library.resolve("EVP_sha256"));
        found.newContext = reinterpret_cast<decltype(&EVP_MD_CTX_new)>(library.resolve("EVP_MD_CTX_new"));
        found.freeContext = reinterpret_cast<decltype(&EVP_MD_CTX_free)>(library.resolve("EVP_MD_CTX_free"));
        found.init = reinterpret_cast<decltype(&EVP_DigestInit_ex)>(library.resolve("EVP_DigestInit_ex"));
        found.update = reinterpret_cast<decltype(&EVP_DigestUpdate)>(library.resolve("EVP_DigestUpdate"));
        found.final = reinterpret_cast<decltype(&EVP_DigestFinal_ex)>(library.resolve("EVP_DigestFinal_ex"));
        if (!found.digest || !found.sha256 || !found.newContext || !found.freeContext || !found.init || !found.update
            || !found.final)
            return OpenSsl{};
        return found; // the library stays loaded: a QLibrary unloads only when asked
    }();
    return loaded;
}

} // namespace

QByteArray sha256(const QByteArray &bytes)
{
    const OpenSsl &ssl = openSsl();
    if (ssl.digest) {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        if (ssl.digest(bytes.constData(), static_cast<size_t>(bytes.size()),
                       reinterpret_cast<unsigned char *>(digest.data()), &length, ssl.sha256(), nullptr) == 1
            && length == 32) {
            digest.truncate(32);
            return digest;
        }
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

struct Sha256::State {
    EVP_MD_CTX *context = nullptr; // OpenSSL's, when it is there
    QCryptographicHash qt{QCryptographicHash::Sha256};
    bool failed = false; // OpenSSL refused: what was added is lost, so the digest is no digest

    void start()
    {
        const OpenSsl &ssl = openSsl();
        if (!ssl.newContext)
            return;
        if (!context)
            context = ssl.newContext();
        failed = !context || ssl.init(context, ssl.sha256(), nullptr) != 1;
    }
};

Sha256::Sha256()
    : m_state(std::make_unique<State>())
{
    m_state->start();
}

Sha256::~Sha256()
{
    if (m_state->context)
        openSsl().freeContext(m_state->context);
}

void Sha256::add(QByteArrayView bytes)
{
    if (!m_state->context) {
        m_state->qt.addData(bytes);
        return;
    }
    if (!m_state->failed && openSsl().update(m_state->context, bytes.data(), static_cast<size_t>(bytes.size())) != 1)
        m_state->failed = true;
}

QByteArray Sha256::finish()
{
    QByteArray digest;
    if (!m_state->context) {
        digest = m_state->qt.result();
        m_state->qt.reset();
        return digest;
    }
    digest = QByteArray(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (m_state->failed
        || openSsl().final(m_state->context, reinterpret_cast<unsigned char *>(digest.data()), &length) != 1
        || length != 32)
        digest.clear(); // matches no manifest
    else
        digest.truncate(32);
    m_state->start();
    return digest;
}

bool sha256UsesOpenSsl()
{
    return openSsl().digest != nullptr;
}

} // namespace corvane
