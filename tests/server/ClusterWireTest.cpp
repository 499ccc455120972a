// The texts between cluster processes: any bytes survive the framing, a damaged or cut text ends
// the reading instead of running past it, and every message kind comes back as it was sent.
#include <gtest/gtest.h>

#include <vector>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "server/ClusterWire.h"

namespace {

TEST(ClusterWire, FieldsOfAnyBytesComeBackInOrder) {
    std::string text;
    // The length is passed because the text holds a zero byte: built from the literal alone it
    // would stop after four bytes. The colon and digit inside it also look like the start of
    // another field.
    const std::string binary("a:1\n\0\"}", 7);
    server::wire::put(text, "S");
    server::wire::put(text, "");
    server::wire::put(text, binary);
    server::wire::put(text, -42);
    // All the pieces share one length in front: 6 + 7 + 0 + 1 bytes make a single field of 14,
    // which the reader hands back whole as `joined`.
    server::wire::put(text, {"{\"da\":", binary, "", "}"});  // one field laid from pieces
    server::wire::Reader r(text);
    std::string_view type, empty, bytes, joined;
    long long number = 0;
    // The reads follow the order of the puts, and the chain stops at the first failure. The number
    // travels as text and is converted by the overload taking a long long.
    ASSERT_TRUE(r.next(type) && r.next(empty) && r.next(bytes) && r.next(number) &&
                r.next(joined));
    EXPECT_EQ(type, "S");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(bytes, binary);
    EXPECT_EQ(number, -42);
    EXPECT_EQ(joined, "{\"da\":" + binary + "}");
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.next(type));
}

TEST(ClusterWire, DamagedTextsStopTheReading) {
    // In turn: more bytes promised than are left, no digits, an empty length, no colon, a negative
    // length and a huge one. The last is 2^64 + 1, which in wrapping 64-bit arithmetic becomes 1
    // and would then fit the single "a" behind it.
    for (const char* bad : {"5:abc", "x:abc", ":abc", "3abc", "-1:a", "99999999999:a",
                            "18446744073709551617:a"}) {
        server::wire::Reader r(bad);
        std::string_view field;
        EXPECT_FALSE(r.next(field)) << bad;
        // A failed read also uses up the text, so a loop that runs until atEnd() finishes instead
        // of trying the same bytes again.
        EXPECT_TRUE(r.atEnd()) << bad;
    }
    // The frame itself is sound here, two bytes long; the conversion fails because a number must
    // fill its whole field, so "4x" is not read as 4.
    server::wire::Reader notANumber("2:4x");
    long long n = 0;
    EXPECT_FALSE(notANumber.next(n));
}

namespace wire = server::wire;

// Every message kind with fields of awkward bytes: encoded, then read back, it encodes the
// same again, and each kind is the one it was.
TEST(ClusterWire, EveryMessageComesBackAsItWasSent) {
    const std::string odd("1:x\0\"}", 6);
    // Answer appears twice to carry both values of its flag, and the long session numbers do not
    // fit in 32 bits. The cause 10 in Close has to stay below the limit of 16 given to
    // readMessage, or the message would count as damaged.
    const std::vector<wire::ClusterMessage> table{
        wire::Send{"g-1", odd},
        wire::Close{"g-2", 1008, odd, 10},
        wire::Ended{"g-3"},
        wire::Offer{"g-4", 123456789012LL, 1, "node a", "run:1", "{\"res\":\"game_connected\"}"},
        wire::Answer{"g-5", true, "node b"},
        wire::Answer{"g-6", false, ""},
        wire::InGame{"g-7", 1, "client 2", "{\"t\":\"drawn\"}"},
        wire::Leave{"g-8", 0, odd},
        wire::Interrupted{"g-9", 1},
        wire::Away{"g-10", 1, 55, odd},
        wire::Resume{"g-11", 98765432109LL, "node c", "run:2", "client 3", odd},
        wire::Resumed{"g-12", 42, 1, "{\"res\":\"resumed\"}"},
        wire::Refused{"g-13", 7, odd},
    };
    std::string element;
    // encode appends, so all the messages lie back to back in one element and each read must stop
    // exactly where the next message begins.
    for (const auto& m : table) wire::encode(element, m);
    wire::Reader r(element);
    for (const auto& sent : table) {
        wire::ClusterMessage read;
        ASSERT_EQ(wire::readMessage(r, read, 16), wire::Read::Message);
        EXPECT_EQ(read.index(), sent.index());
        // Comparing the encoded texts covers every field that is sent without needing an equality
        // operator on each message type.
        std::string again, original;
        wire::encode(again, read);
        wire::encode(original, sent);
        EXPECT_EQ(again, original);
    }
    wire::ClusterMessage rest;
    EXPECT_EQ(wire::readMessage(r, rest, 16), wire::Read::End);
}

