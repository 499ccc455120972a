#include "platform/base/Utf8.h"

#include <gtest/gtest.h>

using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

TEST(Utf8, WellFormedTextGoesThereAndBack) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {u8"für Zoë 名", u"für Zoë 名"},
        {u8"🎉", u"\xD83C\xDF89"},              // beyond the BMP: a surrogate pair
        {u8"\U0010FFFF", u"\xDBFF\xDFFF"},      // the last code point
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // a NUL is a character, not the end
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(utf8ToUtf16(utf8), utf16) << utf8;
        EXPECT_EQ(utf16ToUtf8(utf16.data(), utf16.size()), utf8) << utf8;
    }
}

TEST(Utf8, MalformedUtf8BecomesReplacementCharacters) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},                 // a byte that starts nothing
        {"\xF0\x9F" "x", u"\uFFFD\uFFFDx"},         // a four-byte form cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\x80", u"\uFFFD"},                        // a lone continuation byte
    };
    for (const auto& [utf8, utf16] : cases) EXPECT_EQ(utf8ToUtf16(utf8), utf16) << testing::PrintToString(utf8);
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacters) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"a\xD800", "a\xEF\xBF\xBD"},                      // high half at the end
        {u"\xDC00z", "\xEF\xBF\xBDz"},                      // low half first
        {u"\xDF89\xD83C", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // a pair the wrong way round
        {u"\xD83C\xD83C\xDF89", "\xEF\xBF\xBD\xF0\x9F\x8E\x89"},  // a stray half, then a pair
    };
    for (const auto& [utf16, utf8] : cases)
        EXPECT_EQ(utf16ToUtf8(utf16.data(), utf16.size()), utf8) << testing::PrintToString(utf8);
}
