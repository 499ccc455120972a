/*
 * Builds the online lobby as one scrolling page and answers its taps. init() places the parts from
 * the top down, each section's height following from the one above, then measures what was drawn
 * so that shareSpareRoom can centre it under the top bar on a tall screen. relayout() reuses that
 * measurement and moves the existing nodes instead of building new ones. Buttons report to
 * onClick, which tells them apart by node name. The opponent rows keep the order of
 * OnlineManager's opponents list, because a deletion is passed on by index. A notice set by
 * another screen waits in a static string until the next init() takes it.
 */
#include "online/MPMainScene.h"

#include <algorithm>
#include <cstdio>

#include "app/services/PlatformBridge.h"
#include "app/services/SoundManager.h"
#include "menus/AvatarChangePopup.h"
#include "menus/PassNPlayPopup.h"
#include "online/FriendMatchPopup.h"
#include "online/client/MPEngine.h"
#include "online/client/OnlineManager.h"
#include "online/OnlinePopups.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"
#include "platform/storage/PlistValue.h"
#include "platform/ui/ScrollView.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/Fonts.h"
#include "ui/WideButton.h"

using namespace platform;

namespace {

const Color3B kProfileColor(244, 113, 94);
// 44 px on a 450-pixel-wide screen, where a unit is 0.5625 px.
constexpr float kDeleteTarget = 80;

// A function-local static, so the text outlives the scene that sets it and is there before the
// next lobby is built. Empty means there is no notice.
std::string& pendingNotice() {
    static std::string text;
    return text;
}

// A missing key and a value of another type both give an empty string, so a row can still be built
// from an incomplete entry.
std::string entryText(const PlistValue& entry, const char* key) {
    const PlistValue* v = entry.find(key);
    return v && v->isString() ? v->asString() : std::string();
}
// Falls back to 0 in the same way, which shows a missing win or loss count as 0.
long long entryNumber(const PlistValue& entry, const char* key) {
    const PlistValue* v = entry.find(key);
    return v && v->isInteger() ? v->asInteger() : 0;
}

// The anchor also picks the alignment: x of 0 gives left-aligned text, other values centre it. The
// local Ref ends on return, and from then on the parent's child list holds the label, so the
// pointer is good while the label stays in the tree.
CLabel* addLabel(Node* parent, const std::string& text, float size, Color3B color, Vec2 at, Vec2 anchor) {
    Ref<CLabel> label = CLabel::create(text, size, fonts::kBold);
    label->setColor(color);
    label->setAnchorPoint(anchor);
    label->setAlignment(anchor.x == 0 ? TextHAlignment::Left : TextHAlignment::Center);
    label->setPosition(at);
    parent->addChild(label);
    return label;
}

// The highest and lowest drawn points of a page's content, its top bar aside.
struct DrawnSpan {
    float top, bottom;
};
DrawnSpan drawnSpan(const Node& page, const Node* topBar, const std::vector<Layer*>& rows) {
    // Starts inside out, top at 0 and bottom at the page's height, so the first box taken narrows
    // both ends to real content.
    DrawnSpan span{0, page.getContentSize().height};
    auto take = [&span](const Rect& box) {
        span.top = std::max(span.top, box.getMaxY());
        span.bottom = std::min(span.bottom, box.getMinY());
    };
    for (const Ref<Node>& child : page.getChildren()) {
        if (child.get() == topBar) continue;
        // A row is a band as wide as the screen: what it holds is what shows.
        if (std::find(rows.begin(), rows.end(), child.get()) == rows.end()) {
            take(child->getBoundingBox());
            continue;
        }
        // A part's box is measured in its row's own space, so the row's position is added to
        // compare it with the rest of the page. A part whose bottom is at 35 in a row placed at
        // 300 counts as 335. This holds while rows are neither scaled nor rotated.
        for (const Ref<Node>& part : child->getChildren()) {
            const Rect box = part->getBoundingBox();
            take(Rect(box.origin + child->getPosition(), box.size));
        }
    }
    return span;
}

}  // namespace

Ref<MPMainScene> MPMainScene::createScene() {
    Ref<MPMainScene> scene(new MPMainScene());
    if (!scene->init()) return nullptr;
    scene->setTag(kSceneTag);
    return scene;
}

std::string MPMainScene::winRatioText(int wins, int losses) {
    const long long total = static_cast<long long>(wins) + losses;
    const long long ratio = total > 0 ? static_cast<long long>(wins) * 100 / total : 0;
    return std::to_string(ratio) + "%";
}

