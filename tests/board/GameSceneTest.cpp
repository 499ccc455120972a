// The local match screen on the virtual clock: the move cycle, the end of a match, what input is
// refused, turn order, seat colours, the turn arrow, the tutorial hand and the inactivity hop.
#include "board/GameScene.h"

#include <gtest/gtest.h>

#include <set>

#include "board/MatchTestSupport.h"
#include "platform/render/Sprite.h"
#include "platform/host/HostBridge.h"
#include "platform/scene/Layer.h"
#include "ui/CLabel.h"

using namespace platform;
using testing_support::matchConfig;
using testing_support::passAndPlay;

namespace {

// These two stand for the seats in the lists given to matchConfig, in turn order: {H, B} puts a
// person on seat 0 and a bot on seat 1.
constexpr PlayerType H = PlayerType::Human;
constexpr PlayerType B = PlayerType::Bot;

// Adds nothing of its own. The current screen (scene), its geometry (board) and helpers such as
// start, side, move and tapEdge come from MatchTest. A test that builds its screen without start()
// has to fill in scene and board itself.
class GameSceneTest : public testing_support::MatchTest {};

TEST_F(GameSceneTest, TheBoardIsBuiltInCreationOrderFittedAndFadesInStaggered) {
    // The frame size is set before start(), because the expected fit further down is worked out
    // for this 800 x 1600 screen.
    director->setFrameSize(800, 1600);  // a tall screen: the board is limited by height
    ASSERT_TRUE(start(passAndPlay(10, 5, 2)));
    // GridSize takes columns first, while passAndPlay and matchConfig take rows first, so 10 rows
    // of 5 columns is (10, 5, ...) there and {5, 10} here.
    const BoardGeometry geometry(GridSize{5, 10});
    ASSERT_EQ(scene->getEdgeCount(), geometry.edgeCount());
    for (const BoardEdge& data : geometry.edges()) {
        const ConnectingEdge* edge = scene->getEdgeById(data.id);
        ASSERT_TRUE(edge) << data.id;
        // An id works as an index into the undrawn list only while no edge has been drawn, since
        // each drawn edge leaves that list.
        EXPECT_EQ(scene->getUndrawnEdges()[static_cast<size_t>(data.id)], edge) << "creation order";
        EXPECT_NEAR(edge->getPositionX(), data.midpoint.x, 1e-3) << data.id;
        EXPECT_NEAR(edge->getPositionY(), data.midpoint.y, 1e-3) << data.id;
        EXPECT_FLOAT_EQ(edge->getRotation(), data.rotation) << data.id;
        EXPECT_EQ(edge->getSharedHexCoordinates(), data.sharedHexes) << data.id;
    }

    const BoardFit fit = BoardGeometry::fitBoard(GridSize{5, 10}, 800, 1600, scene->getTopBarHeight(),
                                                 scene->getBottomMargin(), scene->getScreenHeightType(), 1600);
    Layer* layer = scene->getBoardLayer();
    EXPECT_LE(layer->getScale(), fit.scale) << "the plain fit, or smaller to clear the turn arrow";
    // Makes sure this frame really forces the board to shrink. At a scale of 1 the test would say
    // nothing about a board limited by height.
    EXPECT_LT(fit.scale, 1.0f);
    EXPECT_FLOAT_EQ(layer->getPositionY(), fit.y);

    // Every dot and guide line fades in on its own delay between 0.2 and 1.2 s.
    auto sprites = [layer](const char* frame) {
        // Dots and guide lines share the board layer with other nodes, so they are picked out by
        // frame name. The cast gives null for a child that is not a sprite, and that child is
        // skipped.
        std::vector<Sprite*> found;
        for (const Ref<Node>& child : layer->getChildren()) {
            auto* sprite = dynamic_cast<Sprite*>(child.get());
            if (sprite && sprite->getSpriteFrameName() == frame) found.push_back(sprite);
        }
        return found;
    };
    const std::vector<Sprite*> dots = sprites("dot.png"), guides = sprites("dot_line.png");
    // The counts are checked before the fades, because "all shown" would also hold for two empty
    // lists.
    EXPECT_EQ(static_cast<int>(dots.size()), geometry.dotCount());
    EXPECT_EQ(static_cast<int>(guides.size()), geometry.edgeCount());
    const auto shown = [](const std::vector<Sprite*>& list) {
        int n = 0;
        // Only full opacity counts as shown, so a sprite halfway through its fade is still left
        // out.
        for (const Sprite* s : list) n += s->getOpacity() == 255;
        return n;
    };
    // 0.45 s in: some have appeared, most not yet.
    EXPECT_GT(shown(dots) + shown(guides), 0);
    EXPECT_LT(shown(dots), static_cast<int>(dots.size()) / 2);
    // 0.45 + 0.8 = 1.25 s, just past the latest delay of 1.2 s.
    advance(0.8f);
    EXPECT_EQ(shown(dots), static_cast<int>(dots.size()));
    EXPECT_EQ(shown(guides), static_cast<int>(guides.size()));
}

TEST_F(GameSceneTest, AnEdgeClosingTwoHexagonsScoresTwoAndGivesOneExtraMove) {
    // Three hexagons in a row; hexagon 0's right side is hexagon 1's left side.
    ASSERT_TRUE(start(passAndPlay(1, 3, 2)));
    // Hexagon 0 gets every side but 5 and hexagon 1 every side but 2, which are the same edge.
    // None of these ten moves completes a hexagon, so the two seats alternate and seat 0 is to
    // move again.
    for (int s : {0, 1, 2, 3, 4}) move(side(0, s));
    for (int s : {0, 1, 3, 4, 5}) move(side(1, s));
    ASSERT_EQ(seatToMove(), 0);
    ASSERT_EQ(scene->getMovesMade(), 10);

    move(side(0, 5));
    EXPECT_EQ(scene->getPlayers()[0].score, 2);
    EXPECT_EQ(scene->getScoreLabels()[0]->getString(), "2");
    EXPECT_EQ(scene->getHexSprites()[0]->getColor(), Color3B::fromPacked(scene->getPlayers()[0].color));
    EXPECT_FLOAT_EQ(scene->getHexSprites()[1]->getScale(), 0.9f);
    EXPECT_EQ(seatToMove(), 0) << "completing a hexagon keeps the turn";
    EXPECT_TRUE(scene->isTouchAllowed());
    // The move count goes up by one per edge, not per hexagon: 10 + 1 = 11, although the score
    // rose by 2.
    EXPECT_EQ(scene->getMovesMade(), 11);

    // One extra move only: the next edge completes nothing and the turn passes.
    move(side(2, 0));
    // Two hexagons at once do not add up to two extra moves. If they did, seat 0 would still be on
    // turn here.
    EXPECT_EQ(seatToMove(), 1);
    EXPECT_EQ(scene->getPlayers()[1].score, 0);
}

TEST_F(GameSceneTest, TheLastHexagonEndsTheMatchAndTakesNoMoreInput) {
    ASSERT_TRUE(start(passAndPlay(1, 2, 2)));
    const ConnectingEdge* shared = side(0, 5);
    // The loop walks a copy, because each move takes its edge out of the scene's own list and
    // would upset an iteration over it.
    for (ConnectingEdge* edge : std::vector<ConnectingEdge*>(scene->getUndrawnEdges())) {
        if (edge != shared) move(edge);
    }
    ASSERT_EQ(scene->getUndrawnEdges().size(), 1u);
    // Read from the scene rather than assumed, since the same seat must both score and still be
    // the seat to move after the end.
    const int mover = seatToMove();
    const int movesBefore = scene->getMovesMade();

    // The tap and the clock are handled separately here so that the state can be checked 0.35 s
    // in, when a normal match would be on its way to the next turn.
    tapEdge(shared);
    advance(0.35f);
    EXPECT_EQ(scene->getPlayers()[static_cast<size_t>(mover)].score, 2);
    EXPECT_TRUE(scene->getMatchState().isGameCompleted());
    EXPECT_EQ(scene->getMovesMade(), movesBefore) << "the final move is not counted";
    EXPECT_FALSE(scene->isScheduled("delayed_actions")) << "no next-turn step after the last hexagon";
    EXPECT_FALSE(scene->isInactivityScheduled());

    advance(1.0f);
    EXPECT_FALSE(scene->isTouchAllowed());
    EXPECT_EQ(seatToMove(), mover);
    // Taps anywhere on the board change nothing any more.
    for (int hex : {0, 1}) {
        // Twelve taps on eleven edges: the shared side is reached from both hexagons.
        for (int s = 0; s < 6; ++s) tapEdge(side(hex, s));
    }
    advance(1.0f);
    EXPECT_EQ(scene->getMovesMade(), movesBefore);
    // The app-wide interaction switch is still on, so it is the screen's own touch flag that
    // refuses the taps above.
    EXPECT_TRUE(GameManager::getInstance()->getUserIntractionEnabled());
}

TEST_F(GameSceneTest, ASecondTapDuringAMoveIsIgnored) {
    ASSERT_TRUE(start(passAndPlay(3, 3, 2)));
    // Both sides belong to the middle hexagon of the 3 x 3 board and neither completes it, so the
    // only reason to refuse the second tap is the move in progress.
    const ConnectingEdge* first = side(4, 0);
    const ConnectingEdge* second = side(4, 3);
    const size_t undrawn = scene->getUndrawnEdges().size();

    tapEdge(first);
    frames(1);
    EXPECT_EQ(first->getOpacity(), 255) << "a person's edge is drawn on the next frame";
    EXPECT_FALSE(first->isTouchEnabled());
    advance(0.1f);
    tapEdge(second);
    // Long enough for the second edge to be drawn if its tap had been stored and played after the
    // first move, not just dropped.
    advance(0.6f);

    EXPECT_TRUE(isDrawn(first));
    EXPECT_FALSE(isDrawn(second));
    EXPECT_EQ(second->getOpacity(), 0);
    EXPECT_EQ(scene->getUndrawnEdges().size(), undrawn - 1);
    EXPECT_EQ(seatToMove(), 1);
    EXPECT_EQ(scene->getMovesMade(), 1);
}

TEST_F(GameSceneTest, TapsBeforeTheIntroEndsOrWhileInteractionIsOffDoNothing) {
    // The screen is built by hand because start() returns only 0.45 s in, after input has opened.
    // The local Ref keeps the screen alive for the raw pointer in scene.
    Ref<GameScene> built = GameScene::createScene(passAndPlay(3, 3, 2));
    scene = built.get();
    board = std::make_unique<BoardGeometry>(GridSize{3, 3});
    show(scene);
    tapEdge(side(0, 3));  // the seats are still rising into place
    // Passes the moment at 0.4 s when input opens, which shows that the early tap was dropped and
    // not kept for later.
    advance(0.45f);
    EXPECT_FALSE(isDrawn(side(0, 3)));
    ASSERT_TRUE(scene->isTouchAllowed());

    // This switch lives in the shared GameManager, apart from the screen's own touch flag. The
    // refused tap must leave that flag set, or the seat could not move once the switch is back on.
    GameManager::getInstance()->setUserIntractionEnabled(false);
    tapEdge(side(0, 3));
    advance(0.6f);
    EXPECT_FALSE(isDrawn(side(0, 3)));
    EXPECT_TRUE(scene->isTouchAllowed()) << "a refused tap keeps the turn open";

    GameManager::getInstance()->setUserIntractionEnabled(true);
    move(side(0, 3));
    EXPECT_TRUE(isDrawn(side(0, 3)));
}

TEST_F(GameSceneTest, ThreeSeatsTakeTurnsInOrderAndTheArrowWrapsToSeatZero) {
    // Built without start() so that the arrow can be looked at 0.15 s in, before the seats have
    // faded in.
    Ref<GameScene> built = GameScene::createScene(passAndPlay(3, 3, 3));
    scene = built.get();
    board = std::make_unique<BoardGeometry>(GridSize{3, 3});
    show(scene);
    Sprite* arrow = scene->getTurnArrow();
    // The start is no wrap: the arrow stays under seat 0, hidden until the seats fade in.
    advance(0.15f);
    EXPECT_NEAR(arrow->getPositionX(), 240, 0.01);
    EXPECT_EQ(arrow->getOpacity(), 0);
    advance(0.3f);
    EXPECT_NEAR(arrow->getPositionX(), 240, 0.01);
    EXPECT_EQ(arrow->getOpacity(), 255);

    const std::vector<Player>& seats = scene->getPlayers();
    ASSERT_EQ(seats.size(), 3u);
    // Seats stand 160 apart, centred on x = 400: three give 240, 400 and 560, and two give 320 and
    // 480.
    EXPECT_FLOAT_EQ(seats[0].positionX, 240);
    EXPECT_FLOAT_EQ(seats[1].positionX, 400);
    EXPECT_FLOAT_EQ(seats[2].positionX, 560);

    // This move and the next two each draw one side of a different corner hexagon, so nothing is
    // completed and the turn passes each time.
    move(side(0, 3));
    EXPECT_EQ(seatToMove(), 1);
    EXPECT_NEAR(arrow->getPositionX(), 400, 0.01);
    move(side(2, 4));
    EXPECT_EQ(seatToMove(), 2);
    EXPECT_NEAR(arrow->getPositionX(), 560, 0.01);

    // Seat 2 completes nothing: seat 0 is next, and the arrow leaves right and comes in from the left.
    tapEdge(side(6, 0));
    // The next turn begins 0.3 s after the tap, so this looks 0.05 s into the wrap, the next check
    // 0.15 s in and the last one 0.35 s in, with the arrow at rest.
    advance(0.3f + 0.05f);
    EXPECT_EQ(seatToMove(), 0);
    EXPECT_GT(arrow->getPositionX(), 560 + 30) << "leaving through the right";
    EXPECT_LT(arrow->getOpacity(), 160);
    advance(0.1f);
    EXPECT_LT(arrow->getPositionX(), 240) << "coming back in from the left";
    advance(0.2f);
    EXPECT_NEAR(arrow->getPositionX(), 240, 0.01);
    EXPECT_EQ(arrow->getOpacity(), 255);
    // The arrow takes the seat's inkColor, whereas a won hexagon takes its color.
    EXPECT_EQ(arrow->getColor(), Color3B::fromPacked(seats[0].inkColor));
}

TEST_F(GameSceneTest, TwoSeatsTheArrowSlidesBetween320And480) {
    ASSERT_TRUE(start(passAndPlay(3, 3, 2)));
    Sprite* arrow = scene->getTurnArrow();
    const float restingY = arrow->getPositionY();
    EXPECT_NEAR(arrow->getPositionX(), 320, 0.01);
    // With y pointing up, the arrow's top edge rests 58 units below the bottom of the seat's disc.
    EXPECT_NEAR(arrow->getBoundingBox().getMaxY(),
                scene->getPlayerEllipses()[0]->getBoundingBox().getMinY() - 58, 0.01);

    tapEdge(side(0, 3));
    // 0.11 s into the slide the arrow must be strictly between the seats, 10 units clear of both
    // ends, and still fully opaque. A wrap would have faded it and sent it past x = 480.
    advance(0.3f + 0.11f);
    EXPECT_GT(arrow->getPositionX(), 330);
    EXPECT_LT(arrow->getPositionX(), 470) << "slides, no wrap";
    EXPECT_EQ(arrow->getOpacity(), 255);
    advance(0.2f);
    EXPECT_NEAR(arrow->getPositionX(), 480, 0.01);
    EXPECT_NEAR(arrow->getPositionY(), restingY, 0.01);
    EXPECT_EQ(arrow->getColor(), Color3B::fromPacked(scene->getPlayers()[1].inkColor));
    move(side(0, 4));
    EXPECT_NEAR(arrow->getPositionX(), 320, 0.01);
}

TEST_F(GameSceneTest, FourSeatsOnATallScreenSitAt160To640) {
    director->setFrameSize(800, 1600);  // height class 4
    ASSERT_TRUE(start(passAndPlay(5, 4, 4)));
    ASSERT_TRUE(scene->isTallScreen());
    const float expected[] = {160, 320, 480, 640};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(scene->getPlayers()[static_cast<size_t>(i)].positionX, expected[i]);
        EXPECT_NEAR(scene->getPlayerEllipses()[static_cast<size_t>(i)]->getPositionX(), expected[i], 0.01);
    }
    EXPECT_FLOAT_EQ(scene->getEllipseScale(), 1.0f);
    Sprite* arrow = scene->getTurnArrow();
    // Three moves that complete nothing take the turn from seat 0 to seat 3, the last one, so the
    // following tap makes the arrow wrap.
    for (int turn = 0; turn < 3; ++turn) move(side(turn, 3));
    EXPECT_NEAR(arrow->getPositionX(), 640, 0.01);
    tapEdge(side(3, 3));
    advance(0.3f + 0.06f);
    EXPECT_GT(arrow->getPositionX(), 640);  // out through the right edge
    advance(0.3f);
    EXPECT_NEAR(arrow->getPositionX(), 160, 0.01);
}

