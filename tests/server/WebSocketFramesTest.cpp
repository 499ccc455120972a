/*
 * Checks the WebSocket frame reader and the functions that build server frames against exact
 * bytes. Masked client frames are joined into one byte string, fed to a fresh reader in pieces of
 * various sizes, and the resulting events are compared by kind, data and code. The tests for the
 * sending side compare headers byte by byte and count the frames left after a partial write. The
 * tests share no state, so their order doesn't matter.
 */
#include "server/WebSocketFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/harness/ClientFrames.h"

namespace {

using server::FrameReader;
using server::Opcode;
using Kind = FrameReader::Event::Kind;

// A frame as a client sends it, masked with a fixed key; see harness::appendClientFrame.
std::string clientFrame(unsigned first, const std::string& payload, int lengthBytes = 0) {
    // first is the whole first byte: 0x80 marks the final fragment and the low four bits are the
    // opcode, so 0x81 is a complete text and 0x01 the start of a fragmented one. A nonzero
    // lengthBytes forces a length field of that size, even a needlessly long one.
    return harness::clientFrame(first, payload, "\x12\x34\x56\x78", lengthBytes);
}

std::string text(const std::string& s) { return clientFrame(0x81, s); }
std::string closeFrame(int code, const std::string& reason) {
    // The code goes first in network byte order: 1000 is 0x03E8 and gives the bytes 03 E8.
    return clientFrame(0x88, std::string{static_cast<char>(code >> 8), static_cast<char>(code)} + reason);
}

// Holds its own copy of the data, because readAll erases the input bytes right after recording an
// event.
struct Seen {
    Kind kind;
    std::string data;
    int code;
};

// Every event the bytes give, fed in pieces of `step` bytes the way a socket might hand them
// over (0: all at once); what is not taken waits for the next piece, as a connection keeps it.
std::vector<Seen> readAll(const std::string& bytes, size_t step = 0, size_t max = 4096) {
    FrameReader reader(max);
    std::vector<Seen> seen;
    std::string pending;
    for (size_t at = 0; at < bytes.size();) {
        // With 10 bytes and a step of 7 the pieces are 7 and 3 bytes long.
        const size_t n = step == 0 ? bytes.size() : std::min(step, bytes.size() - at);
        pending.append(bytes, at, n);
        at += n;
        // One piece can complete several frames, so the reader is asked until it needs more.
        for (;;) {
            size_t used = 0;
            const auto e = reader.next(pending.data(), pending.size(), used);
            if (e.kind != Kind::NeedMore) seen.push_back({e.kind, std::string(e.data), e.code});
            // Done before the NeedMore check, so bytes the reader took without giving an event are
            // not fed to it twice.
            pending.erase(0, used);
            if (e.kind == Kind::NeedMore) break;
            // Nothing is read after a failure, so a Fail is the last event in the list.
            if (e.kind == Kind::Fail) return seen;
        }
    }
    return seen;
}

TEST(FrameReader, UnmasksAndJoinsMessagesWhateverPiecesTheyArriveIn) {
    const std::string big(300, 'b');       // a 16-bit length
    const std::string huge(70000, 'h');    // a 64-bit length
    const std::string bytes = text("{\"z\":\"pong\"}") + clientFrame(0x82, "\x01\x02") +
                              // "héllo" in three fragments, the é split between two, with a
                              // ping between them
                              clientFrame(0x01, "h\xc3") + clientFrame(0x89, "are you there") +
                              clientFrame(0x00, "\xa9l") + clientFrame(0x80, "lo") + text(big) +
                              text(huge) + clientFrame(0x8A, "") + closeFrame(1000, "bye");
    // Ten frames give eight events, as the three fragments become one text. The ping sent between
    // them is reported before that text, which is complete only with its last fragment.
    const std::vector<Seen> want = {
        {Kind::Text, "{\"z\":\"pong\"}", 0}, {Kind::Binary, "\x01\x02", 0},
        {Kind::Ping, "are you there", 0},    {Kind::Text, "h\xc3\xa9llo", 0},
        {Kind::Text, big, 0},                {Kind::Text, huge, 0},
        {Kind::Pong, "", 0},                 {Kind::Close, "bye", 1000},
    };
    // A step of 1 cuts at every possible place, including inside length fields, masking keys and
    // the two-byte é.
    for (size_t step : {0, 1, 2, 7, 1000}) {
        SCOPED_TRACE(step);
        // The limit is raised because the 70000-byte text would not fit the default of 4096.
        const auto seen = readAll(bytes, step, 100000);
        ASSERT_EQ(seen.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(seen[i].kind, want[i].kind) << i;
            EXPECT_EQ(seen[i].data, want[i].data) << i;
            EXPECT_EQ(seen[i].code, want[i].code) << i;
        }
    }
}

TEST(FrameReader, AnEmptyCloseHasNoCode) {
    const auto seen = readAll(clientFrame(0x88, ""));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, Kind::Close);
    // 1005 stands for a close frame without a code. It must not be sent itself, which is why the
    // next test expects a frame carrying it to fail.
    EXPECT_EQ(seen[0].code, 1005);
}

