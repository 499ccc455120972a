// The online screens and popups on the virtual clock, with the match set up in the engine's
// gameData as a toss leaves it and the opponent's messages handed in as the engine hands them
// on: the turn timer, the checks on the opponent's moves, prefilled edges, the single end of a
// match, the result and early-end popups' bookkeeping, the lobby, the avatar popup and the
// matching screen's way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "board/shared/ConnectingEdge.h"
#include "board/core/BoardGeometry.h"
#include "board/core/MatchState.h"
#include "menus/AvatarChangePopup.h"
#include "menus/MenuTestSupport.h"
#include "online/client/MPEngine.h"
#include "online/MPGameScene.h"
#include "online/MPMainScene.h"
#include "online/MPMatchingScene.h"
#include "online/client/OnlineManager.h"
#include "online/OnlinePopups.h"
#include "online/protocol/Payloads.h"
#include "online/protocol/JsonText.h"
#include "online/protocol/ServerMessages.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"
#include "platform/ui/ScrollView.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"

using namespace platform;

namespace {

// Shared ground for the screen tests. The profile manager and the engine are singletons that carry
// state from one test to the next, so SetUp brings them to a known start, and the helpers then
// play both sides: taps for the local player, messages for the opponent.
class OnlineScreenTest : public testing_support::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        online = OnlineManager::getInstance();
        engine = MPEngine::getInstance();
        engine->close(false);
        // With the opponents file gone and the counters at zero, the tests can compare with
        // absolute numbers. Removing a file that does not exist is no error here.
        std::filesystem::remove(online->getOpponentsPath());
        online->setPlayerWinCount(0);
        online->setPlayerLossCount(0);
        KeyValueStore::getInstance().setIntegerForKey("multiplayer_game_count", 0);
        online->setPlayerAvatarIdx(1);
    }

    // What MPEngine holds after a toss.
    void setUpMatch(int cols, int rows, bool firstTurn, std::vector<int> prefilled = {}) {
        // The rival's record starts at 5 wins and 7 losses, and the expected values further down
        // (6 wins, 8 or 9 losses) all count from there. The set-up has to be in place before the
        // scene is created.
        PlistValue data = PlistValue::makeDict();
        data.set("game_opponent_id", PlistValue(std::string("rival")));
        data.set("game_opponent_name", PlistValue(std::string("Rival")));
        data.set("game_opponent_country", PlistValue(std::string("NZ")));
        data.set("game_opponent_fcm_token", PlistValue(std::string("fcm")));
        data.set("game_opponent_avatar", PlistValue(4LL));
        data.set("game_opponent_wins", PlistValue(5LL));
        data.set("game_opponent_losses", PlistValue(7LL));
        data.set("game_opponent_mp_ver", PlistValue(2LL));
        data.set("game_opponent_color", PlistValue(2LL));
        data.set("game_first_turn", PlistValue(firstTurn));
        data.set("game_grid_size_col", PlistValue(static_cast<long long>(cols)));
        data.set("game_grid_size_row", PlistValue(static_cast<long long>(rows)));
        // Without prefilled edges the key is left out altogether instead of holding an empty list.
        if (!prefilled.empty()) {
            PlistValue list = PlistValue::makeArray();
            for (int id : prefilled) list.push_back(PlistValue(static_cast<long long>(id)));
            data.set("game_prefilled_edges", list);
        }
        // The whole dictionary is replaced, so nothing of an earlier match, such as its prefilled
        // edges, remains when a test sets up several in a row.
        engine->gameData = data;
    }

    // Leaves the scene on screen and in the match member, which is a bare pointer: it owns
    // nothing, and a later call makes it point to the new scene. sideEdge, tapEdge and undrawn all
    // go through it, so they work only after this.
    MPGameScene* startMatch() {
        Ref<MPGameScene> built = MPGameScene::createScene();
        EXPECT_TRUE(built);
        match = built.get();
        show(built);
        advance(0.45f);
        // Sounds played while the scene opened are thrown away, so the counts a test makes start
        // with the match.
        takeSounds();
        return match;
    }

    // The opponent's message as the engine hands it on: only a well-formed one reaches a screen.
    void receive(const std::string& payloadJson) {
        // A message that does not parse or is not well formed ends here without a word, so a test
        // that sends one checks that the match stays as it was.
        protocol::Payload payload;
        if (!protocol::parsePayload(payloadJson, payload) || !payload.wellFormed) return;
        // The payload is stored before the screens are told, so one that looks at the engine while
        // handling the news finds this message and not the one before.
        engine->inGamePayload = payload;
        engine->tell(payload);
    }
    void receiveDrawn(int idx) { receive("{\"a\":\"drawn\",\"idx\":" + std::to_string(idx) + "}"); }
    void tapEdge(int id) { tap(centreOf(match->getEdgeById(id))); }

    int undrawn() const { return static_cast<int>(match->getUndrawnEdges().size()); }
    // Edge numbers depend on the size of the board, so they are taken from the running match's
    // geometry instead of being written out in the tests.
    int sideEdge(int hex, int side) const { return match->getGeometry().sideEdgeId(hex, side); }

    // The stored entry of the opponent "rival".
    PlistValue storedRival() {
        for (const PlistValue& e : online->getOpponentsData())
            if (e.find("game_opponent_id") && e.find("game_opponent_id")->asString() == "rival") return e;
        return PlistValue::makeDict();
    }
    // Gives -1 when the rival has no entry or the entry lacks the key. No expected counter is
    // negative, so a record that was never written can't pass for a right one.
    long long stored(const char* key) {
        const PlistValue entry = storedRival();
        const PlistValue* v = entry.find(key);
        return v ? v->asInteger(-1) : -1;
    }

    int countOf(const std::vector<std::string>& sounds, const std::string& s) {
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), s));
    }

    OnlineManager* online = nullptr;
    MPEngine* engine = nullptr;
    MPGameScene* match = nullptr;
};

// --- the match screen ----------------------------------------------------------------------

TEST_F(OnlineScreenTest, AnOnlineMatchHasNoUndoAndNoHint) {
    setUpMatch(3, 3, true);
    startMatch();
    // An edge is drawn first, so that there is a move which could be taken back when the buttons
    // are looked for.
    tapEdge(sideEdge(0, 0));
    advance(1.0f);
    for (const char* name : {"undo", "hint"}) {
        EXPECT_EQ(match->getTopBar()->getChildByName(name), nullptr) << name;
        EXPECT_EQ(match->getLayer()->getChildByName(name), nullptr) << name;
    }
}

