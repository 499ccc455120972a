#pragma once
// The game's client of the matchmaking server. It opens one WebSocket connection per visit to
// the online mode, registers the player, asks for a quick match, receives the match, tosses for
// its set-up (the match creator) or receives the toss, relays in-game messages between the two
// players, answers the server's pings and watches the line for silence. Everything it learns
// reaches the screens as "EVENT_MP_..." notifications; they read the details from gameData and
// inGamePayload while the notification is being dispatched.
//
// Used on the game thread only: the socket's callbacks arrive there, and so do the timers.
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "board/core/BoardTypes.h"
#include "platform/net/WebSocketClient.h"
#include "platform/storage/PlistValue.h"

namespace platform {
class KeyValueStore;
}
class OnlineManager;
namespace protocol {
struct GameInfo;
struct Toss;
}

class MPEngine : public platform::WebSocketClient::Listener {
public:
    enum GameType { QuickMatch = 0, Invite = 1, Join = 2, Rematch = 3 };

    // The settings key of the application key sent at registration; it defaults to the
    // development key the server expects unless told otherwise.
    static constexpr const char* kAppKeySetting = "mp_app_key";
    // The line watchdog: this long without a ping during a match means the line is gone.
    static constexpr float kWatchdogSeconds = 12.0f;
    static constexpr const char* kWatchdogKey = "network_disconnection_check";

    // The notifications this engine posts.
    static constexpr const char* kWaitingOnOpponent = "EVENT_MP_WAITING_ON_OPPONENT";
    static constexpr const char* kOpponentFound = "EVENT_MP_OPPONENT_FOUND";
    static constexpr const char* kNewInGameMessage = "EVENT_MP_NEW_IN_GAME_MESSAGE";
    static constexpr const char* kServerDisconnect = "EVENT_MP_SERVER_DISCONNECT";
    static constexpr const char* kNetworkDisconnect = "EVENT_MP_NETWORK_DISCONNECT";
    static constexpr const char* kErrorResponse = "EVENT_MP_ERROR_RESPONSE";
    static constexpr const char* kOnClosed = "EVENT_MP_ON_CLOSED";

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
    // The payload ("da") of the latest relayed in-game message other than a toss.
    rapidjson::Document inGamePayload;

    virtual std::string getServerEndPoint() { return serverEndPoint; }
    virtual void setServerEndPoint(const std::string& url) { serverEndPoint = url; }

    void quickMatch();
    // The next match with the same opponent on the same connection: the creator tosses again.
    void rematch();
    void inviteForMatch(const std::string& code);
    void joinToMatch(const std::string& code);

    // Opens the connection to the server address; false (and nothing opened) while one is open
    // or opening.
    bool connect();
    // Ends the connection and clears the match. With notify, an open connection's end is posted
    // as "EVENT_MP_ON_CLOSED". False when there was no connection.
    bool close(bool notify);
    bool isConnected() const { return connected; }
    GameType getGameType() const { return gameType; }
    const std::string& getClientId() const { return clientId; }

    // Wraps a payload object (one compact JSON object, as the protocol's builders make) for the
    // opponent and sends it; dropped when there is no connection.
    void sendInGameMessage(const std::string& payloadJson);
    // Sends raw text; dropped when there is no connection.
    void sendMessage(const std::string& text);
    void handleAuthComplete();
    // The creator draws the next match's set-up, sends it and posts "EVENT_MP_OPPONENT_FOUND";
    // on the other device this does nothing.
    void tossing();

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
    // detail. Cleared by connect().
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
    void restartWatchdog();
    void startWatchdogUnlessRunning();
    void post(const char* notification);

    platform::KeyValueStore& store;
    OnlineManager& online;
    std::string serverEndPoint;
    std::unique_ptr<platform::WebSocketClient> socket;
    platform::WebSocketClient::Options socketOptions;
    bool connected = false;
    GameType gameType = QuickMatch;
    std::string clientId;
    std::string joinCode, inviteCode;
    LineEnd lastLineEnd;
};
