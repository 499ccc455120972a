#pragma once
// What cluster processes tell each other through Redis. A text is a run of fields, each its
// length in decimal, a colon and its bytes, so any byte may appear in a field. A message is a
// field naming its kind (one letter), the match's game id and a fixed number of fields more for
// its kind; an inbox element is one or more messages one after the other. Every message has its
// struct here, with its encoding and decoding; the players waiting in the shared queue are
// Entry texts. Pure: the views of a decoded message point into the text it was read from.
#include <array>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "online/protocol/ServerMessages.h"

namespace server::wire {

inline void put(std::string& out, std::string_view field) {
    char length[24];
    char* end = std::to_chars(length, length + sizeof length, field.size()).ptr;
    *end++ = ':';
    out.append(length, end).append(field);
}

inline void put(std::string& out, long long number) {
    char text[24];
    put(out, std::string_view(text, std::to_chars(text, text + sizeof text, number).ptr - text));
}

// A field laid down from several pieces, without joining them first.
inline void put(std::string& out, std::initializer_list<std::string_view> pieces) {
    size_t size = 0;
    for (auto piece : pieces) size += piece.size();
    char length[24];
    char* end = std::to_chars(length, length + sizeof length, size).ptr;
    *end++ = ':';
    out.append(length, end);
    for (auto piece : pieces) out.append(piece);
}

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
    // Gives up on what is left.
    void skipRest() { rest = {}; }

private:
    bool stop() {
        rest = {};
        return false;
    }

    std::string_view rest;
};

// A number field; false when the field is not one.
inline bool toNumber(std::string_view field, long long& number) {
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), number);
    return ec == std::errc() && end == field.data() + field.size();
}

// The hosting process to the player's: a text for the player to hear ("S").
struct Send {
    std::string_view gameId, text;
};
// ... the player is to be closed with this code, reason and counted cause ("C").
struct Close {
    std::string_view gameId;
    long long code = 0;
    std::string_view reason;
    long long why = 0;  // a CloseReason
};
// ... the match is over and its room gone ("E").
struct Ended {
    std::string_view gameId;
};
// ... a match is offered to the player of that session, in this seat ("P"); the hosting process
// names itself (node and run) and gives the announcement the player is to hear.
struct Offer {
    std::string_view gameId;
    long long session = 0, seat = 0;
    std::string_view node, run, announcement;
};
// The player's process to the host: the offer is taken ("A") or the player is gone ("N").
struct Answer {
    std::string_view gameId;
    bool accepted = false;
    std::string_view from;  // the answering process
};
// ... the player in that seat sends an in-game request to be refereed ("I").
struct InGame {
    std::string_view gameId;
    long long seat = 0;
    std::string_view to, payloadJson;
};
// ... the player in that seat has left the match, and why ("L").
struct Leave {
    std::string_view gameId;
    long long seat = 0;
    std::string_view why;
};

// ... the player in that seat is gone because its server is stopping: nobody wins ("X").
struct Interrupted {
    std::string_view gameId;
    long long seat = 0;
};

// ... the line of the player in that seat, its session there, dropped without a quit: the seat
// is kept while it has time away left ("W"). A line the seat has moved from since changes
// nothing.
struct Away {
    std::string_view gameId;
    long long seat = 0, session = 0;
    std::string_view why;
};

// A process where a player's new line asks to come back to a match, to the match's referee: the
// session there, the process (node and run) and the player's client id and token ("R").
struct Resume {
    std::string_view gameId;
    long long session = 0;
    std::string_view node, run, clientId, token;
};
// The referee to that process: the player has its seat again and hears state, the match as it
// stands ("B").
struct Resumed {
    std::string_view gameId;
    long long session = 0, seat = 0;
    std::string_view state;
};
// ... the player may not come back, and why ("F").
struct Refused {
    std::string_view gameId;
    long long session = 0;
    std::string_view why;
};

