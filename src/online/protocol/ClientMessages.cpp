/*
 * Turns client requests into compact JSON text and reads such text back into a Registration or a
 * Request. The builders share one writer, which escapes the strings passed to it. Reading parses
 * into a SmallDocument local to the call, checks the members and copies what is wanted into the
 * caller's struct, so nothing handed back points into the parsed text. A registration fails at its
 * first bad member and names it in fault; a later request is sorted by its "z" text, and an
 * unknown one comes back as Other, not as a failure.
 */
#include "online/protocol/ClientMessages.h"

#include <rapidjson/document.h>

#include "online/protocol/JsonText.h"
#include "online/protocol/SmallDocument.h"
#include "online/protocol/Utf8.h"

namespace protocol {
namespace {

using json::Writer;
using json::writeString;

// Copies a bounded UTF-8 string member; an empty fault means success.
bool readString(const rapidjson::Value& obj, const char* key, size_t maxBytes, std::string& out,
                std::string& fault) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) {
        fault = std::string("\"") + key + "\" must be a string";
        return false;
    }
    std::string_view s(it->value.GetString(), it->value.GetStringLength());
    // The limit counts bytes after unescaping and comes before the UTF-8 scan, so an oversized
    // text is never scanned. On failure out keeps its old value.
    if (s.size() > maxBytes) {
        fault = std::string("\"") + key + "\" is too long";
        return false;
    }
    if (!isValidUtf8(s)) {
        fault = std::string("\"") + key + "\" is not UTF-8";
        return false;
    }
    out.assign(s);
    return true;
}

bool parseObject(std::string_view text, SmallDocument& small) {
    return small.parse(text) && small.get().IsObject();
}

// A missing member and one that is not a string both read as empty. The view points into the
// document, so it must be copied while the document still exists.
std::string_view stringMember(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) return {};
    return {it->value.GetString(), it->value.GetStringLength()};
}

}  // namespace

// Here "z" carries the application key, while in the requests below it names the request, so the
// two kinds of message need separate readers.
std::string buildRegistration(const Registration& r) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("cId");
        writeString(w, r.clientId);
        w.Key("z");
        writeString(w, r.appKey);
        w.Key("user");
        w.StartObject();
        writeUserMembers(w, r.user, MemberOrder::Registration);
        w.EndObject();
        w.EndObject();
    });
}

// parseRequest knows this request by "z" alone and does not look at "appId" or "criteria".
std::string buildQuickMatch(std::string_view clientId) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("cId");
        writeString(w, clientId);
        w.Key("appId");
        w.String(kAppId);
        w.Key("z");
        w.String("quick_match");
        w.Key("criteria");
        w.Int(1);
        w.EndObject();
    });
}

std::string buildPong(std::string_view clientId) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("cId");
        writeString(w, clientId);
        w.Key("z");
        w.String("pong");
        w.EndObject();
    });
}

std::string buildInvite(std::string_view clientId) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("cId");
        writeString(w, clientId);
        w.Key("z");
        w.String("invite");
        w.EndObject();
    });
}

std::string buildJoin(std::string_view clientId, std::string_view code) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("cId");
        writeString(w, clientId);
        w.Key("z");
        w.String("join");
        w.Key("code");
        writeString(w, code);
        w.EndObject();
    });
}

// Works on bytes, so two full-width digits, which also take six bytes, are refused. "012345"
// passes: the code is text and its leading zero counts.
bool isInviteCode(std::string_view code) {
    if (code.size() != kInviteCodeDigits) return false;
    for (char c : code)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string buildResume(std::string_view clientId, std::string_view gameId, std::string_view token) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("cId");
        writeString(w, clientId);
        w.Key("z");
        w.String("resume");
        w.Key("gameId");
        writeString(w, gameId);
        w.Key("token");
        writeString(w, token);
        w.EndObject();
    });
}

std::string buildInGameMessage(std::string_view clientId, std::string_view to,
                               std::string_view payloadJson) {
    return json::build([&](Writer& w) {
        w.StartObject();
        w.Key("cId");
        writeString(w, clientId);
        w.Key("z");
        w.String("m");
        w.Key("to");
        writeString(w, to);
        w.Key("p");
        // RawValue copies the bytes without checking or escaping them, so the payload becomes a
        // nested object and not a quoted string. Anything but one complete JSON object would spoil
        // the whole envelope.
        w.RawValue(payloadJson.data(), payloadJson.size(), rapidjson::kObjectType);
        w.EndObject();
    });
}