// The list takes 160 for 0 or 1 opponents and 480 for 3. The notice's room is not part of the
// result; init() adds it. The fixed amounts go with the offsets init() uses between the sections,
// so a change to one needs the other checked.
float MPMainScene::contentHeight(int opponents) const {
    // With nobody to list, one row's room holds the line that says so.
    return topBarHeight + bottomMargin + 510 + kRowHeight * static_cast<float>(std::max(opponents, 1)) + 50;
}

// There is a single slot: a second call before the next lobby is built replaces the first text.
void MPMainScene::setPendingNotice(const std::string& text) { pendingNotice() = text; }

// The close code is looked at only when there was no socket error. What matches neither special
// case, including a close with another code and no error, ends in the last message, where an empty
// address is replaced by "(no address)" so the sentence still names something.
std::string MPMainScene::connectionNotice(const std::string& serverAddress, const MPEngine::LineEnd& end) {
    constexpr int kTryAgainLater = 1013;
    if (end.error == 0 && end.closeCode == kTryAgainLater) return "Matchmaking is unavailable, try again in a minute";
    if (end.error == platform::WebSocketClient::kCertificateRejected)
        return "The server's certificate is not trusted: " + end.detail;
    return "Can't reach the server at " + (serverAddress.empty() ? std::string("(no address)") : serverAddress);
}

bool MPMainScene::init() {
    if (!BaseScene::init()) return false;
    addTopBarButtons();
    // The index in this list becomes the row's index and later the index given to
    // removeOpponentData, so it must not be sorted or filtered here.
    const std::vector<PlistValue> opponents = OnlineManager::getInstance()->getOpponentsData();
    const int n = static_cast<int>(opponents.size());
    const float w = visibleSize.width;
    // A notice takes a line of its own between the buttons and the recent opponents.
    const float noticeRoom = pendingNotice().empty() ? 0 : kNoticeHeight;
    // The notice's room is added to the height here and taken off again above the first row, so
    // noticeRoom is read once, before the text is cleared further down.
    naturalHeight = contentHeight(n) + noticeRoom;
    // Short content fills the screen under its bar; it is laid out from the top here, and
    // shareSpareRoom then moves it to the middle of the room under the bar.
    const float spare = std::max(0.0f, visibleSize.height - naturalHeight);
    // Content of 1380 on a screen 1600 high has 220 to spare and gets a page of 1600. Content of
    // 1800 has none, keeps its 1800 and scrolls.
    const float h = naturalHeight + spare;

    scroller = addScrollingPage(h);
    if (!scroller) return false;
    scroller->setName("lobby");
    addTopBarTitle("MULTIPLAYER", "battle.png");

    const float discY = h - topBarHeight - 90;
    addProfile(discY);
    // The disc is found by the name its click listener was registered with in addProfile. If its
    // picture could not be made, its lower edge is taken to be 100 under its centre, so the
    // sections below still get a place.
    const Node* disc = scroller->getInnerContainer()->getChildByName("avatar");
    const float discBottom = disc ? disc->getBoundingBox().getMinY() : discY - 100;
    addStatistics(discBottom - 60);
    const float buttonY = discBottom - 230;
    addButtons(buttonY);

    if (!pendingNotice().empty()) {
        noticeLabel = addLabel(scroller, pendingNotice(), 30, GameManager::getThemeForegroundColor(colorTheme),
                               Vec2(w / 2, buttonY - 85), Vec2(0.5f, 0.5f));
        noticeLabel->setName("notice");
        // The width compared is the unscaled one: on a screen 1000 wide the limit is 920, and a
        // line of 1150 is drawn at 0.8.
        const float widest = 0.92f * w;
        if (noticeLabel->getContentSize().width > widest)
            noticeLabel->setScale(widest / noticeLabel->getContentSize().width);
        pendingNotice().clear();
    }
    // y is the lower edge of a row, which reaches from y to y + 160; each further row starts 160
    // lower.
    float y = buttonY - 210 - noticeRoom;
    for (int i = 0; i < n; ++i, y -= kRowHeight) addOpponentRow(i, opponents[static_cast<size_t>(i)], y);
    if (n == 0) {
        // Where the list would be: what fills it.
        addLabel(scroller, "No recent opponents yet: play a quick match or a friend!", 32,
                 GameManager::getThemeForegroundColor(colorTheme), Vec2(w / 2, y + kRowHeight / 2), Vec2(0.5f, 0.5f))
            ->setName("no-opponents");
    }
    // Measured before the first shift, while lead is still 0; shareSpareRoom relies on the
    // unshifted values.
    const DrawnSpan span = drawnSpan(*scroller->getInnerContainer(), topBar, opponentRows);
    // The room under the content without the spare height, minus the room over it up to the page's
    // top. With h 1600, spare 220 and content from 270 to 1450 this is (270 - 220) - (1600 - 1450)
    // = -100.
    unevenness = span.bottom - spare - (h - span.top);
    shareSpareRoom(spare);
    return true;
}