TEST_F(GameSceneTest, OneBotNeverGetsSalmonInQuickPlayAndIsBlueInAChallenge) {
    std::set<uint32_t> quickColours;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        // Reseeding the shared generator gives each round a known start, so the colours collected
        // over the 24 seeds are the same on every run.
        GameRandom::seedShared(seed);
        Ref<GameScene> quick = GameScene::createScene(matchConfig(5, 4, {H, B}, GameMode::QuickPlay));
        ASSERT_TRUE(quick);
        const std::vector<Player>& seats = quick->getPlayers();
        // Colours are settled once createScene returns; the screen need not be shown or the clock
        // moved.
        EXPECT_EQ(seats[0].color, GameManager::getInstance()->getPlayerColor(0, false));
        EXPECT_NE(seats[1].color, seats[0].color) << "seed " << seed;
        quickColours.insert(seats[1].color);

        // Made right after the quick match under the same seeds, yet its bot must have palette
        // colour 1 in every round: a challenge does not draw the colour at random.
        Ref<GameScene> challenge = GameScene::createScene(matchConfig(5, 4, {H, B}, GameMode::Challenge));
        ASSERT_TRUE(challenge);
        EXPECT_EQ(challenge->getPlayers()[1].color, GameManager::getInstance()->getPlayerColor(1, false));
        EXPECT_EQ(challenge->getPlayers()[1].ellipseColor, GameManager::getInstance()->getPlayerColor(1, true));
    }
    EXPECT_EQ(quickColours.size(), 3u) << "blue, yellow and green all occur";
}

