/*
 * Builds masked frames, including ones that break the protocol, since the first byte and the
 * length form are taken as given.
 */
#include "server/harness/ClientFrames.h"

#include <cstdint>

namespace harness {

void appendClientFrame(std::string& out, unsigned first, std::string_view payload,
                       std::string_view key, int lengthBytes) {
    const std::size_t n = payload.size();
    // A forced form need not be the shortest: 5 bytes with lengthBytes 2 are announced as 126, 0,
    // 5.
    if (lengthBytes == 0) lengthBytes = n < 126 ? 1 : n < 65536 ? 2 : 8;
    out += static_cast<char>(first);
    if (lengthBytes == 1) {
        out += static_cast<char>(0x80 | n);
    } else if (lengthBytes == 2) {
        out += static_cast<char>(0x80 | 126);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n);
    } else {
        out += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i) out += static_cast<char>(static_cast<std::uint64_t>(n) >> (8 * i));
    }
    out.append(key.substr(0, 4));
    const std::size_t at = out.size();
    out.append(payload);
    // Masks the copy in out, leaving payload unchanged; key must hold at least 4 bytes.
    for (std::size_t i = 0; i < n; ++i) out[at + i] = static_cast<char>(out[at + i] ^ key[i % 4]);
}

}  // namespace harness