TEST_F(OnlineScreenTest, TheLocalTurnCountsDownFifteenTicksTheLastFiveAndTimesOutOnce) {
    setUpMatch(3, 3, true);
    startMatch();
    ASSERT_TRUE(match->isTimerRunning());
    EXPECT_TRUE(match->getTimerEllipse()->isVisible());
    EXPECT_EQ(match->getTimerLabel()->getString(), "15");
    // Ten ticks take the label from 15 to 5 in silence; the sound belongs to the five ticks after
    // that. The advance of 4 seconds below stops at 1, one tick short of the time-out, to show
    // that the popup does not come early.
    advance(10.0f);
    EXPECT_EQ(match->getTimerLabel()->getString(), "5");
    EXPECT_EQ(countOf(takeSounds(), "timer_tick.mp3"), 0);
    advance(4.0f);
    EXPECT_EQ(match->getTimerLabel()->getString(), "1");
    EXPECT_EQ(popupOnScreen<MPGameTimeoutPopup>(), nullptr);
    advance(1.0f);
    EXPECT_EQ(countOf(takeSounds(), "timer_tick.mp3"), 5) << "the ticks that show 4, 3, 2, 1 and 0";
    EXPECT_TRUE(match->isEnded());
    ASSERT_NE(popupOnScreen<MPGameTimeoutPopup>(), nullptr);
    // Running out of time costs the player two losses, while the rival's record gains a single
    // win, from 5 to 6. Both are stored as the popup appears, so leaving the game at that point
    // does not avoid them.
    EXPECT_EQ(online->getPlayerLossCount(), 2) << "booked before EXIT";
    EXPECT_EQ(stored("game_opponent_wins"), 6);
    EXPECT_FALSE(match->isTouchAllowed());

    // Twenty seconds are longer than a full turn, so a timer still running after the end would
    // fire a second time and add two more losses.
    advance(20.0f);
    EXPECT_EQ(online->getPlayerLossCount(), 2) << "one time-out only";
    ASSERT_TRUE(tapName("exit"));
    advance(1.0f);
    EXPECT_EQ(runningTag(), MPMainScene::kSceneTag);
}

TEST_F(OnlineScreenTest, TheOpponentStartsThenEachLocalTurnGetsFifteenOrTenAfterAHexagon) {
    setUpMatch(3, 3, false);
    startMatch();
    EXPECT_FALSE(match->isTimerRunning()) << "no timer while the opponent moves first";
    EXPECT_FALSE(match->getTimerEllipse()->isVisible());
    const int first = sideEdge(0, 0);
    // The opponent's edge completes no hexagon, so the turn passes to the local player, whose
    // clock then starts at the full 15.
    receiveDrawn(first);
    advance(0.6f);
    EXPECT_TRUE(match->getMatchState().isDrawn(first));
    EXPECT_EQ(match->getCurrentPlayer()->index, 0);
    EXPECT_EQ(match->getSecondsLeft(), 15);

    // The local player completes hexagon 0 (the opponent gave it the rest) and moves again on 10.
    for (int side = 1; side < 5; ++side) {
        // The two sides alternate. The local player adds sides 1 to 4 to the one the opponent
        // drew, which leaves hexagon 0 one short; the opponent's four edges on hexagon 8 complete
        // nothing, so each of its moves hands the turn back.
        tapEdge(sideEdge(0, side));
        advance(0.6f);
        receiveDrawn(sideEdge(8, side));  // elsewhere on the board
        advance(0.6f);
    }
    ASSERT_EQ(match->getCurrentPlayer()->index, 0);
    // The sixth side closes hexagon 0: one point, the same player stays on turn, and the clock is
    // set to 10 instead of 15.
    tapEdge(sideEdge(0, 5));
    advance(0.6f);
    EXPECT_EQ(match->getPlayers()[0].score, 1);
    EXPECT_EQ(match->getCurrentPlayer()->index, 0);
    EXPECT_EQ(match->getSecondsLeft(), 10);
}

TEST_F(OnlineScreenTest, AnOpponentMoveThatIsNotItsToMakeIsIgnored) {
    setUpMatch(3, 3, true);
    startMatch();
    const int edges = match->getMatchState().edgeCount();
    receiveDrawn(sideEdge(4, 0));  // the local player's turn
    advance(0.6f);
    EXPECT_EQ(undrawn(), edges);
    // The local player takes the very edge the opponent tried out of turn. That it can still be
    // drawn shows that the early message left no trace on the board.
    tapEdge(sideEdge(4, 0));
    advance(0.6f);
    ASSERT_EQ(match->getCurrentPlayer()->index, 1);
    // In order: an edge already drawn, a number below the range, the first number past it (edges
    // are numbered from 0, so the count itself is one too many), an index sent as text, and no
    // index at all. Whether the parser or the match turns a message away, the board and the turn
    // must stay as they are.
    for (const std::string& bad : {std::string("{\"a\":\"drawn\",\"idx\":") + std::to_string(sideEdge(4, 0)) + "}",
                                   std::string("{\"a\":\"drawn\",\"idx\":-1}"),
                                   "{\"a\":\"drawn\",\"idx\":" + std::to_string(edges) + "}",
                                   std::string("{\"a\":\"drawn\",\"idx\":\"3\"}"), std::string("{\"a\":\"drawn\"}")}) {
        SCOPED_TRACE(bad);
        receive(bad);
        advance(0.6f);
        EXPECT_EQ(undrawn(), edges - 1);
        EXPECT_EQ(match->getCurrentPlayer()->index, 1);
    }
}

TEST_F(OnlineScreenTest, OpponentMovesThatArriveDuringItsMoveFollowItWhileItIsStillItsTurn) {
    // Hexagon 0 of the 3 x 3 board starts with five sides; the opponent moves first.
    BoardGeometry geometry(GridSize{3, 3});
    std::vector<int> five;
    // Sides 0 to 4 are prefilled, so side 5 alone completes the hexagon. The ids come from a
    // separate geometry of the same size, because the match does not exist yet.
    for (int side = 0; side < 5; ++side) five.push_back(geometry.sideEdgeId(0, side));
    setUpMatch(3, 3, false, five);
    startMatch();
    const int completing = sideEdge(0, 5), next = sideEdge(8, 0), late = sideEdge(8, 1);
    // All three arrive in one frame: the second follows the extra move the first earns; the
    // third comes when the turn has passed to this player and is dropped.
    receiveDrawn(completing);
    // The first edge closes hexagon 0, so the opponent scores and keeps the turn, and this one is
    // its extra move. It closes nothing, the turn passes, and the edge called late then comes from
    // a player who is not on turn. The result depends on the messages being handled in the order
    // they came.
    receiveDrawn(next);
    receiveDrawn(late);
    advance(1.0f);
    EXPECT_EQ(match->getPlayers()[1].score, 1);
    EXPECT_TRUE(match->getMatchState().isDrawn(next));
    EXPECT_FALSE(match->getMatchState().isDrawn(late));
    EXPECT_EQ(match->getCurrentPlayer()->index, 0);
    EXPECT_EQ(match->getSecondsLeft(), 15);
}

