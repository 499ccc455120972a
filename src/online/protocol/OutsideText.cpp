/*
 * Rebuilds a text one code point at a time, swapping unwanted ones for U+FFFD and stopping before
 * the byte limit would be passed.
 */
#include "online/protocol/OutsideText.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/Utf8.h"

namespace protocol {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool isControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The 66 code points Unicode keeps out of interchange for good.
bool isNonCharacter(std::uint32_t cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }

}  // namespace

std::string cleanOutsideText(const std::string& text, std::size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    std::string one;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t cp = platform::nextCodePoint(text, at);
        if (isControl(cp) || isNonCharacter(cp)) cp = kReplacement;
        one.clear();
        platform::appendUtf8(one, cp);
        // The limit applies to the output, since a replaced control byte grows to three: "a\nb"
        // with a limit of 4 gives "a" and U+FFFD, and "b" no longer fits.
        if (out.size() + one.size() > maxBytes) break;
        out += one;
    }
    return out;
}

}  // namespace protocol
