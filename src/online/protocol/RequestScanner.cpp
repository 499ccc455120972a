#include "online/protocol/RequestScanner.h"

#include <cstring>

#include "online/protocol/Utf8.h"

namespace protocol {
namespace {

// Deeper than any request of ours; deeper texts go to the full reader, which has its own limit.
constexpr int kMaxDepth = 16;

// One value as the scanner saw it.
struct Value {
    // Number: an integer whose type the full reader decides (an int or not); the scanner
    // gives up when a member it reads holds one.
    enum Type { None, String, Int, Number, Object, Array, Other } type = None;
    std::string_view text;  // a string's contents; an object's or array's whole text
    int number = 0;         // Int
    bool holdsNumber = false;  // an Array with a Number among its elements
};

// Reads JSON by hand over a text without backslashes. Every reading call returns false when the
// text goes outside what the scanner reads (or is not JSON), and the whole scan is then given up.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s(text) {}

    bool take(char c) {
        space();
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool peek(char c) {
        space();
        return at < s.size() && s[at] == c;
    }
    bool atEnd() {
        space();
        return at == s.size();
    }
    std::size_t position() const { return at; }
    std::string_view since(std::size_t start) const { return s.substr(start, at - start); }

    // A string without escapes or control characters; out is its contents.
    bool string(std::string_view& out) {
        if (!take('"')) return false;
        const std::size_t start = at;
        const char* p = s.data() + at;
        const char* end = s.data() + s.size();
        for (;; ++p) {
            if (p == end) return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c > '"') continue;  // most bytes: one comparison
            if (c == '"') break;
            if (c < 0x20) return false;
        }
        at = static_cast<std::size_t>(p - s.data());
        out = s.substr(start, at - start);
        ++at;
        return true;
    }

    // The members of an object whose "{" is taken: onMember(key) reads each member's value.
    template <class OnMember>
    bool members(OnMember&& onMember) {
        if (take('}')) return true;
        for (;;) {
            std::string_view key;
            if (!string(key) || !take(':') || !onMember(key)) return false;
            if (take(',')) continue;
            return take('}');
        }
    }

    // The elements of an array whose "[" is taken: onElement() reads each.
    template <class OnElement>
    bool elements(OnElement&& onElement) {
        if (take(']')) return true;
        for (;;) {
            if (!onElement()) return false;
            if (take(',')) continue;
            return take(']');
        }
    }

    // Any value, depth levels down from the root.
    bool value(Value& out, int depth) {
        space();
        if (at >= s.size()) return false;
        const std::size_t start = at;
        const char c = s[at];
        if (c == '"') {
            out.type = Value::String;
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return integer(out);
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth) return false;
            ++at;
            Value inner;
            out.holdsNumber = false;
            const bool ok = c == '{' ? members([&](std::string_view) { return value(inner, depth + 1); })
                                     : elements([&] {
                                           if (!value(inner, depth + 1)) return false;
                                           if (inner.type == Value::Number) out.holdsNumber = true;
                                           return true;
                                       });
            out.type = c == '{' ? Value::Object : Value::Array;
            out.text = since(start);
            return ok;
        }
        out.type = Value::Other;
        return word("true") || word("false") || word("null");
    }

private:
    void space() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
    }

    bool word(std::string_view w) {
        if (s.substr(at, w.size()) != w) return false;
        at += w.size();
        return true;
    }

    // An integer of up to nine digits is an int to the full reader too; longer ones (such as a
    // sender's timestamps) and minus zero are Number. Fractions and exponents, which the full
    // reader may refuse as too big, and integers of more than a hundred digits are not read.
    bool integer(Value& out) {
        const bool minus = s[at] == '-';
        if (minus) ++at;
        const std::size_t start = at;
        int v = 0;
        for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at) {
            if (at - start < 9) v = v * 10 + (s[at] - '0');
        }
        const std::size_t digits = at - start;
        if (digits == 0 || digits > 100 || (s[start] == '0' && digits > 1)) return false;
        if (at < s.size() && (s[at] == '.' || s[at] == 'e' || s[at] == 'E')) return false;
        out.type = digits > 9 || (minus && v == 0) ? Value::Number : Value::Int;
        out.number = minus ? -v : v;
        return true;
    }

    std::string_view s;
    std::size_t at = 0;
};

// The first member of each name a payload's reader looks at; later ones of the same name are
// read past, as the full reader finds the first.
struct PayloadMembers {
    Value a, firstTurn, color, gs, preEdges, idx;
};