// Pushing the content down by next adds next above it and takes it away below; the formula is
// where both rooms come out equal. With spare 220, unevenness -100 and a bar of 100, next is 110:
// content from 270 to 1450 on a page of 1600 moves to 160 to 1340, which leaves 160 under it and
// 160 between it and the bar. The clamp keeps the shift at 0 when nothing is spare.
void MPMainScene::shareSpareRoom(float spare) {
    // As much room between the top bar and the profile as under the last line, within the
    // spare height (the bar is taller on taller screens).
    const float next = std::clamp((spare + unevenness + topBarHeight) / 2, 0.0f, spare);
    // Only the change from the last shift is applied, so repeated calls do not add up. y grows
    // upwards: going from a lead of 110 to 60 gives +50 and raises the content.
    const float dy = lead - next;
    lead = next;
    for (const Ref<Node>& child : scroller->getInnerContainer()->getChildren())
        if (child.get() != topBar) child->setPositionY(child->getPositionY() + dy);
}

void MPMainScene::relayout() {
    // The page keeps its content and scroll position; only the spare room of the new height is
    // shared out again.
    const float spare = std::max(0.0f, visibleSize.height - naturalHeight);
    // unevenness needs no new measurement, since the spare height was taken out of it in init()
    // and it is the same for each screen height.
    refitScrollingPage(scroller, naturalHeight + spare);
    shareSpareRoom(spare);
}

void MPMainScene::addProfile(float discY) {
    OnlineManager* online = OnlineManager::getInstance();
    const float w = visibleSize.width;
    const Color3B icon = GameManager::getThemeForegroundColor(colorTheme);
    Ref<CButton> disc = CButton::create("round_big.png", kProfileColor.packed());
    if (disc) {
        disc->setPosition(0.14f * w, discY);
        disc->setScale(1.2f);
        disc->addClickListener([this](Node* sender) { onClick(sender); }, "avatar");
        scroller->addChild(disc);
        Ref<Sprite> avatar = Sprite::createWithSpriteFrameName(online->getPlayerAvatar());
        // An unknown picture name still leaves an empty sprite on the disc, so a later
        // "avatar_change" has a sprite to put its frame on.
        if (!avatar) avatar = Sprite::create();
        avatarSprite = avatar;
        avatarSprite->setName("avatar-picture");
        avatarSprite->setNormalizedPosition(Vec2(0.5f, 0.5f));
        avatarSprite->setScale(1.3f);
        disc->addChild(avatarSprite);
    }
    Ref<CLabel> name = CLabel::create(online->getPlayerName(), 48, fonts::kBold);
    playerNameLabel = name;
    playerNameLabel->setName("player-name");
    playerNameLabel->setColor(icon);
    playerNameLabel->setAnchorPoint(Vec2(0, 0.5f));
    playerNameLabel->setPosition(0.27f * w, discY + 25);
    scroller->addChild(playerNameLabel);
    // The id line hangs by its top edge from the drawn bottom of the name, and the id starts at
    // the caption's right edge, so both follow the font's real measures.
    const float idY = playerNameLabel->getBoundingBox().getMinY();
    CLabel* idCaption = addLabel(scroller, "ID:  ", 34, icon, Vec2(0.27f * w, idY), Vec2(0, 1));
    const float idX = idCaption->getBoundingBox().getMaxX();
    CLabel* id = addLabel(scroller, online->getPlayerID(), 34, icon, Vec2(idX, idY), Vec2(0, 1));
    id->setName("player-id");
    // A long id is shrunk to end clear of the screen's edge.
    const float room = w - 20 - idX;
    // With w 800 and idX 300 the room is 480, and an id 600 wide is drawn at 0.8. The test for
    // room above 0 keeps a very narrow screen from giving a zero or negative scale.
    if (id->getContentSize().width > room && room > 0) id->setScale(room / id->getContentSize().width);
}

