#pragma once
// A JSON document for one message of a few kilobytes, parsed without touching the heap: its
// values and its parse stack live in fixed buffers (a larger message spills over to the heap).
// The server parses every message it relays, so this matters under load.
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "online/protocol/JsonText.h"

namespace protocol {

class SmallDocument {
public:
    using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>,
                                                rapidjson::MemoryPoolAllocator<>>;

    SmallDocument() = default;
    SmallDocument(const SmallDocument&) = delete;
    SmallDocument& operator=(const SmallDocument&) = delete;

    Document& get() { return doc; }

    // Parses UTF-8 JSON that fills the whole text; false when it does not parse, holds a NUL
    // byte or nests deeper than json::kMaxNesting. When keepTextOf names a member of the root
    // object whose value is an object, that value's text as received is kept (see keptText):
    // a relayed payload travels on byte for byte, its numbers unchanged. Without checkUtf8 the
    // text must be known to be UTF-8 already.
    bool parse(std::string_view text, std::string_view keepTextOf = {}, bool checkUtf8 = true) {
        kept = {};
        if (!json::isParsable(text)) return false;
        rapidjson::MemoryStream stream(text.data(), text.size());
        bool ok = false;
        auto generate = [&](Document& target) {
            Recorder recorder{target, stream, keepTextOf};
            rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>>
                reader(&parseAllocator);
            ok = checkUtf8 ? !reader.Parse<json::kParseFlags>(stream, recorder).IsError()
                           : !reader.Parse<json::kParseFlags & ~rapidjson::kParseValidateEncodingFlag>(
                                    stream, recorder)
                                  .IsError();
            if (ok && recorder.keptEnd > recorder.keptBegin) {
                kept = text.substr(recorder.keptBegin, recorder.keptEnd - recorder.keptBegin);
            }
            return ok;
        };
        doc.Populate(generate);
        return ok;
    }

    // The received text of the member named at parse, or empty.
    std::string_view keptText() const { return kept; }

private:
    // Builds the document and notes where the wanted member's object begins and ends. The
    // reader calls StartObject just after taking "{" and EndObject just after taking "}".
    struct Recorder {
        Document& doc;
        rapidjson::MemoryStream& stream;
        std::string_view wanted;
        int depth = 0;
        bool wantedNext = false;  // the last name read in the root object is the wanted one
        bool found = false;
        size_t keptBegin = 0;
        size_t keptEnd = 0;

        bool Null() { return value(), doc.Null(); }
        bool Bool(bool b) { return value(), doc.Bool(b); }
        bool Int(int i) { return value(), doc.Int(i); }
        bool Uint(unsigned i) { return value(), doc.Uint(i); }
        bool Int64(int64_t i) { return value(), doc.Int64(i); }
        bool Uint64(uint64_t i) { return value(), doc.Uint64(i); }
        bool Double(double d) { return value(), doc.Double(d); }
        bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
            return value(), doc.RawNumber(s, n, copy);
        }
        bool String(const char* s, rapidjson::SizeType n, bool copy) {
            return value(), doc.String(s, n, copy);
        }
        bool Key(const char* s, rapidjson::SizeType n, bool copy) {
            if (depth == 1) wantedNext = !found && !wanted.empty() && wanted == std::string_view(s, n);
            return doc.Key(s, n, copy);
        }
        bool StartObject() {
            if (++depth == 2 && wantedNext) keptBegin = stream.Tell() - 1;
            return doc.StartObject();
        }
        bool EndObject(rapidjson::SizeType members) {
            if (depth-- == 2 && wantedNext) {
                keptEnd = stream.Tell();
                found = true;
                wantedNext = false;
            }
            return doc.EndObject(members);
        }
        bool StartArray() {
            value();
            ++depth;
            return doc.StartArray();
        }
        bool EndArray(rapidjson::SizeType elements) {
            --depth;
            return doc.EndArray(elements);
        }
        // A first member of that name whose value is not an object keeps nothing: the document's
        // own lookup finds that first member too.
        void value() {
            if (depth == 1 && wantedNext) {
                wantedNext = false;
                found = true;
            }
        }
    };

    char valueBuffer[8192];
    char parseBuffer[2048];
    rapidjson::MemoryPoolAllocator<> valueAllocator{valueBuffer, sizeof valueBuffer};
    rapidjson::MemoryPoolAllocator<> parseAllocator{parseBuffer, sizeof parseBuffer};
    Document doc{&valueAllocator, 1024, &parseAllocator};
    std::string_view kept;
};

}  // namespace protocol
