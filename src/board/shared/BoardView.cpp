/*
 * Shows a board as sprites on one layer and keeps them in step with a MatchState. The geometry
 * gives positions and ids, build creates the nodes, and the match holds the rules. Edges and
 * hexagons are found by the same ids and indices the match uses. applyMove and prefillEdge change
 * the match, while drawEdge, awardHex, undrawEdge and takeBackHex only animate, so a caller has to
 * pair the line's animation or a take-back with the matching change of the rules. build must come
 * before any of these, and again after reset.
 */
#include "board/shared/BoardView.h"

#include <algorithm>

#include "app/screen/BaseScene.h"
#include "app/services/SharedRandom.h"
#include "app/services/SoundManager.h"
#include "board/shared/ConnectingEdge.h"
#include "board/shared/PlayerArea.h"
#include "board/core/BoardGeometry.h"
#include "board/core/MatchState.h"
#include "platform/actions/Actions.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"
#include "ui/CLabel.h"

using namespace platform;

namespace {

Vec2 toVec(BoardPoint p) { return Vec2(p.x, p.y); }

// A freshly drawn line shows in this colour for a moment before it takes its drawer's.
Color3B flashColor(ColorTheme theme) {
    return theme == ColorTheme::Dark ? Color3B(252, 255, 245) : Color3B(25, 52, 65);
}
Color3B guideLineColor(ColorTheme theme) {
    return theme == ColorTheme::Dark ? Color3B(62, 96, 111) : Color3B(145, 170, 157);
}

// Dots and guide lines appear one by one: each waits 0.2 to 1.0 s, then fades in over 0.2 s.
void fadeInLater(Node* node) {
    const float u = GameRandom::unitFloat();
    node->setOpacity(0);
    node->runAction(Sequence::create({DelayTime::create(0.2f + 0.8f * u), FadeIn::create(0.2f)}));
}

// Takes back and hint pulses run fast: a person taps undo several times in a row.
constexpr float kTakeBackTime = 0.15f;
constexpr float kPulseHalf = 0.25f;
// Lets stopPulse find the hint pulse among an edge's other actions.
constexpr int kPulseTag = 0x48494e54;

Vec2 corner(Vec2 centre, int k) { return toVec(BoardGeometry::getHexCorner(BoardPoint{centre.x, centre.y}, k)); }

}  // namespace

BoardView::BoardView(ColorTheme theme_, GridSize size, int playerCount_, BoardLayout layout)
    : theme(theme_), playerCount(playerCount_) {
    // The match copies its sizes and edge-to-hexagon table from the geometry, so the geometry is
    // made first.
    geometry = std::make_unique<BoardGeometry>(size, layout);
    match = std::make_unique<MatchState>(*geometry, playerCount);
    Ref<Layer> board = Layer::create();
    layer = board;
    layer->setName("board");
    // The layer lives as long as the view, whoever its parent is.
    layer->retain();
}

BoardView::BoardView(BaseScene& screen, GridSize size, int playerCount_, float topLimit)
    : BoardView(screen.getColorTheme(), size, playerCount_, BoardLayout{screen.getVisibleSize().width, 90}) {
    fitInto(screen, topLimit);
    screen.getLayer()->addChild(layer);
}

void BoardView::fitInto(const BaseScene& screen, float topLimit) {
    const Size visible = screen.getVisibleSize();
    const BoardFit fit = BoardGeometry::fitBoard(geometry->size(), visible.width, visible.height,
                                                 screen.getTopBarHeight(), screen.getBottomMargin(),
                                                 screen.getScreenHeightType(), topLimit);
    // Only the layer is sized, placed and scaled; its children keep the coordinates the geometry
    // gave them.
    layer->setContentSize(Size(fit.layerWidth, fit.layerHeight));
    layer->setAnchorPoint(Vec2(0.5f, 0.5f));
    layer->setPosition(fit.x, fit.y);
    layer->setScale(fit.scale);
}

