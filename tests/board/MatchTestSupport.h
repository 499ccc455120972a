#pragma once
// A headless match: the real screen on the virtual clock with the game's sheet, a fixed seed,
// and helpers that tap edges like a player and find edges by the hexagon sides they are.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services/GameManager.h"
#include "app/ScreenTestSupport.h"
#include "app/services/SharedRandom.h"
#include "board/shared/ConnectingEdge.h"
#include "board/GameScene.h"
#include "board/core/BoardGeometry.h"
#include "board/core/MatchState.h"
#include "platform/host/HostBridge.h"
#include "platform/storage/KeyValueStore.h"

namespace testing_support {

// A host that records what the game asks of it: analytics as "name params", the pages as
// "host:rate" and the like.
struct RecordingHost : platform::HostBridge {
    std::vector<std::string>* calls = nullptr;
    bool appPages = true;
    void trackEvent(const std::string& name, const std::string& params) override {
        calls->push_back(name + " " + params);
    }
    void rateApp() override { calls->push_back("host:rate"); }
    void shareApp() override { calls->push_back("host:share"); }
    void moreApps() override { calls->push_back("host:more_apps"); }
    bool hasAppPages() const override { return appPages; }
    void contactSupport() override { calls->push_back("host:support"); }
    std::string getCountryCode() override { return ""; }
    void firebaseRequest(const std::string&, const std::string&, const std::string&) override {}
};


inline GameConfig matchConfig(int rows, int cols, std::vector<PlayerType> seats, GameMode mode, int difficulty = 1) {
    GameConfig config;
    config.rows = rows;
    config.cols = cols;
    config.players = std::move(seats);
    config.mode = mode;
    config.difficulty = difficulty;
    return config;
}

inline GameConfig passAndPlay(int rows, int cols, int people) {
    return matchConfig(rows, cols, std::vector<PlayerType>(static_cast<size_t>(people), PlayerType::Human), GameMode::PassAndPlay);
}

class MatchTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Sheet frames are two pixels per design unit, as the game sets up its view.
        director->setContentScaleFactor(2.0f);
        GameRandom::seedShared(20261222);
        // Not the first launch (no tutorial hand) and quick draw off, unless a test says so.
        setLaunchCount(4);
        GameManager* manager = GameManager::getInstance();
        manager->setQuickDrawEnabled(false);
        manager->setGameScreenExitCount(0);
    }

    static void setLaunchCount(int count) {
        platform::KeyValueStore::getInstance().setIntegerForKey("session_count", count);
        platform::KeyValueStore::getInstance().flush();
    }

    // Builds and shows the match, then lets the seats' intro finish so seat 0 may move.
    GameScene* start(const GameConfig& config) {
        platform::Ref<GameScene> built = GameScene::createScene(config);
        EXPECT_TRUE(built);
        if (!built) return nullptr;
        scene = built.get();
        board = std::make_unique<BoardGeometry>(GridSize{config.cols, config.rows});
        show(scene);
        advance(0.45f);
        return scene;
    }

    // The edge that is side `side` of hexagon `hex`.
    ConnectingEdge* side(int hex, int side) const { return scene->getEdgeById(board->sideEdgeId(hex, side)); }

    platform::Vec2 centreOf(const ConnectingEdge* edge) const {
        const platform::Size s = edge->getContentSize();
        return edge->convertToWorldSpace(platform::Vec2(s.width / 2, s.height / 2));
    }

    void tapEdge(const ConnectingEdge* edge) { tap(centreOf(edge)); }

    // Taps the edge and waits until its move has been applied and the next seat may act.
    void move(const ConnectingEdge* edge) {
        tapEdge(edge);
        advance(0.3f + 0.22f + 0.05f);
    }

    bool isDrawn(const ConnectingEdge* edge) const { return scene->getMatchState().isDrawn(edge->getEdgeId()); }
    int seatToMove() const { return scene->getCurrentPlayer()->index; }

    GameScene* scene = nullptr;
    std::unique_ptr<BoardGeometry> board;
};

}  // namespace testing_support