// Stops at the first bad member, so after Invalid out may already hold the members read before it.
// NotObject leaves fault empty, as there is no member to name.
RegistrationStatus parseRegistration(std::string_view text, Registration& out,
                                     std::string& fault) {
    fault.clear();
    SmallDocument small;
    if (!parseObject(text, small)) return RegistrationStatus::NotObject;
    auto& doc = small.get();
    if (!readString(doc, "cId", kMaxClientIdBytes, out.clientId, fault)) {
        return RegistrationStatus::Invalid;
    }
    if (out.clientId.empty()) {
        fault = "\"cId\" is empty";
        return RegistrationStatus::Invalid;
    }
    auto z = doc.FindMember("z");
    if (z == doc.MemberEnd() || !z->value.IsString()) {
        fault = "\"z\" must be a string";
        return RegistrationStatus::Invalid;
    }
    out.appKey.assign(z->value.GetString(), z->value.GetStringLength());
    auto user = doc.FindMember("user");
    if (user == doc.MemberEnd() || !user->value.IsObject()) {
        fault = "\"user\" must be an object";
        return RegistrationStatus::Invalid;
    }
    const bool ok = readUserMembers(user->value, out.user, TextCheck::Bounded, fault);
    return ok ? RegistrationStatus::Ok : RegistrationStatus::Invalid;
}

// Returns true for any JSON object, whatever its "z", so the caller has to look at out.kind. On
// false, out is untouched and still holds what an earlier call left there.
bool parseRequest(std::string_view text, Request& out, TextEncoding encoding) {
    SmallDocument small;
    if (!small.parse(text, "p", encoding == TextEncoding::Unchecked) || !small.get().IsObject()) {
        return false;
    }
    auto& doc = small.get();
    // Starting from Other lets a branch that misses a member simply leave the kind alone. The
    // texts are emptied because out may be reused; payload is not, so read it only with InGame.
    out.kind = RequestKind::Other;
    out.clientId.assign(stringMember(doc, "cId"));
    out.z.assign(stringMember(doc, "z"));
    out.to.clear();
    out.code.clear();
    out.payloadJson.clear();
    out.gameId.clear();
    out.token.clear();
    if (out.z == "quick_match") {
        out.kind = RequestKind::QuickMatch;
    } else if (out.z == "invite") {
        out.kind = RequestKind::Invite;
    } else if (out.z == "join") {
        out.kind = RequestKind::Join;
        // Without a string "code" this stays a Join with an empty code, which isInviteCode turns
        // down because its length is 0 and not 6.
        out.code.assign(stringMember(doc, "code"));
    } else if (out.z == "pong") {
        out.kind = RequestKind::Pong;
    } else if (out.z == "resume") {
        auto game = doc.FindMember("gameId");
        auto token = doc.FindMember("token");
        // Both members are needed: a resume with "gameId" but no "token" stays Other, and neither
        // text is copied.
        if (game != doc.MemberEnd() && game->value.IsString() && token != doc.MemberEnd() &&
            token->value.IsString()) {
            out.kind = RequestKind::Resume;
            out.gameId.assign(game->value.GetString(), game->value.GetStringLength());
            out.token.assign(token->value.GetString(), token->value.GetStringLength());
        }
    } else if (out.z == "m") {
        auto to = doc.FindMember("to");
        auto p = doc.FindMember("p");
        // readPayload refuses a "p" without a string "a", which leaves the kind at Other. A "p"
        // with a known action but wrong members still gets through, with payload.wellFormed false.
        if (to != doc.MemberEnd() && to->value.IsString() && p != doc.MemberEnd() &&
            readPayload(p->value, out.payload)) {
            // A payload is passed on as it came, so it must hold nothing the receiver cannot read.
            if (json::hasNoUnicodeEscape(small.keptText()) || json::stringsAreUtf8(p->value)) {
                out.kind = RequestKind::InGame;
                out.to.assign(to->value.GetString(), to->value.GetStringLength());
                out.payloadJson.assign(small.keptText());
            } else {
                // The fields to and payloadJson stay empty here, so the caller has nothing to
                // forward.
                out.kind = RequestKind::NotUtf8;
            }
        }
    }
    return true;
}

}  // namespace protocol
