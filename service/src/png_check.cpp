#include "png_check.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace corvane::service {

namespace {

struct Source {
    const unsigned char *data;
    size_t size;
    size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "past the end");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// Silent, and out through the jump that decode set: libpng's own would print first.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// libpng leaves through longjmp on a fault: nothing in here may need a destructor, so
// the row lives in a buffer the caller owns.
bool decode(png_structp png, png_infop info, Source *source, int maxSide, std::vector<unsigned char> *row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, readFromMemory);
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    // What libpng would only warn about (too much image data, a bad ancillary checksum)
    // is a fault here too.
    png_set_benign_errors(png, 0);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row->resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row->data(), nullptr);
    png_read_end(png, info);
    return source->at == source->size;
}

} // namespace

bool decodesAsPng(const QByteArray &bytes, int maxSide)
{
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    Source source{reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<size_t>(bytes.size())};
    std::vector<unsigned char> row;
    const bool whole = decode(png, info, &source, maxSide, &row);
    png_destroy_read_struct(&png, &info, nullptr);
    return whole;
}

} // namespace corvane::service
