/*
 * Makes a drawable side as a tinted image at opacity 0 with an equally invisible child that widens
 * the place where a tap counts. create runs init, which puts the line midway between its two
 * corners, turns it and hangs the child on it under a fixed name. setTouchEnabled finds the child
 * again by that name, and a tap on the child travels through onTouchInvisTouchArea to
 * touchCallback.
 */
#include "board/shared/ConnectingEdge.h"

#include <utility>

namespace {
const platform::Color3B kUndrawnColor(247, 155, 142);
const char* const kTouchAreaName = "touch-area";
}  // namespace

platform::Ref<ConnectingEdge> ConnectingEdge::create(platform::Vec2 cornerA, platform::Vec2 cornerB, int e) {
    platform::Ref<ConnectingEdge> edge(new ConnectingEdge());
    if (!edge->init(cornerA, cornerB, e)) return nullptr;
    return edge;
}

ConnectingEdge::~ConnectingEdge() = default;

bool ConnectingEdge::init(platform::Vec2 cornerA, platform::Vec2 cornerB, int e) {
    const bool ok = platform::ImageView::init();
    if (ok) loadTexture("connecting_line.png", TextureResType::Plist);

    setPosition((cornerA + cornerB) / 2);
    // Each following side turns 60 degrees less: side 0 stands at 30, side 2 at -90, side 5 at
    // -270.
    setRotation(30.0f - 60.0f * static_cast<float>(e));
    setOpacity(0);
    setColor(kUndrawnColor);

    // Across the line's middle and wider than the line is thick, so a fingertip inside either
    // hexagon near the side still finds it.
    const platform::Size line = getImageSize();
    platform::Ref<platform::ImageView> area = platform::ImageView::create("square.png", TextureResType::Plist);
    if (area) {
        area->setScale9Enabled(true);
        area->ignoreContentAdaptWithSize(false);
        // Width and height trade places: a 20 by 100 image would give an area 90 wide and 26 high.
        area->setContentSize(platform::Size(0.9f * line.height, 1.3f * line.width));
        area->setAnchorPoint(platform::Vec2(0.5f, 0.5f));
        area->setNormalizedPosition(platform::Vec2(0.5f, 0.5f));
        area->addClickEventListener([this](platform::Widget* sender) { onTouchInvisTouchArea(sender); });
        area->setColor(platform::Color3B::black());
        area->setName(kTouchAreaName);
        area->setOpacity(0);
        addChild(area.get());
    }

    // Comes after addChild, because the override looks the area up among the children; earlier it
    // would reach the line image alone.
    setTouchEnabled(true);
    return ok;
}

std::vector<HexCoordinate> ConnectingEdge::getSharedHexCoordinates() const { return sharedHexCoordinates; }

void ConnectingEdge::setSharedHexCoordinates(std::vector<HexCoordinate> hexes) {
    sharedHexCoordinates = std::move(hexes);
}

bool ConnectingEdge::getIsBotMissedToFillHex() const { return isBotMissedToFillHex; }

void ConnectingEdge::setIsBotMissedToFillHex(bool missed) { isBotMissedToFillHex = missed; }

void ConnectingEdge::setTouchEnabled(bool enabled) {
    platform::ImageView::setTouchEnabled(enabled);
    if (auto* area = dynamic_cast<platform::Widget*>(getChildByName(kTouchAreaName))) {
        area->setTouchEnabled(enabled);
    }
}

void ConnectingEdge::onTouchInvisTouchArea(platform::Node* sender) {
    // The sender is the touch area, so its parent is this edge.
    if (touchCallback && sender) touchCallback(sender->getParent());
}
