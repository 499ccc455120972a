#include "online/MPMatchingScene.h"

#include <cstdio>

#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "online/MPMainScene.h"
#include "online/OnlinePopups.h"
#include "platform/render/Sprite.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {
const char* const kFirstEnterKey = "first-enter";
const char* const kStartGameKey = "start_game";
}  // namespace

Ref<MPMatchingScene> MPMatchingScene::createScene(MPEngine::GameType gameType) {
    Ref<MPMatchingScene> scene(new MPMatchingScene(gameType));
    if (!scene->init()) return nullptr;
    scene->setTag(kSceneTag);
    return scene;
}

bool MPMatchingScene::init() {
    if (!BaseScene::init()) return false;
    const Color3B icon = GameManager::getThemeForegroundColor(colorTheme);
    const float w = visibleSize.width, h = visibleSize.height;

    if (Ref<CButton> back = CButton::create("back.png", icon.packed())) {
        back->setPosition(80, getTopBarItemY());
        back->setOverStateScale(1.05f);
        back->addClickListener([this](Node* sender) { onClick(sender); }, "back");
        topBar->addChild(back);
    }

    Ref<Sprite> disc = Sprite::createWithSpriteFrameName("round_big.png");
    if (!disc) return false;
    opponentDisc = disc;
    opponentDisc->setName("opponent");
    opponentDisc->setColor(icon);
    opponentDisc->setScale(1.75f);
    opponentDisc->setPosition(w / 2, 0.65f * h);
    mainLayer->addChild(opponentDisc);
    Ref<CLabel> question = CLabel::create("?", 84, fonts::kExtraBold);
    question->setColor(icon);
    question->setNormalizedPosition(Vec2(0.5f, 0.5f));
    opponentDisc->addChild(question);

    const float discBottom = opponentDisc->getBoundingBox().getMinY();
    for (int k = 0; k < 3; ++k) {
        Ref<Sprite> dot = Sprite::createWithSpriteFrameName("dot.png");
        if (!dot) continue;
        dot->setName("waiting-dot");
        dot->setScale(1.3f);
        dot->setColor(icon);
        dot->setPosition(w / 2 - 70 + 70.0f * static_cast<float>(k), discBottom - 65);
        OnlinePopupParts::blinkInTurn(dot, k);
        mainLayer->addChild(dot);
    }

    struct Line {
        CLabel** label;
        const char* name;
        float size;
        const char* font;
    };
    float y = discBottom - 150;
    for (const Line& line : {Line{&nameLabel, "name", 40, fonts::kBold},
                             Line{&winsLabel, "wins", 30, fonts::kRegular},
                             Line{&lossesLabel, "losses", 30, fonts::kRegular}}) {
        Ref<CLabel> label = CLabel::create("", line.size, line.font);
        label->setName(line.name);
        label->setColor(icon);
        label->setPosition(w / 2, y);
        mainLayer->addChild(label);
        *line.label = label;
        y = label->getBoundingBox().getMinY() - (line.label == &nameLabel ? 50 : 30);
    }
    return true;
}

MPMatchingScene::~MPMatchingScene() { MPEngine::getInstance()->removeListener(this); }

void MPMatchingScene::onEnter() {
    MPEngine::getInstance()->addListener(this);
    BaseScene::onEnter();
    // Friends met by a code have tossed already: the opponent shows at once.
    if (gameType == MPEngine::Invite || gameType == MPEngine::Join) {
        onEventOpponentFound();
        return;
    }
    scheduleOnce([this](float) {
        if (gameType == MPEngine::Rematch)
            beginRematch();
        else if (gameType == MPEngine::QuickMatch)
            beginQuickMatch();
    }, 1.0f, kFirstEnterKey);
}

void MPMatchingScene::beginQuickMatch() {
    MPEngine* engine = MPEngine::getInstance();
    if (engine->getServerEndPoint().empty()) {
        PCFirebaseRequest("server", "", "");  // the answer comes as "EVENT_MP_SERVER_FOUND"
        return;
    }
    engine->quickMatch();
}

