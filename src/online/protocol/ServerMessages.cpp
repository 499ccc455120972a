/*
 * Turns match-server events into JSON text and reads such text back into a ServerMessage. Builders
 * write an object whose "res" names the kind, followed by that kind's members; parseServerMessage
 * looks the name up in the same table resName uses, then runs the member checks for that kind.
 * Member names and types are therefore agreed between a builder and its reader here, and a change
 * to one needs the same change to the other. A known kind with missing or mistyped members is
 * downgraded to Other rather than rejected.
 */
#include "online/protocol/ServerMessages.h"

#include <rapidjson/document.h>

#include "online/protocol/JsonText.h"
#include "online/protocol/OutsideText.h"
#include "online/protocol/SmallDocument.h"

namespace protocol {
namespace {

using json::Writer;

struct KindName {
    ServerKind kind;
    const char* name;
};

// Searched both ways: by kind in resName, by name in parseServerMessage. Other has no row, so an
// unlisted name stays Other. Several builders write their name as a literal, which must equal the
// one here or the message reads back as Other.
constexpr KindName kKindNames[] = {
    {ServerKind::Connected, "connected"},       {ServerKind::AuthSuccess, "auth_success"},
    {ServerKind::GameCreated, "game_created"},  {ServerKind::Ping, "ping"},
    {ServerKind::GameConnected, "game_connected"}, {ServerKind::Relayed, "nm"},
    {ServerKind::OpponentLeft, "opponent_left"},  {ServerKind::OpponentAway, "opponent_away"},
    {ServerKind::OpponentBack, "opponent_back"},  {ServerKind::Resumed, "resumed"},
    {ServerKind::InviteCode, "invite_code"},    {ServerKind::InviteExpired, "invite_expired"},
    {ServerKind::JoinRefused, "join_refused"},
};

// Indexed by the numeric value of JoinRefusal, so the order must follow the enum: "own" is index
// 2, JoinRefusal::Own. The loop that reads "why" runs over the same four entries.
constexpr const char* kRefusalNames[] = {"unknown", "expired", "own", "gone"};

// The length is passed explicitly because a string_view need not end in a NUL.
void writeString(Writer& w, std::string_view s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// The user's members sit beside "cId" in the same object, not in a nested one; readPlayer reads
// both from that one level.
void writePlayer(Writer& w, const PlayerInfo& p) {
    w.StartObject();
    w.Key("cId");
    writeString(w, p.clientId);
    writeUserMembers(w, p.user, MemberOrder::AvatarFirst);
    w.EndObject();
}

// On false, out keeps its old value. The text is copied because the document it belongs to does
// not outlive parseServerMessage.
bool readString(const rapidjson::Value& obj, const char* key, std::string& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) return false;
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// IsInt accepts only whole numbers that fit an int: 2.0 and 3000000000 both give false, with out
// unchanged.
bool readInt(const rapidjson::Value& obj, const char* key, int& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsInt()) return false;
    out = it->value.GetInt();
    return true;
}

// The texts a game shows or keeps are cleaned and cut to what the server takes in a
// registration. "cId" stays byte for byte: it is only the address in-game messages go to.
bool readPlayer(const rapidjson::Value& game, const char* key, PlayerInfo& p) {
    auto it = game.FindMember(key);
    if (it == game.MemberEnd() || !it->value.IsObject()) return false;
    const rapidjson::Value& v = it->value;
    // Receives the reason for a refusal, which is dropped here: the caller learns only that the
    // player did not read.
    std::string fault;
    return readString(v, "cId", p.clientId) && readUserMembers(v, p.user, TextCheck::Cleaned, fault);
}

// A wrong element stops the reading midway, so on false out may hold a partial list: [3,"x"]
// leaves just 3.
bool readIntList(const rapidjson::Value& obj, const char* key, std::vector<int>& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsArray()) return false;
    out.clear();
    for (const auto& v : it->value.GetArray()) {
        if (!v.IsInt()) return false;
        out.push_back(v.GetInt());
    }
    return true;
}

// On false m may be partly overwritten; the caller then marks the message Other, and the snapshot
// must not be used.
bool readSnapshot(const rapidjson::Value& doc, MatchSnapshot& m) {
    auto it = doc.FindMember("match");
    if (it == doc.MemberEnd() || !it->value.IsObject()) return false;
    const rapidjson::Value& v = it->value;
    auto scores = v.FindMember("scores");
    // The size is tested before the elements are indexed, since RapidJSON requires an index within
    // the array.
    if (scores == v.MemberEnd() || !scores->value.IsArray() || scores->value.Size() != 2 ||
        !scores->value[0].IsInt() || !scores->value[1].IsInt()) {
        return false;
    }
    m.scores[0] = scores->value[0].GetInt();
    m.scores[1] = scores->value[1].GetInt();
    if (!(readString(v, "gameId", m.gameId) && readString(v, "phase", m.phase) &&
          readIntList(v, "edges", m.edges) && readString(v, "turn", m.turn) &&
          readInt(v, "clock_ms", m.clockMs) && readInt(v, "secs", m.awaySeconds))) {
        return false;
    }
    // Cleared first because m may still hold an earlier snapshot. A missing "toss" is fine, but
    // one that is present and does not read as a toss fails the whole snapshot.
    m.hasToss = false;
    auto toss = v.FindMember("toss");
    if (toss != v.MemberEnd()) {
        Payload p;
        // readPayload can succeed for other kinds of action and for a toss with bad members, so
        // kind and wellFormed are tested too.
        if (!readPayload(toss->value, p) || p.kind != PayloadKind::Toss || !p.wellFormed) return false;
        m.hasToss = true;
        m.toss = std::move(p.toss);
    }
    return true;
}

}  // namespace

