#pragma once
// The framing of what cluster processes tell each other through Redis: a text is a run of
// fields, each its length in decimal, a colon and its bytes, so any byte may appear in a field.
// Pure.
#include <charconv>
#include <string>
#include <string_view>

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

}  // namespace server::wire
