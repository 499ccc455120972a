#pragma once
// Reading and writing UTF-8, and converting it to and from UTF-16 for hosts whose strings are
// UTF-16 (a Java app).
//
// Whatever is malformed becomes U+FFFD instead of failing: each byte of UTF-8 that is not part
// of a well-formed character (a stray byte, a cut-short, overlong or surrogate form), and in
// UTF-16 each lone half of a surrogate pair. Characters outside the Basic Multilingual Plane
// (emoji) become surrogate pairs and come back as four-byte UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The code point that starts at byte `at`; moves `at` past it (one byte when malformed).
uint32_t nextCodePoint(const std::string& text, size_t& at);
void appendUtf8(std::string& out, uint32_t codePoint);

std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const char16_t* units, size_t count);

} // namespace platform