// The sprite sheet has faces for easy, medium and hard only: expert wears hard's.
TEST_F(GameSceneTest, AnExpertBotWearsTheHardFaceAndAnswersAMove) {
    GameManager::getInstance()->setQuickDrawEnabled(true);
    ASSERT_TRUE(start(matchConfig(5, 4, {H, B}, GameMode::QuickPlay, 3)));
    // The face is the first child of the seat's disc. The cast gives null if something else comes
    // first, and the assertion then stops the test before the pointer is used.
    auto* picture = dynamic_cast<Sprite*>(scene->getPlayerEllipses()[1]->getChildren()[0].get());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getSpriteFrameName(), "bot_2.png");

    const size_t undrawn = scene->getUndrawnEdges().size();
    tapEdge(side(0, 3));
    // 0.3 + 0.22 s for the person's move, up to 0.4 s for the bot to wait, 0.3 + 0.22 s for its
    // own move and 0.05 s to spare: 1.49 s in all.
    advance(0.3f + 0.22f + 0.4f + 0.3f + 0.22f + 0.05f);
    EXPECT_EQ(scene->getUndrawnEdges().size(), undrawn - 2);
    EXPECT_EQ(seatToMove(), 0);
}

TEST_F(GameSceneTest, ABotAnswersAPersonsMoveAndHandsTheTurnBack) {
    GameManager::getInstance()->setQuickDrawEnabled(true);
    ASSERT_TRUE(start(matchConfig(5, 4, {H, B}, GameMode::QuickPlay, 2)));
    auto* picture = dynamic_cast<Sprite*>(scene->getPlayerEllipses()[1]->getChildren()[0].get());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getSpriteFrameName(), "bot_2.png");

    const size_t undrawn = scene->getUndrawnEdges().size();
    tapEdge(side(0, 3));
    advance(0.3f + 0.22f);  // the turn has passed to the bot
    EXPECT_EQ(seatToMove(), 1);
    EXPECT_FALSE(scene->isTouchAllowed());
    advance(0.4f + 0.3f + 0.22f + 0.05f);  // its quick draw waits at most 0.4 s
    EXPECT_EQ(scene->getUndrawnEdges().size(), undrawn - 2);
    EXPECT_EQ(seatToMove(), 0);
    EXPECT_TRUE(scene->isTouchAllowed());

    // A quick bot's line shows in the contrast colour for a moment, then in the bot's colour.
    const ConnectingEdge* botEdge = nullptr;
    // Which edge the bot picks is not fixed. Exactly two edges are drawn by now, so the one that
    // is not the person's is the bot's.
    for (int id = 0; id < scene->getEdgeCount(); ++id) {
        if (isDrawn(scene->getEdgeById(id)) && scene->getEdgeById(id) != side(0, 3)) botEdge = scene->getEdgeById(id);
    }
    ASSERT_TRUE(botEdge);
    EXPECT_EQ(botEdge->getColor(), Color3B(25, 52, 65));
    advance(1.3f);
    EXPECT_EQ(botEdge->getColor(), Color3B::fromPacked(scene->getPlayers()[1].inkColor));
}

