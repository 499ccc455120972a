/*
 * Runs the meeting of two friends as a small state machine: showStage() empties the body and
 * builds it anew, and clicks, typed keys and engine events move it from stage to stage. A request
 * passes through whenServerKnown(), which first obtains the server's address if there is none, and
 * then request(), which calls the engine and starts an answer timer. Replies come back through
 * onEngineEvent(). When the popup hides, clickedButtonName decides between going on to the match
 * and closing the connection.
 */
#include "online/FriendMatchPopup.h"

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "online/OnlinePopups.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "platform/render/Sprite.h"
#include "platform/ui/ImageView.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

namespace {

constexpr float kWidth = 650, kHeight = 800;
// The typed code: a box for each digit, apart from its neighbours.
constexpr float kSlotWidth = 74, kSlotHeight = 88, kSlotGap = 16;
constexpr uint8_t kSlotOpacity = 40;  // a tint of the text colour on the panel
constexpr const char* kLostLine = "Lost the line to the server";
constexpr const char* kPlayingElsewhereLine = "You are already playing on another device";
// A server that does not know friends' codes never answers: the popup says so after this long.
constexpr float kAnswerSeconds = 10;
constexpr const char* kAnswerKey = "friend_answer";
constexpr const char* kNoAnswerLine = "The server did not answer; try again later";

bool interactionEnabled() { return GameManager::getInstance()->getUserIntractionEnabled(); }

}  // namespace

Ref<FriendMatchPopup> FriendMatchPopup::createPopup(BaseScene* scene) {
    Ref<FriendMatchPopup> popup(new FriendMatchPopup());
    if (!popup->initPopup(scene)) return nullptr;
    return popup;
}

// Repeats the removal made in onExit(), so that a destroyed popup is off the engine's listeners
// whichever way it ended.
FriendMatchPopup::~FriendMatchPopup() { MPEngine::getInstance()->removeListener(this); }

bool FriendMatchPopup::initPopup(BaseScene* host) {
    if (!CPopup::init(host, kWidth, kHeight)) return false;
    setName("friend_popup");
    // Until a pairing changes this to "found", onHide() treats the end of the popup as giving up
    // and closes the connection.
    clickedButtonName = "close";
    Ref<Node> content = Node::create();
    content->setContentSize(Size(kWidth, kHeight));
    addChild(content);
    // A plain pointer: the popup's child list keeps the node alive after the local reference goes.
    body = content;
    showStage(Stage::Choice);
    return true;
}

const char* FriendMatchPopup::refusalLine(protocol::JoinRefusal why) {
    switch (why) {
    case protocol::JoinRefusal::Unknown: return "No friend has that code";
    case protocol::JoinRefusal::Expired: return "That code has expired";
    case protocol::JoinRefusal::Own: return "That is your own code";
    case protocol::JoinRefusal::Gone: return "Your friend has left";
    }
    // Reached only with a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new refusal has no line.
    return "";
}

const char* FriendMatchPopup::lostLine(const MPEngine::LineEnd& end) {
    constexpr int kPolicyClose = 1008;
    // 1008 is WebSocket's general policy-violation code, so it does not tell the reason by itself.
    // The detail text has to match too, and any socket error rules this case out.
    if (end.error == 0 && end.closeCode == kPolicyClose && end.detail == protocol::kAlreadyConnectedReason)
        return kPlayingElsewhereLine;
    return kLostLine;
}

std::string FriendMatchPopup::shareText(const std::string& code) { return "Play me in Tessaly: code " + code; }

// --- layout ---

namespace {

// The returned pointer does not own the label; the parent does, so it is good only until the
// parent's children are removed.
CLabel* addLine(Node* parent, const std::string& text, float size, const char* font, uint32_t color, Vec2 at) {
    Ref<CLabel> label = CLabel::create(text, size, font);
    label->setColor(Color3B::fromPacked(color));
    label->setPosition(at);
    parent->addChild(label);
    return label;
}

// `name` is what onClick() compares, so the two must agree. Returns null, with nothing added, when
// the button cannot be made.
CButton* addButton(CPopup& popup, Node* parent, const WideButtonColors& colors, Size size, Vec2 at,
                   const char* name, const char* text, float textSize) {
    Ref<CButton> button = createWideButton(colors, size.width, size.height);
    if (!button) return nullptr;
    button->setPosition(at);
    button->addText(text, 0xFFFFFF, textSize, fonts::kExtraBold, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f),
                    TextHAlignment::Center);
    popup.bindButton(button, name);
    parent->addChild(button);
    return button;
}

}  // namespace

