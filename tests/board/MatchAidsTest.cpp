// Undo and hints on the local match screen: a take-back after a bot's capture chain, where the
// buttons exist and when they act, the hint's choice for a fixed seed, and that a hint never draws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/MatchTestSupport.h"
#include "board/core/BotChoice.h"
#include "menus/GameCompletePopup.h"
#include "platform/host/HostBridge.h"
#include "platform/render/Label.h"
#include "platform/render/Sprite.h"
#include "platform/scene/BackgroundWork.h"
#include "platform/scene/Layer.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"

using namespace platform;
using testing_support::matchConfig;
using testing_support::passAndPlay;

namespace {

constexpr PlayerType H = PlayerType::Human;
constexpr PlayerType B = PlayerType::Bot;

// What a person sees of a position: drawn edges, scores on the labels, whose turn.
struct Seen {
    std::vector<int> drawn;
    std::vector<std::string> scores;
    int turn = -1;
    bool operator==(const Seen& o) const { return drawn == o.drawn && scores == o.scores && turn == o.turn; }
};

class MatchAidsTest : public testing_support::MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        GameManager::getInstance()->setQuickDrawEnabled(true);
    }

    CButton* button(const char* name) const {
        return dynamic_cast<CButton*>(scene->getTopBar()->getChildByName(name));
    }
    void press(const char* name) {
        CButton* b = button(name);
        ASSERT_TRUE(b) << name;
        tap(b->convertToWorldSpace(Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2)));
    }

    Seen seen() const {
        Seen s;
        for (int id = 0; id < scene->getEdgeCount(); ++id) {
            if (scene->getMatchState().isDrawn(id)) s.drawn.push_back(id);
        }
        for (CLabel* label : scene->getScoreLabels()) s.scores.push_back(label->getString());
        s.turn = seatToMove();
        return s;
    }

    // Lets the bots move until the person may tap again (or the match is over).
    void untilPersonMoves() {
        for (int i = 0; i < 200 && !scene->isTouchAllowed() && !scene->getMatchState().isGameCompleted(); ++i) {
            advance(0.1f);
        }
    }
};

TEST_F(MatchAidsTest, UndoAfterABotsCaptureChainRestoresScoresTurnAndBoard) {
    // The person plays the first undrawn side every time until a reply of the medium bot wins
    // two or more hexagons in a row; undo then takes back that move and the whole chain.
    ASSERT_TRUE(start(matchConfig(4, 4, {H, B}, GameMode::QuickPlay, 1)));
    EXPECT_FALSE(scene->isUndoAvailable()) << "nothing to take back before the first move";
    Seen before;
    int botGain = 0;
    while (!scene->getMatchState().isGameCompleted()) {
        before = seen();
        const int botScore = scene->getMatchState().score(1);
        tapEdge(scene->getUndrawnEdges().front());
        advance(0.6f);
        untilPersonMoves();
        botGain = scene->getMatchState().score(1) - botScore;
        if (botGain >= 2 && scene->isTouchAllowed()) break;
    }
    ASSERT_GE(botGain, 2) << "the seed gives the bot a chain";
    ASSERT_FALSE(scene->getMatchState().isGameCompleted());
    const std::vector<MoveResult> history = scene->getMatchState().history();
    ASSERT_TRUE(scene->isUndoAvailable());

    press("undo");
    advance(0.3f);
    EXPECT_TRUE(seen() == before);
    EXPECT_EQ(scene->getPlayers()[1].score, std::stoi(before.scores[1]));
    EXPECT_EQ(scene->getCurrentPlayer()->index, 0);
    EXPECT_TRUE(scene->isTouchAllowed());
    EXPECT_EQ(scene->getUndoCount(), 1);
    // The hexagons of the chain show unwon again, and their sides take taps.
    const Color3B unwon = GameManager::getThemeBackgroundColor(scene->getColorTheme());
    for (const MoveResult& m : history) {
        for (int k = 0; k < m.completedCount; ++k) {
            const int hex = m.completedHexes[static_cast<size_t>(k)];
            if (scene->getMatchState().owner(hex) != MatchState::kNoOwner) continue;
            EXPECT_EQ(scene->getHexSprites()[static_cast<size_t>(hex)]->getColor(), unwon) << hex;
            EXPECT_FLOAT_EQ(scene->getHexSprites()[static_cast<size_t>(hex)]->getScale(), 0.7f) << hex;
        }
        if (!scene->getMatchState().isDrawn(m.edgeId)) {
            const ConnectingEdge* edge = scene->getEdgeById(m.edgeId);
            EXPECT_EQ(edge->getOpacity(), 0) << m.edgeId;
            EXPECT_TRUE(edge->isTouchEnabled()) << m.edgeId;
        }
    }
    const std::vector<ConnectingEdge*>& undrawn = scene->getUndrawnEdges();
    for (size_t i = 1; i < undrawn.size(); ++i) {
        ASSERT_LT(undrawn[i - 1]->getEdgeId(), undrawn[i]->getEdgeId()) << "creation order";
    }

    // Undo again goes one more of the person's moves back, down to the start.
    while (scene->isUndoAvailable()) press("undo");
    EXPECT_TRUE(scene->getMatchState().history().empty());
    EXPECT_EQ(seen().drawn, std::vector<int>{});
    EXPECT_EQ(seen().scores, (std::vector<std::string>{"0", "0"}));
}