TEST(FrameReader, FailsWithTheCodeOfTheBrokenRule) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    std::string unmasked = text("{}");
    // Clears the mask bit, the top bit of the second byte, and keeps the length: 0x82 becomes
    // 0x02.
    unmasked[1] = static_cast<char>(unmasked[1] & 0x7F);
    // 1002 is for broken framing, 1007 for text that is not valid UTF-8 and 1009 for size. 0xC1 is
    // 0x81 plus the reserved bit 0x40. The last two cases are one byte over the default limit, the
    // second only in sum: 3000 + 1097 = 4097.
    const Case cases[] = {
        {"unmasked", unmasked, 1002},
        {"reserved bit", clientFrame(0xC1, "{}"), 1002},
        {"unknown opcode", clientFrame(0x83, "{}"), 1002},
        {"fragmented ping", clientFrame(0x09, "x"), 1002},
        {"ping over 125 bytes", clientFrame(0x89, std::string(126, 'p')), 1002},
        {"continuation of nothing", clientFrame(0x80, "x"), 1002},
        {"text inside a fragmented text", clientFrame(0x01, "a") + text("b"), 1002},
        {"16-bit length for 5 bytes", clientFrame(0x81, "hello", 2), 1002},
        {"64-bit length for 300 bytes", clientFrame(0x81, std::string(300, 'x'), 8), 1002},
        {"close of one byte", clientFrame(0x88, "\x03"), 1002},
        {"close code 1005", closeFrame(1005, ""), 1002},
        {"close code 999", closeFrame(999, ""), 1002},
        {"close reason not UTF-8", closeFrame(1000, "\xff"), 1007},
        {"text not UTF-8", text("{\"x\":\"\xc3\x28\"}"), 1007},
        {"fragments ending inside a character", clientFrame(0x01, "a") + clientFrame(0x80, "\xc3"),
         1007},
        {"message over the limit", text(std::string(4097, 'x')), 1009},
        {"fragments over the limit",
         clientFrame(0x01, std::string(3000, 'x')) + clientFrame(0x80, std::string(1097, 'x')), 1009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto seen = readAll(c.bytes);
        ASSERT_FALSE(seen.empty());
        // Only the last event is checked, as a failure ends the reading.
        EXPECT_EQ(seen.back().kind, Kind::Fail);
        EXPECT_EQ(seen.back().code, c.code);
    }
}

TEST(FrameReader, AFragmentedMessageDoesNotCountAgainstTheNextOne) {
    // The first message comes in three fragments, the second in two or whole; each fits the
    // 4096-byte limit on its own, so both are read, and so is a third after them.
    struct Case {
        size_t first, second;
        bool secondFragmented;
    };
    // In each case the two sizes together exceed 4096, for example 3011 + 1511 = 4522, so a reader
    // that kept counting the first message would refuse the second.
    const Case cases[] = {{3011, 1511, true}, {4010, 110, false}, {110, 4010, false}};
    const auto fragmented = [](const std::string& s) {
        // Cuts at one and two thirds: 3011 bytes give pieces of 1003, 1004 and 1004.
        const size_t a = s.size() / 3, b = 2 * s.size() / 3;
        return clientFrame(0x01, s.substr(0, a)) + clientFrame(0x00, s.substr(a, b - a)) +
               clientFrame(0x80, s.substr(b));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        // The third is exactly 4096 bytes, which shows that the limit itself is still allowed.
        const std::string first(c.first, 'a'), second(c.second, 'b'), third(4096, 'c');
        const std::string bytes = fragmented(first) +
                                  (c.secondFragmented ? fragmented(second) : text(second)) +
                                  text(third);
        for (size_t step : {0, 5, 1000}) {
            SCOPED_TRACE(step);
            const auto seen = readAll(bytes, step);
            ASSERT_EQ(seen.size(), 3u);
            for (const auto& s : seen) EXPECT_EQ(s.kind, Kind::Text) << s.data;
            EXPECT_EQ(seen[0].data, first);
            EXPECT_EQ(seen[1].data, second);
            EXPECT_EQ(seen[2].data, third);
        }
    }
}