TEST_F(GameSceneTest, TheBoardKeepsThirtyUnitsBelowTheTurnArrow) {
    struct Case {
        int width, height, rows, cols;
    };
    // Short screens of each height class, and a tall one where the plain fit already leaves room.
    for (const Case c : {Case{400, 800, 10, 5}, Case{800, 1000, 6, 5}, Case{800, 1000, 10, 5}, Case{450, 800, 10, 5},
                         Case{720, 1280, 9, 7}, Case{1080, 2400, 10, 5}}) {
        director->setFrameSize(static_cast<float>(c.width), static_cast<float>(c.height));
        ASSERT_TRUE(start(passAndPlay(c.rows, c.cols, 2)));
        const Layer* layer = scene->getBoardLayer();
        // Both boxes are measured as drawn, scale included: the arrow's bottom minus the board's
        // top, with y pointing up.
        const float gap = scene->getTurnArrow()->getBoundingBox().getMinY() - layer->getBoundingBox().getMaxY();
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                                 std::to_string(c.rows) + " x " + std::to_string(c.cols);
        EXPECT_GE(gap, 30 - 1e-3) << what;
        // The fit without regard to the arrow. Comparing it with the real scale tells whether the
        // board had to shrink further on this screen.
        const BoardFit plain = BoardGeometry::fitBoard(GridSize{c.cols, c.rows}, 800, scene->getVisibleSize().height,
                                                       scene->getTopBarHeight(), scene->getBottomMargin(),
                                                       scene->getScreenHeightType(), 1e9f);
        // Shrunk only as far as needed; every edge keeps its place on the board.
        if (layer->getScale() < plain.scale) {
            // A board that was shrunk must end exactly 30 units below the arrow. A wider gap would
            // mean it was made smaller than needed.
            EXPECT_NEAR(gap, 30, 0.01) << what;
        }
        EXPECT_EQ(scene->getEdgeCount(), BoardGeometry(GridSize{c.cols, c.rows}).edgeCount()) << what;
    }
}