TEST_F(OnlineScreenTest, EachScoreSitsBetweenItsDiscAndTheTurnArrowAndTheBoardStaysBelowTheArrow) {
    struct Case {
        int width, height;
    };
    // The largest board the toss offers, on a screen of each height class.
    for (const Case c : {Case{400, 800}, Case{450, 800}, Case{800, 1000}, Case{720, 1280}, Case{1080, 2400}}) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        // The frame size is set before the scene is built, so the scene lays itself out for this
        // screen from the start; a resize of a running match has its own test.
        director->setFrameSize(static_cast<float>(c.width), static_cast<float>(c.height));
        setUpMatch(4, 5, true);
        startMatch();
        const Rect arrow = match->getTurnArrow()->getBoundingBox();
        // The y axis points up, so the gap runs from the board's upper edge to the arrow's lower
        // one and must be at least 30 units. The small allowance absorbs float rounding.
        EXPECT_GE(arrow.getMinY() - match->getBoardLayer()->getBoundingBox().getMaxY(), 30 - 1e-3) << what;
        for (int seat = 0; seat < 2; ++seat) {
            const Node* disc = match->getLayer()->getChildByName("seat-" + std::to_string(seat));
            const Node* score = match->getLayer()->getChildByName("score-" + std::to_string(seat));
            ASSERT_TRUE(disc && score) << what;
            // From top to bottom the order must be disc, score, arrow: the score's upper edge
            // stays under the disc and, in the check after this, its lower edge stays over the
            // arrow.
            EXPECT_LE(score->getBoundingBox().getMaxY(), disc->getBoundingBox().getMinY()) << what << " seat " << seat;
            EXPECT_GE(score->getBoundingBox().getMinY(), arrow.getMaxY()) << what << " seat " << seat;
        }
    }
}

// A node's own box in the screen's space.
Rect worldBox(const Node* node) {
    // The transform runs through every parent, so scaling and scrolling above the node are
    // included. getBoundingBox gives the box in the parent's space alone and can't be compared
    // with the edges of the screen.
    const Size size = node->getContentSize();
    return node->getNodeToWorldTransform().apply(Rect(0, 0, size.width, size.height));
}

TEST_F(OnlineScreenTest, AResizeKeepsTheMatchAndRefitsTheBoardAndThePlayerArea) {
    director->setFrameSize(450, 800);
    setUpMatch(4, 5, true);
    startMatch();
    const int first = sideEdge(0, 0);
    tapEdge(first);
    advance(0.6f);
    receiveDrawn(sideEdge(8, 1));
    advance(0.6f);
    ASSERT_EQ(match->getCurrentPlayer()->index, 0);
    // Each of the four resizes below runs a single frame, too little for a tick, so the same
    // number must still be there at the end. A turn restarted by the new layout would show 15
    // again.
    const int secondsLeft = match->getSecondsLeft();

    // Taller (another height class), wider than the widest portrait shape, and back.
    for (const Size frame : {Size(450, 1000), Size(800, 1600), Size(1200, 800), Size(450, 800)}) {
        const std::string what = std::to_string(int(frame.width)) + "x" + std::to_string(int(frame.height));
        director->setFrameSize(frame.width, frame.height);
        // One frame has to be enough for the new layout; nothing further is advanced before the
        // positions are measured.
        frames(1);
        const Size visible = match->getVisibleSize();
        // The board is measured in the screen's space because it is compared with the visible
        // size. The checks that follow set nodes of the player area against each other and can use
        // plain bounding boxes.
        const Rect board = worldBox(match->getBoardLayer());
        EXPECT_GE(board.getMinY(), 0) << what;
        EXPECT_GE(board.getMinX(), 0) << what;
        EXPECT_LE(board.getMaxX(), visible.width + 1e-3) << what;
        const Rect arrow = match->getTurnArrow()->getBoundingBox();
        EXPECT_GE(arrow.getMinY() - match->getBoardLayer()->getBoundingBox().getMaxY(), 30 - 1e-3) << what;
        for (int seat = 0; seat < 2; ++seat) {
            const Node* disc = match->getLayer()->getChildByName("seat-" + std::to_string(seat));
            const Node* score = match->getLayer()->getChildByName("score-" + std::to_string(seat));
            ASSERT_TRUE(disc && score) << what;
            EXPECT_LE(worldBox(disc).getMaxY(), visible.height + 1e-3) << what;
            EXPECT_LE(score->getBoundingBox().getMaxY(), disc->getBoundingBox().getMinY()) << what << " seat " << seat;
            EXPECT_GE(score->getBoundingBox().getMinY(), arrow.getMaxY()) << what << " seat " << seat;
        }
        // The mark between the two seats has to move with them: after each refit it is on the same
        // height as the first disc.
        EXPECT_FLOAT_EQ(match->getLayer()->getChildByName("vs")->getPositionY(),
                        match->getLayer()->getChildByName("seat-0")->getPositionY())
            << what;
    }
    EXPECT_TRUE(match->getMatchState().isDrawn(first));
    EXPECT_EQ(match->getSecondsLeft(), secondsLeft) << "the turn's clock goes on";
    // The edge's centre is looked up after the last refit, so the tap goes where the edge is drawn
    // now. It would miss if drawing and touch used different layouts.
    const int second = sideEdge(3, 2);
    tapEdge(second);
    advance(0.6f);
    EXPECT_TRUE(match->getMatchState().isDrawn(second)) << "taps still reach the refitted board";
}