BoardView::~BoardView() { layer->release(); }

// The lists are emptied along with the nodes they refer to. The new match starts without prefilled
// edges, history or bot memory, with seat 0 to move and all hints back. The geometry is kept.
void BoardView::reset() {
    hexSprites.clear();
    undrawnEdges.clear();
    edgesById.clear();
    layer->removeAllChildren(true);
    match = std::make_unique<MatchState>(*geometry, playerCount);
}

// Expects an empty view, because the sprite and edge lists are appended to; a second call needs
// reset first. Hexagons are added row by row, and their position in hexSprites later serves as the
// hexagon index.
void BoardView::build(const TapHandler& onTap) {
    const Color3B hexColor = GameManager::getThemeBackgroundColor(theme);
    // Sized up front because generateEdges stores by id.
    edgesById.assign(static_cast<size_t>(geometry->edgeCount()), nullptr);
    undrawnEdges.reserve(static_cast<size_t>(geometry->edgeCount()));
    for (int r = 0; r < geometry->rows(); ++r) {
        for (int c = 0; c < geometry->cols(); ++c) {
            const HexCoordinate hex{r, c};
            const Vec2 centre = toVec(geometry->hexCentre(hex));
            Ref<Sprite> sprite = Sprite::createWithSpriteFrameName("hexa.png");
            sprite->setPosition(centre);
            sprite->setScale(0.7f);
            sprite->setColor(hexColor);
            layer->addChild(sprite, 0);
            hexSprites.push_back(sprite);

            const std::vector<bool> flags = geometry->getDotsDrawInfo(hex);
            generateDots(centre, flags);
            generateEdges(hex, centre, flags, onTap);
        }
    }
}

void BoardView::generateDots(Vec2 centre, const std::vector<bool>& flags) {
    const Color3B color = GameManager::getThemeForegroundColor(theme);
    for (int k = 0; k < 6; ++k) {
        if (!flags[static_cast<size_t>(k)]) continue;
        Ref<Sprite> dot = Sprite::createWithSpriteFrameName("dot.png");
        dot->setPosition(corner(centre, k));
        dot->setScale(0.7f);
        dot->setColor(color);
        fadeInLater(dot);
        layer->addChild(dot, 1);
    }
}

void BoardView::generateEdges(HexCoordinate hex, Vec2 centre, const std::vector<bool>& flags,
                              const TapHandler& onTap) {
    const Color3B lineColor = guideLineColor(theme);
    const int hexIndex = geometry->hexIndex(hex);
    for (int e = 0; e < 6; ++e) {
        // Neighbours share a side, so only the hexagon that owns it creates its nodes. The id
        // comes from the geometry, which is what lets a tapped edge be passed straight to the
        // match.
        if (!BoardGeometry::ownsSide(flags, e)) continue;
        const BoardEdge& data = geometry->edge(geometry->sideEdgeId(hexIndex, e));
        const Vec2 a = corner(centre, e);
        // The last side closes the ring: side 5 runs from corner 5 to corner 0.
        const Vec2 b = corner(centre, (e + 1) % 6);

        Ref<Sprite> guide = Sprite::createWithSpriteFrameName("dot_line.png");
        guide->setPosition((a + b) / 2);
        guide->setRotation(data.rotation);
        guide->setColor(lineColor);
        fadeInLater(guide);
        layer->addChild(guide, -1);

        Ref<ConnectingEdge> edge = ConnectingEdge::create(a, b, e);
        if (!edge) continue;
        edge->setEdgeId(data.id);
        edge->setName("edge-" + std::to_string(data.id));
        if (onTap) {
            // The handler is copied into the listener, since the reference may not outlive this
            // call.
            edge->addClickEventListener([onTap](Widget* sender) { onTap(sender); });
            edge->touchCallback = onTap;
        } else {
            edge->setTouchEnabled(false);
        }
        layer->addChild(edge, 0);
        undrawnEdges.push_back(edge);
        edge->setSharedHexCoordinates(data.sharedHexes);
        edgesById[static_cast<size_t>(data.id)] = edge;
    }
}