using ClusterMessage = std::variant<Send, Close, Ended, Offer, Answer, InGame, Leave, Interrupted,
                                    Away, Resume, Resumed, Refused>;

inline void encode(std::string& out, const Send& m) {
    put(out, "S");
    put(out, m.gameId);
    put(out, m.text);
}
inline void encode(std::string& out, const Close& m) {
    put(out, "C");
    put(out, m.gameId);
    put(out, m.code);
    put(out, m.reason);
    put(out, m.why);
}
inline void encode(std::string& out, const Ended& m) {
    put(out, "E");
    put(out, m.gameId);
}
inline void encode(std::string& out, const Offer& m) {
    put(out, "P");
    put(out, m.gameId);
    put(out, m.session);
    put(out, m.seat);
    put(out, m.node);
    put(out, m.run);
    put(out, m.announcement);
}
inline void encode(std::string& out, const Answer& m) {
    put(out, m.accepted ? "A" : "N");
    put(out, m.gameId);
    put(out, m.from);
}
inline void encode(std::string& out, const InGame& m) {
    put(out, "I");
    put(out, m.gameId);
    put(out, m.seat);
    put(out, m.to);
    put(out, m.payloadJson);
}
inline void encode(std::string& out, const Leave& m) {
    put(out, "L");
    put(out, m.gameId);
    put(out, m.seat);
    put(out, m.why);
}
inline void encode(std::string& out, const Interrupted& m) {
    put(out, "X");
    put(out, m.gameId);
    put(out, m.seat);
}
inline void encode(std::string& out, const Away& m) {
    put(out, "W");
    put(out, m.gameId);
    put(out, m.seat);
    put(out, m.session);
    put(out, m.why);
}
inline void encode(std::string& out, const Resume& m) {
    put(out, "R");
    put(out, m.gameId);
    put(out, m.session);
    put(out, m.node);
    put(out, m.run);
    put(out, m.clientId);
    put(out, m.token);
}
inline void encode(std::string& out, const Resumed& m) {
    put(out, "B");
    put(out, m.gameId);
    put(out, m.session);
    put(out, m.seat);
    put(out, m.state);
}
inline void encode(std::string& out, const Refused& m) {
    put(out, "F");
    put(out, m.gameId);
    put(out, m.session);
    put(out, m.why);
}
inline void encode(std::string& out, const ClusterMessage& m) {
    std::visit([&out](const auto& each) { encode(out, each); }, m);
}

// What reading the next message of an inbox element found.
enum class Read {
    Message,     // one message, whole
    End,         // nothing more
    Damaged,     // a message of a known kind, framed whole, whose fields are not what they should
                 // be: it is skipped, and the next one can be read
    Unreadable,  // a kind this server does not know, or broken framing: the rest of the
                 // element cannot be told apart and is lost
};

namespace detail {

template <std::size_t N>
bool fields(Reader& r, std::array<std::string_view, N>& f) {
    for (auto& each : f) {
        if (!r.next(each)) return false;
    }
    return true;
}

}  // namespace detail

