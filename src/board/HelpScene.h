#pragma once
// The "HOW TO PLAY" page: the goal, a small board on which two demonstration players play each
// other by themselves, over and over, the rules, and a support section. Pushed over the home
// screen; on the very first launch its back action starts the first challenge instead. The sample
// is drawn by the same board view as the match screen and played by the demonstration player of
// the pure bot module; this screen holds only the nodes and the timing. Owned by the Director's
// screen stack.
#include <memory>
#include <string>
#include <vector>

#include "app/screen/BaseScene.h"
#include "board/shared/BoardView.h"
#include "board/core/BoardTypes.h"

namespace platform {
class ScrollView;
}
class ConnectingEdge;

class HelpScene : public BaseScene {
public:
    static constexpr int kRows = 2;
    static constexpr int kCols = 4;
    // The rules paragraphs as the page shows them.
    static const char* const kRulesText;

    static platform::Ref<HelpScene> createScene();
    HelpScene();
    ~HelpScene() override;
    bool init() override;

    // Builds the sample board and starts its first move a second later.
    void showPuzzleSample();

    // --- the demonstration's move cycle ---
    void chooseConnectingEdgeLogic();
    void onSelectConnectingEdge(ConnectingEdge* edge);
    void drawSelectedEdge(ConnectingEdge* edge);
    void onEdgeDrawn(ConnectingEdge* edge);
    void handleGameCompleted();

    void onClick(platform::Node* sender) override;
    void onActionBack() override;
    void onNewCustomEvent(const std::string& name) override;
    // Whether back starts the first challenge (the very first visit) rather than going back.
    static bool backStartsFirstChallenge();

    // --- read access for tests ---
    platform::Layer* getBoardLayer() const { return boardLayer; }
    const BoardView& getBoard() const { return *board; }
    platform::ScrollView* getScrollView() const { return scrollView; }
    const std::vector<Player>& getPlayers() const { return players; }
    const Player* getCurrentPlayer() const { return currentPlayer; }
    int getSamplesPlayed() const { return samplesPlayed; }

protected:
    // The page takes the new height and keeps its scroll; the board keeps its match.
    void relayout() override;

    platform::Layer* boardLayer = nullptr;
    std::vector<Player> players;
    Player* currentPlayer = nullptr;
    int rows = kRows;
    int cols = kCols;

private:
    void buildPage();
    platform::Node* addText(const char* text, const char* font, platform::Vec2 anchor, float y, float maxWidth = 0);
    platform::Node* addButton(const char* name, float width, float height, const char* text, float textX,
                              const char* icon, float iconX, float y);

    platform::ScrollView* scrollView = nullptr;
    std::unique_ptr<BoardView> board;  // draws the sample and keeps its match
    int samplesPlayed = 0;
};