// A message whose fields are framed whole but wrong is skipped and the next one read; a kind
// this server does not know leaves nothing readable after it.
TEST(ClusterWire, ADamagedMessageIsSkippedAndAnUnknownKindEndsTheElement) {
    struct Case {
        const char* name;
        std::string bad;
        wire::Read verdict;
        bool nextReadable;
    };
    std::string seatNotANumber, closeOfNoCause, unknownKind, cut;
    // Each of the five fields is framed properly and only the seat's content is wrong, so the
    // reader can still tell where this message ends.
    wire::put(seatNotANumber, "I");
    wire::put(seatNotANumber, "g");
    wire::put(seatNotANumber, "one");
    wire::put(seatNotANumber, "to");
    wire::put(seatNotANumber, "{}");
    // With a limit of 16 the causes run from 0 to 15, so 16 is the first one refused. encode
    // writes it regardless; the check is made on reading.
    wire::encode(closeOfNoCause, wire::Close{"g", 1008, "r", 16});
    // The number of fields in a message follows from its kind, so with an unknown kind there is no
    // telling where the next message starts.
    wire::put(unknownKind, "Z");
    wire::put(unknownKind, "g");
    wire::encode(cut, wire::Leave{"g", 1, "why"});
    // The last field shrinks from "3:why" to "3:w": it promises three bytes and has one.
    cut.resize(cut.size() - 2);
    const Case cases[] = {
        {"seat not a number", seatNotANumber, wire::Read::Damaged, true},
        {"close naming no cause", closeOfNoCause, wire::Read::Damaged, true},
        {"unknown kind", unknownKind, wire::Read::Unreadable, false},
        {"cut short", cut, wire::Read::Unreadable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string element;
        wire::encode(element, wire::Ended{"before"});
        element += c.bad;
        // Nothing may follow the cut message, since its last field would take the first two bytes
        // of the next one to make up its length.
        if (c.name != std::string("cut short")) wire::encode(element, wire::Ended{"after"});
        wire::Reader r(element);
        wire::ClusterMessage m;
        ASSERT_EQ(wire::readMessage(r, m, 16), wire::Read::Message);
        EXPECT_EQ(std::get<wire::Ended>(m).gameId, "before");
        EXPECT_EQ(wire::readMessage(r, m, 16), c.verdict);
        if (c.nextReadable) {
            ASSERT_EQ(wire::readMessage(r, m, 16), wire::Read::Message);
            EXPECT_EQ(std::get<wire::Ended>(m).gameId, "after");
        }
        // This holds for the unreadable cases too: after the unknown kind, the "after" message is
        // still in the text but is given up with the rest.
        EXPECT_EQ(wire::readMessage(r, m, 16), wire::Read::End);
    }
}

// A player's profile travels three ways: the game's registration, each player of
// "game_connected", and a waiting player in the cluster's shared queue. Each comes back whole,
// and each keeps the bytes the game and older processes read.
TEST(ClusterWire, AProfileComesBackWholeThroughEveryEncoding) {
    struct Row {
        const char* what;
        protocol::UserProfile user;
    };
    // The third row mixes colons, quotes, backslashes and letters of more than one byte, where a
    // length counted in characters would be wrong, and has a negative avatar.
    const std::vector<Row> rows = {
        {"a new player", {}},
        {"a seasoned one", {"tok-1", "p42", "Ada", "GB", 1200, 37, 5, 2}},
        {"texts the framing and JSON must carry",
         {"a:b\"c", "id\\\\9", "Zoë \u00e9 \"quoted\" 1:2", "", 0, 0, -1, 1}},
        {"counters at the ends a registration takes", {"", "u", "n", "XX", protocol::kMaxCounter, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        protocol::Registration reg;
        reg.clientId = "tlwp42";
        reg.appKey = protocol::kDevelopmentAppKey;
        reg.user = row.user;
        protocol::Registration readReg;
        std::string fault;
        ASSERT_EQ(protocol::parseRegistration(protocol::buildRegistration(reg), readReg, fault),
                  protocol::RegistrationStatus::Ok)
            << fault;
        EXPECT_EQ(readReg.user, row.user);

        protocol::GameInfo game;
        game.gameId = "g1";
        game.p1 = {"tlwa", row.user};
        // The opponent's profile is left at its defaults, so in the filled rows a mix-up of the
        // two players would show.
        game.p2 = {"tlwb", protocol::UserProfile{}};
        protocol::ServerMessage message;
        ASSERT_TRUE(protocol::parseServerMessage(protocol::buildGameConnected(game), message));
        ASSERT_EQ(message.kind, protocol::ServerKind::GameConnected);
        EXPECT_EQ(message.game.p1.user, row.user);
        EXPECT_EQ(message.game.p1.clientId, "tlwa");

        wire::Entry entry;
        ASSERT_TRUE(wire::decodeEntry(wire::encodeEntry("n1", "r1", 7, game.p1), entry));
        EXPECT_EQ(entry.player.user, row.user);
        EXPECT_EQ(entry.player.clientId, "tlwa");
        EXPECT_EQ(entry.session, 7u);
    }

    // The round trips above would still pass if writer and reader changed together, so the exact
    // texts are pinned from here on.
    const protocol::UserProfile ada{"tok", "p42", "Ada", "GB", 12, 3, 5, 2};
    protocol::Registration reg{"tlwp42", "k", ada};
    EXPECT_EQ(protocol::buildRegistration(reg),
              R"({"cId":"tlwp42","z":"k","user":{"fcm":"tok","uId":"p42","name":"Ada","country":"GB",)"
              R"("wins":12,"losses":3,"avatar":5,"mp_ver":2}})");
    protocol::GameInfo game{"g1", 0, {"tlwa", ada}, {"tlwb", ada}};
    // Shared by both players, this starts after the client id and includes the closing brace. The
    // avatar comes before the wins here, but after the losses in a registration.
    const std::string player = R"("fcm":"tok","uId":"p42","name":"Ada","country":"GB","avatar":5,"wins":12,"losses":3,"mp_ver":2})";
    EXPECT_EQ(protocol::buildGameConnected(game),
              R"({"res":"game_connected","game":{"gameId":"g1","invited":0,"p1":{"cId":"tlwa",)" + player +
                  R"(,"p2":{"cId":"tlwb",)" + player + "}}");
    EXPECT_EQ(wire::encodeEntry("n1", "r1", 7, game.p1),
              "2:n12:r11:74:tlwa3:tok3:p423:Ada2:GB2:121:31:51:2");
}

// A queue entry cut short or with a word for a number is refused, not half read.
TEST(ClusterWire, ADamagedQueueEntryIsRefused) {
    const protocol::PlayerInfo p{"tlwa", {"tok", "p42", "Ada", "GB", 12, 3, 5, 2}};
    const std::string whole = wire::encodeEntry("n1", "r1", 7, p);
    wire::Entry entry;
    // The last three bytes are exactly the field "1:2", so what remains is framed cleanly and is
    // refused only for having a field too few. The next check adds one too many.
    EXPECT_FALSE(wire::decodeEntry(whole.substr(0, whole.size() - 3), entry));
    EXPECT_FALSE(wire::decodeEntry(whole + "1:9", entry));
    std::string word = whole;
    // "2:12" first occurs at the wins. The replacement has the same length, so the framing stays
    // intact and only the conversion to a number can fail.
    word.replace(word.find("2:12"), 4, "2:ab");
    EXPECT_FALSE(wire::decodeEntry(word, entry));
}

}  // namespace
