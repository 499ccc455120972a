#pragma once
// JSON text for the online messages and the game's other JSON readers: the one careful way to
// read a text, and the one compact writer every message builder uses.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "online/protocol/Utf8.h"

namespace protocol::json {

// Deeper than our messages and data files ever nest (messages nest three levels at most).
constexpr int kMaxNesting = 32;

// Counts brackets outside strings. Exact for valid JSON, and for invalid text it agrees with the
// parser up to the first fault, where the parser stops.
inline bool withinNesting(std::string_view text, int maxDepth = kMaxNesting) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char ch : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (ch == '\\') {
                escaped = true;
            } else if (ch == '"') {
                inString = false;
            }
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '{' || ch == '[') {
            if (++depth > maxDepth) return false;
        } else if (ch == '}' || ch == ']') {
            --depth;
        }
    }
    return true;
}

// Whether the parser may be given this text. Valid JSON never holds a raw NUL byte, and the
// parser would take one for the end of the text and ignore whatever follows it. Reading and
// writing a parsed value recurse once per level, so deep nesting is refused before parsing.
inline bool isParsable(std::string_view text, int maxDepth = kMaxNesting) {
    return std::memchr(text.data(), '\0', text.size()) == nullptr && withinNesting(text, maxDepth);
}

// The flags every reader uses: exactly the given bytes, strict UTF-8.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag;

// Parses one JSON value that must fill the whole text (only white space may follow it).
// False when it does not, when it nests deeper than maxDepth, or holds a NUL byte.
template <class Document>
bool parse(Document& doc, std::string_view text, int maxDepth = kMaxNesting) {
    if (!isParsable(text, maxDepth)) return false;
    doc.template Parse<kParseFlags>(text.data(), text.size());
    return !doc.HasParseError();
}

// Whether every string and member name in the value is well-formed UTF-8. The raw bytes of a
// parsed text always are, but an escape such as "\udc00" (half of a surrogate pair) decodes
// to bytes that are not. Recurses once per level: use on parsed values only.
inline bool stringsAreUtf8(const rapidjson::Value& value) {
    if (value.IsString()) return isValidUtf8({value.GetString(), value.GetStringLength()});
    if (value.IsArray()) {
        for (const auto& item : value.GetArray()) {
            if (!stringsAreUtf8(item)) return false;
        }
    } else if (value.IsObject()) {
        for (const auto& m : value.GetObject()) {
            if (!stringsAreUtf8(m.name) || !stringsAreUtf8(m.value)) return false;
        }
    }
    return true;
}

// Whether the text holds no escaped UTF-16 unit (\u) at all, so stringsAreUtf8 needs no walk.
inline bool hasNoUnicodeEscape(std::string_view text) {
    return text.find("\\u") == std::string_view::npos;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

inline void writeString(Writer& w, std::string_view s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// Runs body(writer) and returns what it wrote.
template <class Body>
std::string build(Body&& body) {
    rapidjson::StringBuffer sb;
    Writer w(sb);
    std::forward<Body>(body)(w);
    return std::string(sb.GetString(), sb.GetSize());
}

} // namespace protocol::json
