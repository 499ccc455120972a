/*
 * Builds the scrolling list of challenges and starts the one that is tapped. init() reads the
 * catalogue size and the stored progress, then has addRow() make a button per challenge, tagged
 * with its index. onClick() finds the challenge by that tag, and relayout() works out the row's
 * place from it. Heights are counted down from the top of the scrolled content, so contentHeight()
 * and the row formula in init() and relayout() have to agree. The lock marks are drawn once, while
 * onClick() asks ChallengeManager for the progress again at each tap on a row.
 */
#include "challenges/ChallengesScene.h"

#include <cstdio>

#include "app/services/Navigation.h"
#include "app/services/SoundManager.h"
#include "board/shared/PlayerArea.h"
#include "challenges/ChallengeLockedPopup.h"
#include "challenges/ChallengeManager.h"
#include "platform/actions/Actions.h"
#include "platform/render/Sprite.h"
#include "platform/ui/ScrollView.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {

// The disc colour of a bot's seat: bot k sits in seat k + 1.
Color3B botSeatColor(int bot) { return Color3B::fromPacked(GameManager::getPlayerColor(bot + 1, true)); }
// Out of 255, so an empty seat keeps a little under a quarter of its opacity.
constexpr uint8_t kEmptySeatOpacity = 60;
constexpr float kSmallCircleScale = 0.7f;
// How far under its final place a row starts. addRow() subtracts it and the entry move adds it
// back, so both have to use the same value.
constexpr float kEntryDrop = 50;

// The bot's picture standing on the bottom of its circle.
void addBotPicture(Sprite* circle, int difficulty) {
    if (Sprite* bot = PlayerArea::addSeatAvatar(circle, PlayerType::Bot, difficulty)) bot->setName("bot");
}

}  // namespace

// Gives null when init() fails; the local Ref then lets go of the half-built scene.
Ref<ChallengesScene> ChallengesScene::createScene() {
    Ref<ChallengesScene> scene(new ChallengesScene());
    if (!scene->init()) return nullptr;
    scene->setTag(Navigation::sceneTag(Navigation::Screen::Challenges));
    return scene;
}

bool ChallengesScene::init() {
    if (!BaseScene::init()) return false;
    addTopBarButtons();
    ChallengeManager* challenges = ChallengeManager::getInstance();
    const int count = challenges->getTotalChallenges();

    // The bar is the top of the list and scrolls away with it.
    scrollView = addScrollingPage(contentHeight());
    // addRow() and relayout() use the scroll view without testing it, so the scene must not exist
    // without one.
    if (!scrollView) return false;
    scrollView->setName("challenges");
    // Read back from the view instead of taken from contentHeight(), because on a tall screen the
    // container can be higher than the list needs.
    const float top = scrollView->getInnerContainerSize().height;

    addTopBarTitle("CHALLENGES", "trophy.png");

    // Rows hang from the top of the content, however much taller than the list the view is.
    const int lastUnlocked = challenges->getLastChallengeUnlocked();
    // y is a row's centre: row 0 lies 90 under the bar, row 1 270, row i 90 + 180 * i.
    float y = top - topBarHeight - kRowHeight / 2;
    for (int i = 0; i < count; ++i, y -= kRowHeight) addRow(i, lastUnlocked, y);
    return true;
}

float ChallengesScene::contentHeight() const {
    // Ten challenges need 1800 for their rows, plus the bar and the bottom margin; an empty
    // catalogue leaves just those two.
    return bottomMargin + topBarHeight + static_cast<float>(ChallengeManager::getInstance()->getTotalChallenges()) * kRowHeight;
}

void ChallengesScene::relayout() {
    refitScrollingPage(scrollView, contentHeight());
    const float top = scrollView->getInnerContainerSize().height;
    // The container also holds children that are not rows, so rows are picked by name. Their
    // number comes from the tag and not from their place among the children, as rows are added
    // with falling z-orders. A row still in its entry animation is stopped first, or its relative
    // move would go on shifting the new position; its opacity is then set by hand because the fade
    // was cut short.
    for (const Ref<Node>& row : scrollView->getInnerContainer()->getChildren()) {
        if (row->getName() != "story") continue;
        row->stopAllActions();
        row->setOpacity(255);
        row->setPositionY(top - topBarHeight - kRowHeight / 2 - static_cast<float>(row->getTag()) * kRowHeight);
    }
}