void FriendMatchPopup::showStage(Stage next) {
    stage = next;
    body->removeAllChildren();
    // The old labels went with the body's children. Clearing the pointers before the new stage is
    // built lets setStatus() and showTyped() skip labels that the stage does not have.
    statusLabel = nullptr;
    slotLabels.fill(nullptr);
    if (stage == Stage::Choice) buildChoice();
    else if (stage == Stage::Entering) buildKeypad();
    else buildInviting();
}

void FriendMatchPopup::buildChoice() {
    const uint32_t text = themeTextColor(colorTheme);
    addLine(body, "PLAY A FRIEND", 54, fonts::kExtraBold, text, Vec2(kWidth / 2, 690))->setName("title");
    addLine(body, "Meet a friend with a six-digit code", 32, fonts::kBold, text, Vec2(kWidth / 2, 590));
    addButton(*this, body, kRedButton, Size(420, 100), Vec2(kWidth / 2, 430), "create_code", "CREATE CODE", 40);
    addLine(body, "and tell it to your friend", 28, fonts::kRegular, text, Vec2(kWidth / 2, 350));
    addButton(*this, body, kBlueButton, Size(420, 100), Vec2(kWidth / 2, 230), "enter_code", "ENTER CODE", 40);
    addLine(body, "your friend gave you", 28, fonts::kRegular, text, Vec2(kWidth / 2, 150));
}

// Serves both Inviting and Expired. Inviting has two looks, chosen by whether the engine holds a
// code yet; the dots and SHARE appear only with a code.
void FriendMatchPopup::buildInviting() {
    const uint32_t text = themeTextColor(colorTheme);
    const std::string& code = MPEngine::getInstance()->getInviteCode();
    addLine(body, "YOUR CODE", 54, fonts::kExtraBold, text, Vec2(kWidth / 2, 690))->setName("title");
    CLabel* codeLabel = addLine(body, stage == Stage::Expired ? "------" : code, 120, fonts::kExtraBold,
                                kRedButton.tint, Vec2(kWidth / 2, 545));
    codeLabel->setName("invite_code");
    if (stage == Stage::Expired) codeLabel->setOpacity(110);
    statusLabel = addLine(body, "", 32, fonts::kBold, text, Vec2(kWidth / 2, 420));
    statusLabel->setName("status");
    if (stage == Stage::Expired) {
        setStatus("This code has expired");
        addLine(body, "Nobody joined within 5 minutes", 28, fonts::kRegular, text, Vec2(kWidth / 2, 370))
            ->setName("detail");
        addButton(*this, body, kRedButton, Size(400, 100), Vec2(kWidth / 2, 200), "new_code", "NEW CODE", 40);
        return;
    }
    if (code.empty()) {
        setStatus("Getting a code...");
        return;
    }
    setStatus("Waiting for your friend");
    for (int k = 0; k < 3; ++k) {
        Ref<Sprite> dot = Sprite::createWithSpriteFrameName("dot.png");
        if (!dot) continue;
        dot->setScale(1.2f);
        dot->setColor(Color3B::fromPacked(text));
        // The dots stand 50 apart around the centre: x is 275, 325 and 375.
        dot->setPosition(kWidth / 2 - 50 + 50.0f * static_cast<float>(k), 360);
        OnlinePopupParts::blinkInTurn(dot, k);
        body->addChild(dot);
    }
    addLine(body, "It works for 5 minutes", 28, fonts::kRegular, text, Vec2(kWidth / 2, 300));
    addButton(*this, body, kBlueButton, Size(400, 100), Vec2(kWidth / 2, 170), "share", "SHARE", 40);
}

void FriendMatchPopup::buildKeypad() {
    const uint32_t text = themeTextColor(colorTheme);
    addLine(body, "ENTER CODE", 54, fonts::kExtraBold, text, Vec2(kWidth / 2, 715))->setName("title");
    addCodeSlots(text);
    showTyped();
    statusLabel = addLine(body, "", 30, fonts::kBold, kRedButton.tint, Vec2(kWidth / 2, 550));
    statusLabel->setName("status");
    const Size key(170, 90);
    const float xs[3] = {135, 325, 515};
    for (int digit = 1; digit <= 9; ++digit) {
        const std::string name = "digit-" + std::to_string(digit);
        // Digits fill rows of three from the top: 5 gives column 4 % 3 = 1 and row 4 / 3 = 1, so x
        // 325 and y 347. The last row, 7 to 9, is at 239, and the row below it at 131 keeps the
        // same step of 108.
        addButton(*this, body, kSlateButton, key, Vec2(xs[(digit - 1) % 3], 455 - 108.0f * static_cast<float>((digit - 1) / 3)),
                  name.c_str(), std::to_string(digit).c_str(), 44);
    }
    addButton(*this, body, kSlateButton, key, Vec2(xs[0], 131), "delete", "DEL", 36);
    addButton(*this, body, kSlateButton, key, Vec2(xs[1], 131), "digit-0", "0", 44);
    addButton(*this, body, kRedButton, key, Vec2(xs[2], 131), "join", "PLAY", 40);
}

