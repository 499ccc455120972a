/*
 * Writes the in-game payloads as JSON and reads them back into a Payload. One table ties each kind
 * to its "a" text and serves both directions. Reading gives two answers: the return value tells
 * whether there is an object with a string "a", and wellFormed whether a toss or a drawn edge has
 * its members with the right types.
 */
#include "online/protocol/Payloads.h"

#include "online/protocol/JsonText.h"
#include "online/protocol/SmallDocument.h"

namespace protocol {
namespace {

using json::Writer;

struct KindName {
    PayloadKind kind;
    std::string_view name;  // of a literal, so its data ends in a NUL; compared without strlen
};

// A kind without a row here is read as Other and written as an empty name. Both lookups take the
// first match, so kinds and names must stay unique.
constexpr KindName kKindNames[] = {
    {PayloadKind::Toss, "toss"},
    {PayloadKind::Drawn, "drawn"},
    {PayloadKind::OpponentQuit, "opponent_quit"},
    {PayloadKind::OpponentTimeout, "opponent_timeout"},
    {PayloadKind::RematchInvite, "rm_i"},
    {PayloadKind::RematchAccept, "rm_a"},
};


// Checks types, not ranges: "gs":[7,9] gives 7 columns and 9 rows, while [7] and [7,9.0] are
// refused, since 9.0 parses as a double. A bad "pre_edges" is found only after toss is partly
// filled.
bool readToss(const rapidjson::Value& v, Toss& toss) {
    auto ft = v.FindMember("first_turn");
    auto color = v.FindMember("color");
    auto gs = v.FindMember("gs");
    if (ft == v.MemberEnd() || !ft->value.IsString()) return false;
    if (color == v.MemberEnd() || !color->value.IsInt()) return false;
    if (gs == v.MemberEnd() || !gs->value.IsArray() || gs->value.Size() != 2) return false;
    if (!gs->value[0].IsInt() || !gs->value[1].IsInt()) return false;
    toss.firstTurn.assign(ft->value.GetString(), ft->value.GetStringLength());
    toss.color = color->value.GetInt();
    toss.cols = gs->value[0].GetInt();
    toss.rows = gs->value[1].GetInt();
    toss.preEdges.clear();
    auto pre = v.FindMember("pre_edges");
    // Keeps an absent list apart from an empty one, and buildToss writes the key again by this
    // flag.
    toss.hasPreEdges = pre != v.MemberEnd();
    if (toss.hasPreEdges) {
        if (!pre->value.IsArray()) return false;
        toss.preEdges.reserve(pre->value.Size());
        for (const auto& e : pre->value.GetArray()) {
            if (!e.IsInt()) return false;
            toss.preEdges.push_back(e.GetInt());
        }
    }
    return true;
}

}  // namespace

const char* actionName(PayloadKind kind) {
    for (const auto& k : kKindNames) {
        if (k.kind == kind) return k.name.data();
    }
    return "";
}

PayloadKind kindOfAction(std::string_view action) {
    for (const auto& k : kKindNames) {
        if (action == k.name) return k.kind;
    }
    return PayloadKind::Other;
}

std::string buildToss(const Toss& toss) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("a");
        w.String("toss");
        w.Key("first_turn");
        json::writeString(w, toss.firstTurn);
        w.Key("color");
        w.Int(toss.color);
        w.Key("gs");
        w.StartArray();
        w.Int(toss.cols);
        w.Int(toss.rows);
        w.EndArray();
        if (toss.hasPreEdges) {
            w.Key("pre_edges");
            w.StartArray();
            for (int e : toss.preEdges) w.Int(e);
            w.EndArray();
        }
        w.EndObject();
    });
}

// An integer needs no escaping, so joining text is enough: 12 gives {"a":"drawn","idx":12}.
std::string buildDrawn(int idx) {
    return std::string("{\"a\":\"drawn\",\"idx\":") + std::to_string(idx) + "}";
}

// For kinds without further members; a Toss or Drawn built this way would be read back as not well
// formed.
std::string buildSimplePayload(PayloadKind kind) {
    return std::string("{\"a\":\"") + actionName(kind) + "\"}";
}

bool readPayload(const rapidjson::Value& value, Payload& out) {
    if (!value.IsObject()) return false;
    auto a = value.FindMember("a");
    if (a == value.MemberEnd() || !a->value.IsString()) return false;
    out.action.assign(a->value.GetString(), a->value.GetStringLength());
    out.kind = kindOfAction(out.action);
    out.wellFormed = true;
    // Resets idx in case out is reused. The toss is not reset, so it counts only for a well-formed
    // Toss.
    out.idx = -1;
    switch (out.kind) {
    case PayloadKind::Toss:
        out.wellFormed = readToss(value, out.toss);
        break;
    case PayloadKind::Drawn: {
        auto idx = value.FindMember("idx");
        out.wellFormed = idx != value.MemberEnd() && idx->value.IsInt();
        if (out.wellFormed) out.idx = idx->value.GetInt();
        break;
    }
    default:
        break;
    }
    return true;
}

// Refuses the escaped non-UTF-8 texts that parseRequest reports as NotUtf8. The strings are copied
// into out, so they outlast small.
bool parsePayload(std::string_view text, Payload& out) {
    SmallDocument small;
    if (!small.parse(text)) return false;
    if (!json::hasNoUnicodeEscape(text) && !json::stringsAreUtf8(small.get())) return false;
    return readPayload(small.get(), out);
}

}  // namespace protocol
