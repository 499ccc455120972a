#pragma once
// The game's client of the matchmaking server. It opens one WebSocket connection per visit to
// the online mode, registers the player, asks for a quick match, receives the match, tosses for
// its set-up (the match creator) or receives the toss, relays in-game messages between the two
// players, answers the server's pings and watches the line for silence. Each server message is
// read once; what it means reaches the online screens through MPListener, the opponent's
// in-game messages as the typed payload. The match's details stay in gameData.
//
// A message counts only in the state of the line where it means something: the greeting and the
// registration's answer once per line, the match once, a toss only when one is awaited (by the
// creator's opponent, at the start and after an agreed rematch), the opponent's messages only
// once there is a match. Anything else is ignored with a line on standard error.
//
// Coming back: with the match the server may give this player a resume token. A line that then
// ends mid-match without a quit (closed, failed, or silent past the watchdog) does not end the
// match: the engine tells Reconnecting, opens a new line to the same address after growing waits
// (kResumeWaits), registers and asks to resume; the server answers with the match as it knows it
// (Resumed, in resumedMatch()) or refuses, and when the time away runs out first the line is
// lost as before (NetworkDisconnect).
//
// Used on the game thread only: the socket's callbacks arrive there, and so do the timers.
#include <memory>
#include <string>
#include <vector>

#include "board/core/BoardTypes.h"
#include "online/protocol/Payloads.h"
#include "online/protocol/ServerMessages.h"
#include "platform/net/WebSocketClient.h"
#include "platform/storage/PlistValue.h"

namespace platform {
class KeyValueStore;
}
class OnlineManager;

// What the online engine tells the screens about the line and the match.
enum class MPEvent {
    WaitingOnOpponent,  // the server looks for an opponent
    OpponentFound,      // the toss was made or received: the match's set-up is in gameData
    ServerDisconnect,   // the server says the opponent is gone; the line closes right after
    NetworkDisconnect,  // no ping for the watchdog's time during a match
    ErrorResponse,      // the socket failed; the line closes right after
    OnClosed,           // a close with notification ended an open line
    UnplayableToss,     // the opponent's toss set up a match this game cannot play; the line is closed
    OpponentAway,       // the opponent's line dropped: opponentAwaySeconds() to come back at most
    OpponentBack,       // the opponent is back in the match
    Reconnecting,       // this line dropped mid-match: coming back, resumeSecondsLeft() at most
                        // (told again each second while it lasts)
    Resumed,            // back in the match: resumedMatch() is the match as the server knows it
    InviteCodeReady,    // the server gave this player a code for a friend (getInviteCode)
    InviteExpired,      // nobody joined with the code in time; the line stays open for a new one
    JoinRefused,        // the code joins no match (getJoinRefusal); the line stays open to try again
};

// An online screen or popup that hears the engine while it is showing. Listeners are told newest
// first (a popup before the screen under it), one message at a time, on the game thread.
class MPListener {
public:
    virtual void onEngineEvent(MPEvent event) = 0;
    // An in-game message from the opponent, well formed, never a toss (the engine takes those).
    virtual void onInGameMessage(const protocol::Payload& payload) = 0;

protected:
    ~MPListener() = default;
};

class MPEngine : public platform::WebSocketClient::Listener {
public:
    enum GameType { QuickMatch = 0, Invite = 1, Join = 2, Rematch = 3 };

    // The settings key of the application key sent at registration; it defaults to the
    // development key the server expects unless told otherwise.
    static constexpr const char* kAppKeySetting = "mp_app_key";
    // The line watchdog: this long without a ping during a match means the line is gone.
    static constexpr float kWatchdogSeconds = 12.0f;
    static constexpr const char* kWatchdogKey = "network_disconnection_check";
    // The close code of a server that is stopping.
    static constexpr int kGoingAwayCloseCode = 1001;
    // The waits before each new line while coming back; the last one repeats.
    static constexpr float kResumeWaits[] = {0.25f, 0.5f, 1.0f, 2.0f};
    static constexpr const char* kResumeRetryKey = "resume_retry";
    static constexpr const char* kResumeCountdownKey = "resume_countdown";

    // The single instance, over the game's store and online profile; it receives the server
    // address the host app reports.
    static MPEngine* getInstance();

    // An engine over the given store and profile (tests make several). clientId is fixed now.
    MPEngine(platform::KeyValueStore& store, OnlineManager& online);
    ~MPEngine() override;
    MPEngine(const MPEngine&) = delete;
    MPEngine& operator=(const MPEngine&) = delete;

    // The current match, keys "game_..." (string, integer, boolean or list of integers). Emptied
    // by close() and when a match is connected.
    platform::PlistValue gameData = platform::PlistValue::makeDict();
    // The latest in-game message from the opponent that was handed to the listeners.
    protocol::Payload inGamePayload;

    // A listener hears the engine until it is removed; adding one twice adds it once.
    void addListener(MPListener* listener);
    void removeListener(MPListener* listener);
    // Hands an event or an opponent's message to every listener, newest first. A listener added
    // meanwhile is not told; one removed meanwhile is not told any more.
    void tell(MPEvent event);
    void tell(const protocol::Payload& payload);

