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
        if (!found.digest || !found.sha256)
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

bool sha256UsesOpenSsl()
{
    return openSsl().digest != nullptr;
}

} // namespace corvane
