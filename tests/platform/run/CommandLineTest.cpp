// The option table the program and the game share: values inline or apart, and clear errors.
#include <gtest/gtest.h>

#include "platform/run/CommandLine.h"

using platform::CommandLine;

namespace {

// Feeds one argument list through a small two-option table and gathers the outcome in a single
// value, so a whole parse can be compared at once. The handlers append to `seen` in the order the
// options arrive; one that returns false leaves its reason in the string it was handed, and that
// reason ends up inside the parser's error. The test then goes through good lists, failing lists
// and the limits of the 32-bit number parser.
struct Parsed {
    bool ok;
    std::string error;
    std::vector<std::string> seen;
};

Parsed parse(std::vector<const char*> args) {
    CommandLine cl;
    Parsed p{};
    cl.add("--flag", "", "a flag", [&p](const std::string&, std::string&) {
        p.seen.push_back("flag");
        return true;
    });
    cl.add("--size", "WxH", "a size", [&p](const std::string& v, std::string& why) {
        int w = 0, h = 0;
        if (!platform::parseFrameSize(v, w, h, &why)) return false;
        p.seen.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
        return true;
    });
    // The parser expects arguments as main gets them, with the program's name first, so a
    // stand-alone list needs a name put in front.
    args.insert(args.begin(), "tessaly");
    p.ok = cl.parse(int(args.size()), args.data(), p.error);
    return p;
}

TEST(CommandLineTest, ValuesAndErrors) {
    EXPECT_EQ(parse({"--size", "450x800", "--flag", "--size=10x20"}).seen,
              (std::vector<std::string>{"size 450x800", "flag", "size 10x20"}));
    struct Case { std::vector<const char*> args; const char* error; };
    const Case cases[] = {
        {{"--nope"}, "unknown option '--nope'"},
        {{"--size"}, "option --size needs a value"},
        {{"--flag=1"}, "option --flag takes no value"},
        {{"--size", "big"}, "bad value 'big' for --size: expected WIDTHxHEIGHT"},
        {{"--size", "450x"}, "bad value '450x' for --size: expected WIDTHxHEIGHT"},
        {{"--size", "1x99999"}, "bad value '1x99999' for --size: width and height must each be 1 to 16384"},
        {{"--size", "0x0"}, "bad value '0x0' for --size: width and height must each be 1 to 16384"},
        {{"--size", "--flag"}, "option --size needs a value: --size WxH (got the option --flag)"},
        {{"loose"}, "unexpected argument 'loose'"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.error;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and a message may go on after the expected words.
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << p.error;
    }
    uint32_t seed = 0;
    EXPECT_TRUE(platform::parseUnsigned32("4294967295", seed));
    EXPECT_EQ(seed, 4294967295u);
    EXPECT_FALSE(platform::parseUnsigned32("4294967296", seed));
    EXPECT_FALSE(platform::parseUnsigned32("-1", seed));
}

} // namespace
