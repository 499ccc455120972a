#pragma once
// A JSON document for one message of a few kilobytes, parsed without touching the heap: its
// values and its parse stack live in fixed buffers (a larger message spills over to the heap).
// The server parses every message it relays, so this matters under load.
#include <string_view>

#include <rapidjson/document.h>

namespace protocol {

class SmallDocument {
public:
    using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>,
                                                rapidjson::MemoryPoolAllocator<>>;

    // Our messages nest three levels at most (envelope, payload, the toss's lists).
    static constexpr int kMaxNesting = 32;

    SmallDocument() = default;
    SmallDocument(const SmallDocument&) = delete;
    SmallDocument& operator=(const SmallDocument&) = delete;

    Document& get() { return doc; }

    // Parses UTF-8 JSON; false when it does not parse or nests deeper than kMaxNesting. Reading
    // and re-writing a value recurse once per level, so a peer's frame of nothing but brackets
    // would otherwise run the stack out.
    bool parse(std::string_view text) {
        if (!withinNesting(text)) return false;
        doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
        return !doc.HasParseError();
    }

    // Counts brackets outside strings. Exact for valid JSON, and for invalid text it agrees with
    // the parser up to the first fault, where the parser stops.
    static bool withinNesting(std::string_view text) {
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
                if (++depth > kMaxNesting) return false;
            } else if (ch == '}' || ch == ']') {
                --depth;
            }
        }
        return true;
    }

private:
    char valueBuffer[8192];
    char parseBuffer[2048];
    rapidjson::MemoryPoolAllocator<> valueAllocator{valueBuffer, sizeof valueBuffer};
    rapidjson::MemoryPoolAllocator<> parseAllocator{parseBuffer, sizeof parseBuffer};
    Document doc{&valueAllocator, 1024, &parseAllocator};
};

}  // namespace protocol
