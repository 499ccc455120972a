#include "online/protocol/ServerMessages.h"

#include <rapidjson/document.h>

#include "online/protocol/JsonText.h"
#include "online/protocol/SmallDocument.h"

namespace protocol {
namespace {

using json::Writer;

struct KindName {
    ServerKind kind;
    const char* name;
};

constexpr KindName kKindNames[] = {
    {ServerKind::Connected, "connected"},       {ServerKind::AuthSuccess, "auth_success"},
    {ServerKind::GameCreated, "game_created"},  {ServerKind::Ping, "ping"},
    {ServerKind::GameConnected, "game_connected"}, {ServerKind::Relayed, "nm"},
    {ServerKind::OpponentLeft, "opponent_left"},
    {ServerKind::InviteCode, "invite_code"},    {ServerKind::InviteExpired, "invite_expired"},
    {ServerKind::JoinRefused, "join_refused"},
};

constexpr const char* kRefusalNames[] = {"unknown", "expired", "own", "gone"};

void writeString(Writer& w, std::string_view s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void writePlayer(Writer& w, const PlayerInfo& p) {
    w.StartObject();
    w.Key("cId");
    writeString(w, p.clientId);
    w.Key("fcm");
    writeString(w, p.user.fcm);
    w.Key("uId");
    writeString(w, p.user.uId);
    w.Key("name");
    writeString(w, p.user.name);
    w.Key("country");
    writeString(w, p.user.country);
    w.Key("avatar");
    w.Int(p.user.avatar);
    w.Key("wins");
    w.Int(p.user.wins);
    w.Key("losses");
    w.Int(p.user.losses);
    w.Key("mp_ver");
    w.Int(p.user.mpVer);
    w.EndObject();
}

bool readString(const rapidjson::Value& obj, const char* key, std::string& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) return false;
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

bool readInt(const rapidjson::Value& obj, const char* key, int& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsInt()) return false;
    out = it->value.GetInt();
    return true;
}

bool readPlayer(const rapidjson::Value& game, const char* key, PlayerInfo& p) {
    auto it = game.FindMember(key);
    if (it == game.MemberEnd() || !it->value.IsObject()) return false;
    const rapidjson::Value& v = it->value;
    return readString(v, "cId", p.clientId) && readString(v, "fcm", p.user.fcm) &&
           readString(v, "uId", p.user.uId) && readString(v, "name", p.user.name) &&
           readString(v, "country", p.user.country) && readInt(v, "avatar", p.user.avatar) &&
           readInt(v, "wins", p.user.wins) && readInt(v, "losses", p.user.losses) &&
           readInt(v, "mp_ver", p.user.mpVer);
}

}  // namespace

const char* joinRefusalName(JoinRefusal why) { return kRefusalNames[static_cast<int>(why)]; }

const char* resName(ServerKind kind) {
    for (const auto& k : kKindNames) {
        if (k.kind == kind) return k.name;
    }
    return "";
}

std::string buildServerMessage(ServerKind kind) {
    return std::string("{\"res\":\"") + resName(kind) + "\"}";
}

std::string buildGameConnected(const GameInfo& game) {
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
    out.reserve(payloadJson.size() + 18);
    out.append("{\"res\":\"nm\",\"da\":");
    out.append(payloadJson);
    out.push_back('}');
    return out;
}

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
    } else if (out.kind == ServerKind::InviteCode) {
        if (!readString(doc, "code", out.code) || !readInt(doc, "ttl", out.ttlSeconds)) {
            out.kind = ServerKind::Other;
        }
    } else if (out.kind == ServerKind::JoinRefused) {
        std::string why;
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
            out.payloadJson.assign(small.keptText());
        }
    }
    return true;
}

}  // namespace protocol
