#include "platform/minisign.h"

#include <QFile>
#include <QList>

#include <sodium.h>

#include <cstring>

namespace corvane {

namespace {

// The lines of a key or signature file given as its text or as that text in Base64 (the
// form the build setting and the release feed carry). A single line is decoded only to
// see whether it is such a file: a bare key line decodes to key bytes, which may hold a
// line feed of their own and must never be split.
QList<QByteArray> textLines(const QByteArray &given)
{
    QByteArray text = given.trimmed();
    if (!text.contains('\n')) {
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.startsWith("untrusted comment:"))
            text = decoded.decoded;
    }
    QList<QByteArray> lines;
    for (const QByteArray &line : text.split('\n'))
        lines << QByteArray(line).replace('\r', "");
    return lines;
}

QByteArray fromBase64(const QByteArray &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

const QString kBroken = QStringLiteral("更新檔的簽章格式有誤，已停止更新");
const QString kBadSignature = QStringLiteral("更新檔的簽章不符，可能已損壞或遭竄改，已停止更新");

} // namespace

std::optional<MinisignKey> readMinisignPublicKey(const QByteArray &text)
{
    const QList<QByteArray> lines = textLines(text);
    QByteArray keyLine;
    if (lines.size() >= 2 && lines[0].startsWith("untrusted comment:"))
        keyLine = lines[1];
    else if (lines.size() == 1)
        keyLine = lines[0];
    const QByteArray raw = fromBase64(keyLine);
    if (raw.size() != 42 || !raw.startsWith("Ed"))
        return std::nullopt;
    MinisignKey key;
    std::memcpy(key.id.data(), raw.constData() + 2, 8);
    std::memcpy(key.key.data(), raw.constData() + 10, 32);
    return key;
}

QString verifyMinisignFile(const MinisignKey &key, const QByteArray &signature, const QString &path,
                           QByteArray *trustedComment)
{
    if (sodium_init() < 0)
        return QStringLiteral("無法啟動簽章驗證，已停止更新");
    const QList<QByteArray> lines = textLines(signature);
    if (lines.size() < 4 || !lines[0].startsWith("untrusted comment:") || !lines[2].startsWith("trusted comment: "))
        return kBroken;
    const QByteArray raw = fromBase64(lines[1]);
    const QByteArray global = fromBase64(lines[3]);
    if (raw.size() != 74 || global.size() != 64)
        return kBroken;
    const QByteArray algorithm = raw.left(2);
    const bool hashed = algorithm == "ED";
    if (!hashed && algorithm != "Ed")
        return kBroken;
    if (std::memcmp(raw.constData() + 2, key.id.data(), 8) != 0)
        return QStringLiteral("更新檔不是用本程式的金鑰簽署，已停止更新");
    const auto *sig = reinterpret_cast<const unsigned char *>(raw.constData() + 10);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("無法讀取下載的更新檔，已停止更新");
    int verdict = -1;
    if (hashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        QByteArray piece;
        while (!(piece = file.read(1 << 20)).isEmpty())
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(piece.constData()),
                                      piece.size());
        if (file.error() != QFileDevice::NoError)
            return QStringLiteral("無法讀取下載的更新檔，已停止更新");
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, digest, sizeof digest);
        verdict = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data());
    } else {
        // The older form signs the whole file; map it rather than read it into memory.
        const qint64 size = file.size();
        const uchar *bytes = size > 0 ? file.map(0, size) : reinterpret_cast<const uchar *>("");
        if (!bytes)
            return QStringLiteral("無法讀取下載的更新檔，已停止更新");
        verdict = crypto_sign_verify_detached(sig, bytes, static_cast<unsigned long long>(size), key.key.data());
    }
    if (verdict != 0)
        return kBadSignature;

    // The trusted comment is signed together with the file's signature.
    const QByteArray comment = lines[2].mid(int(std::strlen("trusted comment: ")));
    const QByteArray signedPart = raw.mid(10, 64) + comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(global.constData()),
                                    reinterpret_cast<const unsigned char *>(signedPart.constData()),
                                    static_cast<unsigned long long>(signedPart.size()), key.key.data())
        != 0)
        return QStringLiteral("更新檔簽章的附註遭到竄改，已停止更新");
    if (trustedComment)
        *trustedComment = comment;
    return {};
}

} // namespace corvane