TEST_F(GameSceneTest, AHesitatingPersonsDiscHopsEveryEightSecondsUntilTheyMove) {
    ASSERT_TRUE(start(passAndPlay(3, 3, 2)));  // 0.45 s in; input opened at 0.4 s
    // The mover's timer started 0.05 s ago: their disc stays still until 8 s, then hops and lands.
    const auto expectHop = [this](int seat) {
        Sprite* disc = scene->getPlayerEllipses()[static_cast<size_t>(seat)];
        const float restY = disc->getPositionY();
        // A failed assertion leaves only this lambda, so the rest of the test still runs.
        ASSERT_TRUE(scene->isInactivityScheduled()) << "seat " << seat;
        // 0.05 + 7.9 = 7.95 s on the timer, just before the hop at 8 s. The next steps reach 8.13
        // s, in the air, and 8.43 s, landed.
        advance(7.9f);
        EXPECT_EQ(disc->getNumberOfRunningActions(), 0u) << "seat " << seat;
        advance(0.18f);
        EXPECT_GT(disc->getPositionY(), restY + 1) << "seat " << seat << " in the air";
        advance(0.3f);
        EXPECT_NEAR(disc->getPositionY(), restY, 0.01) << "seat " << seat;
    };
    // Before the first move of the match as well as later.
    expectHop(0);
    // 8.43 + 7.6 = 16.03 s on the same timer, just after the second hop begins at 16 s.
    advance(7.6f);
    EXPECT_GT(scene->getPlayerEllipses()[0]->getNumberOfRunningActions(), 0u) << "and again 8 s later";
    move(side(0, 3));
    // This holds only if move() returns less than 0.1 s after seat 1's timer starts; later than
    // that, the hop would already be running at the 7.9 s check.
    expectHop(1);

    tapEdge(side(0, 4));
    advance(0.35f);
    EXPECT_FALSE(scene->isInactivityScheduled());
}

