#pragma once
// The lobby of the online mode: the player's profile (avatar, name, user id), the online
// statistics, QUICK MATCH, PASS N PLAY and INVITE FRIENDS, and the recent opponents, each row
// with a delete button; everything scrolls together with the top bar. Every online match ends
// here, and the lobby closes any connection still open when it shows. A line under the buttons
// tells why the last search ended when the server could not be reached or the opponent's match
// could not be played.
#include <string>
#include <vector>

#include "app/screen/BaseScene.h"
#include "app/services/Navigation.h"
#include "online/client/MPEngine.h"

namespace platform {
class Layer;
class PlistValue;
class ScrollView;
class Sprite;
}
class CLabel;

class MPMainScene : public BaseScene {
public:
    static constexpr int kSceneTag = Navigation::sceneTag(Navigation::Screen::Lobby);
    static constexpr float kRowHeight = 160;
    static constexpr float kNoticeHeight = 70;

    static platform::Ref<MPMainScene> createScene();
    bool init() override;

    void onClick(platform::Node* sender) override;
    void onActionBack() override;
    void onNewCustomEvent(const std::string& name) override;
    void onEnter() override;

    // "%d%%" of wins over all decided matches, 0% before the first.
    static std::string winRatioText(int wins, int losses);
    // The scrolled content's height for n recent opponents, at least one row's room (and
    // kNoticeHeight more with a notice); a short one is stretched to the screen, the content
    // in the middle of the room under the top bar.
    float contentHeight(int opponents) const;

    // The next lobby shows this line (once); the matching screen sets it when it gives up.
    static void setPendingNotice(const std::string& text);
    // When the opponent's game set up a match this game cannot play.
    static constexpr const char* kUnplayableMatchNotice = "The opponent's game set up a match this game can't play";
    // What the lobby says when a connection ended before a match: matchmaking down (the
    // server's 1013), a certificate refused, or nothing answering at the address.
    static std::string connectionNotice(const std::string& serverAddress, const MPEngine::LineEnd& end);
    CLabel* getNoticeLabel() const { return noticeLabel; }

    platform::ScrollView* getScroller() const { return scroller; }
    CLabel* getPlayerNameLabel() const { return playerNameLabel; }
    const std::vector<platform::Layer*>& getOpponentRows() const { return opponentRows; }

protected:
    void relayout() override;

private:
    // Moves the content so that the spare height goes as evenly as it can over and under it.
    void shareSpareRoom(float spare);
    void addProfile(float discY);
    void addStatistics(float y);
    void addButtons(float y);
    void addOpponentRow(int position, const platform::PlistValue& entry, float y);
    void removeOpponentRow(platform::Node* deleteButton);

    platform::ScrollView* scroller = nullptr;
    CLabel* playerNameLabel = nullptr;
    platform::Sprite* avatarSprite = nullptr;
    std::vector<platform::Layer*> opponentRows;
    CLabel* noticeLabel = nullptr;
    // The content's own height; how far the spare room of a tall screen pushed it down; and how
    // much more room the content leaves under itself than over itself when not pushed, with the
    // top bar's height counted as room.
    float naturalHeight = 0;
    float lead = 0;
    float unevenness = 0;
};