void MPMainScene::addStatistics(float y) {
    OnlineManager* online = OnlineManager::getInstance();
    const int wins = online->getPlayerWinCount(), losses = online->getPlayerLossCount();
    const float w = visibleSize.width;
    struct Stat {
        const char* name;
        float x;
        int seat;  // whose colour the ring takes
        const char* caption;
        std::string value;
    };
    const Stat stats[] = {
        {"wins", 0.25f, 0, "Wins", std::to_string(wins)},
        {"losses", 0.5f, 1, "Losses", std::to_string(losses)},
        {"ratio", 0.75f, 3, "Win Ratio", winRatioText(wins, losses)},
    };
    for (const Stat& stat : stats) {
        Ref<Sprite> ring = Sprite::createWithSpriteFrameName("stats_ring.png");
        // Without the ring picture the whole figure is left out, caption and value included,
        // because the value is a child of the ring.
        if (!ring) continue;
        ring->setName(std::string("ring-") + stat.name);
        ring->setScale(0.85f);
        const Color3B ringColor = Color3B::fromPacked(GameManager::getPlayerColor(stat.seat, true));
        ring->setColor(ringColor);
        ring->setPosition(stat.x * w, y);
        scroller->addChild(ring);
        addLabel(scroller, stat.caption, 34, GameManager::getThemeForegroundColor(colorTheme), Vec2(stat.x * w, y - 80),
                 Vec2(0.5f, 0.5f));
        Ref<CLabel> value = CLabel::create(stat.value, 44, fonts::kBold);
        value->setName("value");
        // The strong ring colour reads on the slate; on the cream the figure takes the seat's ink.
        value->setColor(colorTheme == ColorTheme::Dark
                            ? ringColor
                            : Color3B::fromPacked(GameManager::getPlayerInkColor(stat.seat, colorTheme)));
        value->setNormalizedPosition(Vec2(0.5f, 0.5f));
        // Both widths are in the ring's own units: the value is the ring's child and shares its
        // 0.85 scale, so that factor must not be applied here again.
        const float widest = 0.78f * ring->getContentSize().width;
        if (value->getContentSize().width > widest) value->setScale(widest / value->getContentSize().width);
        ring->addChild(value);
    }
}

void MPMainScene::addButtons(float y) {
    struct Item {
        const char* name;
        const char* text;
        WideButtonColors colors;
        float x;
    };
    // The x values are the centres of four equal columns. On a screen 800 wide they fall at 100,
    // 300, 500 and 700, which leaves 16 between buttons 184 wide; the four need at least 736 to
    // stand clear of each other. Each name is the one onClick compares, so a rename has to be made
    // in both places.
    for (const Item& item : {Item{"quick_match", "QUICK MATCH", kRedButton, 0.125f},
                             Item{"play_friend", "PLAY A FRIEND", kRedButton, 0.375f},
                             Item{"pass_n_play", "PASS N PLAY", kBlueButton, 0.625f},
                             Item{"invite_friends", "INVITE FRIENDS", kSlateButton, 0.875f}}) {
        Ref<CButton> button = createWideButton(item.colors, 184, 90);
        if (!button) continue;
        button->setPosition(item.x * visibleSize.width, y);
        // Small enough that the longest, INVITE FRIENDS, keeps a margin inside its button.
        button->addText(item.text, 0xFFFFFF, 22, fonts::kExtraBold, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f),
                        TextHAlignment::Center);
        button->addClickListener([this](Node* sender) { onClick(sender); }, item.name);
        scroller->addChild(button);
    }
}

void MPMainScene::addOpponentRow(int position, const PlistValue& entry, float y) {
    const float w = visibleSize.width;
    const Color3B icon = GameManager::getThemeForegroundColor(colorTheme);
    Ref<Layer> row = Layer::create();
    row->setName("opponent-" + std::to_string(position));
    row->setContentSize(Size(w, kRowHeight));
    row->setPosition(0, y);
    scroller->addChild(row);
    // Rows are added in list order; removeOpponentRow takes a row's place in this vector as its
    // index in the stored list.
    opponentRows.push_back(row);

    if (Ref<Sprite> disc = Sprite::createWithSpriteFrameName("round_big.png")) {
        disc->setColor(icon);
        disc->setScale(0.9f);
        disc->setPosition(0.14f * w, 80);
        row->addChild(disc);
        OnlinePopupParts::addAvatar(disc, static_cast<int>(entryNumber(entry, "game_opponent_avatar")));
    }
    const std::string country = entryText(entry, "game_opponent_country");
    // Gives "Ann [FR]" with a country and plain "Ann" without one.
    const std::string nameLine =
        entryText(entry, "game_opponent_name") + (country.empty() ? std::string() : " [" + country + "]");
    CLabel* name = addLabel(row, nameLine, 36, icon, Vec2(0.26f * w, 100), Vec2(0, 0.5f));
    name->setName("name");
    // The record in two columns, so the losses line up from row to row whatever the digits.
    const float recordY = name->getBoundingBox().getMinY();
    addLabel(row, "Wins : " + std::to_string(entryNumber(entry, "game_opponent_wins")), 30, icon,
             Vec2(0.26f * w, recordY), Vec2(0, 1))
        ->setName("record-wins");
    addLabel(row, "Losses : " + std::to_string(entryNumber(entry, "game_opponent_losses")), 30, icon,
             Vec2(0.56f * w, recordY), Vec2(0, 1))
        ->setName("record-losses");

    // The cross stays small; the invisible square around it is a finger's size on a small phone.
    if (Ref<CButton> remove = CButton::create("square.png", icon.packed())) {
        remove->setScale9Enabled(true);
        remove->setContentSize(Size(kDeleteTarget, kDeleteTarget));
        remove->setOpacity(0);
        remove->setOverStateScale(1.05f);
        remove->setPosition(w - 60, 80);
        if (Node* cross = remove->addIcon("close.png", icon.packed(), Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f)))
            cross->setScale(0.8f);
        remove->addClickListener([this](Node* sender) { onClick(sender); }, "delete");
        row->addChild(remove);
    }
}