const char* joinRefusalName(JoinRefusal why) { return kRefusalNames[static_cast<int>(why)]; }

// Gives "" rather than null for a kind without a row, so the result can be appended to a string as
// it is.
const char* resName(ServerKind kind) {
    for (const auto& k : kKindNames) {
        if (k.kind == kind) return k.name;
    }
    return "";
}

std::string buildServerMessage(ServerKind kind) {
    return std::string("{\"res\":\"") + resName(kind) + "\"}";
}

std::string buildGameConnected(const GameInfo& game, const ResumeGrant* grant) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("res");
        w.String("game_connected");
        w.Key("game");
        w.StartObject();
        w.Key("gameId");
        writeString(w, game.gameId);
        w.Key("invited");
        w.Int(game.invited);
        w.Key("p1");
        writePlayer(w, game.p1);
        w.Key("p2");
        writePlayer(w, game.p2);
        w.EndObject();
        // Without a grant "resume" is left out altogether, and the reader then reports resumable
        // as false.
        if (grant) {
            w.Key("resume");
            w.StartObject();
            w.Key("token");
            writeString(w, grant->token);
            w.Key("secs");
            w.Int(grant->seconds);
            w.EndObject();
        }
        w.EndObject();
    });
}

std::string buildOpponentAway(int seconds) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("res");
        w.String("opponent_away");
        w.Key("secs");
        w.Int(seconds);
        w.EndObject();
    });
}

std::string buildResumed(const MatchSnapshot& m) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("res");
        w.String("resumed");
        w.Key("match");
        w.StartObject();
        w.Key("gameId");
        writeString(w, m.gameId);
        w.Key("phase");
        writeString(w, m.phase);
        w.Key("edges");
        w.StartArray();
        for (int e : m.edges) w.Int(e);
        w.EndArray();
        w.Key("turn");
        writeString(w, m.turn);
        w.Key("scores");
        w.StartArray();
        w.Int(m.scores[0]);
        w.Int(m.scores[1]);
        w.EndArray();
        w.Key("clock_ms");
        w.Int(m.clockMs);
        w.Key("secs");
        w.Int(m.awaySeconds);
        if (m.hasToss) {
            const std::string toss = buildToss(m.toss);
            w.Key("toss");
            // The toss is already JSON, so it goes in verbatim; String would quote and escape it.
            w.RawValue(toss.data(), toss.size(), rapidjson::kObjectType);
        }
        w.EndObject();
        w.EndObject();
    });
}

