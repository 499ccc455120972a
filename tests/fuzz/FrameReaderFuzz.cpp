// The server's frame reader against a model of the framing rules written apart from it: the
// input describes a run of client frames (mostly well formed, some breaking one rule), the
// model says which messages, control frames and which failure they make, and the reader must
// give exactly those, fed the bytes whole and in pieces of every size the input picks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "server/WebSocketFrames.h"

using server::FrameReader;
using Kind = FrameReader::Event::Kind;

namespace {

constexpr std::size_t kMaxMessage = 300;

struct Seen {
    Kind kind;
    std::string data;
    int code;
    bool operator==(const Seen& o) const {
        // A failure's text is the reader's own wording; its code is the rule.
        return kind == o.kind && code == o.code && (kind == Kind::Fail || data == o.data);
    }
};

bool utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// What the rules say a run of frames means, frame by frame, up to the first broken rule.
class Model {
public:
    std::vector<Seen> seen;
    bool failed = false;

    void frame(unsigned first, bool masked, bool shortest, const std::string& payload) {
        if (failed) return;
        const unsigned op = first & 0x0F;
        const bool fin = first & 0x80;
        const bool control = op >= 8;
        if (first & 0x70) return fail(1002);
        if (!masked) return fail(1002);
        if (op != 0 && op != 1 && op != 2 && op != 8 && op != 9 && op != 10) return fail(1002);
        if (!shortest) return fail(1002);
        if (control && (!fin || payload.size() > 125)) return fail(1002);
        if (!control && (op == 0) != joining) return fail(1002);
        if (!control && (op == 0 ? message.size() : 0) + payload.size() > kMaxMessage) return fail(1009);
        if (op == 9) return seen.push_back({Kind::Ping, payload, 0});
        if (op == 10) return seen.push_back({Kind::Pong, payload, 0});
        if (op == 8) {
            if (payload.empty()) return seen.push_back({Kind::Close, "", 1005});
            if (payload.size() == 1) return fail(1002);
            const int code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
            const bool known = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
                               (code >= 3000 && code <= 4999);
            if (!known) return fail(1002);
            if (!utf8(payload.substr(2))) return fail(1007);
            return seen.push_back({Kind::Close, payload.substr(2), code});
        }
        if (op != 0) {
            message.clear();
            isText = op == 1;
        }
        message += payload;
        joining = !fin;
        if (!fin) return;
        if (!isText) return seen.push_back({Kind::Binary, message, 0});
        if (!utf8(message)) return fail(1007);
        seen.push_back({Kind::Text, message, 0});
    }

private:
    void fail(int code) {
        seen.push_back({Kind::Fail, "", code});
        failed = true;
    }
    bool joining = false, isText = false;
    std::string message;
};

void appendFrame(std::string& out, unsigned first, bool masked, int lengthBytes, const std::string& payload) {
    const std::size_t n = payload.size();
    out.push_back(static_cast<char>(first));
    const char maskBit = masked ? char(0x80) : 0;
    if (lengthBytes == 1) {
        out.push_back(static_cast<char>(maskBit | n));
    } else if (lengthBytes == 2) {
        out.push_back(static_cast<char>(maskBit | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n));
    } else {
        out.push_back(static_cast<char>(maskBit | 127));
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(std::uint64_t(n) >> (8 * i)));
    }
    const unsigned char key[4] = {0x5a, 0x0f, 0xc3, static_cast<unsigned char>(n)};
    if (masked) out.append(reinterpret_cast<const char*>(key), 4);
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(payload[i] ^ (masked ? key[i % 4] : 0)));
}

// Everything the reader gives for the bytes, handed over `step` bytes at a time (0: all at
// once), keeping what it has not taken as a connection does.
std::vector<Seen> read(const std::string& bytes, std::size_t step) {
    FrameReader reader(kMaxMessage);
    std::vector<Seen> seen;
    std::string pending;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = step == 0 ? bytes.size() - at : std::min(step, bytes.size() - at);
        pending.append(bytes, at, n);
        at += n;
        for (;;) {
            std::size_t used = 0;
            const auto e = reader.next(pending.data(), pending.size(), used);
            FUZZ_CHECK(used <= pending.size());
            if (e.kind == Kind::NeedMore) {
                pending.erase(0, used);
                break;
            }
            seen.push_back({e.kind, std::string(e.data), e.code});
            pending.erase(0, used);
            if (e.kind == Kind::Fail) return seen;
        }
    }
    return seen;
}

}  // namespace

// Input: one byte of piece size, then frames of four bytes of description and their payload:
// the first byte as sent (with reserved bits only now and then), whether masked and which
// length form, and the payload's length in two bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t step = data[0];
    std::string bytes;
    Model model;
    static const unsigned kOpcodes[8] = {0x0, 0x1, 0x2, 0x8, 0x9, 0xA, 0x3, 0x0};
    std::size_t at = 1;
    while (at + 4 <= size) {
        const unsigned b0 = data[at], b1 = data[at + 1];
        const unsigned first = (b0 & 0x80) | ((b0 & 0x78) == 0x78 ? 0x40 : 0) | kOpcodes[b0 & 7];
        const bool masked = b1 != 0xFF;
        std::size_t n = (std::size_t(data[at + 2]) << 8 | data[at + 3]) % 700;
        at += 4;
        std::string payload(reinterpret_cast<const char*>(data + at), std::min(n, size - at));
        at += payload.size();
        while (payload.size() < n) payload.push_back(static_cast<char>('a' + payload.size() % 26));
        const int shortestForm = n < 126 ? 1 : n < 65536 ? 2 : 8;
        const int lengthBytes = (b1 & 3) == 3 ? (shortestForm == 8 ? 8 : shortestForm == 2 ? 8 : 2) : shortestForm;
        appendFrame(bytes, first, masked, lengthBytes, payload);
        model.frame(first, masked, lengthBytes == shortestForm, payload);
        if (model.failed) break;
    }
    for (std::size_t s : {std::size_t(0), step, std::size_t(1)}) {
        const auto seen = read(bytes, s);
        if (!(seen == model.seen)) {
            std::fprintf(stderr, "pieces of %zu: the reader gave %zu events, the model %zu\n", s, seen.size(),
                         model.seen.size());
            for (std::size_t i = 0; i < std::max(seen.size(), model.seen.size()); ++i) {
                if (i < seen.size()) std::fprintf(stderr, "  reader %zu: kind %d code %d size %zu\n", i, int(seen[i].kind), seen[i].code, seen[i].data.size());
                if (i < model.seen.size()) std::fprintf(stderr, "  model  %zu: kind %d code %d size %zu\n", i, int(model.seen[i].kind), model.seen[i].code, model.seen[i].data.size());
            }
            FUZZ_CHECK(false);
        }
    }
    return 0;
}
