/*
 * Builds the frames the server sends and takes apart those a client sends. The append functions
 * add a header and its payload to the end of the caller's string, and unsentFrames walks such a
 * string again by its headers. FrameReader::next works in the caller's buffer and judges a frame
 * by its header before waiting for the payload; from one call to the next the reader keeps the
 * state of a fragmented message. The caller must skip the bytes reported as used before calling
 * again.
 */
#include "server/WebSocketFrames.h"

#include <algorithm>
#include <cstring>

#include "online/protocol/Utf8.h"

namespace server {
namespace {

constexpr int kProtocolError = 1002;
constexpr int kBadPayload = 1007;
constexpr int kTooBig = 1009;
constexpr int kNoCode = 1005;
constexpr std::size_t kMaxControlPayload = 125;

// A 7-bit length of 126 or 127 means that 2 or 8 bytes of length follow, so 125 bytes of payload
// take a header of 2, 126 take 4 and 65536 take 10.
std::size_t headerSize(std::size_t payload) {
    return payload < 126 ? 2 : payload < 65536 ? 4 : 10;
}

// There must be room for headerSize(n) bytes at the pointer. The length goes high byte first: 300
// is written as 126, 1, 44.
void writeHeader(char* at, Opcode opcode, std::size_t n) {
    at[0] = static_cast<char>(0x80 | static_cast<unsigned>(opcode));  // always a final frame
    if (n < 126) {
        at[1] = static_cast<char>(n);
    } else if (n < 65536) {
        at[1] = 126;
        at[2] = static_cast<char>(n >> 8);
        at[3] = static_cast<char>(n);
    } else {
        at[1] = 127;
        for (int i = 0; i < 8; ++i) at[2 + i] = static_cast<char>(std::uint64_t(n) >> (56 - 8 * i));
    }
}

// Takes eight bytes at a time with the key doubled, then the rest singly. The first loop stops at
// a multiple of 8, so key[i % 4] is still in step. memcpy allows any alignment of data and keeps
// the key's bytes in their order in memory.
void unmask(char* data, std::size_t n, const unsigned char key[4]) {
    std::uint32_t k32;
    std::memcpy(&k32, key, 4);
    const std::uint64_t k64 = (std::uint64_t(k32) << 32) | k32;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, data + i, 8);
        v ^= k64;
        std::memcpy(data + i, &v, 8);
    }
    for (; i < n; ++i) data[i] = static_cast<char>(data[i] ^ key[i % 4]);
}

// 1005, which next reports for a close frame without a code, is among the codes refused when a
// client sends them.
bool isValidCloseCode(int code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

using Event = FrameReader::Event;

Event fail(int code, const char* why) { return {Event::Fail, why, code}; }

}  // namespace

void appendFrame(std::string& out, Opcode opcode, std::string_view head, std::string_view body,
                 std::string_view tail) {
    const std::size_t n = head.size() + body.size() + tail.size();
    const std::size_t h = headerSize(n);
    const std::size_t at = out.size();
    // Grown once to its final size. This may move the storage, so the parts must not point into
    // out.
    out.resize(at + h + n);
    char* p = out.data() + at;
    writeHeader(p, opcode, n);
    p += h;
    if (!head.empty()) std::memcpy(p, head.data(), head.size());
    p += head.size();
    if (!body.empty()) std::memcpy(p, body.data(), body.size());
    p += body.size();
    if (!tail.empty()) std::memcpy(p, tail.data(), tail.size());
}

void appendCloseFrame(std::string& out, int code, std::string_view reason) {
    // High byte first: 1000 becomes 3 and 232. These two bytes count towards the 125, which leaves
    // 123 for the reason.
    const char codeBytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
    appendFrame(out, Opcode::Close, std::string_view(codeBytes, 2),
                reason.substr(0, kMaxControlPayload - 2));
}

Unsent unsentFrames(std::string_view frames, std::size_t written) {
    Unsent unsent{0, frames.size()};
    std::size_t at = 0;
    while (at + 2 <= frames.size()) {
        const auto len7 = static_cast<unsigned char>(frames[at + 1]) & 0x7F;
        std::size_t n = len7, h = 2;
        if (len7 == 126) {
            h = 4;
            n = (std::size_t(static_cast<unsigned char>(frames[at + 2])) << 8) |
                static_cast<unsigned char>(frames[at + 3]);
        } else if (len7 == 127) {
            h = 10;
            n = 0;
            for (int i = 0; i < 8; ++i) n = (n << 8) | static_cast<unsigned char>(frames[at + 2 + i]);
        }
        // With two frames of 7 bytes and 7 written, the first ends at 7 and is done; the second
        // ends at 14, so one message is unsent, from 7. With 6 written both count, from 0.
        if (at + h + n > written && unsent.messages++ == 0) unsent.firstStart = at;
        at += h + n;
    }
    return unsent;
}