void FriendMatchPopup::addCodeSlots(uint32_t text) {
    Ref<Node> row = Node::create();
    row->setName("typed");
    body->addChild(row);
    const float step = kSlotWidth + kSlotGap;
    // Centres the row of boxes: with six digits the step is 90, so the first centre is 325 - 90 *
    // 5 / 2 = 100 and the last is 550.
    const float firstX = kWidth / 2 - step * static_cast<float>(protocol::kInviteCodeDigits - 1) / 2;
    for (size_t i = 0; i < protocol::kInviteCodeDigits; ++i) {
        Ref<ImageView> box = ImageView::create("square.png", Widget::TextureResType::Plist);
        if (!box) continue;
        box->setName("slot-" + std::to_string(i));
        box->setScale9Enabled(true);
        box->setContentSize(Size(kSlotWidth, kSlotHeight));
        box->setColor(Color3B::fromPacked(text));
        box->setOpacity(kSlotOpacity);
        box->setPosition(firstX + step * static_cast<float>(i), 622);
        row->addChild(box);
        CLabel* digit = addLine(box, "", 60, fonts::kExtraBold, text, Vec2(kSlotWidth / 2, kSlotHeight / 2));
        digit->setName("digit");
        slotLabels[i] = digit;
    }
}

void FriendMatchPopup::setStatus(const std::string& text) {
    if (statusLabel) statusLabel->setString(text);
}

// Call it once the Expired stage is built, which makes the status line and the "detail" line about
// five minutes. That second line would contradict the new reason, so it is removed.
void FriendMatchPopup::codeGone(const char* why) {
    setStatus(why);
    if (Node* detail = body->getChildByName("detail")) detail->removeFromParent(true);
}

// Rewrites all slots from `typed`, so adding and deleting share one path: with "42" typed, the
// first two boxes show 4 and 2 and the others are blanked.
void FriendMatchPopup::showTyped() {
    for (size_t i = 0; i < protocol::kInviteCodeDigits; ++i)
        if (slotLabels[i]) slotLabels[i]->setString(i < typed.size() ? std::string(1, typed[i]) : std::string());
}

// --- input ---

void FriendMatchPopup::onClick(Node* sender) {
    if (!sender || !interactionEnabled()) return;
    const std::string& name = sender->getName();
    if (name == "close") {
        clickedButtonName = name;
        return hide();
    }
    SoundManager::getInstance()->playSound("click.mp3");
    if (name == "create_code" || name == "new_code") {
        // The stage changes before the request goes out, because onEngineEvent() ignores
        // InviteCodeReady in any other stage.
        showStage(Stage::Inviting);
        whenServerKnown(MPEngine::Invite);
    } else if (name == "enter_code") {
        showStage(Stage::Entering);
    } else if (name == "share") {
        const std::string& code = MPEngine::getInstance()->getInviteCode();
        if (!code.empty()) PCShareText(shareText(code));
    } else if (name.compare(0, 6, "digit-") == 0 && name.size() == 7) {
        // The size check leaves exactly one character after the prefix, so "digit-7" gives '7' -
        // '0' = 7.
        type(name[6] - '0');
    } else if (name == "delete") {
        rubOut();
    } else if (name == "join") {
        play();
    }
}

// Returns true only for a key it has used. Keys count only in the keypad stage while isShown is
// set; they run the same methods as the buttons.
bool FriendMatchPopup::onTypedKey(KeyCode key) {
    if (stage != Stage::Entering || !isShown) return false;
    if (const int digit = digitOf(key); digit >= 0) {
        type(digit);
        return true;
    }
    if (key == KeyCode::Delete) {
        rubOut();
        return true;
    }
    if (key == KeyCode::Enter) {
        play();
        return true;
    }
    return false;
}

void FriendMatchPopup::type(int digit) {
    // With the code full, a further digit is dropped and the status line stays as it is.
    if (typed.size() >= protocol::kInviteCodeDigits) return;
    typed += static_cast<char>('0' + digit);
    // Besides removing an old refusal, this replaces "Joining...", so the answer timer stays quiet
    // once the code is being edited.
    setStatus("");
    showTyped();
}

void FriendMatchPopup::rubOut() {
    if (typed.empty()) return;
    typed.pop_back();
    setStatus("");
    showTyped();
}

void FriendMatchPopup::play() {
    if (typed.size() != protocol::kInviteCodeDigits) return setStatus("Type all six digits");
    // The timer in request() compares the status with this exact text to see whether a join is
    // still unanswered; change both together.
    setStatus("Joining...");
    whenServerKnown(MPEngine::Join);
}