// Reads the next message of an element; closeReasons is how many CloseReason values there are,
// so that a Close naming no known cause is damaged.
inline Read readMessage(Reader& r, ClusterMessage& m, long long closeReasons) {
    if (r.atEnd()) return Read::End;
    const auto unreadable = [&r] {
        r.skipRest();
        return Read::Unreadable;
    };
    std::string_view kind;
    if (!r.next(kind) || kind.size() != 1) return unreadable();
    const auto read = [&r](auto& f) { return detail::fields(r, f); };
    switch (kind[0]) {
    case 'S': {
        std::array<std::string_view, 2> f;
        if (!read(f)) return unreadable();
        m = Send{f[0], f[1]};
        return Read::Message;
    }
    case 'C': {
        std::array<std::string_view, 4> f;
        if (!read(f)) return unreadable();
        Close c{f[0], 0, f[2], 0};
        if (!toNumber(f[1], c.code) || !toNumber(f[3], c.why) || c.why < 0 ||
            c.why >= closeReasons) {
            return Read::Damaged;
        }
        m = c;
        return Read::Message;
    }
    case 'E': {
        std::array<std::string_view, 1> f;
        if (!read(f)) return unreadable();
        m = Ended{f[0]};
        return Read::Message;
    }
    case 'P': {
        std::array<std::string_view, 6> f;
        if (!read(f)) return unreadable();
        Offer o{f[0], 0, 0, f[3], f[4], f[5]};
        if (!toNumber(f[1], o.session) || !toNumber(f[2], o.seat)) return Read::Damaged;
        m = o;
        return Read::Message;
    }
    case 'A':
    case 'N': {
        std::array<std::string_view, 2> f;
        if (!read(f)) return unreadable();
        m = Answer{f[0], kind[0] == 'A', f[1]};
        return Read::Message;
    }
    case 'I': {
        std::array<std::string_view, 4> f;
        if (!read(f)) return unreadable();
        InGame g{f[0], 0, f[2], f[3]};
        if (!toNumber(f[1], g.seat)) return Read::Damaged;
        m = g;
        return Read::Message;
    }
    case 'L': {
        std::array<std::string_view, 3> f;
        if (!read(f)) return unreadable();
        Leave l{f[0], 0, f[2]};
        if (!toNumber(f[1], l.seat)) return Read::Damaged;
        m = l;
        return Read::Message;
    }
    case 'X': {
        std::array<std::string_view, 2> f;
        if (!read(f)) return unreadable();
        Interrupted x{f[0], 0};
        if (!toNumber(f[1], x.seat)) return Read::Damaged;
        m = x;
        return Read::Message;
    }
    case 'W': {
        std::array<std::string_view, 4> f;
        if (!read(f)) return unreadable();
        Away w{f[0], 0, 0, f[3]};
        if (!toNumber(f[1], w.seat) || !toNumber(f[2], w.session)) return Read::Damaged;
        m = w;
        return Read::Message;
    }
    case 'R': {
        std::array<std::string_view, 6> f;
        if (!read(f)) return unreadable();
        Resume q{f[0], 0, f[2], f[3], f[4], f[5]};
        if (!toNumber(f[1], q.session)) return Read::Damaged;
        m = q;
        return Read::Message;
    }
    case 'B': {
        std::array<std::string_view, 4> f;
        if (!read(f)) return unreadable();
        Resumed b{f[0], 0, 0, f[3]};
        if (!toNumber(f[1], b.session) || !toNumber(f[2], b.seat)) return Read::Damaged;
        m = b;
        return Read::Message;
    }
    case 'F': {
        std::array<std::string_view, 3> f;
        if (!read(f)) return unreadable();
        Refused n{f[0], 0, f[2]};
        if (!toNumber(f[1], n.session)) return Read::Damaged;
        m = n;
        return Read::Message;
    }
    default:
        return unreadable();
    }
}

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
    protocol::forEachMember(
        p.user, protocol::MemberOrder::Registration,
        [&out](const char*, const std::string& text, size_t) { put(out, text); },
        [&out](const char*, int number) { put(out, number); });
    return out;
}

// The views of e point into text.
inline bool decodeEntry(std::string_view text, Entry& e) {
    Reader r(text);
    std::string_view clientId;
    long long session = 0;
    bool ok = r.next(e.node) && r.next(e.run) && r.next(session) && r.next(clientId);
    protocol::forEachMember(
        e.player.user, protocol::MemberOrder::Registration,
        [&](const char*, std::string& text, size_t) {
            std::string_view field;
            if (ok && (ok = r.next(field))) text = field;
        },
        [&](const char*, int& number) {
            long long field = 0;
            if (ok && (ok = r.next(field))) number = static_cast<int>(field);
        });
    if (!ok || !r.atEnd()) return false;
    e.session = static_cast<std::uint64_t>(session);
    e.player.clientId = clientId;
    return true;
}

}  // namespace server::wire
