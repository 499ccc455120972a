#pragma once
// Compact JSON text for the online messages: the one writer every message builder uses.
#include <string>
#include <string_view>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace protocol::json {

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

// A parsed value written back as compact text (how a relayed payload travels on).
inline std::string toText(const rapidjson::Value& value) {
    return build([&](Writer& w) { value.Accept(w); });
}

} // namespace protocol::json
