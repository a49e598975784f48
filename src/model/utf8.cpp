/*
 * Checks bytes against UTF-8's shape by walking them one sequence at a time, each lead byte fixing
 * the length.
 */
#include "model/utf8.h"

namespace corvane {

bool isValidUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        // Bounds for the second byte only, which some lead bytes narrow: ED A0 80 is refused
        // because A0 is above 9F.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 could only begin overlong forms, so they fall through to the refusal.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            else if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // Comes before p[1] is read, so a sequence cut short at the end is refused, not read past.
        if (end - p < length)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += length;
    }
    return true;
}

} // namespace corvane
