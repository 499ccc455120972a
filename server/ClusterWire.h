#pragma once
// The framing of what cluster processes tell each other through Redis: a text is a run of
// fields, each its length in decimal, a colon and its bytes, so any byte may appear in a field.
// Pure.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "online/protocol/ServerMessages.h"

namespace server::wire {

inline void put(std::string& out, std::string_view field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

inline void put(std::string& out, long long number) { put(out, std::to_string(number)); }

class Reader {
public:
    explicit Reader(std::string_view text) : rest(text) {}

    // The next field; false at the end or on a malformed text (and from then on).
    bool next(std::string_view& field) {
        const auto colon = rest.find(':');
        size_t length = 0;
        if (colon == std::string_view::npos || colon == 0 || colon > 9) return stop();
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + colon, length);
        if (ec != std::errc() || end != rest.data() + colon || length > rest.size() - colon - 1) {
            return stop();
        }
        field = rest.substr(colon + 1, length);
        rest.remove_prefix(colon + 1 + length);
        return true;
    }

    bool next(long long& number) {
        std::string_view field;
        if (!next(field)) return false;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), number);
        if (ec != std::errc() || end != field.data() + field.size()) return stop();
        return true;
    }

    bool atEnd() const { return rest.empty(); }

private:
    bool stop() {
        rest = {};
        return false;
    }

    std::string_view rest;
};

// A player waiting in the shared quick-match queue: its process (name and run), its session
// there and its profile.
struct Entry {
    std::string_view node, run;
    std::uint64_t session = 0;
    protocol::PlayerInfo player;
};

inline std::string encodeEntry(const std::string& node, const std::string& run,
                               std::uint64_t session, const protocol::PlayerInfo& p) {
    std::string out;
    put(out, node);
    put(out, run);
    put(out, static_cast<long long>(session));
    put(out, p.clientId);
    put(out, p.user.fcm);
    put(out, p.user.uId);
    put(out, p.user.name);
    put(out, p.user.country);
    put(out, p.user.wins);
    put(out, p.user.losses);
    put(out, p.user.avatar);
    put(out, p.user.mpVer);
    return out;
}

// The views of e point into text.
inline bool decodeEntry(std::string_view text, Entry& e) {
    Reader r(text);
    std::string_view clientId, fcm, uId, name, country;
    long long session = 0, wins = 0, losses = 0, avatar = 0, mpVer = 0;
    if (!(r.next(e.node) && r.next(e.run) && r.next(session) && r.next(clientId) && r.next(fcm) &&
          r.next(uId) && r.next(name) && r.next(country) && r.next(wins) && r.next(losses) &&
          r.next(avatar) && r.next(mpVer) && r.atEnd())) {
        return false;
    }
    e.session = static_cast<std::uint64_t>(session);
    e.player.clientId = clientId;
    e.player.user.fcm = fcm;
    e.player.user.uId = uId;
    e.player.user.name = name;
    e.player.user.country = country;
    e.player.user.wins = static_cast<int>(wins);
    e.player.user.losses = static_cast<int>(losses);
    e.player.user.avatar = static_cast<int>(avatar);
    e.player.user.mpVer = static_cast<int>(mpVer);
    return true;
}

}  // namespace server::wire