// Returns null for an unknown id, and for every id before build has run.
ConnectingEdge* BoardView::getEdgeById(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= edgesById.size()) return nullptr;
    return edgesById[static_cast<size_t>(id)];
}

void BoardView::forgetUndrawn(ConnectingEdge* edge) {
    edge->setTouchEnabled(false);
    undrawnEdges.erase(std::remove(undrawnEdges.begin(), undrawnEdges.end(), edge), undrawnEdges.end());
}

// Only shows the line; applyMove is what tells the match. With a flash the line grows and settles
// in 0.3 s, holds the flash colour for 1 s and turns to the drawer's colour over 0.2 s, 1.5 s in
// all.
void BoardView::drawEdge(ConnectingEdge* edge, Color3B color, bool flash) {
    if (soundEnabled) SoundManager::getInstance()->playSound("connect.mp3");
    edge->setOpacity(255);
    edge->setColor(flash ? flashColor(theme) : color);
    edge->setScaleX(0);
    std::vector<Ref<FiniteTimeAction>> steps = {ScaleTo::create(0.2f, 1.3f, 1.0f), ScaleTo::create(0.1f, 1.0f)};
    if (flash) {
        steps.push_back(DelayTime::create(1.0f));
        steps.push_back(TintTo::create(0.2f, color));
    }
    edge->runAction(Sequence::create(steps));
    forgetUndrawn(edge);
}

void BoardView::awardHex(int hexIndex, Color3B color) {
    if (soundEnabled) SoundManager::getInstance()->playSound("connect_reward.mp3");
    if (hexIndex < 0 || static_cast<size_t>(hexIndex) >= hexSprites.size()) return;
    Sprite* hex = hexSprites[static_cast<size_t>(hexIndex)];
    hex->setScale(0.5f);
    hex->setColor(color);
    hex->runAction(Sequence::create({ScaleTo::create(0.1f, 1.0f), ScaleTo::create(0.1f, 0.9f)}));
}

// A rejected move leaves the score and the nodes untouched. The line itself is not drawn here.
MoveResult BoardView::applyMove(ConnectingEdge* edge, Color3B color, int& score, const SeatNodes& seat) {
    const MoveResult result = match->drawEdge(edge->getEdgeId());
    if (!result.accepted) return result;
    for (int i = 0; i < result.completedCount; ++i) {
        awardHex(result.completedHexes[static_cast<size_t>(i)], color);
        // The match has already counted the whole move, so a move that wins two hexagons from a
        // score of 4 shows 6 on both passes.
        score = match->score(result.mover);
        if (seat.scoreLabel) seat.scoreLabel->setString(std::to_string(score));
        if (seat.disc) PlayerArea::pulseDisc(seat.disc, seat.discScale);
    }
    return result;
}

MoveResult BoardView::applyMove(ConnectingEdge* edge, Color3B color, int& score) {
    return applyMove(edge, color, score, SeatNodes());
}

// Changes the view only; the match takes its move back separately. Running actions are stopped
// first, or a late flash tint or stretch would go on during the fade, and the width is restored in
// case the line was caught half grown.
void BoardView::undrawEdge(ConnectingEdge* edge) {
    edge->stopAllActions();
    edge->setScaleX(1);
    edge->runAction(FadeTo::create(kTakeBackTime, 0));
    edge->setTouchEnabled(true);
    // Back into creation order, which is id order.
    const auto at = std::lower_bound(undrawnEdges.begin(), undrawnEdges.end(), edge,
                                     [](const ConnectingEdge* a, const ConnectingEdge* b) {
                                         return a->getEdgeId() < b->getEdgeId();
                                     });
    // The test for the edge itself keeps a repeated call from listing it twice. With 2, 5 and 9 in
    // the list, edge 7 goes in before 9.
    if (at == undrawnEdges.end() || *at != edge) undrawnEdges.insert(at, edge);
}

