#pragma once
// One side of a hexagon that a player can draw: the line between two neighbouring dots of the
// board. It starts invisible and touchable; the match screen that owns it makes it visible in
// the mover's colour and switches its touch off when it is drawn. It also carries what the rules
// read from it: the hexagons it borders, its id in the board's creation order, and the easy bot's
// memory of having passed it up.
//
// Two things take taps: the line image itself and a wider invisible "touch-area" child across
// its middle, which turns with it. Both report to the owner with the edge as sender.
#include <functional>
#include <vector>

#include "board/core/BoardTypes.h"
#include "platform/ui/ImageView.h"

class ConnectingEdge : public platform::ImageView {
public:
    using TouchCallback = std::function<void(platform::Node* sender)>;

    // cornerA and cornerB are corners e and (e + 1) % 6 of the hexagon that creates the edge, in
    // board-layer coordinates. Null if the widget cannot be initialised.
    static platform::Ref<ConnectingEdge> create(platform::Vec2 cornerA, platform::Vec2 cornerB, int e);
    ~ConnectingEdge() override;

    virtual bool init(platform::Vec2 cornerA, platform::Vec2 cornerB, int e);
    virtual std::vector<HexCoordinate> getSharedHexCoordinates() const;
    virtual void setSharedHexCoordinates(std::vector<HexCoordinate> hexes);
    virtual bool getIsBotMissedToFillHex() const;
    virtual void setIsBotMissedToFillHex(bool missed);

    // Arms or disarms the line image and its touch area together.
    void setTouchEnabled(bool enabled) override;

    // The touch area's tap: hands this edge to touchCallback, when one is set.
    void onTouchInvisTouchArea(platform::Node* sender);

    // Position of the edge in the board's creation order (the id both devices of an online match
    // use); -1 until the owner sets it.
    int getEdgeId() const { return edgeId; }
    void setEdgeId(int id) { edgeId = id; }

    // Set by the owner together with the edge's own click listener.
    TouchCallback touchCallback;

    using platform::ImageView::init;

private:
    std::vector<HexCoordinate> sharedHexCoordinates;
    bool isBotMissedToFillHex = false;
    int edgeId = -1;
};
