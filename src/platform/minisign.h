#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace corvane {

// A minisign public key: its 8-byte id and the Ed25519 key.
struct MinisignKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the key file's text, as that text in Base64 (the form the
// build setting and release feeds carry), or as the bare key line.
std::optional<MinisignKey> readMinisignPublicKey(const QByteArray &text);

// Checks `signature` (a .minisig file's text, or that text in Base64) for the file at
// `path` against `key`: the key id, the signature over the file's BLAKE2b-512 hash ("ED")
// or over the file itself (the older "Ed" form), and the signature over the trusted
// comment. Empty when all hold; otherwise the reason, for the user. `trustedComment` gets
// the comment once it is known to be genuine.
QString verifyMinisignFile(const MinisignKey &key, const QByteArray &signature, const QString &path,
                           QByteArray *trustedComment = nullptr);

} // namespace corvane