TEST_F(GameSceneTest, BackLeavesTheMatchOnlyWhileInteractionIsOn) {
    ASSERT_TRUE(start(passAndPlay(3, 3, 2)));
    GameManager::getInstance()->setUserIntractionEnabled(false);
    releaseKey(KeyCode::Back);
    // Two frames give a change of scene time to take effect, so an unchanged running scene means
    // that the key was refused.
    frames(2);
    EXPECT_EQ(director->getRunningScene(), scene);

    GameManager::getInstance()->setUserIntractionEnabled(true);
    releaseKey(KeyCode::Back);
    frames(2);
    // Compared by tag because the home screen is another object. The match screen is no longer the
    // running one, so scene is not used from here on.
    EXPECT_EQ(director->getRunningScene()->getTag(), Navigation::sceneTag(Navigation::Screen::Home));
}

TEST_F(GameSceneTest, ABotsPenFliesToItsEdgeBeforeTheEdgeIsDrawn) {
    ASSERT_TRUE(start(matchConfig(5, 4, {H, B}, GameMode::QuickPlay, 1)));  // quick draw is off
    tapEdge(side(0, 3));
    advance(0.3f + 0.22f + 0.05f);  // the bot's turn has begun
    ASSERT_EQ(seatToMove(), 1);
    const size_t undrawn = scene->getUndrawnEdges().size();
    auto pens = [this] {
        int n = 0;
        for (const Ref<Node>& child : scene->getBoardLayer()->getChildren()) {
            auto* sprite = dynamic_cast<Sprite*>(child.get());
            // The pen uses the same picture as the board's dots and is told apart by having
            // exactly one child. The count of 1 below also proves that no ordinary dot matches.
            n += sprite && sprite->getSpriteFrameName() == "dot.png" && sprite->getChildrenCount() == 1;
        }
        return n;
    };
    EXPECT_EQ(pens(), 1);
    // The flight takes 0.6 s plus 0.3 to 0.75 s by distance before the edge shows.
    advance(0.8f);
    // 0.05 + 0.8 = 0.85 s into the bot's turn, before the shortest flight of 0.6 + 0.3 = 0.9 s can
    // end. The next step reaches 1.45 s, past the longest flight of 1.35 s.
    EXPECT_EQ(scene->getUndrawnEdges().size(), undrawn);
    advance(0.6f);
    EXPECT_EQ(scene->getUndrawnEdges().size(), undrawn - 1);
    advance(0.2f);
    EXPECT_EQ(pens(), 0) << "the pen removes itself";
}

