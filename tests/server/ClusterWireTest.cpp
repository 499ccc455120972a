// The framing of texts between cluster processes: any bytes survive, and a damaged or cut text
// ends the reading instead of running past it.
#include <gtest/gtest.h>

#include "server/ClusterWire.h"

namespace {

TEST(ClusterWire, FieldsOfAnyBytesComeBackInOrder) {
    std::string text;
    const std::string binary("a:1\n\0\"}", 7);
    server::wire::put(text, "S");
    server::wire::put(text, "");
    server::wire::put(text, binary);
    server::wire::put(text, -42);
    server::wire::Reader r(text);
    std::string_view type, empty, bytes;
    long long number = 0;
    ASSERT_TRUE(r.next(type) && r.next(empty) && r.next(bytes) && r.next(number));
    EXPECT_EQ(type, "S");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(bytes, binary);
    EXPECT_EQ(number, -42);
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.next(type));
}

TEST(ClusterWire, DamagedTextsStopTheReading) {
    for (const char* bad : {"5:abc", "x:abc", ":abc", "3abc", "-1:a", "99999999999:a",
                            "18446744073709551617:a"}) {
        server::wire::Reader r(bad);
        std::string_view field;
        EXPECT_FALSE(r.next(field)) << bad;
        EXPECT_TRUE(r.atEnd()) << bad;
    }
    server::wire::Reader notANumber("2:4x");
    long long n = 0;
    EXPECT_FALSE(notANumber.next(n));
}

}  // namespace
