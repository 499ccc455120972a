// The online protocol's texts as they go on the wire, and reading them back, including what a
// peer might send wrong.
#include <gtest/gtest.h>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/OutsideText.h"
#include "online/protocol/Payloads.h"
#include "online/protocol/RequestScanner.h"
#include "online/protocol/ServerMessages.h"
#include "online/protocol/Utf8.h"

namespace {

using namespace protocol;

// The shared starting point for registrations in these tests. It leaves the messaging token,
// counters, avatar and version at their defaults, and the exact text expected in the first wire
// test pins those as "fcm", 0, 0, -1 and 2. Changing a value here or a default in the struct
// therefore breaks that comparison.
Registration freshProfile() {
    Registration r;
    r.clientId = "tlwu42";
    r.appKey = "0123456789ab";
    r.user.uId = "u42";
    r.user.name = "QuietOtter";
    r.user.country = "SE";
    return r;
}

// Whole texts are compared, so a renamed member, a changed order or a single added space fails
// here. The user's members sit in a nested "user" object, unlike in a match, where they lie beside
// the client id.
TEST(ProtocolWire, RequestsAreCompactWithMembersInOrder) {
    EXPECT_EQ(buildRegistration(freshProfile()),
              R"({"cId":"tlwu42","z":"0123456789ab","user":{"fcm":"fcm","uId":"u42",)"
              R"("name":"QuietOtter","country":"SE","wins":0,"losses":0,"avatar":-1,"mp_ver":2}})");
    EXPECT_EQ(buildQuickMatch("tlwu42"),
              R"({"cId":"tlwu42","appId":"tilewright","z":"quick_match","criteria":1})");
    EXPECT_EQ(buildPong("tlwu42"), R"({"cId":"tlwu42","z":"pong"})");
    // The payload arrives as finished JSON text and goes under "p" as an object, not as a quoted
    // string.
    EXPECT_EQ(buildInGameMessage("tlwa", "tlwb", buildDrawn(17)),
              R"({"cId":"tlwa","z":"m","to":"tlwb","p":{"a":"drawn","idx":17}})");
}

TEST(ProtocolWire, PayloadsAreCompactWithMembersInOrder) {
    Toss toss;
    toss.firstTurn = "u42";
    toss.color = 3;
    toss.cols = 4;
    toss.rows = 4;
    EXPECT_EQ(buildToss(toss), R"({"a":"toss","first_turn":"u42","color":3,"gs":[4,4]})");
    // Unequal sides show the order of "gs": 4 columns and 5 rows must give [4,5]. The 4 by 4 toss
    // above would read the same with the two swapped.
    toss.cols = 4;
    toss.rows = 5;
    // The flag decides whether "pre_edges" is written. While it is unset, as in the first toss,
    // the member is left out rather than sent as an empty list.
    toss.hasPreEdges = true;
    toss.preEdges = {2, 9, 11};
    EXPECT_EQ(buildToss(toss),
              R"({"a":"toss","first_turn":"u42","color":3,"gs":[4,5],"pre_edges":[2,9,11]})");
    EXPECT_EQ(buildSimplePayload(PayloadKind::OpponentQuit), R"({"a":"opponent_quit"})");
    EXPECT_EQ(buildSimplePayload(PayloadKind::OpponentTimeout), R"({"a":"opponent_timeout"})");
    EXPECT_EQ(buildSimplePayload(PayloadKind::RematchInvite), R"({"a":"rm_i"})");
    EXPECT_EQ(buildSimplePayload(PayloadKind::RematchAccept), R"({"a":"rm_a"})");
}

TEST(ProtocolWire, ServerMessagesAreCompactWithMembersInOrder) {
    EXPECT_EQ(buildServerMessage(ServerKind::Connected), R"({"res":"connected"})");
    EXPECT_EQ(buildServerMessage(ServerKind::OpponentLeft), R"({"res":"opponent_left"})");
    // A relayed message wraps the payload text under "da" with "res" set to "nm". As with a
    // request, the payload is embedded as it is given.
    EXPECT_EQ(buildRelayed(R"({"a":"rm_i"})"), R"({"res":"nm","da":{"a":"rm_i"}})");
    GameInfo g;
    g.gameId = "g1";
    g.p1.clientId = "tlwa";
    g.p1.user.uId = "a";
    g.p2.clientId = "tlwb";
    g.p2.user.uId = "b";
    // Only the second player gets an avatar, so the expected text shows both the default -1 and a
    // set value, and would reveal the two players being mixed up.
    g.p2.user.avatar = 7;
    EXPECT_EQ(buildGameConnected(g),
              R"({"res":"game_connected","game":{"gameId":"g1","invited":0,)"
              R"("p1":{"cId":"tlwa","fcm":"fcm","uId":"a","name":"","country":"","avatar":-1,"wins":0,"losses":0,"mp_ver":2},)"
              R"("p2":{"cId":"tlwb","fcm":"fcm","uId":"b","name":"","country":"","avatar":7,"wins":0,"losses":0,"mp_ver":2}}})");
}

TEST(ProtocolRead, WhatIsBuiltReadsBack) {
    Registration back;
    std::string fault;
    // ASSERT rather than EXPECT, since the checks below read fields that mean something only after
    // a successful parse. The fault text is printed to tell why a registration was refused.
    ASSERT_EQ(parseRegistration(buildRegistration(freshProfile()), back, fault),
              RegistrationStatus::Ok)
        << fault;
    EXPECT_EQ(back.clientId, "tlwu42");
    EXPECT_EQ(back.appKey, "0123456789ab");
    EXPECT_EQ(back.user.name, "QuietOtter");
    EXPECT_EQ(back.user.avatar, -1);

    Request request;
    ASSERT_TRUE(parseRequest(buildInGameMessage("tlwa", "tlwb", buildDrawn(3)), request));
    EXPECT_EQ(request.kind, RequestKind::InGame);
    EXPECT_EQ(request.to, "tlwb");
    EXPECT_EQ(request.payload.kind, PayloadKind::Drawn);
    EXPECT_EQ(request.payload.idx, 3);
    // Besides the decoded fields, a request keeps the text of its payload, which is what gets
    // relayed to the opponent.
    EXPECT_EQ(request.payloadJson, R"({"a":"drawn","idx":3})");

    GameInfo g;
    g.gameId = "g9";
    g.p1.clientId = "tlwa";
    g.p1.user.name = "Ünïcødé";
    g.p2.clientId = "tlwb";
    ServerMessage m;
    ASSERT_TRUE(parseServerMessage(buildGameConnected(g), m));
    EXPECT_EQ(m.kind, ServerKind::GameConnected);
    EXPECT_EQ(m.game.gameId, "g9");
    EXPECT_EQ(m.game.p1.user.name, "Ünïcødé");
    EXPECT_EQ(m.game.p2.clientId, "tlwb");

    Toss toss;
    toss.firstTurn = "b";
    toss.cols = 4;
    toss.rows = 5;
    toss.hasPreEdges = true;
    toss.preEdges = {1, 5};
    // The message object is reused after a game_connected, so the kind checked next must come from
    // this text and not from the earlier one.
    ASSERT_TRUE(parseServerMessage(buildRelayed(buildToss(toss)), m));
    EXPECT_EQ(m.kind, ServerKind::Relayed);
    // The kind Relayed says only that the payload has an action. Whether the members of that
    // action are present and of the right type is told separately by wellFormed, so it has to be
    // checked before the toss is used.
    EXPECT_TRUE(m.payload.wellFormed);
    EXPECT_EQ(m.payload.toss.firstTurn, "b");
    EXPECT_EQ(m.payload.toss.preEdges, (std::vector<int>{1, 5}));
}

TEST(ProtocolRead, RegistrationsWithCountersOutOfRangeAreRefused) {
    // An opponent claiming 2147483647 losses would make every client that adds to it overflow.
    struct Case {
        int wins, losses;
        bool ok;
    };
    // The limit itself is allowed and one above it is not; a negative value is refused in either
    // counter. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit a
    // 32-bit int, so negating that literal would give a wider type.
    const Case cases[] = {{0, 0, true},        {kMaxCounter, kMaxCounter, true}, {kMaxCounter + 1, 0, false},
                          {0, 2147483647, false}, {-1, 0, false},                 {0, -2147483647 - 1, false}};
    for (const Case& c : cases) {
        Registration r = freshProfile();
        r.user.wins = c.wins;
        r.user.losses = c.losses;
        Registration back;
        std::string fault;
        EXPECT_EQ(parseRegistration(buildRegistration(r), back, fault) == RegistrationStatus::Ok, c.ok)
            << c.wins << " " << c.losses << " " << fault;
        // Checking the wording makes sure a registration is refused for its counters and not for
        // some unrelated fault that would also make the status differ from Ok.
        if (!c.ok) {
            EXPECT_NE(fault.find("out of range"), std::string::npos) << fault;
        }
    }
}

// Two outcomes are kept apart. The parse fails when the text is no JSON object with a textual
// "res"; it succeeds with kind Other when "res" is unknown or the members its kind needs are
// missing or mistyped.
TEST(ProtocolRead, ServerMessagesAClientMustIgnore) {
    struct Case {
        const char* text;
        bool parses;
        // Compared only when the text parses, so its value in the rows that do not parse has no
        // effect.
        ServerKind kind;
    };
    // Some rows differ from a valid message in one point: one edge given as text spoils the whole
    // list, one score instead of two spoils the snapshot, and a "toss" holding a drawn payload is
    // refused. The last row shows that a snapshot needs no toss at all. An unknown action such as
    // "wave" is still Relayed, while a missing one gives Other.
    const Case cases[] = {
        {"not json", false, ServerKind::Other},
        {R"(["res","ping"])", false, ServerKind::Other},
        {R"({"r":"ping"})", false, ServerKind::Other},
        {R"({"res":5})", false, ServerKind::Other},
        {R"({"res":"ping"})", true, ServerKind::Ping},
        {R"({"res":"fireworks"})", true, ServerKind::Other},
        {R"({"res":"game_connected"})", true, ServerKind::Other},
        {R"({"res":"game_connected","game":{"gameId":"g","invited":0,"p1":{}}})", true,
         ServerKind::Other},
        {R"({"res":"nm","da":{"idx":4}})", true, ServerKind::Other},
        {R"({"res":"nm","da":"drawn"})", true, ServerKind::Other},
        {R"({"res":"nm","da":{"a":"wave"}})", true, ServerKind::Relayed},
        {R"({"res":"opponent_away"})", true, ServerKind::Other},
        {R"({"res":"opponent_away","secs":"30"})", true, ServerKind::Other},
        {R"({"res":"opponent_back"})", true, ServerKind::OpponentBack},
        {R"({"res":"resumed"})", true, ServerKind::Other},
        {R"({"res":"resumed","match":{"gameId":"g","phase":"playing","edges":[1,"2"],"turn":"u",)"
         R"("scores":[0,0],"clock_ms":1,"secs":2}})", true, ServerKind::Other},
        {R"({"res":"resumed","match":{"gameId":"g","phase":"playing","edges":[],"turn":"u",)"
         R"("scores":[0],"clock_ms":1,"secs":2}})", true, ServerKind::Other},
        {R"({"res":"resumed","match":{"gameId":"g","phase":"playing","edges":[],"turn":"u",)"
         R"("scores":[0,0],"clock_ms":1,"secs":2,"toss":{"a":"drawn","idx":1}}})", true, ServerKind::Other},
        {R"({"res":"resumed","match":{"gameId":"g","phase":"toss","edges":[],"turn":"",)"
         R"("scores":[0,0],"clock_ms":0,"secs":2}})", true, ServerKind::Resumed},
    };
    for (const Case& c : cases) {
        ServerMessage m;
        EXPECT_EQ(parseServerMessage(c.text, m), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(m.kind, c.kind) << c.text;
        }
    }
}

// A dropped line and its way back: the token with the match, the news for the opponent, the
// request to come back and the match as the server knows it.
TEST(ProtocolResume, MessagesAreCompactAndReadBack) {
    GameInfo game;
    game.gameId = "g7";
    game.p1.clientId = "tlwa";
    game.p2.clientId = "tlwb";
    // The grant is handed over by pointer and is optional. With it the match carries a token and
    // the seconds it holds; without it, as further down, the text has no "resume" member and the
    // message reads as not resumable.
    const ResumeGrant grant{"00ff", 30};
    ServerMessage m;
    ASSERT_TRUE(parseServerMessage(buildGameConnected(game, &grant), m));
    EXPECT_EQ(m.kind, ServerKind::GameConnected);
    EXPECT_TRUE(m.resumable);
    EXPECT_EQ(m.resume.token, "00ff");
    EXPECT_EQ(m.resume.seconds, 30);
    ServerMessage plain;
    ASSERT_TRUE(parseServerMessage(buildGameConnected(game), plain));
    EXPECT_FALSE(plain.resumable);
    // Nothing else in this match's text contains the word, so a plain search is enough to show
    // that the member is absent rather than empty.
    EXPECT_EQ(buildGameConnected(game).find("resume"), std::string::npos);

    EXPECT_EQ(buildOpponentAway(27), R"({"res":"opponent_away","secs":27})");
    ASSERT_TRUE(parseServerMessage(buildOpponentAway(27), m));
    EXPECT_EQ(m.kind, ServerKind::OpponentAway);
    EXPECT_EQ(m.awaySeconds, 27);

    EXPECT_EQ(buildResume("tlwa", "g7", "00ff"), R"({"cId":"tlwa","z":"resume","gameId":"g7","token":"00ff"})");
    Request r;
    ASSERT_TRUE(parseRequest(buildResume("tlwa", "g7", "00ff"), r));
    EXPECT_EQ(r.kind, RequestKind::Resume);
    EXPECT_EQ(r.gameId, "g7");
    EXPECT_EQ(r.token, "00ff");
    // A request to come back needs both a textual game id and a textual token. If either is
    // missing or mistyped the text still parses, but the kind falls back to Other. Since r held a
    // valid resume just before, this also shows that the kind is set anew on each parse.
    ASSERT_TRUE(parseRequest(R"({"cId":"tlwa","z":"resume","gameId":"g7"})", r));
    EXPECT_EQ(r.kind, RequestKind::Other);
    ASSERT_TRUE(parseRequest(R"({"cId":"tlwa","z":"resume","gameId":7,"token":"00ff"})", r));
    EXPECT_EQ(r.kind, RequestKind::Other);

    MatchSnapshot s;
    s.gameId = "g7";
    s.phase = "playing";
    // The edges are deliberately out of numeric order: the list must come back in the order given,
    // not sorted.
    s.edges = {4, 0, 9};
    s.turn = "b";
    // Only the second score is set, so the expected [0,1] relies on the first defaulting to zero
    // and shows which position is which.
    s.scores[1] = 1;
    s.clockMs = 12500;
    s.awaySeconds = 21;
    // Without this flag the toss fields below would not count: it tells whether the snapshot has a
    // toss, and the reader sets it again from the presence of the "toss" member.
    s.hasToss = true;
    s.toss.firstTurn = "a";
    s.toss.color = 2;
    s.toss.cols = 3;
    s.toss.rows = 4;
    EXPECT_EQ(buildResumed(s),
              R"({"res":"resumed","match":{"gameId":"g7","phase":"playing","edges":[4,0,9],"turn":"b",)"
              R"("scores":[0,1],"clock_ms":12500,"secs":21,)"
              R"("toss":{"a":"toss","first_turn":"a","color":2,"gs":[3,4]}}})");
    ASSERT_TRUE(parseServerMessage(buildResumed(s), m));
    EXPECT_EQ(m.kind, ServerKind::Resumed);
    EXPECT_EQ(m.match.edges, (std::vector<int>{4, 0, 9}));
    EXPECT_EQ(m.match.turn, "b");
    EXPECT_EQ(m.match.scores[0], 0);
    EXPECT_EQ(m.match.scores[1], 1);
    EXPECT_EQ(m.match.clockMs, 12500);
    EXPECT_EQ(m.match.awaySeconds, 21);
    ASSERT_TRUE(m.match.hasToss);
    EXPECT_EQ(m.match.toss.rows, 4);
}

// A payload with a textual action parses even if its other members are wrong; it then keeps its
// kind and has wellFormed false. A caller that looks only at the return value or the kind would
// take a drawn message without an index for a usable one.
TEST(ProtocolRead, PayloadsWithMissingOrMistypedMembersAreNotWellFormed) {
    struct Case {
        const char* json;
        PayloadKind kind;
        bool wellFormed;
    };
    // The rules shown row by row: "gs" has exactly two entries, one text among the "pre_edges"
    // spoils the toss, and 1.0 is no index although it equals a whole number. Extra members do no
    // harm, and an unknown action counts as well formed because there are no known members to
    // check.
    const Case cases[] = {
        {R"({"a":"toss","first_turn":"x","color":1,"gs":[3,3]})", PayloadKind::Toss, true},
        {R"({"a":"toss","color":1,"gs":[3,3]})", PayloadKind::Toss, false},
        {R"({"a":"toss","first_turn":"x","color":"1","gs":[3,3]})", PayloadKind::Toss, false},
        {R"({"a":"toss","first_turn":"x","color":1,"gs":[3,3,3]})", PayloadKind::Toss, false},
        {R"({"a":"toss","first_turn":"x","color":1,"gs":[3,3],"pre_edges":[1,"2"]})",
         PayloadKind::Toss, false},
        {R"({"a":"drawn","idx":0})", PayloadKind::Drawn, true},
        {R"({"a":"drawn","idx":1.0})", PayloadKind::Drawn, false},
        {R"({"a":"drawn"})", PayloadKind::Drawn, false},
        {R"({"a":"rm_a","extra":true})", PayloadKind::RematchAccept, true},
        {R"({"a":"emote"})", PayloadKind::Other, true},
    };
    for (const Case& c : cases) {
        Payload p;
        ASSERT_TRUE(parsePayload(c.json, p)) << c.json;
        EXPECT_EQ(p.kind, c.kind) << c.json;
        EXPECT_EQ(p.wellFormed, c.wellFormed) << c.json;
    }
    Payload p;
    // Without an action, or with one that is not a text, there is no kind to report, so the parse
    // itself fails instead of clearing wellFormed.
    EXPECT_FALSE(parsePayload(R"({"idx":3})", p));
    EXPECT_FALSE(parsePayload(R"({"a":3})", p));
}

TEST(ProtocolRead, RequestsOtherThanTheKnownOnes) {
    // These are valid JSON objects, so each parses and only the kind tells that it cannot be acted
    // on. Text that is cut off, as in the last check of this test, fails to parse instead.
    const char* others[] = {
        R"({"cId":"a","z":"m","to":"b"})",            // no payload
        R"({"cId":"a","z":"m","to":5,"p":{"a":"x"}})",  // addressee not a text
        R"({"cId":"a","z":"m","to":"b","p":[1]})",     // payload not an object
        R"({"cId":"a","z":"tournament"})",
        R"({"cId":"a"})",
    };
    for (const char* text : others) {
        Request r;
        ASSERT_TRUE(parseRequest(text, r)) << text;
        EXPECT_EQ(r.kind, RequestKind::Other) << text;
    }
    Request r;
    EXPECT_FALSE(parseRequest("{\"cId\":", r));
}

// The server's quick reader takes what the game sends as it is sent, spaced too; whatever it
// must not judge on its own (escapes, which may name no character, and fractions, which the
// full reader holds differently) or that is no JSON it leaves to the full reader.
TEST(ProtocolRead, QuickReaderReadsWhatClientsSendAndLeavesTheRest) {
    Toss toss;
    toss.firstTurn = "u42";
    toss.color = 2;
    toss.cols = 4;
    toss.rows = 5;
    toss.hasPreEdges = true;
    toss.preEdges = {2, 9};
    // Texts the quick reader must handle itself. They include a spaced request with tabs and line
    // breaks between its tokens, a 19-digit integer in a member beside the action, and a doubled
    // "p" whose first value is an array, which must give Other just as in the full reader.
    const struct {
        std::string text;
        RequestKind kind;
    } read[] = {
        {buildInGameMessage("tlwa", "tlwb", buildDrawn(3)), RequestKind::InGame},
        {buildInGameMessage("tlwa", "tlwb", buildToss(toss)), RequestKind::InGame},
        {buildInGameMessage("tlwa", "tlwb", buildSimplePayload(PayloadKind::RematchInvite)), RequestKind::InGame},
        {buildInGameMessage("tlwa", "tlwb", R"({"a":"lt","t":1767225600123456789})"), RequestKind::InGame},
        {buildQuickMatch("tlwa"), RequestKind::QuickMatch},
        {buildPong("tlwa"), RequestKind::Pong},
        {" {\"cId\" : \"a\", \"z\":\"m\",\n\"to\":\"b\", \"p\": {\"a\":\"drawn\", \"idx\": 12} }\t", RequestKind::InGame},
        {R"({"cId":"a","z":"m","to":"b","p":[1],"p":{"a":"x"}})", RequestKind::Other},
    };
    for (const auto& c : read) {
        // Both readers get the same text into separate objects and must agree on the payload text
        // and index, since either may be the one that answers. A change to one reader's rules has
        // to be matched in the other.
        Request scanned, parsed;
        ASSERT_TRUE(scanRequest(c.text, scanned, TextEncoding::Unchecked)) << c.text;
        ASSERT_TRUE(parseRequest(c.text, parsed)) << c.text;
        EXPECT_EQ(scanned.kind, c.kind) << c.text;
        EXPECT_EQ(scanned.payloadJson, parsed.payloadJson) << c.text;
        EXPECT_EQ(scanned.payload.idx, parsed.payload.idx) << c.text;
    }
    Request r;
    // The second encoding mode is for text whose bytes are already known to be UTF-8; it must
    // yield the same toss as the unchecked one would.
    ASSERT_TRUE(scanRequest(buildInGameMessage("tlwa", "tlwb", buildToss(toss)), r, TextEncoding::CheckedUtf8));
    EXPECT_EQ(r.payload.toss.preEdges, toss.preEdges);
    EXPECT_EQ(r.payload.toss.cols, 4);

    using namespace std::string_literals;
    // A false result here means "not decided", not "invalid": the index 1234567890 fits a 32-bit
    // int, yet its ten digits are left to the full reader. The others are an escape, a fraction,
    // trailing text, a NUL inside a text, a cut-off UTF-8 sequence, a trailing comma and a
    // top-level array. The s suffix keeps the NUL from ending the string.
    const std::string left[] = {
        R"({"cId":"a","z":"m","to":"b","p":{"a":"x","t":"\udc00"}})",
        R"({"cId":"a","z":"m","to":"b","p":{"a":"drawn","idx":1.0}})",
        R"({"cId":"a","z":"m","to":"b","p":{"a":"drawn","idx":1234567890}})",
        R"({"cId":"a","z":"pong"} x)",
        "{\"cId\":\"a\",\"z\":\"po\0ng\"}"s,
        "{\"cId\":\"\xC3\",\"z\":\"pong\"}",
        R"({"cId":"a","z":"pong",})",
        R"(["z","pong"])",
    };
    for (const std::string& text : left) {
        EXPECT_FALSE(scanRequest(text, r, TextEncoding::Unchecked)) << text;
    }
    Payload p;
    ASSERT_TRUE(scanPayload(buildDrawn(7), p, TextEncoding::Unchecked));
    EXPECT_EQ(p.idx, 7);
    EXPECT_FALSE(scanPayload(R"({"a":"drawn","idx":7,"t":"\u00e9"})", p, TextEncoding::Unchecked));
}

// A frame of nothing but brackets must not run the reader's stack out; brackets inside texts do
// not count as nesting.
TEST(ProtocolRead, DeeplyNestedTextIsRefused) {
    // The brackets balance, so the messages built around them are complete JSON and only the depth
    // of 100000 can be the reason for refusing them.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    ServerMessage m;
    EXPECT_FALSE(parseServerMessage(R"({"res":"nm","da":{"a":"x","v":)" + deep + "}}", m));
    Request r;
    EXPECT_FALSE(parseRequest(R"({"cId":"a","z":"m","to":"b","p":{"a":"x","v":)" + deep + "}}", r));
    Payload p;
    EXPECT_FALSE(parsePayload(R"({"a":"x","v":)" + deep + "}", p));
    Registration reg;
    std::string fault;
    EXPECT_EQ(parseRegistration(deep, reg, fault), RegistrationStatus::NotObject);

    const std::string brackets(5000, '[');
    // The text value holds 5000 brackets, an escaped quote and 5000 more. A depth count that took
    // the escaped quote for the end of the text would see the second half as nesting and refuse a
    // harmless payload.
    ASSERT_TRUE(parsePayload(R"({"a":"drawn","idx":4,"note":")" + brackets + R"(\")" + brackets + R"("})", p));
    EXPECT_EQ(p.idx, 4);
    // Ordinary nesting must still pass. With the two objects around these 20 arrays the message is
    // 22 levels deep, so a lower limit on depth would break this.
    const std::string nested = std::string(20, '[') + std::string(20, ']');
    ASSERT_TRUE(parseServerMessage(R"({"res":"nm","da":{"a":"x","v":)" + nested + "}}", m));
    EXPECT_EQ(m.kind, ServerKind::Relayed);
}

// Only the JSON value and white space may fill a text: a NUL byte is not its end.
TEST(ProtocolRead, AnythingAfterTheValueMakesTheTextInvalid) {
    using namespace std::string_literals;
    // The s suffix gives std::string literals that keep their full length; as plain C strings the
    // NUL rows would be cut at the NUL and lose what is being tested. The second row has nothing
    // after the NUL, so even a single one at the very end is refused.
    const std::string texts[] = {
        "{\"cId\":\"a\",\"z\":\"pong\"}\0 junk"s,
        "{\"cId\":\"a\",\"z\":\"pong\"}\0"s,
        "{\"cId\":\"a\",\"z\":\"pong\"} x"s,
        "{\"cId\":\"a\",\"z\":\"po\0ng\"}"s,
    };
    for (const std::string& text : texts) {
        Request r;
        EXPECT_FALSE(parseRequest(text, r)) << text;
        ServerMessage m;
        EXPECT_FALSE(parseServerMessage(text, m)) << text;
        Payload p;
        EXPECT_FALSE(parsePayload(text, p)) << text;
    }
    Registration reg;
    std::string fault;
    // Trailing bytes make the whole text unreadable, which registration reports as NotObject, the
    // status also given for the deeply nested array above, and not as Invalid.
    EXPECT_EQ(parseRegistration(buildRegistration(freshProfile()) + "\0 junk"s, reg, fault),
              RegistrationStatus::NotObject);
    Request r;
    // White space before and after the value is allowed: tab, carriage return, line feed and
    // space.
    EXPECT_TRUE(parseRequest("\t{\"cId\":\"a\",\"z\":\"pong\"}\r\n ", r));
    EXPECT_EQ(r.kind, RequestKind::Pong);
}

// A payload goes on exactly as its sender wrote it, numbers and spacing included, through the
// server and into the receiver's reading.
TEST(ProtocolRead, PayloadsTravelByteForByte) {
    // Values that a trip through a double would change: the first number has more digits than a
    // double can hold, and 2e308 lies beyond its largest value of about 1.8e308. Together with the
    // uneven spacing they pass only if the payload is copied as text and not written anew from
    // parsed values.
    const std::string payload = R"({ "a":"x", "n":92222222222222222222222222222.222, "v":[2e308,{"p":{}}] })";
    Request r;
    // Two decoys surround the real payload: a "p" nested inside "q" before it and a second
    // top-level "p" after it. Getting the action "x", not "no" or "later", shows that the first
    // "p" at the top level is taken, for the text as well as for the fields.
    ASSERT_TRUE(parseRequest(R"({"q":{"p":{"a":"no"}},"cId":"a","z":"m","to":"b","p":)" + payload +
                                 R"(,"p":{"a":"later"}})",
                             r));
    ASSERT_EQ(r.kind, RequestKind::InGame);
    EXPECT_EQ(r.payloadJson, payload);
    EXPECT_EQ(r.payload.action, "x");

    ServerMessage m;
    ASSERT_TRUE(parseServerMessage(buildRelayed(r.payloadJson), m));
    ASSERT_EQ(m.kind, ServerKind::Relayed);
    EXPECT_EQ(m.payloadJson, payload);

    // The first "p" is the one read; when it is not an object there is nothing to relay.
    ASSERT_TRUE(parseRequest(R"({"cId":"a","z":"m","to":"b","p":[1],"p":{"a":"x"}})", r));
    EXPECT_EQ(r.kind, RequestKind::Other);
}

// An escape for half a surrogate pair parses, but names no character: such a payload is not
// passed on, and a client does not read such a message.
TEST(ProtocolRead, EscapesThatNameNoCharacterAreRefused) {
    // Lone low surrogates, at both ends of their range and in the middle of a text. They are raw
    // strings, so the backslash reaches the JSON text and the escape is decoded by the reader, not
    // by the C++ compiler.
    const char* const lone[] = {R"(\udc00)", R"(\udfff)", R"(x\udc00y)"};
    for (const char* escape : lone) {
        const std::string payload = std::string(R"({"a":"x","t":")") + escape + R"("})";
        Request r;
        ASSERT_TRUE(parseRequest(R"({"cId":"a","z":"m","to":"b","p":)" + payload + "}", r)) << escape;
        // The request parses but gets a kind of its own, so the receiver can tell bad characters
        // from broken JSON and from an unknown request. The message and payload readers below
        // return false instead.
        EXPECT_EQ(r.kind, RequestKind::NotUtf8) << escape;
        // Text whose bytes are known to be UTF-8 is still read for such escapes.
        Request checked;
        ASSERT_TRUE(parseRequest(R"({"cId":"a","z":"m","to":"b","p":)" + payload + "}", checked,
                                 TextEncoding::CheckedUtf8));
        // CheckedUtf8 vouches for the raw bytes only. An escape is plain ASCII on the wire, so it
        // passes any check of the bytes and still has to be examined after decoding.
        EXPECT_EQ(checked.kind, RequestKind::NotUtf8) << escape;
        ServerMessage m;
        EXPECT_FALSE(parseServerMessage(buildRelayed(payload), m)) << escape;
        Payload p;
        EXPECT_FALSE(parsePayload(payload, p)) << escape;
        Registration reg = freshProfile();
        reg.user.name = "x";
        std::string text = buildRegistration(reg);
        // The one-letter name makes the member easy to find in the built text. "name":"x" with its
        // quotes is 10 bytes long, the count replaced here; with another name both the search text
        // and the count must change.
        text.replace(text.find(R"("name":"x")"), 10, std::string(R"("name":")") + escape + "\"");
        std::string fault;
        EXPECT_EQ(parseRegistration(text, reg, fault), RegistrationStatus::Invalid) << escape;
    }
    // A whole pair is one character, and plain escapes are fine.
    Request r;
    ASSERT_TRUE(parseRequest(R"({"cId":"a","z":"m","to":"b","p":{"a":"x","t":"\ud83c\udfb2\u00e9"}})", r));
    EXPECT_EQ(r.kind, RequestKind::InGame);
}

TEST(ProtocolOutsideText, ControlsAndNonCharactersAreReplacedAndTheLengthCapped) {
    // U+FFFD, the replacement character, in UTF-8. It takes three bytes, which matters because the
    // length cap counts bytes.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text;
        // The most bytes the cleaned text may have, counted after replacement and not on the
        // input.
        size_t max;
        std::string clean;
    };
    // Replacement goes by character, so the two bytes C2 85 of a C1 control give one mark, while
    // the malformed FF and C3 give one each. The cap never splits: "ab" and a four-byte emoji need
    // 6 bytes, so a cap of 5 leaves "ab". The NUL in "ab\0" fits as input with 3 bytes, but its
    // mark would make 5, over the cap of 4. Strings holding a NUL are given with explicit lengths
    // for it to survive.
    const Case cases[] = {
        {"plain", "QuietOtter", 64, "QuietOtter"},
        {"a NUL does not end the text", std::string("Eve\0Mallory", 11), 64, "Eve" + fffd + "Mallory"},
        {"line breaks and tabs", "a\nb\r\tc", 64, "a" + fffd + "b" + fffd + fffd + "c"},
        {"DEL and C1 controls", "\x7f\xC2\x85", 64, fffd + fffd},
        {"non-characters", "\xEF\xB7\x90\xEF\xBF\xBE\xF4\x8F\xBF\xBF", 64, fffd + fffd + fffd},
        {"malformed bytes", "\xff\xc3", 64, fffd + fffd},
        {"Arabic, Hebrew and emoji kept",
         "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\xA6\x8A", 64,
         "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\xA6\x8A"},
        {"cut to the cap", std::string(10000, 'x'), 64, std::string(64, 'x')},
        {"never inside a character", "ab\xF0\x9F\xA6\x8A", 5, "ab"},
        {"a replacement counts its three bytes", std::string("ab\0", 3), 4, "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanOutsideText(c.text, c.max), c.clean) << c.what;
}

TEST(ProtocolOutsideText, PlayersOfAMatchAreCleanedAsTheyAreRead) {
    // A hostile server's match: a name far over what the server takes, with a line break and
    // a NUL in it, and long id and country. The address (cId) is kept byte for byte.
    const std::string longName = "Eve\\u0000Mallory\\n" + std::string(5000, 'y');
    const std::string text = R"({"res":"game_connected","game":{"gameId":"g","invited":0,"p1":{"cId":"tlw\u0001a","fcm":"fcm","uId":")" +
                             std::string(300, 'u') + R"(","name":")" + longName + R"(","country":")" +
                             std::string(40, 'c') +
                             R"(","avatar":1,"wins":0,"losses":0,"mp_ver":2},"p2":{"cId":"b","fcm":"fcm","uId":"b","name":"B","country":"SE","avatar":1,"wins":0,"losses":0,"mp_ver":2}}})";
    ServerMessage m;
    ASSERT_TRUE(parseServerMessage(text, m));
    ASSERT_EQ(m.kind, ServerKind::GameConnected);
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string name = "Eve" + fffd + "Mallory" + fffd;
    // The marks count towards the limit: 3 + 3 + 7 + 3 makes 16 bytes before the first y, and the
    // y's fill the rest up to kMaxNameBytes. The expression needs that limit to be at least 16,
    // since the subtraction is unsigned.
    EXPECT_EQ(m.game.p1.user.name, name + std::string(kMaxNameBytes - name.size(), 'y'));
    EXPECT_EQ(m.game.p1.user.uId, std::string(kMaxUserIdBytes, 'u'));
    EXPECT_EQ(m.game.p1.user.country, std::string(kMaxCountryBytes, 'c'));
    // The literal is split in two because a hex escape takes as many hex digits as follow: "\x01a"
    // would be the single byte 0x1A instead of 0x01 and the letter a.
    EXPECT_EQ(m.game.p1.clientId, "tlw\x01" "a");
    EXPECT_EQ(m.game.p2.user.name, "B");
}