std::string buildInviteCode(std::string_view code, int ttlSeconds) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("res");
        w.String("invite_code");
        w.Key("code");
        writeString(w, code);
        w.Key("ttl");
        w.Int(ttlSeconds);
        w.EndObject();
    });
}

std::string buildJoinRefused(std::string_view code, JoinRefusal why) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("res");
        w.String("join_refused");
        w.Key("code");
        writeString(w, code);
        w.Key("why");
        w.String(joinRefusalName(why));
        w.EndObject();
    });
}

std::string buildRelayed(std::string_view payloadJson) {
    std::string out;
    // 18 is the wrapping: 17 characters up to and including the colon after "da", plus the closing
    // brace. A payload of 40 bytes makes a message of 58.
    out.reserve(payloadJson.size() + 18);
    out.append("{\"res\":\"nm\",\"da\":");
    out.append(payloadJson);
    out.push_back('}');
    return out;
}

// True does not mean the kind was understood, so callers must look at out.kind. Only the members
// of that kind are set; in a reused out the others keep earlier values.
bool parseServerMessage(std::string_view text, ServerMessage& out) {
    SmallDocument small;
    if (!small.parse(text, "da") || !small.get().IsObject()) return false;
    auto& doc = small.get();
    if (!json::hasNoUnicodeEscape(text) && !json::stringsAreUtf8(doc)) return false;
    if (!readString(doc, "res", out.res)) return false;
    out.kind = ServerKind::Other;
    for (const auto& k : kKindNames) {
        if (out.res == k.name) out.kind = k.kind;
    }
    if (out.kind == ServerKind::GameConnected) {
        auto g = doc.FindMember("game");
        const bool ok = g != doc.MemberEnd() && g->value.IsObject() &&
                        readString(g->value, "gameId", out.game.gameId) &&
                        readInt(g->value, "invited", out.game.invited) &&
                        readPlayer(g->value, "p1", out.game.p1) &&
                        readPlayer(g->value, "p2", out.game.p2);
        if (!ok) out.kind = ServerKind::Other;
        out.resumable = false;
        auto r = doc.FindMember("resume");
        // A faulty "resume" does not spoil the match: the kind stays GameConnected and resumable
        // stays false. The token may already be overwritten by then, so resumable decides whether
        // it counts.
        if (ok && r != doc.MemberEnd() && r->value.IsObject() &&
            readString(r->value, "token", out.resume.token) &&
            readInt(r->value, "secs", out.resume.seconds)) {
            out.resumable = true;
        }
    } else if (out.kind == ServerKind::OpponentAway) {
        if (!readInt(doc, "secs", out.awaySeconds)) out.kind = ServerKind::Other;
    } else if (out.kind == ServerKind::Resumed) {
        if (!readSnapshot(doc, out.match)) out.kind = ServerKind::Other;
    } else if (out.kind == ServerKind::InviteCode) {
        if (!readString(doc, "code", out.code) || !readInt(doc, "ttl", out.ttlSeconds)) {
            out.kind = ServerKind::Other;
        }
    } else if (out.kind == ServerKind::JoinRefused) {
        std::string why;
        // Other is the outcome until "why" matches a known name; an unknown reason leaves refusal
        // as it was.
        out.kind = ServerKind::Other;
        if (readString(doc, "code", out.code) && readString(doc, "why", why)) {
            for (int i = 0; i < 4; ++i) {
                if (why == kRefusalNames[i]) {
                    out.refusal = static_cast<JoinRefusal>(i);
                    out.kind = ServerKind::JoinRefused;
                }
            }
        }
    } else if (out.kind == ServerKind::Relayed) {
        auto da = doc.FindMember("da");
        if (da == doc.MemberEnd() || !readPayload(da->value, out.payload)) {
            out.kind = ServerKind::Other;
        } else {
            // The kept text and FindMember both go by the first "da", so payloadJson and payload
            // describe the same object. The bytes are unchanged: a 1.50 inside stays 1.50.
            out.payloadJson.assign(small.keptText());
        }
    }
    return true;
}

}  // namespace protocol
