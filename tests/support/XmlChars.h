#pragma once
// Whether a document holds only what XML 1.0 allows as characters, character references
// included (a strict parser refuses a file with "&#1;" even though lenient ones read it).
// Written apart from the game's writer, so that a test can hold that writer to the rule.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace testing_support {

inline bool isXmlChar(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Empty when the document is fine, else what is wrong and where.
inline std::string xmlCharFault(const std::string& doc) {
    const auto at = [](size_t i) { return " at byte " + std::to_string(i); };
    for (size_t i = 0; i < doc.size();) {
        const auto b = static_cast<unsigned char>(doc[i]);
        std::uint32_t cp;
        size_t n;
        if (b < 0x80) {
            cp = b, n = 1;
        } else if (b >= 0xC2 && b < 0xE0) {
            cp = b & 0x1F, n = 2;
        } else if (b >= 0xE0 && b < 0xF0) {
            cp = b & 0x0F, n = 3;
        } else if (b >= 0xF0 && b < 0xF5) {
            cp = b & 0x07, n = 4;
        } else {
            return "malformed UTF-8" + at(i);
        }
        if (i + n > doc.size()) return "cut-short UTF-8" + at(i);
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(doc[i + k]);
            if ((c & 0xC0) != 0x80) return "malformed UTF-8" + at(i);
            cp = (cp << 6) | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF)) return "malformed UTF-8" + at(i);
        if (!isXmlChar(cp)) return "character " + std::to_string(cp) + at(i);
        if (cp == '&' && doc.compare(i, 2, "&#") == 0) {
            const bool hex = doc.compare(i, 3, "&#x") == 0;
            const size_t digits = i + (hex ? 3 : 2);
            char* end = nullptr;
            const unsigned long ref = std::strtoul(doc.c_str() + digits, &end, hex ? 16 : 10);
            if (end == doc.c_str() + digits || *end != ';' || !isXmlChar(std::uint32_t(ref)))
                return "character reference to " + std::to_string(ref) + at(i);
        }
        i += n;
    }
    return {};
}

}  // namespace testing_support