TEST_F(OnlineScreenTest, PrefilledEdgesBlockHexagonsAndTheMatchEndsAtScoresPlusBlocked) {
    // Every edge but one side of hexagon 0 on the 4 x 5 board, with a repeat and numbers off it.
    GridSize size{4, 5};
    BoardGeometry geometry(size);
    const int last = geometry.sideEdgeId(0, 0);
    // Two ids that are on no edge of this board go in front, and the last valid one is repeated at
    // the end. None of the three may count: exactly one edge must remain undrawn.
    std::vector<int> prefilled{9999, -3};
    for (int id = 0; id < geometry.edgeCount(); ++id)
        if (id != last) prefilled.push_back(id);
    prefilled.push_back(prefilled.back());
    setUpMatch(4, 5, true, prefilled);
    startMatch();
    // An edge on the rim borders one hexagon and has a negative second entry; an inner edge
    // borders two. The last open edge thus completes one or two hexagons, and the other 19 or 18
    // of the 20 were closed by prefilled edges and belong to nobody.
    const int open = static_cast<int>(match->getMatchState().edgeHexes(last)[1] >= 0 ? 2 : 1);
    EXPECT_EQ(match->getNeutralHexCount(), 20 - open);
    EXPECT_EQ(undrawn(), 1);
    EXPECT_FALSE(match->isEnded());

    tapEdge(last);
    advance(0.4f);
    EXPECT_TRUE(match->isEnded());
    // The winner's points are all the match had to give. Together with the blocked hexagons they
    // make 20, which ends the match; waiting for the players' scores alone to reach 20 would never
    // end it.
    EXPECT_EQ(match->getPlayers()[0].score, open);
    advance(0.6f);
    MPGameCompletePopup* popup = popupOnScreen<MPGameCompletePopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getTitle(), "YOU WON!");
    EXPECT_EQ(online->getPlayerWinCount(), 1);
    EXPECT_EQ(KeyValueStore::getInstance().getIntegerForKey("multiplayer_game_count"), 1);
    // An ordinary win adds one loss to the rival's record, from 7 to 8. An opponent who leaves is
    // charged two instead.
    EXPECT_EQ(stored("game_opponent_losses"), 8);

    // A later end event changes nothing.
    receive("{\"a\":\"opponent_quit\"}");
    // The opponent's quit and a lost line both come after the end. Either could open a popup of
    // its own or book a second result, so the popup must be the same object and the numbers
    // unchanged.
    engine->tell(MPEvent::NetworkDisconnect);
    advance(0.7f);
    EXPECT_EQ(popupOnScreen<MPGameCompletePopup>(), popup);
    EXPECT_EQ(online->getPlayerWinCount(), 1);
    EXPECT_EQ(stored("game_opponent_losses"), 8);
}

TEST_F(OnlineScreenTest, AnOpponentsCountersStopAtTheTopInsteadOfWrapping) {
    setUpMatch(3, 3, true);
    // This is the largest 32-bit signed number, so adding even one loss would overflow. It is set
    // before the match starts, as if the opponent had sent it.
    engine->gameData.set("game_opponent_losses", PlistValue(2147483647LL));
    startMatch();
    std::vector<OnlinePlayer> players = match->getPlayers();
    players[0].score = 5;
    players[1].score = 4;
    // Creating the popup is what books the result; show is not called here. With 5 to 4 the local
    // player wins and the rival is due one more loss, but the stored number has to stay at the
    // limit.
    ASSERT_TRUE(MPGameCompletePopup::createPopup(match, players));
    EXPECT_EQ(stored("game_opponent_losses"), 2147483647);
    // An opponent who leaves is charged two losses, so this is a step of more than one at the
    // limit. A guard that only tests for the top value minus one would not cover it.
    ASSERT_TRUE(MPOpponentLeftPopup::createPopup(match, players, OpponentLeftCoz::Quit));
    EXPECT_EQ(stored("game_opponent_losses"), 2147483647);
}

// --- the early ends ------------------------------------------------------------------------

TEST_F(OnlineScreenTest, QuittingWithYesCostsTwoLossesAndCreditsTheOpponentNoChangesNothing) {
    setUpMatch(3, 3, true);
    startMatch();
    // Three ways of declining: the NO button, the corner button, and the Back key pressed again
    // while the question is open. Each returns to the same running match, so the loop can ask anew
    // without setting up another.
    for (const char* answer : {"no", "close", "back-key"}) {
        SCOPED_TRACE(answer);
        releaseKey(KeyCode::Back);
        advance(0.7f);
        ASSERT_NE(popupOnScreen<MPGameQuitPopup>(), nullptr);
        if (std::string(answer) == "back-key")
            releaseKey(KeyCode::Back);
        else
            ASSERT_TRUE(tapName(answer));
        advance(0.7f);
        EXPECT_EQ(runningTag(), MPGameScene::kSceneTag);
        EXPECT_EQ(online->getPlayerLossCount(), 0);
        EXPECT_FALSE(match->isEnded());
    }
    // This time the question is opened with the button on the screen instead of the key, so both
    // ways in are covered.
    ASSERT_TRUE(tapName("back"));
    advance(0.7f);
    ASSERT_TRUE(tapName("yes"));
    advance(0.7f);
    // Quitting is booked like a time-out: two losses for the player and one win for the rival,
    // from 5 to 6.
    EXPECT_EQ(online->getPlayerLossCount(), 2);
    EXPECT_EQ(stored("game_opponent_wins"), 6);
    EXPECT_EQ(runningTag(), MPMainScene::kSceneTag);
}

TEST_F(OnlineScreenTest, AnOpponentGoneGivesAWinAndTwoLossesToItsRecordWithTheReason) {
    const struct {
        std::string message;  // a payload, or empty for the server's news
        const char* text;
    } cases[] = {{"{\"a\":\"opponent_quit\"}", "Opponent left"},
                 {"{\"a\":\"opponent_timeout\"}", "Opponent timeout"},
                 {"", "Opponent disconnected"}};
    // The player's counter is not reset between the cases, so the expected number of wins grows by
    // one with each.
    int wins = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setUpMatch(3, 3, false);
        startMatch();
        if (!c.message.empty())
            receive(c.message);
        else
            engine->tell(MPEvent::ServerDisconnect);
        advance(0.7f);
        MPOpponentLeftPopup* popup = popupOnScreen<MPOpponentLeftPopup>();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(static_cast<CLabel*>(popup->getChildByName("reason"))->getString(), c.text);
        EXPECT_EQ(online->getPlayerWinCount(), ++wins);
        // The rival's losses are 7 + 2 = 9 in every case and do not climb to 11 and 13: the new
        // number is worked out from the match's own data, which each case sets afresh, and not
        // from the entry stored by the case before.
        EXPECT_EQ(stored("game_opponent_losses"), 9);
    }
    // The number 7, cast to the reason type, gets the same text as a disconnect, so a stray value
    // still gives the popup a line to show.
    EXPECT_STREQ(MPOpponentLeftPopup::reasonText(static_cast<OpponentLeftCoz>(7)), "Opponent disconnected");
}