// The button's parent is its row, and the row's place in opponentRows is also its index in
// OnlineManager's list, so screen and data must lose the same index together. Deleting row 1 of 4
// raises rows 2 and 3 by 160 and removes entry 1. A null button or a parent that is not in the
// vector changes nothing.
void MPMainScene::removeOpponentRow(Node* deleteButton) {
    Node* row = deleteButton ? deleteButton->getParent() : nullptr;
    const auto it = std::find(opponentRows.begin(), opponentRows.end(), row);
    if (it == opponentRows.end()) return;
    // Worked out before the erase, which invalidates the iterator.
    const int k = static_cast<int>(it - opponentRows.begin());
    for (auto later = it + 1; later != opponentRows.end(); ++later)
        (*later)->setPositionY((*later)->getPositionY() + kRowHeight);
    opponentRows.erase(it);
    // This can destroy the row together with the delete button whose click is being handled, so
    // neither is used afterwards.
    row->removeFromParent(true);
    OnlineManager::getInstance()->removeOpponentData(k);
}

void MPMainScene::onEnter() {
    BaseScene::onEnter();
    MPEngine* engine = MPEngine::getInstance();
    if (engine->isConnected()) engine->close(true);
    GameManager* manager = GameManager::getInstance();
    // A count of 2 or 4 goes back to 0, while 1 or 3 is kept for the next visit.
    const int exits = manager->getGameScreenExitCount();
    if (exits >= 1 && exits % 2 == 0) manager->setGameScreenExitCount(0);
}

void MPMainScene::onClick(Node* sender) {
    if (!sender || !GameManager::getInstance()->getUserIntractionEnabled()) return;
    // A "delete" tap takes the sender's row off the page, and name may refer into the sender, so
    // neither is read once a branch has run.
    const std::string& name = sender->getName();
    SoundManager* sound = SoundManager::getInstance();
    if (name == "back") {
        onActionBack();
    } else if (name == "avatar") {
        if (Ref<AvatarChangePopup> popup = AvatarChangePopup::createPopup(this)) popup->show();
    } else if (name == "quick_match") {
        sound->playSound("click.mp3");
        Navigation::findOpponent(false);
    } else if (name == "play_friend") {
        sound->playSound("click.mp3");
        if (Ref<FriendMatchPopup> popup = FriendMatchPopup::createPopup(this)) popup->show();
    } else if (name == "invite_friends") {
        sound->playSound("click.mp3");
        PCShare();
    } else if (name == "pass_n_play") {
        if (Ref<PassNPlayPopup> popup = PassNPlayPopup::createPopup(this)) popup->show();
    } else if (name == "delete") {
        removeOpponentRow(sender);
    } else {
        BaseScene::onClick(sender);
    }
}

void MPMainScene::onActionBack() {
    SoundManager::getInstance()->playSound("click.mp3");
    Navigation::go(Navigation::Screen::Home);
}

// Updates the picture and the name in place, without rebuilding the page. An empty avatar name
// keeps the old picture, while the name is refreshed regardless. The pointers are tested because
// the sprite is missing when its disc could not be made.
void MPMainScene::onNewCustomEvent(const std::string& name) {
    if (name != "avatar_change") return;
    OnlineManager* online = OnlineManager::getInstance();
    if (avatarSprite && !online->getPlayerAvatar().empty()) avatarSprite->setSpriteFrame(online->getPlayerAvatar());
    if (playerNameLabel) playerNameLabel->setString(online->getPlayerName());
}
