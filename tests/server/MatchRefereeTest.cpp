// The referee's turn clock and rematch handshake, on a virtual clock.
#include <gtest/gtest.h>

#include "board/core/BoardGeometry.h"
#include "online/protocol/Payloads.h"
#include "server/MatchReferee.h"

namespace {

using namespace std::chrono_literals;
using protocol::Payload;
using protocol::PayloadKind;
using server::Clock;
using server::MatchReferee;
using Verdict = MatchReferee::Verdict;

// A parse failure marks the test as failed but doesn't stop it, and the payload is still returned.
Payload payload(const std::string& json) {
    Payload p;
    EXPECT_TRUE(protocol::parsePayload(json, p)) << json;
    return p;
}

// The toss is built as text and parsed back, so the referee gets it in the form a client's message
// would take. The list of prefilled edges stays unset here.
Payload toss(const char* first, int cols, int rows) {
    protocol::Toss t;
    t.firstTurn = first;
    t.cols = cols;
    t.rows = rows;
    return payload(protocol::buildToss(t));
}

// Seat 0 is the first name given to the referee and seat 1 the second. Only the verdict comes
// back; the effects are read from the referee afterwards.
Verdict play(MatchReferee& r, int seat, int edge, Clock::time_point now) {
    return r.onPayload(seat, payload(protocol::buildDrawn(edge)), now).verdict;
}

TEST(MatchReferee, TheClockGivesEachMoveItsTimePlusGrace) {
    const Clock::time_point t0{};
    MatchReferee r("a", "b");  // 15 s a turn, 10 s after a hexagon, 5 s grace, 4 s on the first
    EXPECT_FALSE(r.turnDeadline());
    ASSERT_EQ(r.onPayload(0, toss("b", 3, 3), t0).verdict, Verdict::Relay);
    EXPECT_EQ(r.mover(), 1);
    // 15 s for the turn, 4 s extra on the first and 5 s grace make 24 s. The deadline itself
    // already counts as overdue, one second earlier does not.
    EXPECT_EQ(*r.turnDeadline(), t0 + 24s);
    EXPECT_EQ(r.overdueSeat(t0 + 23s), -1);
    EXPECT_EQ(r.overdueSeat(t0 + 24s), 1);

    // The sixth side of a hexagon wins it and the mover goes again, with the shorter clock.
    const auto sides = BoardGeometry(GridSize{3, 3}).hexEdgeIds(0);
    Clock::time_point now = t0 + 1s;
    int seat = 1;
    // Seats 1, 0, 1, 0, 1 draw the first five sides, each a second after the last. The loop leaves
    // seat at 0 and now at t0 + 6s for the sixth.
    for (int i = 0; i < 5; ++i, seat = 1 - seat, now += 1s) {
        ASSERT_EQ(play(r, seat, sides[i], now), Verdict::Relay) << sides[i];
        // No first-turn extra any more: 15 s and 5 s grace, counted from this move.
        EXPECT_EQ(*r.turnDeadline(), now + 20s);
    }
    ASSERT_EQ(play(r, seat, sides[5], now), Verdict::Relay);
    EXPECT_EQ(r.mover(), seat);
    // 10 s after a hexagon and 5 s grace.
    EXPECT_EQ(*r.turnDeadline(), now + 15s);
    EXPECT_EQ(r.state()->score(seat), 1);
}

TEST(MatchReferee, ARematchNeedsBothPlayersAndThenTheCreatorsToss) {
    const Clock::time_point t0{};
    MatchReferee r("a", "b");
    ASSERT_EQ(r.onPayload(0, toss("a", 3, 3), t0).verdict, Verdict::Relay);
    // No rematch can be asked for while a match is running.
    EXPECT_EQ(r.onPayload(1, payload(R"({"a":"rm_i"})"), t0).verdict, Verdict::Drop);
    EXPECT_EQ(r.onPayload(0, payload(R"({"a":"opponent_timeout"})"), t0).verdict, Verdict::Relay);
    EXPECT_EQ(r.phase(), MatchReferee::Phase::Ended);
    EXPECT_FALSE(r.turnDeadline());

    // Both ask at once: agreed, like one invitation and one acceptance.
    EXPECT_EQ(r.onPayload(1, payload(R"({"a":"rm_i"})"), t0).verdict, Verdict::Relay);
    // One invitation alone is not an agreement, so even the creator's toss is dropped.
    EXPECT_EQ(r.onPayload(0, toss("a", 3, 3), t0).verdict, Verdict::Drop);
    EXPECT_EQ(r.onPayload(0, payload(R"({"a":"rm_i"})"), t0).verdict, Verdict::Relay);
    EXPECT_EQ(r.phase(), MatchReferee::Phase::AwaitingToss);
    // Seat 1 may not toss even once both have agreed. The drop leaves the phase as it was, so the
    // creator's toss on the next line still starts the match.
    EXPECT_EQ(r.onPayload(1, toss("a", 3, 3), t0).verdict, Verdict::Drop);
    EXPECT_EQ(r.onPayload(0, toss("b", 4, 4), t0).verdict, Verdict::Relay);
    EXPECT_EQ(r.matchesStarted(), 2);
    EXPECT_EQ(r.mover(), 1);
    EXPECT_EQ(r.state()->hexCount(), 16);
}

TEST(MatchReferee, PrefilledEdgesCountOnlyOnTheLargestBoard) {
    const Clock::time_point t0{};
    protocol::Toss t;
    t.firstTurn = "a";
    t.hasPreEdges = true;
    const auto sides = BoardGeometry(GridSize{4, 5}).hexEdgeIds(0);
    // All six sides of one hexagon are drawn in advance, so it is complete before anyone moves and
    // counts as neutral.
    t.preEdges.assign(sides.begin(), sides.end());
    t.cols = 4;
    t.rows = 5;
    MatchReferee big("a", "b");
    ASSERT_EQ(big.onPayload(0, payload(protocol::buildToss(t)), t0).verdict, Verdict::Relay);
    EXPECT_EQ(big.state()->neutralHexCount(), 1);
    EXPECT_EQ(play(big, 0, sides[2], t0), Verdict::Cheat);  // drawn before the first move

    // Elsewhere the clients drop the list, and so does the referee.
    t.cols = 3;
    t.rows = 3;
    MatchReferee small("a", "b");
    ASSERT_EQ(small.onPayload(0, payload(protocol::buildToss(t)), t0).verdict, Verdict::Relay);
    EXPECT_EQ(small.state()->neutralHexCount(), 0);
    // The same edge number that was refused above is still free on this board.
    EXPECT_EQ(play(small, 0, sides[2], t0), Verdict::Relay);
}

}  // namespace
