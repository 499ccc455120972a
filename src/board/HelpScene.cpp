/*
 * Lays out a scrolling page of text and buttons, with a small board that plays by itself in the
 * middle of it. The sample runs as a chain of timed callbacks: build the board, choose an edge,
 * draw it, apply the move, wait, choose again, and after the last move pause, reset and start
 * over. Each link schedules the next one, so a link that returns early brings the sample to rest.
 * The match state lives in the board view, while currentPlayer says whose colours and score the
 * next move uses. A first visit changes both the top bar and where back leads.
 */
#include "board/HelpScene.h"

#include "app/services/Navigation.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SharedRandom.h"
#include "app/services/SoundManager.h"
#include "board/shared/ConnectingEdge.h"
#include "board/core/BotChoice.h"
#include "board/core/MatchState.h"
#include "challenges/ChallengeManager.h"
#include "platform/actions/Actions.h"
#include "platform/ui/ScrollView.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

// The pieces join into one string, so the space or the blank line at the end of a piece is what
// separates it from the next.
const char* const HelpScene::kRulesText =
    "In order to close a hexagon you have to connect the dots horizontally or diagonally.\n\n"
    "Link two dots by touching between them. Doing so, you draw segments of a hexagon. When you place the 6th "
    "segment of a hexagon, that hexagon becomes yours and is filled with your own color (regardless of which "
    "player had drawn the other segments of that hexagon).\n\n"
    "You play in turns with your opponent, but whenever a player gains a hexagon bot/he/she can continue to "
    "play.\n\n"
    "The game ends when there are no more dots to link. The player who earns the most hexagon wins.";

namespace {

const char* const kDemoMoveKey = "demo_move";
const char* const kNextDemoMoveKey = "next_demo_move";
const char* const kReplayKey = "demo_replay";

// A fixed height, not measured from the contents. The elements hang down from the top, so longer
// texts need a larger value here or they run past the bottom of the page.
constexpr float kPageHeight = 1600;
// The layer's height before scaling. The sample formulas in BoardGeometry work with the same 200,
// so the two change together.
constexpr float kSampleHeight = 200;
constexpr float kFirstMoveDelay = 1.0f;
// Counted from the moment the previous move was applied.
constexpr float kMoveInterval = 0.5f;
constexpr float kReplayDelay = 2.0f;

}  // namespace

Ref<HelpScene> HelpScene::createScene() {
    Ref<HelpScene> scene(new HelpScene());
    if (!scene->init()) return nullptr;
    scene->setTag(Navigation::sceneTag(Navigation::Screen::Help));
    return scene;
}

HelpScene::HelpScene() = default;
HelpScene::~HelpScene() = default;

bool HelpScene::init() {
    if (!BaseScene::init()) return false;
    addTopBarButtons();
    for (int seat = 0; seat < 2; ++seat) {
        Player p;
        p.index = seat;
        p.type = PlayerType::Bot;
        p.color = GameManager::getPlayerColor(seat, false);
        p.ellipseColor = p.color;
        p.inkColor = GameManager::getPlayerInkColor(seat, colorTheme);
        players.push_back(p);
    }
    // Taken only after both players are in the vector: a push_back may move the elements and leave
    // the pointer dangling. For the same reason nothing may be added to players later.
    currentPlayer = &players[0];
    // The page scrolls under the bar, which keeps the way back in reach.
    scrollView = addPageBelowTopBar(kPageHeight + bottomMargin);
    if (!scrollView) return false;
    scrollView->setName("page");
    buildPage();
    // Has to follow buildPage, which creates the board that the sample is built on.
    showPuzzleSample();
    return true;
}

// The vertical anchor also chooses the style: exactly 0.5 makes a heading of size 40 whose centre
// is at y, any other value a body text of size 34, here hung by its top edge. A maxWidth of 0
// leaves the line unwrapped.
Node* HelpScene::addText(const char* text, const char* font, Vec2 anchor, float y, float maxWidth) {
    const bool heading = anchor.y == 0.5f;
    Ref<CLabel> label = CLabel::create(text, heading ? 40 : 34, font);
    label->setColor(GameManager::getThemeForegroundColor(colorTheme));
    if (maxWidth > 0) {
        label->setMaxLineWidth(maxWidth);
        label->setAlignment(TextHAlignment::Center);
    }
    label->setAnchorPoint(anchor);
    label->setPosition(visibleSize.width / 2, y);
    scrollView->addChild(label);
    return label;
}

