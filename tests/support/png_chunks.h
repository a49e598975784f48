#pragma once
// PNG files put together chunk by chunk, each with a right checksum, so that a test can
// make one whose structure is sound and whose image data is not.

#include <QByteArray>
#include <QtEndian>

#include <array>

namespace corvane::test {

inline quint32 pngCrc(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes)
        crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline QByteArray pngBigEndian(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    const QByteArray body = type + data;
    return pngBigEndian(static_cast<quint32>(data.size())) + body + pngBigEndian(pngCrc(body));
}

// An 8-bit RGBA PNG of that size around the given IDAT content.
inline QByteArray pngWithImageData(quint32 width, quint32 height, const QByteArray &idat)
{
    const QByteArray header = pngBigEndian(width) + pngBigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat) +
           pngChunk("IEND", {});
}

// Rows as a PNG holds them before compression, each a filter byte and its pixels.
inline QByteArray pngRows(quint32 width, quint32 rows, char filter = 0)
{
    QByteArray raw;
    for (quint32 y = 0; y < rows; ++y)
        raw += filter + QByteArray(static_cast<qsizetype>(width) * 4, '\x40');
    return raw;
}

// A zlib stream of the bytes (qCompress puts the length in front of one).
inline QByteArray zlibStream(const QByteArray &raw)
{
    return qCompress(raw).mid(4);
}

} // namespace corvane::test