    virtual std::string getServerEndPoint() { return serverEndPoint; }
    virtual void setServerEndPoint(const std::string& url) { serverEndPoint = url; }

    void quickMatch();
    // The next match with the same opponent on the same connection: the creator tosses again.
    void rematch();
    // A match with a friend: the player who invites gets a code from the server (code may be
    // empty), the friend joins with it. On a registered line without a match the request goes
    // out at once (a new code, another try), else the line opens first.
    void inviteForMatch(const std::string& code);
    void joinToMatch(const std::string& code);
    // The code the server gave this player, once InviteCodeReady was told; empty after close().
    const std::string& getInviteCode() const { return inviteCode; }
    // Why the last join was refused, once JoinRefused was told.
    protocol::JoinRefusal getJoinRefusal() const { return joinRefusal; }

    // Opens the connection to the server address; false (and nothing opened) while one is open
    // or opening.
    bool connect();
    // Ends the connection and clears the match. With notify, an open connection's end is posted
    // as OnClosed. False when there was no connection.
    bool close(bool notify);
    bool isConnected() const { return connected; }
    GameType getGameType() const { return gameType; }
    // Whether this match's line dropped and the engine is on its way back.
    bool isResuming() const { return resuming; }
    // What is left of this player's time away, whole seconds.
    int resumeSecondsLeft() const { return awaySecondsLeft; }
    // The opponent's time away left as the server last said it.
    int opponentAwaySeconds() const { return opponentAway; }
    const protocol::MatchSnapshot& resumedMatch() const { return resumed; }
    // The player has quit the match (or it is over for it): a dropped line is just that now.
    void forgoResume() { canResume = false; }
    const std::string& getClientId() const { return clientId; }

    // Wraps a payload object (one compact JSON object, as the protocol's builders make) for the
    // opponent and sends it; dropped when there is no connection.
    void sendInGameMessage(const std::string& payloadJson);
    // Sends raw text; dropped when there is no connection.
    void sendMessage(const std::string& text);
    void handleAuthComplete();
    // The creator draws the next match's set-up, sends it and tells OpponentFound; on the other
    // device this does nothing.
    void tossing();
    // Both players want a rematch: the creator's opponent awaits its toss again.
    void rematchAgreed();

    // Readers of gameData with a fallback for a missing key or a value of another type.
    bool getGameBool(const std::string& key, bool fallback = false) const;
    int getGameInt(const std::string& key, int fallback = 0) const;
    std::string getGameString(const std::string& key) const;
    GridSize getGameGridSize() const;

    // Where the socket sends its callbacks and whom it trusts (tests: their own queue, their
    // own certificate authority). Used from the next connect().
    void setSocketOptions(platform::WebSocketClient::Options options) { socketOptions = std::move(options); }

    // How the last connection ended, so that a screen can say what happened: the socket's
    // error (0 when the server closed the line), the server's close code, and the error's
    // detail or the reason the server's close gave. Cleared by connect().
    struct LineEnd {
        int error = 0;
        int closeCode = 0;
        std::string detail;
    };
    const LineEnd& getLastLineEnd() const { return lastLineEnd; }

    // The socket's callbacks.
    void onOpen(platform::WebSocketClient* socket) override;
    void onMessage(platform::WebSocketClient* socket, const std::string& text) override;
    void onClose(platform::WebSocketClient* socket) override;
    void onError(platform::WebSocketClient* socket, int code) override;

private:
    void clearVariables();
    void handleGameConnected(const protocol::GameInfo& game);
    void receiveToss(const protocol::Toss& toss);
    void sendFriendRequest();
    void restartWatchdog();
    // The line is gone mid-match: comes back if it may, and says whether it does.
    bool comeBack();
    void tryNextLine();
    void onResumed(const protocol::MatchSnapshot& match);
    void giveUpComingBack();
    void stopComingBack();
    void startWatchdogUnlessRunning();
    // Everything the server said on this line is forgotten: the next line starts from its greeting.
    void resetLine();

    // How far this line has come; each server message is taken only where it means something.
    enum class Stage {
        Greeting,     // waiting for "connected"
        Registering,  // the registration is sent, waiting for "auth_success"
        Registered,   // waiting for the match
        Matched,      // "game_connected" came: there is an opponent
    };

    platform::KeyValueStore& store;
    OnlineManager& online;
    std::string serverEndPoint;
    std::unique_ptr<platform::WebSocketClient> socket;
    platform::WebSocketClient::Options socketOptions;
    bool connected = false;
    GameType gameType = QuickMatch;
    std::string clientId;
    std::string joinCode, inviteCode;
    protocol::JoinRefusal joinRefusal = protocol::JoinRefusal::Unknown;
    LineEnd lastLineEnd;
    Stage stage = Stage::Greeting;
    bool tossAwaited = false;
    std::vector<MPListener*> listeners;

    // Coming back to the match (see above). The token is a secret: never logged nor shown.
    bool canResume = false;
    std::string resumeToken;
    bool resuming = false;
    bool resumeAsked = false;  // on this line
    int resumeAttempt = 0;
    int awaySecondsLeft = 0;
    int opponentAway = 0;
    protocol::MatchSnapshot resumed;
};