bool scanPayloadMembers(Scanner& sc, PayloadMembers& m) {
    return sc.members([&](std::string_view key) {
        Value* slot = nullptr;
        if (key == "a") slot = &m.a;
        else if (key == "first_turn") slot = &m.firstTurn;
        else if (key == "color") slot = &m.color;
        else if (key == "gs") slot = &m.gs;
        else if (key == "pre_edges") slot = &m.preEdges;
        else if (key == "idx") slot = &m.idx;
        Value ignored;
        if (slot && slot->type != Value::None) slot = nullptr;
        return sc.value(slot ? *slot : ignored, 2) &&
               (!slot || (slot->type != Value::Number && !slot->holdsNumber));
    });
}

// The integers of an array value; false when one element is not an integer.
template <class OnInt>
bool integers(const Value& array, OnInt&& onInt) {
    Scanner sc(array.text);
    sc.take('[');
    return sc.elements([&] {
        Value v;
        sc.value(v, 3);
        if (v.type != Value::Int) return false;
        onInt(v.number);
        return true;
    });
}

bool readToss(const PayloadMembers& m, Toss& toss) {
    if (m.firstTurn.type != Value::String || m.color.type != Value::Int || m.gs.type != Value::Array) {
        return false;
    }
    int size[2];
    int count = 0;
    if (!integers(m.gs, [&](int v) {
            if (count < 2) size[count] = v;
            ++count;
        }) ||
        count != 2) {
        return false;
    }
    toss.firstTurn.assign(m.firstTurn.text);
    toss.color = m.color.number;
    toss.cols = size[0];
    toss.rows = size[1];
    toss.preEdges.clear();
    toss.hasPreEdges = m.preEdges.type != Value::None;
    if (!toss.hasPreEdges) return true;
    if (m.preEdges.type != Value::Array) return false;
    return integers(m.preEdges, [&](int v) { toss.preEdges.push_back(v); });
}

// What readPayload does with a parsed object, from its scanned members: false when "a" is not a
// string.
bool fill(const PayloadMembers& m, Payload& out) {
    if (m.a.type != Value::String) return false;
    out.action.assign(m.a.text);
    out.kind = kindOfAction(out.action);
    out.wellFormed = true;
    out.idx = -1;
    if (out.kind == PayloadKind::Toss) {
        out.wellFormed = readToss(m, out.toss);
    } else if (out.kind == PayloadKind::Drawn) {
        out.wellFormed = m.idx.type == Value::Int;
        if (out.wellFormed) out.idx = m.idx.number;
    }
    return true;
}

// Texts the scanner reads: UTF-8 (checked here unless known), no backslash anywhere (so no
// escape whose decoding the full reader must check).
bool scannable(std::string_view text, TextEncoding encoding) {
    if (std::memchr(text.data(), '\\', text.size()) != nullptr) return false;
    return encoding == TextEncoding::CheckedUtf8 || isValidUtf8(text);
}

}  // namespace

bool scanRequest(std::string_view text, Request& out, TextEncoding encoding) {
    if (!scannable(text, encoding)) return false;
    Scanner sc(text);
    if (!sc.take('{')) return false;
    Value clientId, z, to, p;
    PayloadMembers payload;
    const bool ok = sc.members([&](std::string_view key) {
        Value ignored;
        if (key == "p" && p.type == Value::None) {
            if (!sc.peek('{')) return sc.value(p, 1);
            const std::size_t start = sc.position();
            sc.take('{');
            if (!scanPayloadMembers(sc, payload)) return false;
            p.type = Value::Object;
            p.text = sc.since(start);
            return true;
        }
        Value* slot = key == "cId" ? &clientId : key == "z" ? &z : key == "to" ? &to : nullptr;
        if (slot && slot->type != Value::None) slot = nullptr;
        return sc.value(slot ? *slot : ignored, 1);
    });
    if (!ok || !sc.atEnd()) return false;

    const auto stringOf = [](const Value& v) { return v.type == Value::String ? v.text : std::string_view(); };
    out.kind = RequestKind::Other;
    out.clientId.assign(stringOf(clientId));
    out.z.assign(stringOf(z));
    out.to.clear();
    out.payloadJson.clear();
    if (out.z == "quick_match") {
        out.kind = RequestKind::QuickMatch;
    } else if (out.z == "pong") {
        out.kind = RequestKind::Pong;
    } else if (out.z == "m" && to.type == Value::String && p.type == Value::Object &&
               fill(payload, out.payload)) {
        out.kind = RequestKind::InGame;
        out.to.assign(to.text);
        out.payloadJson.assign(p.text);
    } else if (out.z != "m") {
        // A request the scanner has no fast path for (coming back to a match, and whatever a
        // later client asks): the full reader knows every kind.
        return false;
    }
    return true;
}

bool scanPayload(std::string_view text, Payload& out, TextEncoding encoding) {
    if (!scannable(text, encoding)) return false;
    Scanner sc(text);
    PayloadMembers members;
    if (!sc.take('{') || !scanPayloadMembers(sc, members) || !sc.atEnd()) return false;
    return fill(members, out);
}

}  // namespace protocol