void BoardView::takeBackHex(int hexIndex) {
    if (hexIndex < 0 || static_cast<size_t>(hexIndex) >= hexSprites.size()) return;
    Sprite* hex = hexSprites[static_cast<size_t>(hexIndex)];
    const Color3B unwon = GameManager::getThemeBackgroundColor(theme);
    // An award animation still running would fight the shrinking over the scale.
    hex->stopAllActions();
    hex->runAction(Sequence::create({
        ScaleTo::create(kTakeBackTime, 0),
        CallFunc::create([hex, unwon] {
            // The colour and resting size change only once the sprite has shrunk to nothing, so
            // the winner's colour does not switch in full view.
            hex->setColor(unwon);
            hex->setScale(0.7f);
        }),
    }));
}

void BoardView::pulseEdge(ConnectingEdge* edge, Color3B color) {
    // Clears an earlier pulse, so that two hints on one edge do not run over each other.
    stopPulse(edge);
    edge->setColor(color);
    edge->setOpacity(0);
    // Three rounds of 0.5 s end at opacity 0, which leaves the undrawn line invisible again.
    Ref<Action> pulse = Repeat::create(
        Sequence::create({FadeTo::create(kPulseHalf, 255), FadeTo::create(kPulseHalf, 0)}), 3);
    pulse->setTag(kPulseTag);
    edge->runAction(pulse);
}

void BoardView::stopPulse(ConnectingEdge* edge) {
    // Without this test the opacity below would hide a line that is already drawn. Stop a pulse
    // before drawEdge, which does not stop running actions itself: the pulse would fade the new
    // line out.
    if (!edge->getActionByTag(kPulseTag)) return;
    edge->stopActionByTag(kPulseTag);
    edge->setOpacity(0);
}

bool BoardView::prefillEdge(int id, Color3B color, Color3B markColor) {
    ConnectingEdge* edge = getEdgeById(id);
    // The edge is looked up before the match is changed, so an id without a node leaves the rules
    // as they were. A repeated id is refused by the match and starts no second animation.
    if (!edge || !match->applyPredrawnEdge(id)) return false;
    edge->setOpacity(255);
    edge->setColor(color);
    edge->setScaleX(0);
    edge->runAction(Sequence::create(
        {DelayTime::create(1.0f), ScaleTo::create(0.2f, 1.3f, 1.0f), ScaleTo::create(0.1f, 1.0f)}));
    forgetUndrawn(edge);

    for (const int hexIndex : match->edgeHexes(id)) {
        // This edge was undrawn until now, so a neutral hexagon beside it has just received its
        // sixth side, and its sprite is set up once.
        if (hexIndex < 0 || match->owner(hexIndex) != MatchState::kNeutral || match->sideCount(hexIndex) != 6)
            continue;
        Sprite* hex = hexSprites[static_cast<size_t>(hexIndex)];
        hex->setScale(0);
        hex->setColor(color);
        Ref<Sprite> mark = Sprite::createWithSpriteFrameName("into.png");
        if (mark) {
            mark->setName("blocked");
            mark->setNormalizedPosition(Vec2(0.5f, 0.5f));
            mark->setScale(0.8f);
            mark->setColor(markColor);
            // As a child of the hexagon, the mark grows with it from scale 0.
            hex->addChild(mark);
        }
        const float u = GameRandom::unitFloat();
        // Starts 1.1 to 1.4 s from now, after the line begins to grow at 1 s, and the random part
        // keeps the hexagons from popping up together.
        hex->runAction(Sequence::create(
            {DelayTime::create(1.1f + u * 0.3f), ScaleTo::create(0.1f, 1.0f), ScaleTo::create(0.1f, 0.9f)}));
    }
    return true;
}
