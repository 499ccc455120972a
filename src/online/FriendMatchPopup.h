#pragma once
// PLAY A FRIEND, from the lobby: two friends meet by a six-digit code. One creates a code (the
// server hands it out), sees it large with a SHARE button and waiting dots until the friend
// joins, or until it expires and a new one can be made; the other types it on a keypad of our
// own (or the desktop's digit keys) and presses PLAY. A code that joins nobody is refused with a
// line saying why, and the keypad stays. Once the two are paired both go through the matching
// screen into the match as a quick match does. Closing the popup withdraws the code (the line
// closes).
#include <array>
#include <string>

#include "online/client/MPEngine.h"
#include "online/protocol/ClientMessages.h"
#include "ui/CPopup.h"

class BaseScene;
class CLabel;

class FriendMatchPopup : public CPopup, public MPListener {
public:
    enum class Stage {
        Choice,    // CREATE CODE or ENTER CODE
        Inviting,  // asking for a code, then showing it while the friend is awaited
        Expired,   // nobody joined in time: NEW CODE
        Entering,  // the keypad, with the last refusal's line if any
    };

    static platform::Ref<FriendMatchPopup> createPopup(BaseScene* scene);
    ~FriendMatchPopup() override;
    bool initPopup(BaseScene* scene);

    void onClick(platform::Node* sender) override;
    void onNewCustomEvent(const std::string& name) override;
    void onHide() override;
    bool onTypedKey(platform::KeyCode key) override;
    void onEngineEvent(MPEvent event) override;
    void onInGameMessage(const protocol::Payload&) override {}
    void onEnter() override;
    void onExit() override;

    Stage getStage() const { return stage; }
    const std::string& getTyped() const { return typed; }
    // The line a refused join shows.
    static const char* refusalLine(protocol::JoinRefusal why);
    // The line the popup shows when the line to the server ends before a pairing.
    static const char* lostLine(const MPEngine::LineEnd& end);
    // What SHARE hands to the host's share sheet.
    static std::string shareText(const std::string& code);

private:
    void showStage(Stage next);
    void buildChoice();
    void buildInviting();
    void buildKeypad();
    // The six boxes of the typed code ("typed"), empty until typed.
    void addCodeSlots(uint32_t textColor);
    void setStatus(const std::string& text);
    // The code died for another reason than its time running out: that reason instead.
    void codeGone(const char* why);
    void showTyped();
    void type(int digit);
    void rubOut();
    void play();
    // Runs the request now, or once the host app has told the server's address.
    void whenServerKnown(MPEngine::GameType request);
    void request(MPEngine::GameType type);

    Stage stage = Stage::Choice;
    platform::Node* body = nullptr;   // everything but the corner close button, rebuilt per stage
    CLabel* statusLabel = nullptr;
    std::array<CLabel*, protocol::kInviteCodeDigits> slotLabels{};
    std::string typed;                // the digits on the keypad
    MPEngine::GameType pending = MPEngine::QuickMatch;  // Invite or Join awaiting the address
    bool awaitingAddress = false;
};