// Builds one row and leaves it animating towards y. The children are placed in the row's own
// coordinates, from 0 to 700 across and 0 to 180 up, either directly or as a fraction of its size.
void ChallengesScene::addRow(int index, int lastUnlocked, float y) {
    ChallengeManager* challenges = ChallengeManager::getInstance();
    const Color3B textColor = GameManager::getThemeForegroundColor(colorTheme);

    Ref<CButton> row = CButton::create("square.png", GameManager::getThemeBackgroundColor(colorTheme).packed());
    if (!row) return;
    row->setScale9Enabled(true);
    row->setContentSize(Size(kRowWidth, kRowHeight));
    row->setPosition(visibleSize.width / 2, y);
    row->setOverStateScale(1.05f);
    row->setCascadeOpacityEnabled(true);
    row->addClickListener([this](Node* sender) { onClick(sender); }, "story");
    row->setTag(index);
    // Each row draws over the one below it, so its divider along their shared edge stays in
    // sight; all stay under the top bar, and, being ordered within the list only, under a popup.
    scrollView->addChild(row, -1 - index);

    const int bots = challenges->getBotsCount(index);
    Ref<Sprite> first = Sprite::createWithSpriteFrameName("ellipse.png");
    if (first) {
        first->setName("seat-1");
        first->setColor(botSeatColor(0));
        // Lets the row's fade pass through the circle to the picture standing in it.
        first->setCascadeOpacityEnabled(true);
        first->setPosition(0.1f * kRowWidth, kRowHeight / 2);
        if (bots > 0) addBotPicture(first, challenges->getDifficulty(index, 0));
        row->addChild(first);
    }

    char text[32];
    // Indexes count from 0 and the shown numbers from 1, so index 0 reads "CHALLENGE 1".
    std::snprintf(text, sizeof text, "CHALLENGE %d", index + 1);
    Ref<CLabel> number = CLabel::create(text, 32, fonts::kBold);
    number->setName("number");
    number->setAlignment(TextHAlignment::Left);
    number->setAnchorPoint(Vec2(0, 0.5f));
    number->setColor(textColor);
    number->setNormalizedPosition(Vec2(0.25f, 0.78f));
    row->addChild(number);

    const GridSize size = challenges->getGridSize(index);
    // Rows come first here, while the catalogue's "grid-size" gives columns first: an entry of [5,
    // 7] shows as "7 x 5".
    std::snprintf(text, sizeof text, "%d x %d", size.rows, size.cols);
    Ref<CLabel> board = CLabel::create(text, 30, fonts::kRegular);
    board->setName("board-size");
    board->setAlignment(TextHAlignment::Left);
    board->setAnchorPoint(Vec2(0, 0.5f));
    board->setColor(textColor);
    board->setNormalizedPosition(Vec2(0.7f, 0.5f));
    row->addChild(board);

    // With lastUnlocked 2, rows 0 to 2 get the arrow and row 3 onwards the lock.
    const bool locked = lastUnlocked < index;
    if (Ref<Sprite> mark = Sprite::createWithSpriteFrameName(locked ? "lock.png" : "right_arrow.png")) {
        mark->setName(locked ? "lock" : "arrow");
        mark->setColor(textColor);
        mark->setNormalizedPosition(Vec2(0.96f, 0.5f));
        row->addChild(mark);
    }

    // Seats 2 and 3 in small circles under the number; an empty seat shows faintly.
    float x = 0.25f * kRowWidth;
    // Starts at 1 because bot 0 already has the large circle; k = 1 becomes "seat-2".
    for (int k = 1; k < ChallengeManager::kMaxBots; ++k) {
        Ref<Sprite> circle = Sprite::createWithSpriteFrameName("ellipse.png");
        if (!circle) break;
        circle->setName("seat-" + std::to_string(k + 1));
        circle->setAnchorPoint(Vec2(0, 0.5f));
        circle->setScale(kSmallCircleScale);
        circle->setCascadeOpacityEnabled(true);
        circle->setColor(botSeatColor(k));
        circle->setPosition(x, 63);
        if (k < bots)
            addBotPicture(circle, challenges->getDifficulty(index, k));
        else
            circle->setOpacity(kEmptySeatOpacity);
        row->addChild(circle);
        // The anchor is the circle's left edge and the bounding box counts its scale, so the next
        // circle starts 20 past the drawn edge.
        x = circle->getBoundingBox().getMaxX() + 20;
    }

    if (Ref<Sprite> divider = Sprite::createWithSpriteFrameName("list_divider.png")) {
        divider->setColor(colorTheme == ColorTheme::Dark ? Color3B::white() : Color3B::black());
        divider->setOpacity(70);
        divider->setPosition(kRowWidth / 2, 0);
        row->addChild(divider, 1);
    }

    // Every row rises into place and fades in together.
    row->setPositionY(y - kEntryDrop);
    // Starts invisible; since the row cascades its opacity, its contents fade in with it.
    row->setOpacity(0);
    row->runAction(Sequence::create({
        DelayTime::create(0.1f),
        Spawn::create({MoveBy::create(0.2f, Vec2(0, kEntryDrop)), FadeTo::create(0.2f, 255)}),
    }));
}

void ChallengesScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    const std::string& name = sender->getName();
    if (name == "back") {
        onActionBack();
    } else if (name == "story") {
        const int index = sender->getTag();
        ChallengeManager* challenges = ChallengeManager::getInstance();
        if (!challenges->isChallenge(index)) return;
        // A locked row returns here, before the click sound and the start of the match.
        if (challenges->getLastChallengeUnlocked() < index) {
            if (Ref<ChallengeLockedPopup> popup = ChallengeLockedPopup::createPopup(this, index)) popup->show();
            return;
        }
        SoundManager::getInstance()->playSound("click.mp3");
        startGame(challenges->getGameConfig(index));
    } else {
        BaseScene::onClick(sender);
    }
}

void ChallengesScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    Navigation::go(Navigation::Screen::Home);
}

void ChallengesScene::startGame(const GameConfig& config) { Navigation::startMatch(config); }

void ChallengesScene::onNewCustomEvent(const std::string&) {}