TEST(FrameReader, RefusesATooBigMessageFromItsHeaderAlone) {
    // A client announcing 2^40 bytes is refused at once, before anything of it is waited for.
    FrameReader reader(4096);
    // 0xff is the mask bit plus 127, which announces a 64-bit length.
    std::string header = "\x81\xff";
    // Written as a character list because a literal would end at its first zero byte. The 1 is the
    // third of eight big-endian bytes, hence 2^40.
    header += std::string{'\0', '\0', '\x01', '\0', '\0', '\0', '\0', '\0'};
    // Any four bytes will do as the masking key, since no payload follows.
    header += "mask";
    size_t used = 0;
    const auto e = reader.next(header.data(), header.size(), used);
    EXPECT_EQ(e.kind, Kind::Fail);
    EXPECT_EQ(e.code, 1009);
}

TEST(Frames, ServerFramesAreUnmaskedWithTheShortestLength) {
    struct Case {
        size_t length;
        std::string header;
    };
    // The lengths sit on both sides of each change of form: up to 125 in the second byte itself,
    // up to 65535 in two bytes after 0x7e, beyond that in eight after 0x7f. Headers containing
    // zero bytes are given with their size so that they aren't cut short.
    const Case cases[] = {
        {0, std::string("\x81\x00", 2)},
        {125, "\x81\x7d"},
        {126, std::string("\x81\x7e\x00\x7e", 4)},
        {65535, "\x81\x7e\xff\xff"},
        {65536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Text already in the buffer shows that the frame is appended and replaces nothing.
        std::string out = "before";
        const std::string body(c.length, 'x');
        // The payload is passed in two parts that must come out as one; for length 125 they are 62
        // and 63 bytes.
        server::appendFrame(out, Opcode::Text, body.substr(0, c.length / 2), body.substr(c.length / 2));
        EXPECT_EQ(out.substr(0, 6), "before");
        EXPECT_EQ(out.substr(6, c.header.size()), c.header);
        EXPECT_EQ(out.substr(6 + c.header.size()), body);
    }
    std::string close;
    server::appendCloseFrame(close, 1008, std::string(200, 'r'));
    ASSERT_EQ(close.size(), 2u + 125u);  // a control frame holds at most 125 bytes
    // 0x7d is a length of 125: two bytes of code, 1008 being 0x03F0, and the first 123 of the 200
    // reason bytes.
    EXPECT_EQ(close.substr(0, 4), "\x88\x7d\x03\xf0");
}

TEST(Frames, CountsTheMessagesNotYetWrittenInFull) {
    std::string frames;
    server::appendFrame(frames, Opcode::Text, "first");                // 7 bytes
    server::appendFrame(frames, Opcode::Text, std::string(200, 's'));  // 204 bytes
    server::appendFrame(frames, Opcode::Close, "");                    // 2 bytes
    struct Case {
        size_t written, messages, firstStart;
    };
    // The frames start at 0, 7 and 211 and end at 213. With 6 bytes written the first is still
    // incomplete and counts; with 7 it is done. At 100 the second is half sent, so firstStart goes
    // back to its beginning at 7. With everything written, firstStart is the end of the buffer.
    const Case cases[] = {{0, 3, 0}, {6, 3, 0}, {7, 2, 7}, {100, 2, 7}, {211, 1, 211}, {213, 0, 213}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const auto unsent = server::unsentFrames(frames, c.written);
        EXPECT_EQ(unsent.messages, c.messages);
        EXPECT_EQ(unsent.firstStart, c.firstStart);
    }
}

}  // namespace
