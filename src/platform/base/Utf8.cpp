/*
 * Decodes and encodes one code point at a time and builds the whole-string conversions on that.
 * utf8ToUtf16 walks the bytes with nextCodePoint, which advances the index by at least one even on
 * bad input, so the loop ends. utf16ToUtf8 joins surrogate pairs itself and writes through
 * appendUtf8.
 */
#include "platform/base/Utf8.h"

namespace platform {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isContinuation(const std::string& s, size_t i) {
    // The bound is tested first, so a sequence cut off by the end of the string counts as
    // malformed and nothing past it is read.
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

} // namespace

uint32_t nextCodePoint(const std::string& s, size_t& i) {
    const unsigned char c = s[i];
    auto bits = [&](size_t k) { return uint32_t(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    uint32_t cp = kReplacement;
    size_t len = 1;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0 && isContinuation(s, i + 1)) {
        cp = (uint32_t(c & 0x1F) << 6) | bits(1);
        // An overlong form falls back to one byte: C0 80 decodes to 0, below 0x80, so len is 1 and
        // cp is replaced further down.
        len = cp >= 0x80 ? 2 : 1;
    } else if ((c & 0xF0) == 0xE0 && isContinuation(s, i + 1) && isContinuation(s, i + 2)) {
        cp = (uint32_t(c & 0x0F) << 12) | (bits(1) << 6) | bits(2);
        len = (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ? 3 : 1;
    } else if ((c & 0xF8) == 0xF0 && isContinuation(s, i + 1) && isContinuation(s, i + 2) &&
               isContinuation(s, i + 3)) {
        cp = (uint32_t(c & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
        len = (cp >= 0x10000 && cp <= 0x10FFFF) ? 4 : 1;
    }
    if (len == 1 && c >= 0x80) cp = kReplacement;
    i += len;
    return cp;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example, 0x20AC becomes E2 82 AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Enough room at once, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = nextCodePoint(text, i);
        if (cp < 0x10000) {
            out += char16_t(cp);
        } else {
            // 0x1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten 0x200 give D83D DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 | (cp >> 10));
            out += char16_t(0xDC00 | (cp & 0x3FF));
        }
    }
    return out;
}

std::string utf16ToUtf8(const char16_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;  // a lone half of a pair
        }
        appendUtf8(out, u);
    }
    return out;
}

} // namespace platform
