#pragma once
// What the matchmaking server sends a game client: the greeting, the outcome of registration and
// pairing, pings, the match itself, relayed in-game payloads and the news that the opponent has
// gone. The server builds them here; the game's online engine reads them here.
#include <string>
#include <string_view>
#include <vector>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/Payloads.h"

namespace protocol {

enum class ServerKind {
    Connected,      // "connected": send the registration
    AuthSuccess,    // "auth_success"
    GameCreated,    // "game_created": queued, waiting for an opponent
    Ping,           // "ping": answer with a pong
    GameConnected,  // "game_connected": the match and both players
    Relayed,        // "nm": an in-game payload from the opponent in "da"
    OpponentLeft,   // "opponent_left": the match is over, the opponent is gone
    OpponentAway,   // "opponent_away": the opponent's line dropped; it has "secs" to come back
    OpponentBack,   // "opponent_back": the opponent is back, the match goes on
    Resumed,        // "resumed": the answer to "resume", with the match as the server knows it
    InviteCode,     // "invite_code": the "code" a friend joins with, alive for "ttl" seconds
    InviteExpired,  // "invite_expired": nobody joined in time; the code is dead
    JoinRefused,    // "join_refused": the "code" joins no match, and "why"
    Other,
};

// One player of a match: the registration's "user" plus its "cId".
struct PlayerInfo {
    std::string clientId;
    UserProfile user;
};

struct GameInfo {
    std::string gameId;
    int invited = 0;
    PlayerInfo p1;  // the creator, who tosses
    PlayerInfo p2;
};

// What "game_connected" gives a player whose client may resume ("resume" beside "game"): the
// token that lets this player, and nobody else, back into this match, and how many seconds in
// all it may be away. The token is a secret: never logged nor shown.
struct ResumeGrant {
    std::string token;
    int seconds = 0;
};

// The match as the server's referee knows it ("match" of "resumed").
struct MatchSnapshot {
    std::string gameId;
    std::string phase;        // "toss" (awaiting the creator's set-up), "playing" or "ended"
    std::vector<int> edges;   // every edge drawn since the toss, in the order drawn
    std::string turn;         // user id of the player to move; "" unless playing
    int scores[2] = {0, 0};   // of p1 and p2
    int clockMs = 0;          // what the player to move has left of its turn
    int awaySeconds = 0;      // what the resuming player has left of its time away
    bool hasToss = false;     // the set-up of the match being played
    Toss toss;
};

// Why a code joins no match.
enum class JoinRefusal {
    Unknown,  // "unknown": no such code (or not six digits)
    Expired,  // "expired": it was given out, and nobody joined in time
    Own,      // "own": the code is this player's own
    Gone,     // "gone": its player has left
};
const char* joinRefusalName(JoinRefusal why);

// The reason of the close (1008) that a second line of a player already connected gets once it
// asks for anything: the game tells the player they play elsewhere.
constexpr const char* kAlreadyConnectedReason = "player already connected";

struct ServerMessage {
    ServerKind kind = ServerKind::Other;
    std::string res;
    GameInfo game;            // GameConnected
    bool resumable = false;   // GameConnected: "resume" came with it
    ResumeGrant resume;       // GameConnected, when resumable
    int awaySeconds = 0;      // OpponentAway: "secs"
    MatchSnapshot match;      // Resumed
    std::string payloadJson;  // Relayed: "da" as received
    Payload payload;          // Relayed: "da" read
    std::string code;         // InviteCode, JoinRefused
    int ttlSeconds = 0;       // InviteCode
    JoinRefusal refusal = JoinRefusal::Unknown;  // JoinRefused
};

const char* resName(ServerKind kind);

// {"res":...} for the kinds that carry nothing else.
std::string buildServerMessage(ServerKind kind);
std::string buildGameConnected(const GameInfo& game, const ResumeGrant* grant = nullptr);
std::string buildOpponentAway(int seconds);
std::string buildResumed(const MatchSnapshot& match);
std::string buildInviteCode(std::string_view code, int ttlSeconds);
std::string buildJoinRefused(std::string_view code, JoinRefusal why);
// {"res":"nm","da":payload}; payloadJson must be one JSON object.
std::string buildRelayed(std::string_view payloadJson);

// Returns false when the text is not a JSON object with a string "res". A "game_connected"
// without a well-typed "game", an "nm" without a payload object with "a", an "opponent_away"
// without an integer "secs", a "resumed" without a well-typed "match", an "invite_code" without
// a string "code" and an integer "ttl", or a "join_refused" without a string "code" and a known
// "why" reads as Other.
// A text that is not UTF-8 once unescaped (half a surrogate pair) is not read either.
bool parseServerMessage(std::string_view text, ServerMessage& out);

}  // namespace protocol
