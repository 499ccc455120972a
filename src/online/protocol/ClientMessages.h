#pragma once
// What a game client sends the matchmaking server: the registration, the quick-match request,
// the answer to a ping and the envelope around an in-game payload. Both the game's online engine
// (building) and the server (reading) use these, so the two cannot drift apart.
#include <string>
#include <string_view>

#include "online/protocol/Payloads.h"
#include "online/protocol/UserProfile.h"

namespace protocol {

// The application key ("z" of the registration) of development builds: the game's setting and
// the server's --app-key both default to it, so a local server works out of the box.
// Deployments choose their own 12 lower-case hex digits on both sides.
constexpr const char* kDevelopmentAppKey = "7e55a1c0ffee";
constexpr const char* kAppId = "tilewright";  // "appId" of the quick-match request

// Upper bound the server holds a registration's "cId" to, in bytes (the profile's are in
// UserProfile.h).
constexpr size_t kMaxClientIdBytes = 64;

struct Registration {
    std::string clientId;  // "cId": "tlw" followed by the player id
    std::string appKey;    // "z": the application key the server expects
    UserProfile user;  // "user"
};

enum class RequestKind {
    QuickMatch,  // "z":"quick_match"
    Pong,        // "z":"pong"
    InGame,      // "z":"m" with "to" and an object "p"
    NotUtf8,     // "z":"m" whose "p" holds a text that is not UTF-8 once unescaped
    Invite,      // "z":"invite": a code for a friend to join with
    Join,        // "z":"join" with the friend's "code"
    Resume,      // "z":"resume" with the string "gameId" and "token" of a match the line lost
    Other,       // anything else, including an "m" without a usable "to" or "p"
};

struct Request {
    RequestKind kind = RequestKind::Other;
    std::string clientId;
    std::string z;
    std::string code;         // Join: the code as sent (any text; the server checks it)
    std::string to;           // InGame: the addressee's client id
    std::string payloadJson;  // InGame: "p" as received, byte for byte, ready to pass on
    Payload payload;          // InGame: "p" read
    std::string gameId;       // Resume
    std::string token;        // Resume: the token "game_connected" gave this player
};

enum class RegistrationStatus {
    Ok,
    NotObject,  // not a JSON object at all
    Invalid,    // an object, but a member is missing, mistyped, too long or not UTF-8
};

std::string buildRegistration(const Registration& registration);
std::string buildQuickMatch(std::string_view clientId);
std::string buildPong(std::string_view clientId);
// Asks for a code that a friend can join this player's match with.
std::string buildInvite(std::string_view clientId);
// Joins the match of the friend who was given that code.
std::string buildJoin(std::string_view clientId, std::string_view code);
// A friend's code: six decimal digits.
constexpr size_t kInviteCodeDigits = 6;
bool isInviteCode(std::string_view code);
// Asks to come back to a match whose line was lost, on a newly registered line.
std::string buildResume(std::string_view clientId, std::string_view gameId, std::string_view token);
// payloadJson must be one compact JSON object (as the builders of Payloads.h make).
std::string buildInGameMessage(std::string_view clientId, std::string_view to,
                               std::string_view payloadJson);

// Reads a registration. On Invalid, fault says briefly which member is wrong (never its value).
// The application key is only read here; comparing it is the server's business.
RegistrationStatus parseRegistration(std::string_view text, Registration& out, std::string& fault);

// Reads a request of a registered client. Returns false when the text is not a JSON object.
// Whether a text is known to be UTF-8 already, so that reading it need not check that again.
enum class TextEncoding { Unchecked, CheckedUtf8 };
bool parseRequest(std::string_view text, Request& out,
                  TextEncoding encoding = TextEncoding::Unchecked);

}  // namespace protocol