TEST_F(MatchAidsTest, UndoIsOnlyInQuickMatchesAndOnlyWhenThePersonIsToMove) {
    struct Row {
        const char* name;
        GameConfig config;
        bool undo, hint;
    };
    GameConfig challenge = matchConfig(5, 4, {H, B}, GameMode::Challenge);
    const Row rows[] = {
        {"quick match", matchConfig(5, 4, {H, B, B}, GameMode::QuickPlay), true, true},
        {"challenge", challenge, false, true},
        {"pass and play", passAndPlay(5, 4, 2), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(start(row.config));
        EXPECT_EQ(button("undo") != nullptr, row.undo);
        EXPECT_EQ(button("hint") != nullptr, row.hint);
        tapEdge(scene->getUndrawnEdges().front());
        advance(0.05f);
        EXPECT_FALSE(scene->isUndoAvailable()) << "not during a move";
        EXPECT_FALSE(scene->isHintAvailable()) << "not during a move";
        untilPersonMoves();
        EXPECT_EQ(scene->isUndoAvailable(), row.undo);
        EXPECT_EQ(scene->isHintAvailable(), row.hint);
        if (CButton* undo = button("undo")) {
            EXPECT_EQ(undo->getOpacity(), 255);
        }
        // Even a click named "undo" takes nothing back where undo does not exist.
        Ref<Node> named = Node::create();
        named->setName("undo");
        const size_t history = scene->getMatchState().history().size();
        scene->onClick(button("undo") ? static_cast<Node*>(button("undo")) : named.get());
        EXPECT_EQ(scene->getMatchState().history().size() < history, row.undo);
    }
}

TEST_F(MatchAidsTest, TheHintPulsesTheExpertsChoiceWithoutDrawingAndTheCountRunsDown) {
    ASSERT_TRUE(start(matchConfig(5, 4, {H, B}, GameMode::QuickPlay, 1)));
    ASSERT_EQ(button("hint")->getOpacity(), 255);
    auto* left = dynamic_cast<Label*>(button("hint")->getChildByName("hints-left"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->getString(), "3");

    // The expert's choice as the game makes it for a seat, from the same position and generator.
    MatchState copy = scene->getMatchState();
    std::mt19937 gen = GameRandom::shared();
    const int expert = BotChoice::findConnectingEdge(copy, BotChoice::kExpert, gen);
    const std::mt19937 before = GameRandom::shared();

    press("hint");
    frames(1);
    EXPECT_EQ(scene->getHintedEdgeId(), expert);
    EXPECT_EQ(scene->getHintedEdgeId(), 8) << "golden: seed 20261222 on 5 x 4";
    EXPECT_EQ(left->getString(), "2");
    EXPECT_TRUE(GameRandom::shared() == before) << "a hint leaves the match's randomness alone";

    const ConnectingEdge* hinted = scene->getEdgeById(expert);
    bool lit = false;
    for (int i = 0; i < 90; ++i) {  // three pulses of half a second
        frames(1);
        lit = lit || hinted->getOpacity() > 200;
    }
    EXPECT_TRUE(lit);
    EXPECT_EQ(hinted->getName(), "edge-" + std::to_string(expert));
    EXPECT_EQ(hinted->getOpacity(), 0);
    EXPECT_FALSE(scene->getMatchState().isDrawn(expert)) << "a hint never draws";
    EXPECT_TRUE(scene->getMatchState().history().empty());
    EXPECT_EQ(seatToMove(), 0);
    EXPECT_TRUE(scene->isTouchAllowed());

    press("hint");
    frames(1);
    press("hint");
    frames(1);
    EXPECT_EQ(left->getString(), "0");
    EXPECT_FALSE(scene->isHintAvailable());
    EXPECT_EQ(button("hint")->getOpacity(), 80);
    scene->onClick(button("hint"));
    frames(1);
    EXPECT_EQ(scene->getMatchState().hintsLeft(), 0);
}

TEST_F(MatchAidsTest, AnAnswerForAPositionThatHasGoneIsDropped) {
    // In a window frames do not wait for the worker: the answer comes a frame or more later.
    director->setWaitsForBackgroundWork(false);
    ASSERT_TRUE(start(matchConfig(5, 4, {H, B}, GameMode::QuickPlay, 1)));
    tapEdge(scene->getUndrawnEdges().front());
    for (int i = 0; i < 200 && !scene->isTouchAllowed(); ++i) {
        BackgroundWork::waitUntilIdle();
        frames(6);
    }
    ASSERT_TRUE(scene->isTouchAllowed()) << "the bot answered";
    press("hint");
    EXPECT_TRUE(scene->isHintThinking());
    EXPECT_FALSE(scene->isHintAvailable()) << "inactive while it thinks";
    press("undo");  // before the answer has been handed over
    BackgroundWork::waitUntilIdle();
    frames(2);
    EXPECT_EQ(scene->getHintedEdgeId(), -1);
    EXPECT_EQ(scene->getMatchState().hintsLeft(), 3) << "a hint not shown costs nothing";
    EXPECT_TRUE(scene->isHintAvailable());

    // Leaving the match while the hint thinks: the answer finds no screen.
    press("hint");
    Ref<Scene> other = Scene::create();
    director->replaceScene(other);
    frames(1);
    scene = nullptr;
    BackgroundWork::waitUntilIdle();
    frames(2);
}

TEST_F(MatchAidsTest, AMatchWithUndoCountsAsPlayedAndItsEndEventCountsTheUndos) {
    std::vector<std::string> events;
    auto host = std::make_unique<testing_support::RecordingHost>();
    host->calls = &events;
    HostBridge::setInstance(std::move(host));
    const int played = GameManager::getInstance()->getBotPuzzleCompleteCount();

    ASSERT_TRUE(start(matchConfig(1, 2, {H, B}, GameMode::QuickPlay, 1)));
    tapEdge(scene->getUndrawnEdges().front());
    advance(0.6f);
    untilPersonMoves();
    press("undo");
    press("undo");  // nothing more to take back: not counted
    advance(0.3f);
    while (!scene->getMatchState().isGameCompleted()) {
        tapEdge(scene->getUndrawnEdges().front());
        advance(0.6f);
        untilPersonMoves();
    }
    advance(1.0f);
    HostBridge::setInstance(nullptr);
    EXPECT_EQ(GameManager::getInstance()->getBotPuzzleCompleteCount(), played + 1);
    ASSERT_FALSE(events.empty());
    const std::string& last = events.back();
    EXPECT_EQ(last.rfind("quick_match_completed {\"result\":\"", 0), 0u) << last;
    EXPECT_NE(last.find(",\"undos\":1}"), std::string::npos) << last;
}

}  // namespace