Event FrameReader::next(char* data, std::size_t size, std::size_t& used) {
    used = 0;
    for (;;) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data + used);
        const std::size_t left = size - used;
        if (left < 2) return {Event::NeedMore, {}, 0};
        const bool fin = bytes[0] & 0x80;
        const unsigned op = bytes[0] & 0x0F;
        if (bytes[0] & 0x70) return fail(kProtocolError, "reserved bits set");
        if (!(bytes[1] & 0x80)) return fail(kProtocolError, "unmasked frame");
        const bool control = op >= 0x8;
        if (op != 0x0 && op != 0x1 && op != 0x2 && op != 0x8 && op != 0x9 && op != 0xA) {
            return fail(kProtocolError, "unknown opcode");
        }
        std::size_t n = bytes[1] & 0x7F;
        std::size_t h = 2;
        if (n == 126) {
            if (left < 4) return {Event::NeedMore, {}, 0};
            n = (std::size_t(bytes[2]) << 8) | bytes[3];
            if (n < 126) return fail(kProtocolError, "length not in its shortest form");
            h = 4;
        } else if (n == 127) {
            if (left < 10) return {Event::NeedMore, {}, 0};
            if (bytes[2] & 0x80) return fail(kProtocolError, "length out of range");
            std::uint64_t v = 0;
            for (int i = 0; i < 8; ++i) v = (v << 8) | bytes[2 + i];
            if (v < 65536) return fail(kProtocolError, "length not in its shortest form");
            // Past any message allowed; refused below before anything is buffered for it.
            n = static_cast<std::size_t>(std::min<std::uint64_t>(v, SIZE_MAX / 2));
            h = 10;
        }
        // Control frames may come between the fragments of a message, so they skip the inMessage
        // check and leave fragments alone.
        if (control) {
            if (!fin) return fail(kProtocolError, "fragmented control frame");
            if (n > kMaxControlPayload) return fail(kProtocolError, "control frame too long");
        } else if (op == 0x0 ? !inMessage : inMessage) {
            return fail(kProtocolError, op == 0x0 ? "continuation of nothing"
                                                  : "new message inside a fragmented one");
        } else if (n > maxMessage || (inMessage ? fragments.size() : 0) + n > maxMessage) {
            // fragments counts only while a message is being joined: after one completes it
            // still holds that message (the event's data points into it) until the next starts.
            // Known from the header alone: nothing of it is waited for.
            return fail(kTooBig, "message too big");
        }
        // Nothing is unmasked before the frame is whole, because the next call reads it again from
        // its start and a second unmasking would undo the first.
        if (left < h + 4 + n) return {Event::NeedMore, {}, 0};
        unsigned char key[4];
        std::memcpy(key, bytes + h, 4);
        char* payload = data + used + h + 4;
        unmask(payload, n, key);
        used += h + 4 + n;
        const std::string_view body(payload, n);

        if (control) {
            if (op == 0x9) return {Event::Ping, body};
            if (op == 0xA) return {Event::Pong, body};
            if (n == 0) return {Event::Close, {}, kNoCode};
            if (n == 1) return fail(kProtocolError, "close frame of one byte");
            const int code = (static_cast<unsigned char>(payload[0]) << 8) |
                             static_cast<unsigned char>(payload[1]);
            if (!isValidCloseCode(code)) return fail(kProtocolError, "bad close code");
            const auto reason = body.substr(2);
            if (!protocol::isValidUtf8(reason)) return fail(kBadPayload, "close reason not UTF-8");
            return {Event::Close, reason, code};
        }

        std::string_view message = body;
        bool text = op == 0x1;
        if (!fin || inMessage) {
            if (!inMessage) {
                inMessage = true;
                // Continuations carry opcode 0, so the first frame's type is kept for the whole
                // message.
                messageIsText = text;
                fragments.clear();
            }
            fragments.append(body);
            if (!fin) continue;
            inMessage = false;
            text = messageIsText;
            message = fragments;
        }
        if (!text) return {Event::Binary, message};
        // Checked once the message is joined, since a character may be split between two
        // fragments.
        if (!protocol::isValidUtf8(message)) return fail(kBadPayload, "text is not UTF-8");
        return {Event::Text, message};
    }
}

}  // namespace server
