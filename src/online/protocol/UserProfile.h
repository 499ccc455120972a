#pragma once
// A player's profile as the online mode carries it: in the registration's "user", in each player
// of "game_connected", and in the cluster's shared queue. Its members are listed once, here, and
// every encoding walks that list.
#include <cstddef>
#include <string>

#include "online/protocol/JsonText.h"

namespace protocol {

constexpr int kProtocolVersion = 3;  // "mp_ver" of this client
// From this version on a player whose line drops mid-match may come back to it ("resume").
constexpr int kResumeVersion = 3;
// The version of a profile that names none of its own: the clients from before resuming.
constexpr int kBaseProtocolVersion = 2;

// Upper bounds the server holds a registration's profile to, in bytes of UTF-8.
constexpr size_t kMaxUserIdBytes = 64;
constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxCountryBytes = 16;
constexpr size_t kMaxFcmBytes = 256;
// Wins and loss points a registration may claim. A match adds at most 2, so a million is more
// than a lifetime of play and leaves every sum a client makes with them far from overflowing.
constexpr int kMaxCounter = 1000000;

struct UserProfile {
    std::string fcm = "fcm";
    std::string uId;
    std::string name;
    std::string country;
    int wins = 0;
    int losses = 0;
    int avatar = -1;
    int mpVer = kBaseProtocolVersion;

    bool operator==(const UserProfile& o) const {
        return fcm == o.fcm && uId == o.uId && name == o.name && country == o.country &&
               wins == o.wins && losses == o.losses && avatar == o.avatar && mpVer == o.mpVer;
    }
};

// The order the members go out in: the registration's (also the cluster queue's), or that of
// "game_connected", which names the avatar before the counters.
enum class MemberOrder { Registration, AvatarFirst };

// Calls text(key, member, maxBytes) for each text member and number(key, member) for each
// number, in the given order; Profile is UserProfile or const UserProfile.
template <class Profile, class Text, class Number>
void forEachMember(Profile& p, MemberOrder order, Text&& text, Number&& number) {
    text("fcm", p.fcm, kMaxFcmBytes);
    text("uId", p.uId, kMaxUserIdBytes);
    text("name", p.name, kMaxNameBytes);
    text("country", p.country, kMaxCountryBytes);
    if (order == MemberOrder::AvatarFirst) number("avatar", p.avatar);
    number("wins", p.wins);
    number("losses", p.losses);
    if (order == MemberOrder::Registration) number("avatar", p.avatar);
    number("mp_ver", p.mpVer);
}

// The profile's members as JSON object members (the braces are the caller's).
void writeUserMembers(json::Writer& w, const UserProfile& p, MemberOrder order);

// What reading a profile holds the texts to.
enum class TextCheck {
    Bounded,  // texts at most their maxBytes and valid UTF-8, counters 0 to kMaxCounter (a registration)
    Cleaned,  // texts cleaned of control characters and cut to their maxBytes (what a game shows or keeps)
    AsSent,   // as they are
};

// Reads the members of a JSON object. On failure fault says briefly which member is wrong
// (never its value), and p may be partly written.
bool readUserMembers(const rapidjson::Value& obj, UserProfile& p, TextCheck check, std::string& fault);

}  // namespace protocol