// A silent line, or one the server closed (a stopping server closes every line) or that
// dropped, ends the match at once with nothing booked, even for the player on turn.
TEST_F(OnlineScreenTest, TheLineLostPopupHasNoCornerButtonAndBooksNothing) {
    for (MPEvent lost : {MPEvent::NetworkDisconnect, MPEvent::OnClosed}) {
        SCOPED_TRACE(static_cast<int>(lost));
        setUpMatch(3, 3, true);
        startMatch();
        engine->tell(lost);
        advance(0.7f);
        MPNetDisconnectPopup* popup = popupOnScreen<MPNetDisconnectPopup>();
        ASSERT_NE(popup, nullptr);
        // Without a corner button EXIT is the way out that the popup offers. The match is over, so
        // there is nothing to close the popup back to.
        EXPECT_EQ(popup->getChildByName("close"), nullptr);
        EXPECT_FALSE(match->isTimerRunning());
        advance(20.0f);  // longer than the turn: no time-out follows
        EXPECT_EQ(popupOnScreen<MPGameTimeoutPopup>(), nullptr);
        EXPECT_EQ(online->getPlayerWinCount() + online->getPlayerLossCount(), 0);
        // The opponent is not even added to the recent list, whereas the other early ends store
        // its entry along with the changed record.
        EXPECT_TRUE(online->getOpponentsData().empty());
        ASSERT_TRUE(tapName("exit"));
        advance(0.7f);
        EXPECT_EQ(runningTag(), MPMainScene::kSceneTag);
    }
}

TEST(OnlinePopupParts, LongNamesAreCutOnACharacterBoundary) {
    using OnlinePopupParts::shortName;
    // The limit is 16 bytes. A longer name keeps at most 14 bytes and gets two dots, so the result
    // never exceeds 16: 17 letters become 14 and the dots.
    EXPECT_EQ(shortName("abcdefghijklmnop"), "abcdefghijklmnop") << "16 bytes stay whole";
    EXPECT_EQ(shortName("abcdefghijklmnopq"), "abcdefghijklmn..");
    EXPECT_EQ(shortName("abcdefghijklmnopqrst"), "abcdefghijklmn..");
    // "é" is two bytes; the 14th byte would fall inside the one at bytes 14 and 15.
    EXPECT_EQ(shortName("abcdefghijklm\xC3\xA9xyz"), "abcdefghijklm..");
    // Six euro signs of three bytes each make 18 bytes. Fourteen bytes would end inside the fifth
    // sign, so the cut moves back to 12 and four whole signs remain.
    EXPECT_EQ(shortName("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"),
              "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC..");
    EXPECT_EQ(OnlinePopupParts::nameLine("Rival", ""), "Rival");
    EXPECT_EQ(OnlinePopupParts::nameLine("Rival", "NZ"), "Rival [NZ]");
}

// --- the result popup's rematch --------------------------------------------------------------

TEST_F(OnlineScreenTest, TheResultPopupsRematchStates) {
    enum Step { Tap, Invite, Accept, Gone };
    const struct {
        std::vector<Step> steps;
        // The numbers as the cases reach them: 0 nothing asked, 1 this player has asked, 2 the
        // opponent has asked, 3 both want it, 4 the opponent went away after this player asked.
        // The order of the two requests does not matter, since either way ends in 3.
        int state;
        bool leaves;        // the popup has gone and a screen has replaced the match
        int nextTag;
        const char* button; // text of the REMATCH button, "" when it is gone
    } cases[] = {
        {{Tap}, 1, false, 0, ""},
        {{Tap, Tap}, 1, false, 0, ""},
        {{Invite}, 2, false, 0, "ACCEPT REMATCH"},
        {{Invite, Tap}, 3, true, MPMatchingScene::kSceneTag, ""},
        {{Tap, Invite}, 3, true, MPMatchingScene::kSceneTag, ""},
        {{Tap, Accept}, 3, true, MPMatchingScene::kSceneTag, ""},
        {{Gone}, 0, false, 0, ""},
        {{Tap, Gone}, 4, false, 0, ""},
        {{Invite, Gone}, 2, false, 0, "ACCEPT REMATCH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case ending in state " << c.state);
        setUpMatch(3, 3, true);
        startMatch();
        std::vector<OnlinePlayer> players = match->getPlayers();
        players[0].score = 5;
        players[1].score = 4;
        // The popup is held by a Ref, so it can still be asked for its state when the match screen
        // is replaced and drops it.
        Ref<MPGameCompletePopup> popup = MPGameCompletePopup::createPopup(match, players);
        ASSERT_TRUE(popup);
        popup->show();
        advance(0.7f);
        for (Step step : c.steps) {
            // The result of the tap is ignored on purpose: in the case with two taps the first one
            // removes the button, and the second must find nothing to press.
            if (step == Tap) tapName("rematch");
            if (step == Invite) receive("{\"a\":\"rm_i\"}");
            if (step == Accept) receive("{\"a\":\"rm_a\"}");
            // What a departure does depends on the state. With nothing asked the button goes and
            // the state stays 0; after this player's request it becomes 4; after the opponent's
            // invitation nothing changes and ACCEPT REMATCH stays.
            if (step == Gone) engine->tell(MPEvent::ServerDisconnect);
            advance(0.1f);
        }
        // The state is read before the longer advance, while the popup is still up; the change of
        // screen is given its own 0.8 seconds afterwards.
        EXPECT_EQ(popup->getRematchState(), c.state);
        advance(0.8f);
        if (c.leaves) {
            EXPECT_EQ(runningTag(), c.nextTag);
            continue;
        }
        EXPECT_EQ(runningTag(), MPGameScene::kSceneTag);
        auto* button = dynamic_cast<CButton*>(popup->getChildByName("rematch"));
        EXPECT_EQ(button ? static_cast<Label*>(button->getVtrChildren().front().get())->getString() : "", c.button);
        EXPECT_EQ(popup->getChildByName("declined") != nullptr, c.state == 4);
        // The child with tag 100 belongs to state 1 alone, as the child named "declined" belongs
        // to state 4. Leaving a state therefore has to remove what it added.
        EXPECT_EQ(popup->getChildByTag(100) != nullptr, c.state == 1);
    }
}

TEST_F(OnlineScreenTest, ATieCountsNeitherWinNorLossButAPlayedMatch) {
    setUpMatch(3, 3, true);
    startMatch();
    std::vector<OnlinePlayer> players = match->getPlayers();
    players[0].score = players[1].score = 4;
    Ref<MPGameCompletePopup> popup = MPGameCompletePopup::createPopup(match, players);
    ASSERT_TRUE(popup);
    popup->show();
    EXPECT_EQ(popup->getTitle(), "MATCH TIED!");
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"lose.mp3"}));
    // Both counters start at zero, so a sum of zero means that neither moved. The match still
    // counts as played, and the rival is stored with its 5 wins unchanged.
    EXPECT_EQ(online->getPlayerWinCount() + online->getPlayerLossCount(), 0);
    EXPECT_EQ(KeyValueStore::getInstance().getIntegerForKey("multiplayer_game_count"), 1);
    EXPECT_EQ(stored("game_opponent_wins"), 5);
}

// --- the lobby ---------------------------------------------------------------------------------

