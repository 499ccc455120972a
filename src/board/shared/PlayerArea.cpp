/*
 * Builds and animates what stands above a match's board: the discs with their faces and scores,
 * and the arrow that marks the turn. A disc has to exist before its avatar and score, since both
 * are placed by its measurements. Heights are worked out downwards: turnArrowTop starts from the
 * seat row, and boardTopLimit takes its result to find where the board must end. The functions
 * keep no state here; nodes go to the parent they are given, and the exit count lives in
 * GameManager.
 */
#include "board/shared/PlayerArea.h"

#include <algorithm>
#include <string>

#include "app/screen/BaseScene.h"
#include "board/core/Difficulty.h"
#include "platform/actions/Actions.h"
#include "platform/render/FrameDrawing.h"
#include "platform/render/Sprite.h"
#include "platform/render/SpriteFrameCache.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace PlayerArea {

namespace {
const char* const kScoreFont = fonts::kDigits;
const Color3B kAvatarColor(252, 255, 245);
}

void addMatchTopBar(BaseScene& screen) {
    screen.addTopBarButtons();
    if (screen.getScreenHeightType() <= 2) return;
    if (Ref<Sprite> logo = Sprite::create("pngFiles/logo_small.png")) {
        logo->setPosition(screen.getVisibleSize().width / 2, screen.getTopBarItemY());
        logo->setScale(1.45f);
        screen.getTopBar()->addChild(logo);
    }
}

void runIntro(Node* node, unsigned char opacity) {
    node->setOpacity(0);
    // The rise is relative, so the node must already stand at its final place: from y 500 it drops
    // to 400 and climbs back by 100.
    node->setPositionY(node->getPositionY() - kIntroRise);
    node->runAction(Sequence::create({
        DelayTime::create(kIntroDelay),
        Spawn::create({FadeTo::create(kIntroStep, opacity), MoveBy::create(kIntroStep, Vec2(0, kIntroRise))}),
    }));
}

CLabel* addScoreLabel(Node* parent, int seat, const Node& disc, Color3B color) {
    Ref<CLabel> score = CLabel::create("0", 40, kScoreFont);
    score->setName("score-" + std::to_string(seat));
    score->setColor(color);
    // The bounding box is in the coordinates of the disc's parent and includes its scale, so the
    // label lines up when it gets that same parent.
    score->setPosition(disc.getPositionX(), disc.getBoundingBox().getMinY() - kScoreDrop);
    parent->addChild(score);
    return score;
}

float frameHeight(const char* frame) {
    SpriteFrame* f = SpriteFrameCache::getInstance().getSpriteFrameByName(frame);
    return f ? frameSizeInUnits(*f).height : 0;
}

Sprite* addSeatDisc(Node* parent, int seat, const char* frame, Color3B color, Vec2 at, float scale) {
    Ref<Sprite> disc = Sprite::createWithSpriteFrameName(frame);
    disc->setName("seat-" + std::to_string(seat));
    disc->setAnchorPoint(Vec2(0.5f, 0.5f));
    disc->setColor(color);
    disc->setPosition(at);
    disc->setScale(scale);
    disc->setCascadeOpacityEnabled(true);
    parent->addChild(disc);
    return disc;
}

Sprite* addSeatAvatar(Node* disc, PlayerType type, int difficulty) {
    const Size discSize = disc->getContentSize();
    Ref<Sprite> avatar;
    if (type == PlayerType::Bot) {
        avatar = Sprite::createWithSpriteFrameName(Difficulty::botFrameName(difficulty));
        if (!avatar) return nullptr;
        avatar->setAnchorPoint(Vec2(0.5f, 0));
        avatar->setPosition(discSize.width / 2, 6);
    } else {
        avatar = Sprite::createWithSpriteFrameName("emoji_face.png");
        if (!avatar) return nullptr;
        avatar->setAnchorPoint(Vec2(0.5f, 0.5f));
        avatar->setScale(0.8f);
        avatar->setPosition(discSize.width / 2, 0.47f * discSize.height);
    }
    avatar->setColor(kAvatarColor);
    disc->addChild(avatar);
    return avatar;
}

// A row at 1000 with discs 120 high puts the top at 1000 - 60 - 58 = 882.
float turnArrowTop(float seatRowY, float discHeight) { return seatRowY - discHeight / 2 - kTurnArrowDrop; }

float seatRowDrop(const Node& boardLayer, float discTop, float screenHeight) {
    constexpr float kMaxDrop = 60;
    const float below = boardLayer.getBoundingBox().getMinY(), above = screenHeight - discTop;
    // With 100 free under the board and 40 over the discs the drop is 30, which leaves 70 at both
    // ends; 200 and 40 would give 80 and is held at 60. Less room below than above gives a
    // negative half, which becomes 0, so the row is never lifted.
    return std::clamp((below - above) / 2, 0.0f, kMaxDrop);
}

float boardTopLimit(float arrowTop) { return arrowTop - frameHeight("down_arrow.png") - kArrowBoardGap; }

Sprite* addTurnArrow(Node* parent, float x, float top, Color3B color) {
    Ref<Sprite> arrow = Sprite::createWithSpriteFrameName("down_arrow.png");
    arrow->setName("turn-arrow");
    arrow->setColor(color);
    arrow->setAnchorPoint(Vec2(0.5f, 1));
    arrow->setPosition(x, top);
    parent->addChild(arrow);
    return arrow;
}

void slideTurnArrow(Sprite* arrow, float x, Color3B color) {
    arrow->runAction(Spawn::create({
        MoveTo::create(kTurnArrowTravel, Vec2(x, arrow->getPositionY())),
        TintTo::create(kTurnArrowTravel, color),
    }));
}

void pulseDisc(Node* disc, float scale) {
    // The steps go to absolute scales worked out from the argument, not from the disc's present
    // size, so a pulse that starts during another still settles at the given scale.
    disc->runAction(Sequence::create({
        ScaleTo::create(0.06f, scale * 1.1f),
        ScaleTo::create(0.08f, scale * 0.9f),
        ScaleTo::create(0.08f, scale),
    }));
}

void countMatchScreenExit() {
    GameManager* manager = GameManager::getInstance();
    const int exits = manager->getGameScreenExitCount() + 1;
    // From 0 the first exit stores 1; the second counts 2, which is even, and stores 0 again.
    manager->setGameScreenExitCount(exits % 2 == 0 ? 0 : exits);
}

}  // namespace PlayerArea
