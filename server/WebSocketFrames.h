#pragma once
// The frames of an open WebSocket connection, as the server sees them once the handshake is
// done: what clients send is read here and what the server sends is framed here. Pure: bytes in,
// events and bytes out, so a connection can read every message of a burst in one go, straight
// from what the socket gave it, and send what a loop turn gathered in one write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

enum class Opcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

// Appends one unmasked frame holding head + body + tail (the server never masks).
void appendFrame(std::string& out, Opcode opcode, std::string_view head,
                 std::string_view body = {}, std::string_view tail = {});
// A close frame with a code and a reason (cut to fit the 125 bytes of a control frame).
void appendCloseFrame(std::string& out, int code, std::string_view reason);
// The frames of a send queue (frames, which starts with a frame) that are not yet written in
// full once its first `written` bytes have been: how many, and where the first of them starts.
struct Unsent {
    std::size_t messages;
    std::size_t firstStart;
};
Unsent unsentFrames(std::string_view frames, std::size_t written);

// Reads a client's frames: unmasks them, joins fragments into messages, checks the rules of the
// protocol, the largest message allowed and that text is UTF-8.
class FrameReader {
public:
    struct Event {
        enum Kind {
            NeedMore,  // the next frame is not whole yet
            Text,
            Binary,
            Ping,
            Pong,
            Close,  // code is the client's, 1005 when it gave none; data its reason
            Fail,   // the client broke a rule: close with code; data says which rule
        } kind;
        std::string_view data;
        int code = 0;
    };

    explicit FrameReader(std::size_t maxMessageBytes) : maxMessage(maxMessageBytes) {}

    // The next event from the size bytes at data, which it unmasks in place; used is set to the
    // bytes it took (for NeedMore, the fragments it has joined so far). An event's data lasts
    // until the next call. After Fail the reader must not be called again.
    Event next(char* data, std::size_t size, std::size_t& used);

private:
    std::size_t maxMessage;
    std::string fragments;  // the message being joined, when it came in several frames
    bool inMessage = false;
    bool messageIsText = false;
};

}  // namespace server
