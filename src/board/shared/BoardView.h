#pragma once
// The board as the match screens show it, the local match and the online match alike: the board
// layer fitted into the screen, the hexagons, the dots and guide lines with their staggered
// fade-in, the drawable edges, the drawing of an edge and the award of a hexagon. The rules come
// from the board core's MatchState, which the view owns; the screen that holds the view decides
// whose move it is and when. Nodes belong to the scene graph; the view keeps plain pointers.
#include <functional>
#include <memory>
#include <vector>

#include "app/services/GameManager.h"
#include "board/core/BoardGeometry.h"
#include "board/core/BoardTypes.h"
#include "platform/base/Color.h"
#include "platform/base/Geometry.h"

namespace platform {
class Layer;
class Node;
class Sprite;
}
class BaseScene;
class CLabel;
class ConnectingEdge;
class MatchState;
struct MoveResult;

class BoardView {
public:
    using TapHandler = std::function<void(platform::Node* edge)>;

    // A board of that size for playerCount seats, fitted between the screen's bottom margin and
    // topLimit (the lowest point of the player area), added to the screen's main layer.
    BoardView(BaseScene& screen, GridSize size, int playerCount, float topLimit);
    // A board laid out as given on a layer of its own, which the caller sizes, places and adds
    // (the help page's sample).
    BoardView(ColorTheme theme, GridSize size, int playerCount, BoardLayout layout);
    ~BoardView();
    BoardView(const BoardView&) = delete;
    BoardView& operator=(const BoardView&) = delete;

    // Fits the board layer, whatever it holds, between the screen's bottom margin and topLimit
    // for the screen's current visible size.
    void fitInto(const BaseScene& screen, float topLimit);
    // Lays out hexagons, dots, guide lines and edges in the board's creation order; every edge
    // reports its taps to onTap with itself as sender. Without onTap the edges take no touches.
    void build(const TapHandler& onTap);
    // Everything on the layer goes and the match starts over; build() makes the board again.
    void reset();
    // Whether drawing and awarding play their sounds (on unless switched off).
    void setSoundEnabled(bool enabled) { soundEnabled = enabled; }

    // The edge appears in colour with a grow-and-overshoot and the connect sound. With flash it
    // shows first in a colour that stands out on the theme (a quick bot's or the remote
    // opponent's line) and takes its own a second later. It takes no more taps.
    void drawEdge(ConnectingEdge* edge, platform::Color3B color, bool flash = false);
    // The hexagon takes the winner's colour with a pop and the reward sound.
    void awardHex(int hexIndex, platform::Color3B color);

    // The nodes of the mover's seat that show what a move won; either may be absent.
    struct SeatNodes {
        CLabel* scoreLabel = nullptr;
        platform::Node* disc = nullptr;  // pulses at discScale once per hexagon won
        float discScale = 1;
    };
    // The rules take the drawn edge for the seat to move. When they accept it, every hexagon it
    // won takes the colour, the mover's score (as the rules count it) goes into score and its
    // label, and its disc pulses. What comes next, and when, is the screen's.
    MoveResult applyMove(ConnectingEdge* edge, platform::Color3B color, int& score, const SeatNodes& seat);
    // The same for a seat that shows nothing but the board (the help page's sample).
    MoveResult applyMove(ConnectingEdge* edge, platform::Color3B color, int& score);
    // A move taken back, quickly: the drawn side fades out and takes taps again; a won
    // hexagon's fill shrinks away.
    void undrawEdge(ConnectingEdge* edge);
    void takeBackHex(int hexIndex);
    // The undrawn edge flashes up in the colour three times and is gone again, still undrawn.
    void pulseEdge(ConnectingEdge* edge, platform::Color3B color);
    // Ends a pulse at once (the edge is about to be drawn or the position changed).
    void stopPulse(ConnectingEdge* edge);
    // An edge drawn before the first move, for nobody: it grows in after a second in the given
    // colour; a hexagon it completes is blocked, shown in the colour with the mark on it. False
    // for an id that is not an undrawn edge of this board.
    bool prefillEdge(int id, platform::Color3B color, platform::Color3B markColor);

    platform::Layer* getLayer() const { return layer; }
    const BoardGeometry& getGeometry() const { return *geometry; }
    MatchState& getMatch() { return *match; }
    const MatchState& getMatch() const { return *match; }
    const std::vector<platform::Sprite*>& getHexSprites() const { return hexSprites; }
    const std::vector<ConnectingEdge*>& getUndrawnEdges() const { return undrawnEdges; }
    // Every edge by its id in the creation order; null outside the board.
    ConnectingEdge* getEdgeById(int id) const;
    int getEdgeCount() const { return static_cast<int>(edgesById.size()); }

private:
    void generateDots(platform::Vec2 centre, const std::vector<bool>& flags);
    void generateEdges(HexCoordinate hex, platform::Vec2 centre, const std::vector<bool>& flags,
                       const TapHandler& onTap);
    void forgetUndrawn(ConnectingEdge* edge);

    ColorTheme theme;
    int playerCount = 0;
    bool soundEnabled = true;
    platform::Layer* layer = nullptr;
    std::unique_ptr<BoardGeometry> geometry;
    std::unique_ptr<MatchState> match;
    std::vector<platform::Sprite*> hexSprites;
    std::vector<ConnectingEdge*> undrawnEdges;
    std::vector<ConnectingEdge*> edgesById;
};