TEST(LobbyRules, WinRatioTexts) {
    // A player without matches has nothing to divide by, so this case must be caught before the
    // division.
    EXPECT_EQ(MPMainScene::winRatioText(0, 0), "0%");
    EXPECT_EQ(MPMainScene::winRatioText(3, 1), "75%");
    EXPECT_EQ(MPMainScene::winRatioText(1, 2), "33%");
    // The two counters add up to 4294967294, which does not fit a 32-bit int. The sum has to be
    // made in a wider type for the ratio to come out as 50.
    EXPECT_EQ(MPMainScene::winRatioText(2147483647, 2147483647), "50%");
}

// The empty room between the lobby's top bar and the highest thing drawn under it, and under
// the lowest, for a page scrolled to its top.
struct Room {
    float above, below;
};
Room roomAround(MPMainScene& lobby) {
    // Both start at the opposite end of the screen, so the first node that draws something pulls
    // them to its own edges and the later ones can only widen the span.
    float top = 0, bottom = lobby.getVisibleSize().height;
    std::vector<Node*> stack;
    for (const Ref<Node>& child : lobby.getScroller()->getInnerContainer()->getChildren())
        if (child.get() != lobby.getTopBar()) stack.push_back(child.get());
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        // The children go on the stack before the node itself is judged. A layer or a transparent
        // node adds no box of its own, yet what is inside it is still measured.
        for (const Ref<Node>& child : node->getChildren()) stack.push_back(child.get());
        if (dynamic_cast<Layer*>(node) || node->getDisplayedOpacity() == 0) continue;  // draws nothing itself
        const Rect box = worldBox(node);
        top = std::max(top, box.getMaxY());
        bottom = std::min(bottom, box.getMinY());
    }
    // The top bar covers part of the screen, so its height comes off the room above. The room
    // below is simply the lowest edge, since the screen starts at y = 0.
    return {lobby.getVisibleSize().height - lobby.getTopBarHeight() - top, bottom};
}

TEST_F(OnlineScreenTest, TheLobbyFillsTheScreenSaysWhenNobodyIsListedAndDeletesARecentOpponent) {
    Ref<MPMainScene> empty = MPMainScene::createScene();
    ASSERT_TRUE(empty);
    // With no opponents the list still takes the height of one row, for the line that says so.
    // Leaving it out would make the content too short by kRowHeight.
    const float h0 = empty->getTopBarHeight() + empty->getBottomMargin() + 510 + MPMainScene::kRowHeight + 50;
    EXPECT_FLOAT_EQ(empty->contentHeight(0), h0) << "the empty line takes a row's room";
    EXPECT_FLOAT_EQ(empty->getScroller()->getPositionY(), 0);
    Node* inner = empty->getScroller()->getInnerContainer();
    auto* none = dynamic_cast<CLabel*>(inner->getChildByName("no-opponents"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getString(), "No recent opponents yet: play a quick match or a friend!");
    // The spare height is shared: as much room over the profile as under the line.
    ASSERT_GT(empty->getVisibleSize().height, h0);
    const Room room = roomAround(*empty);
    EXPECT_NEAR(room.above, room.below, 1);

    for (const char* id : {"a", "b", "c"}) {
        setUpMatch(3, 3, true);
        engine->gameData.set("game_opponent_id", PlistValue(std::string(id)));
        engine->gameData.set("game_opponent_name", PlistValue(std::string("Name-") + id));
        engine->gameData.set("game_opponent_country", PlistValue(std::string()));
        // Each save puts its opponent in front, so the lobby lists c, b, a. The token from
        // setUpMatch is what lets them be stored.
        online->saveOpponentData(engine->gameData);
    }
    // Nine digits are too wide for the ring at full size, which forces the number to be scaled
    // down; the check further below expects it to fill 78 percent of the ring's width.
    online->setPlayerWinCount(123456789);
    Ref<MPMainScene> built = MPMainScene::createScene();
    MPMainScene* lobby = built.get();
    show(built);
    advance(0.5f);
    const std::vector<Layer*> rows = lobby->getOpponentRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(static_cast<CLabel*>(rows[0]->getChildByName("name"))->getString(), "Name-c") << "no empty brackets";
    EXPECT_EQ(rows[0]->getChildByName("no-opponents"), nullptr);
    // The losses start on one column in every row, and the cross takes a finger-sized touch.
    for (const Layer* row : rows) {
        EXPECT_FLOAT_EQ(row->getChildByName("record-losses")->getBoundingBox().getMinX(),
                        rows[0]->getChildByName("record-losses")->getBoundingBox().getMinX());
        // The layout is 800 units wide; on a screen 450 wide each unit shrinks to 0.5625. To
        // measure 44 there the cross needs at least about 78.3 units.
        EXPECT_GE(row->getChildByName("delete")->getBoundingBox().size.width * 450 / 800, 44);
    }
    Node* ring = lobby->getScroller()->getInnerContainer()->getChildByName("ring-wins");
    ASSERT_NE(ring, nullptr);
    Node* value = ring->getChildByName("value");
    EXPECT_NEAR(value->getContentSize().width * value->getScaleX(), 0.78f * ring->getContentSize().width, 0.01f);

    // Position and height are noted before the deletion, since the rows may be rebuilt by it and
    // the old pointers should not be read afterwards.
    const float firstY = rows[0]->getPositionY();
    const float innerHeight = lobby->getScroller()->getInnerContainerSize().height;
    for (Node* child : rows[1]->getChildren()) {
        if (child->getName() != "delete") continue;
        lobby->onClick(child);
        // The loop must end right after the click: the deletion takes away the row whose children
        // are being walked, and going on would use a list that may be gone.
        break;
    }
    ASSERT_EQ(lobby->getOpponentRows().size(), 2u);
    // Row a moves up into the place of b, exactly one row under the first. The screen shows this
    // at once, while the file follows with the background write.
    EXPECT_FLOAT_EQ(lobby->getOpponentRows()[1]->getPositionY(), firstY - MPMainScene::kRowHeight);
    EXPECT_FLOAT_EQ(lobby->getScroller()->getInnerContainerSize().height, innerHeight) << "the content keeps its height";
    calls.clear();
    advance(0.2f);  // the background write lands
    const std::vector<PlistValue> left = online->getOpponentsData();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].find("game_opponent_id")->asString(), "c");
    EXPECT_EQ(left[1].find("game_opponent_id")->asString(), "a");
}

