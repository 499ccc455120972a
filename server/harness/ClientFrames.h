#pragma once
// WebSocket frames as a client sends them, for the programs that speak to the server without the
// game's client: the server's tests and the load client.
#include <string>
#include <string_view>

namespace harness {

// Appends one frame masked with the 4-byte key. first is the whole first byte (FIN, reserved
// bits, opcode); lengthBytes 1, 2 or 8 forces that length form, 0 takes the shortest.
void appendClientFrame(std::string& out, unsigned first, std::string_view payload,
                       std::string_view key, int lengthBytes = 0);

inline std::string clientFrame(unsigned first, std::string_view payload, std::string_view key,
                               int lengthBytes = 0) {
    std::string frame;
    appendClientFrame(frame, first, payload, key, lengthBytes);
    return frame;
}

}  // namespace harness