void FriendMatchPopup::whenServerKnown(MPEngine::GameType type) {
    if (MPEngine::getInstance()->getServerEndPoint().empty()) {
        // Only the kind of request is kept, and a later one replaces it. The digits are read from
        // `typed` when request() runs.
        pending = type;
        // Set before the host app is asked, so that an answer arriving during the call is not
        // ignored.
        awaitingAddress = true;
        PCFirebaseRequest("server", "", "");  // the answer comes as "EVENT_MP_SERVER_FOUND"
        return;
    }
    request(type);
}

void FriendMatchPopup::request(MPEngine::GameType type) {
    MPEngine* engine = MPEngine::getInstance();
    if (type == MPEngine::Invite) engine->inviteForMatch("");
    else engine->joinToMatch(typed);
    // Drops the timer of an earlier request, so that the new one gets its full ten seconds.
    unschedule(kAnswerKey);
    scheduleOnce([this](float) {
        // The state is checked again when the timer fires, because InviteExpired and OnClosed do
        // not cancel it. A code that has come, or a stage that has moved on, makes it do nothing.
        if (stage == Stage::Inviting && MPEngine::getInstance()->getInviteCode().empty()) {
            showStage(Stage::Expired);
            codeGone(kNoAnswerLine);
        } else if (stage == Stage::Entering && statusLabel && statusLabel->getString() == "Joining...") {
            setStatus(kNoAnswerLine);
        }
    }, kAnswerSeconds, kAnswerKey);
}

void FriendMatchPopup::onNewCustomEvent(const std::string& name) {
    if (name != "EVENT_MP_SERVER_FOUND" || !awaitingAddress) return;
    // Cleared before the request, so that a repeated address event does not send it twice.
    awaitingAddress = false;
    request(pending);
}

// --- the engine ---

void FriendMatchPopup::onEngineEvent(MPEvent event) {
    switch (event) {
    case MPEvent::InviteCodeReady:
        unschedule(kAnswerKey);
        // Showing the same stage again is deliberate: the rebuild reads the new code from the
        // engine and replaces "Getting a code...".
        if (stage == Stage::Inviting) showStage(Stage::Inviting);
        break;
    case MPEvent::InviteExpired:
        if (stage == Stage::Inviting) showStage(Stage::Expired);
        break;
    case MPEvent::JoinRefused:
        unschedule(kAnswerKey);
        // The typed digits stay, so the player can correct the code instead of typing it all
        // again.
        if (stage == Stage::Entering) setStatus(refusalLine(MPEngine::getInstance()->getJoinRefusal()));
        break;
    case MPEvent::OpponentFound:
        // Has to be set before hide(), since onHide() would otherwise close the connection the
        // match needs.
        clickedButtonName = "found";
        hide();
        break;
    case MPEvent::OnClosed: {
        // The line went before a match: a code of ours is dead with it.
        const char* why = lostLine(MPEngine::getInstance()->getLastLineEnd());
        if (stage == Stage::Inviting) showStage(Stage::Expired);
        // Not an else of the test above: a lost line while Inviting first builds the Expired
        // stage, then puts the reason in it. In the Choice stage there is no status label, so
        // nothing is shown.
        if (stage == Stage::Expired) codeGone(why);
        else setStatus(why);
        break;
    }
    // Named one by one instead of under a default, so that the compiler can warn when a new event
    // has no case.
    case MPEvent::WaitingOnOpponent:
    case MPEvent::ServerDisconnect:
    case MPEvent::NetworkDisconnect:
    case MPEvent::ErrorResponse:  // OnClosed follows
    case MPEvent::UnplayableToss:  // the matching screen's business, after the pairing
    case MPEvent::OpponentAway:    // a match's business: there is none before the pairing
    case MPEvent::OpponentBack:
    case MPEvent::Reconnecting:
    case MPEvent::Resumed:
        break;
    }
}

// Listening lasts from onEnter() to onExit(), so engine events do not reach a popup that is off
// the scene.
void FriendMatchPopup::onEnter() {
    CPopup::onEnter();
    MPEngine::getInstance()->addListener(this);
}

void FriendMatchPopup::onExit() {
    MPEngine::getInstance()->removeListener(this);
    CPopup::onExit();
}

void FriendMatchPopup::onHide() {
    MPEngine* engine = MPEngine::getInstance();
    if (clickedButtonName == "found") {
        // True on the side that created the code, false on the side that typed it. The return
        // skips close(), so the pairing keeps its connection.
        Navigation::friendFound(engine->getGameType() == MPEngine::Invite);
        return;
    }
    // The code goes with the line; nothing else on the lobby need hear of it.
    engine->close(false);
}