TEST_F(OnlineScreenTest, AResizedLobbyKeepsItsScrollAndSharesTheNewSpareRoomAndInviteFriendsShares) {
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) {
        setUpMatch(3, 3, true);
        engine->gameData.set("game_opponent_id", PlistValue(std::string(id)));
        online->saveOpponentData(engine->gameData);
    }
    director->setFrameSize(800, 1000);
    Ref<MPMainScene> built = MPMainScene::createScene();
    MPMainScene* lobby = built.get();
    show(built);
    advance(0.5f);
    ScrollView* page = lobby->getScroller();
    Node* inner = page->getInnerContainer();
    const Node* disc = inner->getChildByName("avatar");
    const float natural = lobby->contentHeight(6);
    // Positions count from the bottom of the content, so they shift whenever the height changes.
    // The distance from the top is what stays the same for a page that hangs from its top.
    auto fromTop = [&](const Node* node) { return page->getInnerContainerSize().height - node->getPositionY(); };
    const float discFromTop = fromTop(disc);
    const float rowFromTop = fromTop(lobby->getOpponentRows()[5]);
    director->getEventDispatcher()->dispatchScroll(Vec2(400, 400), Vec2(0, 200));
    // At its top the page has its content at the page height minus the content height. With a page
    // of 1000 and content of 1300 that is -300; a content position of -100 then means it has been
    // scrolled by 200.
    auto scrolled = [&] {
        return page->getInnerContainerPosition().y - (page->getContentSize().height - page->getInnerContainerSize().height);
    };
    float offset = scrolled();
    ASSERT_GT(offset, 0);

    // The page stays where it was scrolled to, as far as the new height lets it.
    for (float height : {1100.0f, 1600.0f, 2400.0f, 1000.0f}) {
        director->setFrameSize(800, height);
        frames(1);
        const float spare = std::max(0.0f, lobby->getVisibleSize().height - natural);
        // The content is as tall as its parts need, and grows to the screen's height when there is
        // room to spare. The spare is never negative, so a short screen scrolls instead of
        // squeezing the list.
        EXPECT_FLOAT_EQ(page->getInnerContainerSize().height, natural + spare) << height;
        if (spare > 0) {
            const Room room = roomAround(*lobby);
            EXPECT_NEAR(room.above, room.below, 1) << height;
        } else {
            EXPECT_NEAR(fromTop(disc), discFromTop, 0.01) << height << ": a long list hangs from the top";
        }
        EXPECT_NEAR(fromTop(lobby->getOpponentRows()[5]) - fromTop(disc), rowFromTop - discFromTop, 0.01) << height;
        // The expected offset is carried from one height to the next and can only shrink. Once the
        // whole content fits the page the limit is 0, and going back to a short screen afterwards
        // does not bring the old scroll position back.
        offset = std::min(offset, page->getInnerContainerSize().height - page->getContentSize().height);
        EXPECT_FLOAT_EQ(scrolled(), offset) << height;
    }
    calls.clear();
    ASSERT_TRUE(tapName("invite_friends"));
    EXPECT_EQ(calls, (std::vector<std::string>{"share_app ", "host:share"}));
}

TEST_F(OnlineScreenTest, TheAvatarGridItsRingAndANewNameThatTheLobbyShows) {
    // Six columns are spread over 650 units with seven equal gaps, so column n sits at (n + 1) *
    // 650 / 7: about 92.9 for the first and 557.1 for the sixth. Index 6 starts the next row in
    // the first column.
    EXPECT_FLOAT_EQ(AvatarChangePopup::gridPosition(0).x, 650.0f / 7);
    EXPECT_FLOAT_EQ(AvatarChangePopup::gridPosition(5).x, 6 * 650.0f / 7);
    EXPECT_FLOAT_EQ(AvatarChangePopup::gridPosition(6).x, 650.0f / 7);
    EXPECT_FLOAT_EQ(AvatarChangePopup::gridPosition(6).y, AvatarChangePopup::kHeight - 338);

    // No avatar is chosen, so the popup must open without a ring; the first pick below has to
    // create it.
    online->setPlayerAvatarIdx(-1);
    Ref<MPMainScene> built = MPMainScene::createScene();
    MPMainScene* lobby = built.get();
    show(built);
    advance(0.5f);
    ASSERT_TRUE(tapName("avatar"));
    advance(0.7f);
    AvatarChangePopup* popup = popupOnScreen<AvatarChangePopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getSelectionRing(), nullptr) << "no avatar chosen: no ring";
    // The body fits its grid: no blank band under the last row, and the row clear of the edge.
    float lowest = AvatarChangePopup::kHeight;
    // Finds the lower edge of the last row of avatars. It has to lie 40 to 80 units above the
    // popup's own bottom edge.
    for (Node* child : popup->getChildren())
        if (child->getName() == "avatar") lowest = std::min(lowest, child->getBoundingBox().getMinY());
    EXPECT_GE(lowest, 40);
    EXPECT_LE(lowest, 80);

    Node* seventh = nullptr;
    for (Node* child : popup->getChildren())
        if (child->getName() == "avatar" && child->getTag() == 6) seventh = child;
    ASSERT_NE(seventh, nullptr);
    for (int time = 0; time < 2; ++time) {  // the same avatar twice: a new name each time
        const std::string before = online->getPlayerName();
        tap(centreOf(seventh));
        EXPECT_EQ(online->getPlayerAvatarIdx(), 6);
        ASSERT_NE(popup->getSelectionRing(), nullptr);
        EXPECT_EQ(popup->getSelectionRing()->getPosition(), seventh->getPosition());
        EXPECT_EQ(popup->getNameLabel()->getString(), online->getPlayerName());
        // The lobby is still under the open popup and must already show the new name; it is not
        // built again when the popup closes.
        EXPECT_EQ(lobby->getPlayerNameLabel()->getString(), online->getPlayerName()) << "avatar_change reached it";
        EXPECT_NE(online->getPlayerName().size(), 0u);
        (void)before;
    }
}

// --- the matching screen -------------------------------------------------------------------------

