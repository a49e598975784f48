#pragma once

#include <QByteArray>

namespace corvane::service {

// Whether the bytes are a PNG that decodes whole, every row of it, with neither side
// larger than `maxSide` pixels. Well-formed chunks and checksums alone do not make a
// picture: the image data must inflate and filter to the size its header gives.
bool decodesAsPng(const QByteArray &png, int maxSide);

} // namespace corvane::service