// Null when the button cannot be made, and then nothing is added to the page; a caller that hangs
// something below it has to allow for that. The name is what onClick compares to choose the
// action.
Node* HelpScene::addButton(const char* name, float width, float height, const char* text, float textX,
                           const char* icon, float iconX, float y) {
    Ref<CButton> button = createWideButton(kSlateButton, width, height);
    if (!button) return nullptr;
    button->setPosition(visibleSize.width / 2, y);
    button->addText(text, 0xFFFFFF, 32, fonts::kExtraBold, Vec2(textX, 0.5f), Vec2(0, 0.5f),
                    TextHAlignment::Left);
    button->addIcon(icon, 0xFFFFFF, Vec2(iconX, 0.5f), Vec2(0, 0.5f));
    button->addClickListener([this](Node* sender) { onClick(sender); }, name);
    scrollView->addChild(button);
    return button;
}

void HelpScene::buildPage() {
    const float w = visibleSize.width;
    Ref<CLabel> title = CLabel::create("HOW TO PLAY", 54, fonts::kExtraBold);
    title->setName("title");
    title->setColor(GameManager::getThemeForegroundColor(colorTheme));
    title->setPosition(w / 2, getTopBarItemY());
    topBar->addChild(title);
    // The title is hidden rather than left out, so the node named "title" exists on every visit.
    if (backStartsFirstChallenge()) {
        // The first visit's back leads on, not back: say where.
        title->setVisible(false);
        Ref<CLabel> next = CLabel::create("PLAY YOUR FIRST CHALLENGE", 36, fonts::kExtraBold);
        next->setName("back-to");
        next->setColor(GameManager::getThemeForegroundColor(colorTheme));
        next->setAnchorPoint(Vec2(0, 0.5f));
        next->setPosition(140, getTopBarItemY());
        topBar->addChild(next);
    }

    // Each element hangs a fixed distance below the one before it.
    const auto bottom = [](const Node* node) { return node->getBoundingBox().getMinY(); };
    const Vec2 middle(0.5f, 0.5f), middleTop(0.5f, 1);
    const char* bold = fonts::kBold;
    const char* regular = fonts::kRegular;

    Node* goal = addText("GOAL", bold, middle, scrollView->getInnerContainerSize().height - 30);
    Node* goalText = addText("Close more hexagons than your opponent!", regular, middleTop, bottom(goal) - 10);

    // GridSize is filled with columns first, while HexCoordinate takes the row first. All are
    // plain integers, so a swapped pair would still compile.
    board = std::make_unique<BoardView>(colorTheme, GridSize{cols, rows}, static_cast<int>(players.size()),
                                        BoardLayout{w, BoardGeometry::helpSampleBaseY(rows)});
    board->setSoundEnabled(false);  // the sample plays silently beside the player's reading
    boardLayer = board->getLayer();
    boardLayer->setContentSize(Size(w, kSampleHeight));
    boardLayer->setAnchorPoint(middleTop);
    boardLayer->setPosition(w / 2, bottom(goalText) - 125);
    // With 2 rows the scale is 200 / 360, about 0.56, so the 200 high layer takes up about 111 on
    // the page. The next heading hangs from this scaled bounding box, so the scale must be set
    // before it is placed.
    boardLayer->setScale(BoardGeometry::helpSampleScale(rows));
    scrollView->addChild(boardLayer);

    Node* rules = addText("RULES", bold, middle, bottom(boardLayer) - 80);
    Node* rulesText = addText(kRulesText, regular, middleTop, bottom(rules) - 10, w - 150);
    rulesText->setName("rules");
    Node* support = addText("SUPPORT", bold, middle, bottom(rulesText) - 80);
    Node* supportText = addText("Got a problem, a suggestion, anything you want to share with us? ", regular,
                                middleTop, bottom(support) - 10, w - 150);
    Node* contact = addButton("contact_support", 390, 100, "CONTACT SUPPORT", 0.25f, "message.png", 0.08f,
                              bottom(supportText) - 70);
    // Without the contact button, credits keeps its place: 120 is the 70 down to the missing
    // button's centre plus half of its height of 100.
    addButton("credits", 240, 90, "CREDITS", 0.36f, "info.png", 0.1f,
              (contact ? bottom(contact) : bottom(supportText) - 120) - 70);
}