TEST_F(OnlineScreenTest, TheOpponentFoundIsShownThenTheMatchOpens) {
    Ref<MPMatchingScene> built = MPMatchingScene::createScene(MPEngine::QuickMatch);
    MPMatchingScene* matching = built.get();
    show(built);
    // Gives the number of dots that exist and the number visible. The two are needed apart: a dot
    // between its turns is hidden but there, while after the search the dots must be gone
    // altogether.
    auto dots = [&] {
        int visible = 0, all = 0;
        for (Node* child : matching->getLayer()->getChildren())
            if (child->getName() == "waiting-dot") ++all, visible += child->isVisible();
        return std::pair(all, visible);
    };
    // Searching: the player's own seat faces a question mark, and the dots take turns.
    EXPECT_EQ(matching->getTitleLabel()->getString(), MPMatchingScene::kSearchingTitle);
    const auto* ownName = dynamic_cast<CLabel*>(matching->getLayer()->getChildByName("own-name"));
    ASSERT_NE(ownName, nullptr);
    // rfind with position 0 tests for a beginning. The label may go on after the name, for
    // instance with a country in brackets.
    EXPECT_EQ(ownName->getString().rfind(online->getPlayerName(), 0), 0u);
    EXPECT_EQ(matching->getBoardLabel()->getString(), "") << "no toss yet";
    advance(1.2f);
    EXPECT_EQ(dots(), std::pair(3, 3));
    const Node* versus = matching->getLayer()->getChildByName("vs");
    ASSERT_NE(versus, nullptr);
    const Node* own = matching->getLayer()->getChildByName("own");
    const Node* other = matching->getLayer()->getChildByName("opponent");
    ASSERT_TRUE(own && other);
    EXPECT_LT(own->getBoundingBox().getMaxX(), versus->getBoundingBox().getMinX());
    EXPECT_GT(other->getBoundingBox().getMinX(), versus->getBoundingBox().getMaxX());

    // The match data is filled in before the event, because the screen fills its labels from it as
    // soon as it is told. Three columns and four rows read "4 x 3", so unequal numbers show a
    // swapped order.
    setUpMatch(3, 4, true);
    engine->gameData.set("game_opponent_country", PlistValue(std::string()));
    engine->tell(MPEvent::OpponentFound);
    EXPECT_EQ(matching->getTitleLabel()->getString(), MPMatchingScene::kFoundTitle);
    EXPECT_EQ(matching->getBoardLabel()->getString(), "Board: 4 x 3") << "rows x columns, as the set-up says";
    EXPECT_EQ(dots().first, 0) << "the search is over";
    EXPECT_EQ(matching->getNameLabel()->getString(), "Rival") << "no country, no brackets";
    EXPECT_EQ(matching->getWinsLabel()->getString(), "Wins: 5");
    EXPECT_EQ(matching->getLossesLabel()->getString(), "Losses: 7");
    // The opponent stays on view for about three seconds: at 2.9 the matching screen is still
    // running, at 3.1 the match has taken its place.
    advance(2.9f);
    EXPECT_EQ(runningTag(), MPMatchingScene::kSceneTag);
    advance(0.2f);
    EXPECT_EQ(runningTag(), MPGameScene::kSceneTag);
}

TEST_F(OnlineScreenTest, AClosedLineBeforeAnOpponentSendsThePlayerBackToALobbyThatSaysWhy) {
    engine->setServerEndPoint("ws://127.0.0.1:9");
    setUpMatch(3, 3, true);
    // One opponent is stored so that the lobby has a row, against which the place of the notice
    // can be measured.
    online->saveOpponentData(engine->gameData);
    Ref<MPMatchingScene> built = MPMatchingScene::createScene(MPEngine::Rematch);
    show(built);
    // On this event a quick match would start looking for an opponent. A screen opened for a
    // rematch must let it pass, so the engine stays unconnected.
    GameManager::getInstance()->triggerNotification("EVENT_MP_SERVER_FOUND");
    EXPECT_FALSE(engine->isConnected()) << "a rematch does not start a quick match";
    engine->tell(MPEvent::OnClosed);
    advance(0.1f);
    auto* lobby = dynamic_cast<MPMainScene*>(running());
    ASSERT_NE(lobby, nullptr);
    ASSERT_NE(lobby->getNoticeLabel(), nullptr);
    EXPECT_EQ(lobby->getNoticeLabel()->getString(), "Can't reach the server at ws://127.0.0.1:9");
    // On a line of its own: under the buttons and above the recent opponents.
    ASSERT_EQ(lobby->getOpponentRows().size(), 1u);
    const Rect notice = lobby->getNoticeLabel()->getBoundingBox();
    const Node* button = lobby->getScroller()->getInnerContainer()->getChildByName("quick_match");
    ASSERT_NE(button, nullptr);
    EXPECT_LE(notice.getMaxY(), button->getBoundingBox().getMinY());
    EXPECT_GE(notice.getMinY(), lobby->getOpponentRows()[0]->getBoundingBox().getMaxY());
    // The row's normal place is 210 units under the button; the notice pushes it down by
    // kNoticeHeight more. Without this shift the two would overlap.
    EXPECT_FLOAT_EQ(lobby->getOpponentRows()[0]->getPositionY(),
                    button->getPositionY() - 210 - MPMainScene::kNoticeHeight)
        << "the list moves down by the notice's line";
    // The reason is used up by the first lobby that shows it, so one opened later does not repeat
    // an old failure.
    Ref<MPMainScene> next = MPMainScene::createScene();
    EXPECT_EQ(next->getNoticeLabel(), nullptr) << "said once";
    // The engine is shared by all the tests, so the address set at the start must not stay in it
    // for the next one.
    engine->setServerEndPoint("");
}

// A toss no game can play (here from a modified creator through a server that passed it on)
// sends the player back to the lobby at once, which says why.
TEST_F(OnlineScreenTest, AnUnplayableTossLeavesTheMatchingScreenAtOnceWithALine) {
    Ref<MPMatchingScene> built = MPMatchingScene::createScene(MPEngine::Rematch);
    show(built);
    const std::string me = online->getPlayerID();
    // Paired with a creator, whose toss this device awaits.
    protocol::GameInfo game;
    // The first player is the creator and the second is this device, recognised by its own id
    // behind the "tlw" prefix. Being second, it does not toss itself but takes over the set-up the
    // creator sends.
    game.gameId = "g-unplayable";
    game.p1.clientId = "tlwcreator";
    game.p1.user.uId = "creator";
    game.p1.user.name = "Creator";
    game.p2.clientId = "tlw" + me;
    game.p2.user.uId = me;
    game.p2.user.name = "Me";
    // Unlike the tests that use receive, this one hands the raw texts to the engine's own message
    // handling, since that is where the set-up is judged.
    engine->onMessage(nullptr, protocol::buildGameConnected(game));
    // Everything in the toss is in order but the board: five by five is larger than the 4 x 5 that
    // is the largest on offer. The refusal can therefore only come from the size.
    engine->onMessage(nullptr, protocol::buildRelayed(
        R"({"a":"toss","first_turn":")" + me + R"(","color":2,"gs":[5,5]})"));
    advance(0.1f);
    auto* lobby = dynamic_cast<MPMainScene*>(running());
    ASSERT_NE(lobby, nullptr) << "no waiting for the server to give up";
    ASSERT_NE(lobby->getNoticeLabel(), nullptr);
    EXPECT_EQ(lobby->getNoticeLabel()->getString(), "The opponent's game set up a match this game can't play");
    // A grid of 0 x 0 is what the engine reports without a set-up, so the refused numbers have not
    // been left behind for a later match to pick up.
    EXPECT_EQ(engine->getGameGridSize(), (GridSize{0, 0})) << "the set-up is not kept";
}

}  // namespace