TEST_F(GameSceneTest, EachModeReportsItsStart) {
    std::vector<std::string> events;
    auto host = std::make_unique<testing_support::RecordingHost>();
    // The host writes into this local vector through a raw pointer, so it must be removed from
    // HostBridge before the test ends.
    host->calls = &events;
    HostBridge::setInstance(std::move(host));
    GameConfig challenge = matchConfig(5, 4, {H, B, B}, GameMode::Challenge);
    // The index counts from 0 and the report from 1, hence the 7 in the expected event.
    challenge.challengeIndex = 6;
    // The returned screens are dropped at once: creating one is enough to send its report, without
    // showing it.
    GameScene::createScene(challenge);
    GameScene::createScene(matchConfig(5, 4, {H, B}, GameMode::QuickPlay));
    GameScene::createScene(passAndPlay(5, 4, 3));
    HostBridge::setInstance(nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"challenge_started {\"challenge\":7}", "quick_match_started ",
                                                "multiplayer_started "}));
}

// --- tutorial hand ---

class TutorialTest : public testing_support::MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        // Set before any screen is started, because the hand belongs to the first launch only.
        setLaunchCount(1);
    }
    // Looked up anew on each call and null while there is no hand, so tests use it to ask whether
    // the hand is there and never hold on to a removed node.
    Node* hand() const { return scene->getBoardLayer()->getChildByName("tutorial-hand"); }
};