TEST(ProtocolUtf8, AcceptsOnlyWellFormedText) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The refused rows are, in order: a lead byte without its continuation, an overlong form of
    // "/", an encoded surrogate (U+D800), a value past U+10FFFF, a sequence cut short, and a byte
    // that does not occur in UTF-8.
    const Case cases[] = {
        {"plain", true},          {"\xc3\xa9t\xc3\xa9", true},  {"\xe2\x82\xac", true},
        {"\xf0\x9f\x8e\xb2", true}, {"\xc3\x28", false},          {"\xc0\xaf", false},
        {"\xed\xa0\x80", false},  {"\xf4\x90\x80\x80", false},  {"\xe2\x82", false},
        {"\xff", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace

namespace {

using namespace protocol;

TEST(ProtocolFriends, InviteAndJoinTravelBothWays) {
    EXPECT_EQ(buildInvite("tlwa"), R"({"cId":"tlwa","z":"invite"})");
    // The code travels as text, which keeps its leading zero; as a number 042917 would lose it and
    // no longer have six digits.
    EXPECT_EQ(buildJoin("tlwb", "042917"), R"({"cId":"tlwb","z":"join","code":"042917"})");
    Request r;
    ASSERT_TRUE(parseRequest(buildInvite("tlwa"), r));
    EXPECT_EQ(r.kind, RequestKind::Invite);
    ASSERT_TRUE(parseRequest(buildJoin("tlwb", "042917"), r));
    EXPECT_EQ(r.kind, RequestKind::Join);
    EXPECT_EQ(r.code, "042917");
    // A join without a code is still a join: the server refuses the empty code.
    ASSERT_TRUE(parseRequest(R"({"cId":"tlwb","z":"join"})", r));
    EXPECT_EQ(r.kind, RequestKind::Join);
    // The request object still held "042917" from the join before, so this also shows that parsing
    // clears the old code. A leftover here would let a join without a code pass as one for the
    // earlier code.
    EXPECT_EQ(r.code, "");

    EXPECT_EQ(buildInviteCode("042917", 300), R"({"res":"invite_code","code":"042917","ttl":300})");
    ServerMessage m;
    ASSERT_TRUE(parseServerMessage(buildInviteCode("042917", 300), m));
    EXPECT_EQ(m.kind, ServerKind::InviteCode);
    EXPECT_EQ(m.code, "042917");
    EXPECT_EQ(m.ttlSeconds, 300);
    ASSERT_TRUE(parseServerMessage(buildServerMessage(ServerKind::InviteExpired), m));
    EXPECT_EQ(m.kind, ServerKind::InviteExpired);
    const JoinRefusal refusals[] = {JoinRefusal::Unknown, JoinRefusal::Expired, JoinRefusal::Own,
                                    JoinRefusal::Gone};
    // Each reason must survive being built and read. The message object is shared between the
    // rounds, so a reason that was not read would show up as the one before it.
    for (JoinRefusal why : refusals) {
        ASSERT_TRUE(parseServerMessage(buildJoinRefused("111111", why), m));
        EXPECT_EQ(m.kind, ServerKind::JoinRefused);
        EXPECT_EQ(m.refusal, why);
    }
    EXPECT_EQ(buildJoinRefused("111111", JoinRefusal::Own),
              R"({"res":"join_refused","code":"111111","why":"own"})");
}

TEST(ProtocolFriends, MalformedFriendMessagesReadAsOther) {
    ServerMessage m;
    // One fault each: a code sent as a number, a missing lifetime, an unknown reason and a missing
    // code. They still parse because "res" is a text; a client that goes by the kind then ignores
    // them.
    for (const char* text : {R"({"res":"invite_code","code":42,"ttl":300})",
                             R"({"res":"invite_code","code":"042917"})",
                             R"({"res":"join_refused","code":"1","why":"bored"})",
                             R"({"res":"join_refused","why":"own"})"}) {
        ASSERT_TRUE(parseServerMessage(text, m)) << text;
        EXPECT_EQ(m.kind, ServerKind::Other) << text;
    }
}

TEST(ProtocolFriends, CodesAreSixDigits) {
    // Leading zeros are allowed and even all zeros is a code, so there is no smallest number. The
    // check is on the text: exactly six digits, with no spaces trimmed or skipped, and the empty
    // text is refused.
    EXPECT_TRUE(isInviteCode("000000"));
    EXPECT_TRUE(isInviteCode("999999"));
    for (const char* bad : {"", "12345", "1234567", "12345a", " 12345", "12 456"})
        EXPECT_FALSE(isInviteCode(bad)) << bad;
}

}  // namespace
