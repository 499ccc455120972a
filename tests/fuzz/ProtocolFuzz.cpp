// The online messages: whatever a peer sends, reading never fails unsafely, and what was read
// builds back into a message that reads the same (a relayed payload byte for byte).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/JsonText.h"
#include "online/protocol/Payloads.h"
#include "online/protocol/ServerMessages.h"
#include "online/protocol/Utf8.h"

using namespace protocol;

namespace {

// A text that reads as a message is one JSON value and nothing more: JSON text has no NUL byte.
void checkWhole(std::string_view text) { FUZZ_CHECK(text.find('\0') == std::string_view::npos); }

bool sameUser(const UserProfile& a, const UserProfile& b) {
    return a.fcm == b.fcm && a.uId == b.uId && a.name == b.name && a.country == b.country &&
           a.wins == b.wins && a.losses == b.losses && a.avatar == b.avatar && a.mpVer == b.mpVer;
}

bool samePlayer(const PlayerInfo& a, const PlayerInfo& b) {
    return a.clientId == b.clientId && sameUser(a.user, b.user);
}

bool sameToss(const Toss& a, const Toss& b) {
    return a.firstTurn == b.firstTurn && a.color == b.color && a.cols == b.cols && a.rows == b.rows &&
           a.hasPreEdges == b.hasPreEdges && a.preEdges == b.preEdges;
}

void checkRegistration(std::string_view text) {
    Registration reg;
    std::string fault;
    const RegistrationStatus status = parseRegistration(text, reg, fault);
    if (status != RegistrationStatus::NotObject) checkWhole(text);
    if (status != RegistrationStatus::Ok) return;
    // Only the key may be any text: it is compared, never shown or passed on.
    if (!isValidUtf8(reg.appKey)) return;
    Registration back;
    FUZZ_CHECK(parseRegistration(buildRegistration(reg), back, fault) == RegistrationStatus::Ok);
    FUZZ_CHECK(back.clientId == reg.clientId && back.appKey == reg.appKey && sameUser(back.user, reg.user));
}

// A payload is passed on only when its receiver can read every text in it.
void checkPayloadRelay(const Payload& sent, const std::string& payloadJson) {
    FUZZ_CHECK(isValidUtf8(payloadJson));
    rapidjson::Document doc;
    FUZZ_CHECK(json::parse(doc, payloadJson) && doc.IsObject() && json::stringsAreUtf8(doc));
    ServerMessage m;
    FUZZ_CHECK(parseServerMessage(buildRelayed(payloadJson), m));
    FUZZ_CHECK(m.kind == ServerKind::Relayed && m.payloadJson == payloadJson);
    FUZZ_CHECK(m.payload.action == sent.action && m.payload.kind == sent.kind &&
               m.payload.wellFormed == sent.wellFormed && m.payload.idx == sent.idx);
}

void checkRequest(std::string_view text) {
    Request req;
    if (!parseRequest(text, req)) return;
    checkWhole(text);
    if (req.kind != RequestKind::InGame) return;
    // Passed on as the sender wrote it: the same bytes, its numbers unchanged.
    FUZZ_CHECK(text.find(req.payloadJson) != std::string_view::npos);
    checkPayloadRelay(req.payload, req.payloadJson);
    if (!isValidUtf8(req.clientId) || !isValidUtf8(req.to)) return;
    Request back;
    FUZZ_CHECK(parseRequest(buildInGameMessage(req.clientId, req.to, req.payloadJson), back));
    FUZZ_CHECK(back.kind == RequestKind::InGame && back.clientId == req.clientId && back.to == req.to &&
               back.payloadJson == req.payloadJson);
}

void checkServerMessage(std::string_view text) {
    ServerMessage m;
    if (!parseServerMessage(text, m)) return;
    checkWhole(text);
    if (m.kind == ServerKind::GameConnected) {
        ServerMessage back;
        FUZZ_CHECK(parseServerMessage(buildGameConnected(m.game), back));
        FUZZ_CHECK(back.kind == ServerKind::GameConnected && back.game.gameId == m.game.gameId &&
                   back.game.invited == m.game.invited && samePlayer(back.game.p1, m.game.p1) &&
                   samePlayer(back.game.p2, m.game.p2));
    } else if (m.kind == ServerKind::Relayed) {
        checkPayloadRelay(m.payload, m.payloadJson);
    }
}

void checkPayload(std::string_view text) {
    Payload p;
    if (!parsePayload(text, p)) return;
    checkWhole(text);
    if (!p.wellFormed) return;
    Payload back;
    if (p.kind == PayloadKind::Toss) {
        FUZZ_CHECK(parsePayload(buildToss(p.toss), back) && back.kind == PayloadKind::Toss);
        FUZZ_CHECK(back.wellFormed && sameToss(back.toss, p.toss));
    } else if (p.kind == PayloadKind::Drawn) {
        FUZZ_CHECK(parsePayload(buildDrawn(p.idx), back) && back.kind == PayloadKind::Drawn);
        FUZZ_CHECK(back.wellFormed && back.idx == p.idx);
    } else if (p.kind != PayloadKind::Other) {
        FUZZ_CHECK(parsePayload(buildSimplePayload(p.kind), back) && back.kind == p.kind);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkRegistration(text);
    checkRequest(text);
    checkServerMessage(text);
    checkPayload(text);
    return 0;
}