TEST_F(TutorialTest, OnTheFirstLaunchTheHandPointsAtThe27thEdgeAndGoesOnTheFirstTap) {
    ASSERT_TRUE(start(passAndPlay(6, 5, 2)));
    // Index 26 is the 27th edge. It is read before any move, while the undrawn list is still
    // complete and in creation order.
    const ConnectingEdge* target = scene->getUndrawnEdges()[26];
    // start() has used 0.45 s, so this is 0.95 s, just short of the hand's 1.0 s. The next step
    // reaches 1.05 s.
    advance(0.5f);
    EXPECT_EQ(hand(), nullptr);
    advance(0.1f);  // 1.0 s after the screen appeared
    ASSERT_NE(hand(), nullptr);
    EXPECT_TRUE(scene->isTutorialShown());
    advance(0.4f);  // slid onto its resting point
    EXPECT_NEAR(hand()->getPositionX(), target->getPositionX(), 0.05);
    EXPECT_NEAR(hand()->getPositionY(), target->getPositionY() + 18, 0.05);
    EXPECT_EQ(hand()->getColor(), Color3B::fromPacked(scene->getPlayers()[0].color));

    tapEdge(side(0, 3));
    advance(0.12f);
    EXPECT_EQ(hand(), nullptr);
    EXPECT_FALSE(scene->isTutorialShown());
}

TEST_F(TutorialTest, ATapBeforeTheHandAppearsCancelsIt) {
    ASSERT_TRUE(start(passAndPlay(6, 5, 2)));
    tapEdge(side(0, 3));
    // Runs to about 2.45 s, well past the 1.0 s at which the hand would have come.
    advance(2.0f);
    EXPECT_EQ(hand(), nullptr);
    EXPECT_FALSE(scene->isTutorialShown());
}

TEST_F(TutorialTest, NoHandOnLaterLaunchesOrOnABoardWithFewerThan27Edges) {
    // Two hexagons have 12 sides and share one, which leaves 11 edges and no 27th to point at. The
    // launch count is still 1 here, so the board's size alone keeps the hand away.
    ASSERT_TRUE(start(passAndPlay(1, 2, 2)));  // 11 edges
    advance(1.5f);
    EXPECT_EQ(hand(), nullptr);
    EXPECT_FALSE(scene->isTutorialShown());

    setLaunchCount(2);
    // The reverse case: this board is large enough for the hand, so only the second launch rules
    // it out.
    ASSERT_TRUE(start(passAndPlay(6, 5, 2)));
    advance(1.5f);
    EXPECT_EQ(hand(), nullptr);
}

// --- set-up ---

TEST_F(GameSceneTest, SetUpsThatCannotBePlayedGiveNoScreen) {
    const GameConfig bad[] = {
        matchConfig(6, 5, {}, GameMode::QuickPlay),                  // nobody
        matchConfig(6, 5, {H, B, B, B, B}, GameMode::QuickPlay),     // five seats
        matchConfig(6, 1, {H, B}, GameMode::QuickPlay),              // one column never completes
        matchConfig(0, 5, {H, B}, GameMode::QuickPlay),
        matchConfig(-3, 5, {H, B}, GameMode::QuickPlay),
        matchConfig(6, 5000, {H, B}, GameMode::QuickPlay),
    };
    for (const GameConfig& config : bad) {
        // createScene answers a bad set-up with an empty Ref, which tests as false.
        EXPECT_FALSE(GameScene::createScene(config)) << config.rows << "x" << config.cols << " with "
                                                     << config.players.size() << " seats";
    }
    // The same 6 x 5 board as in the first two refused set-ups, now with two seats, which shows
    // that those were refused for their seats and not for the board.
    Ref<GameScene> fine = GameScene::createScene(matchConfig(6, 5, {H, B}, GameMode::QuickPlay));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->getTag(), GameScene::kSceneTag);
    // 30 hexagons have 180 sides. 4 x 6 = 24 are shared within rows and 9 x 5 = 45 between rows,
    // so 180 - 69 = 111 edges remain.
    EXPECT_EQ(fine->getEdgeCount(), 111);
    EXPECT_EQ(fine->getUndrawnEdges().size(), 111u);
}

}  // namespace
