#pragma once
// The in-game payloads two players exchange through the server: the creator's toss, each drawn
// edge, quitting, running out of time and the rematch handshake. The sender wraps one in the
// "m" envelope; the other side receives it as "da" of an "nm" message. Pure code: the game's
// online engine and the server both build and read them here.
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

namespace protocol {

enum class PayloadKind {
    Toss,             // "toss": the creator's set-up of the next match
    Drawn,            // "drawn": an edge, by id
    OpponentQuit,     // "opponent_quit": the sender left the match
    OpponentTimeout,  // "opponent_timeout": the sender ran out of time
    RematchInvite,    // "rm_i"
    RematchAccept,    // "rm_a"
    Other,            // any other "a": passed on untouched, the receiver ignores it
};

// The set-up the creator draws before every match, first or rematch.
struct Toss {
    std::string firstTurn;       // user id of the player who moves first
    int color = 1;               // colour index of each device's opponent, 1 to 3
    int cols = 0;                // "gs"[0]
    int rows = 0;                // "gs"[1]
    bool hasPreEdges = false;    // "pre_edges" present
    std::vector<int> preEdges;   // edge ids drawn before the first move
};

struct Payload {
    PayloadKind kind = PayloadKind::Other;
    std::string action;          // "a" as received
    // The members the named kind needs are present with their types (a toss with its
    // "first_turn", "color" and a two-integer "gs"; a drawn edge with an integer "idx").
    bool wellFormed = true;
    Toss toss;                   // Toss only
    int idx = -1;                // Drawn only
};

// The "a" text of a kind; "" for Other.
const char* actionName(PayloadKind kind);
PayloadKind kindOfAction(std::string_view action);

// Compact JSON objects, members in the order the clients write them.
std::string buildToss(const Toss& toss);                   // {"a":"toss","first_turn",...}
std::string buildDrawn(int idx);                           // {"a":"drawn","idx":n}
std::string buildSimplePayload(PayloadKind kind);          // {"a":"rm_i"} and the like

// Reads a payload object. Returns false when the value is not an object with a string "a";
// otherwise fills out, with wellFormed telling whether the kind's members check out.
bool readPayload(const rapidjson::Value& value, Payload& out);
bool parsePayload(std::string_view text, Payload& out);

}  // namespace protocol