void MPMatchingScene::beginRematch() { MPEngine::getInstance()->rematch(); }

void MPMatchingScene::onExit() {
    MPEngine::getInstance()->removeListener(this);
    BaseScene::onExit();
}

void MPMatchingScene::onNewCustomEvent(const std::string& name) {
    if (name == "EVENT_MP_SERVER_FOUND" && gameType == MPEngine::QuickMatch) MPEngine::getInstance()->quickMatch();
}

void MPMatchingScene::onEngineEvent(MPEvent event) {
    switch (event) {
    case MPEvent::OnClosed: {
        // Before an opponent was found: the server could not be reached, or dropped the line.
        MPEngine* engine = MPEngine::getInstance();
        if (!opponentShown)
            MPMainScene::setPendingNotice(MPMainScene::connectionNotice(engine->getServerEndPoint(), engine->getLastLineEnd()));
        onActionBack();
        break;
    }
    case MPEvent::UnplayableToss:
        MPMainScene::setPendingNotice(MPMainScene::kUnplayableMatchNotice);
        onActionBack();
        break;
    case MPEvent::ServerDisconnect:
        onActionBack();
        break;
    case MPEvent::OpponentFound:
        onEventOpponentFound();
        break;
    case MPEvent::WaitingOnOpponent:
    case MPEvent::NetworkDisconnect:
    case MPEvent::ErrorResponse:  // OnClosed follows
    case MPEvent::InviteCodeReady:  // friends meet by code before this screen
    case MPEvent::InviteExpired:
    case MPEvent::JoinRefused:
    case MPEvent::OpponentAway:   // the match screen's business
    case MPEvent::OpponentBack:
    case MPEvent::Reconnecting:
    case MPEvent::Resumed:
        break;
    }
}

// The match has not begun here: the opponent's messages are for the match screen.
void MPMatchingScene::onInGameMessage(const protocol::Payload& payload) {
    switch (payload.kind) {
    case protocol::PayloadKind::Toss:
    case protocol::PayloadKind::Drawn:
    case protocol::PayloadKind::OpponentQuit:
    case protocol::PayloadKind::OpponentTimeout:
    case protocol::PayloadKind::RematchInvite:
    case protocol::PayloadKind::RematchAccept:
    case protocol::PayloadKind::Other:
        break;
    }
}

void MPMatchingScene::onEventOpponentFound() {
    MPEngine* engine = MPEngine::getInstance();
    opponentShown = true;
    SoundManager::getInstance()->playSound("connect_reward.mp3");
    opponentDisc->removeAllChildren();
    opponentDisc->setColor(Color3B::fromPacked(
        GameManager::getInstance()->getPlayerColor(engine->getGameInt("game_opponent_color", 1), true)));
    OnlinePopupParts::addAvatar(opponentDisc, engine->getGameInt("game_opponent_avatar", -1));
    nameLabel->setString(OnlinePopupParts::nameLine(engine->getGameString("game_opponent_name"),
                                                    engine->getGameString("game_opponent_country")));
    char text[40];
    std::snprintf(text, sizeof text, "Wins: %d", engine->getGameInt("game_opponent_wins"));
    winsLabel->setString(text);
    std::snprintf(text, sizeof text, "Losses: %d", engine->getGameInt("game_opponent_losses"));
    lossesLabel->setString(text);
    scheduleOnce([this](float dt) { startGame(dt); }, kShowOpponentSeconds, kStartGameKey);
}

void MPMatchingScene::startGame(float) { Navigation::go(Navigation::Screen::OnlineMatch); }

void MPMatchingScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    Navigation::go(Navigation::Screen::Lobby);
}

void MPMatchingScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    if (sender->getName() == "back") return onActionBack();
    BaseScene::onClick(sender);
}
