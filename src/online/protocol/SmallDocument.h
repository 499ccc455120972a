#pragma once
// A JSON document for one message of a few kilobytes, parsed without touching the heap: its
// values and its parse stack live in fixed buffers (a larger message spills over to the heap).
// The server parses every message it relays, so this matters under load.
#include <rapidjson/document.h>

namespace protocol {

class SmallDocument {
public:
    using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>,
                                                rapidjson::MemoryPoolAllocator<>>;

    SmallDocument() = default;
    SmallDocument(const SmallDocument&) = delete;
    SmallDocument& operator=(const SmallDocument&) = delete;

    Document& get() { return doc; }

private:
    char valueBuffer[8192];
    char parseBuffer[2048];
    rapidjson::MemoryPoolAllocator<> valueAllocator{valueBuffer, sizeof valueBuffer};
    rapidjson::MemoryPoolAllocator<> parseAllocator{parseBuffer, sizeof parseBuffer};
    Document doc{&valueAllocator, 1024, &parseAllocator};
};

}  // namespace protocol