// ---------------------------------------------------------------------------------------------
// The sample

void HelpScene::showPuzzleSample() {
    board->build(nullptr);  // no tap handler: the sample plays itself
    runAction(Sequence::create({
        DelayTime::create(kFirstMoveDelay),
        CallFunc::create([this] { chooseConnectingEdgeLogic(); }),
    }));
}

void HelpScene::chooseConnectingEdgeLogic() {
    MatchState& match = board->getMatch();
    const int id = BotChoice::findDemoEdge(match, GameRandom::shared());
    // The edges show the demonstration player's memory of the chances it let pass.
    for (ConnectingEdge* edge : board->getUndrawnEdges())
        edge->setIsBotMissedToFillHex(match.isBotMissedToFillHex(edge->getEdgeId()));
    // The marks above are copied after the choice and before the drawing, so the edges show the
    // match as the choice left it.
    onSelectConnectingEdge(board->getEdgeById(id));
}

// Puts the drawing into a scheduler callback with no delay, so it does not run inside the choice.
// A null edge schedules nothing and ends the chain.
void HelpScene::onSelectConnectingEdge(ConnectingEdge* edge) {
    if (!edge) return;
    scheduleOnce(
        [this, edge](float) {
            drawSelectedEdge(edge);
            onEdgeDrawn(edge);
        },
        0, kDemoMoveKey);
}

// The edge is drawn in the player's ink colour, which depends on the theme; the plain player
// colour goes to applyMove instead.
void HelpScene::drawSelectedEdge(ConnectingEdge* edge) {
    board->drawEdge(edge, Color3B::fromPacked(currentPlayer->inkColor));
}

// Applies the move for the player who drew it, and only then passes the turn. The next seat comes
// from the result, so a player who moves again needs no case of their own here.
void HelpScene::onEdgeDrawn(ConnectingEdge* edge) {
    const MoveResult result = board->applyMove(edge, Color3B::fromPacked(currentPlayer->color), currentPlayer->score);
    if (!result.accepted) return;
    if (result.matchOver) {
        handleGameCompleted();
        return;
    }
    currentPlayer = &players[static_cast<size_t>(result.nextPlayer)];
    scheduleOnce([this](float) { chooseConnectingEdgeLogic(); }, kMoveInterval, kNextDemoMoveKey);
}

// The full board stays in view for 2 seconds. The reset, the zeroed scores and the return to the
// first seat come before the new sample, whose own delay adds 1 second, so 3 seconds pass between
// two matches.
void HelpScene::handleGameCompleted() {
    scheduleOnce(
        [this](float) {
            ++samplesPlayed;
            board->reset();
            for (Player& p : players) p.score = 0;
            currentPlayer = &players[0];
            showPuzzleSample();
        },
        kReplayDelay, kReplayKey);
}

// ---------------------------------------------------------------------------------------------
// Buttons and back

void HelpScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    const std::string& name = sender->getName();
    // No click sound here, since onActionBack plays it for this button as well.
    if (name == "back") {
        onActionBack();
    } else if (name == "contact_support") {
        SoundManager::getInstance()->playSound("click.mp3");
        PCContactSupport();
    } else if (name == "credits") {
        SoundManager::getInstance()->playSound("click.mp3");
        Navigation::go(Navigation::Screen::Credits);
    } else {
        BaseScene::onClick(sender);
    }
}

// True only when all three hold: first session, home screen entered once, and at least one
// challenge to start. The top bar text and the back action both ask here, so what is announced and
// what happens follow one rule.
bool HelpScene::backStartsFirstChallenge() {
    // The very first visit, pushed by the very first home screen.
    GameManager* manager = GameManager::getInstance();
    return manager->getUserSession() == 1 && manager->getHomeScreenEnterCount() == 1 &&
           ChallengeManager::getInstance()->getTotalChallenges() > 0;
}

void HelpScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    // The first visit goes straight on to challenge 1; without any challenge to start, back
    // simply returns.
    if (backStartsFirstChallenge() && Navigation::startChallenge(0)) return;
    Navigation::back();
}

// Uses the same sum as init, so a changed bottom margin is taken into the page height.
void HelpScene::relayout() { refitScrollingPage(scrollView, kPageHeight + bottomMargin); }

void HelpScene::onNewCustomEvent(const std::string&) {}
