/*
 * Runs the client's side of an online match over a WebSocket: it registers the player, asks for an
 * opponent, settles the set-up of the board and passes the opponent's messages to listeners. The
 * stage goes from Greeting through Registering and Registered to Matched, and onMessage uses it to
 * drop messages that come out of turn. gameData describes the present match for the screens and
 * popups until close empties it. The game's creator draws the toss and the other player waits for
 * it. When a line drops during a resumable match, comeBack tries new ones for a limited time.
 */
#include "online/client/MPEngine.h"

#include <cstdio>

#include "app/services/GameManager.h"
#include "app/services/PlatformBridge.h"
#include "app/services/SharedRandom.h"
#include "board/core/BoardGeometry.h"
#include "board/core/MatchRules.h"
#include "board/core/PrefilledEdges.h"
#include "board/shared/PDEdgesManager.h"
#include "online/client/OnlineManager.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "platform/base/Counter.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scheduler.h"
#include "platform/storage/KeyValueStore.h"

using platform::PlistValue;

namespace {

void ignored(const char* what) { std::fprintf(stderr, "tessaly: ignored a server message: %s\n", what); }

PlistValue intList(const std::vector<int>& values) {
    PlistValue list = PlistValue::makeArray();
    for (int v : values) list.push_back(v);
    return list;
}

} // namespace

MPEngine* MPEngine::getInstance() {
    // Made at first use and not deleted, so the raw pointer held by the end-point receiver stays
    // valid.
    static MPEngine* instance = [] {
        auto* engine = new MPEngine(platform::KeyValueStore::getInstance(), *OnlineManager::getInstance());
        PCSetServerEndPointReceiver([engine](const std::string& url) { engine->setServerEndPoint(url); });
        return engine;
    }();
    return instance;
}

// clientId addresses messages, while the bare player ID, sent as uId, tells who created the game
// and who moves first. They differ by the prefix, so one cannot be compared with the other.
MPEngine::MPEngine(platform::KeyValueStore& store_, OnlineManager& online_)
    : store(store_), online(online_), clientId("tlw" + online_.getPlayerID()) {}

MPEngine::~MPEngine() {
    socket.reset();  // no callback reaches this engine from here on
    if (auto* director = platform::Director::getInstanceIfExists())
        director->getScheduler()->unscheduleAllForTarget(this);
}

void MPEngine::quickMatch() {
    gameType = QuickMatch;
    connect();
}

void MPEngine::rematch() {
    // The rematch uses the line and game data of the match just played, so there is no connect.
    // For the player who did not create the game tossing returns at once, and the set-up comes by
    // message.
    gameType = Rematch;
    tossing();
}

void MPEngine::inviteForMatch(const std::string& code) {
    inviteCode = code;
    gameType = Invite;
    // A new line sends its request from handleAuthComplete. On a line already registered that
    // moment has passed, so the request goes now; on one still registering, handleAuthComplete
    // will find the new type.
    if (!connect() && stage == Stage::Registered) sendFriendRequest();
}

void MPEngine::joinToMatch(const std::string& code) {
    joinCode = code;
    gameType = Join;
    if (!connect() && stage == Stage::Registered) sendFriendRequest();
}

void MPEngine::sendFriendRequest() {
    if (gameType == Invite) sendMessage(protocol::buildInvite(clientId));
    else if (gameType == Join) sendMessage(protocol::buildJoin(clientId, joinCode));
}

bool MPEngine::connect() {
    if (connected) return false;
    // Set when the line is asked for, not when it opens, so a second call in between starts no
    // other. It stays true while comeBack is trying new lines.
    connected = true;
    resetLine();
    lastLineEnd = {};
    socket = std::make_unique<platform::WebSocketClient>(this, socketOptions);
    socket->open(getServerEndPoint());
    return true;
}

void MPEngine::resetLine() {
    stage = Stage::Greeting;
    tossAwaited = false;
}

void MPEngine::clearVariables() {
    resetLine();
    stopComingBack();
    canResume = false;
    resumeToken.clear();
    opponentAway = 0;
    socket.reset();
    gameType = QuickMatch;
    gameData = PlistValue::makeDict();
    joinCode.clear();
    inviteCode.clear();
}

bool MPEngine::close(bool notify) {
    if (!connected) {
        clearVariables();
        return false;
    }
    connected = false;
    if (socket) socket->close();
    clearVariables();
    // Told last, when the engine is already reset: a listener can begin a new search from its
    // handler, but no longer finds the opponent in gameData.
    if (notify) tell(MPEvent::OnClosed);
    return true;
}

void MPEngine::sendMessage(const std::string& text) {
    // Both are tested because connected stays true between two tries to come back, while socket is
    // null. Text sent then is dropped, not queued.
    if (connected && socket) socket->send(text);
}

void MPEngine::sendInGameMessage(const std::string& payloadJson) {
    if (!connected || !socket) return;
    sendMessage(protocol::buildInGameMessage(clientId, getGameString("game_opponent_client_id"), payloadJson));
}

void MPEngine::handleAuthComplete() {
    // A line that replaces a dropped one asks for the old match instead of a new opponent.
    // resumeAsked then lets the server's answer through in onMessage, and makes comeBack take a
    // later close as a refusal.
    if (resuming) {
        sendMessage(protocol::buildResume(clientId, getGameString("game_id"), resumeToken));
        resumeAsked = true;
        return;
    }
    if (gameType == QuickMatch) sendMessage(protocol::buildQuickMatch(clientId));
    else sendFriendRequest();
}

void MPEngine::rematchAgreed() {
    tossAwaited = !getGameBool("game_creator");
    canResume = !resumeToken.empty();
}

// --- the listeners ---

void MPEngine::addListener(MPListener* listener) {
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void MPEngine::removeListener(MPListener* listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

namespace {

// Each listener in turn, newest first, skipping any that a listener before it removed.
template <class Tell>
void tellEach(const std::vector<MPListener*>& listeners, Tell&& tell) {
    // The round runs over a copy, since a handler may add or remove listeners. A popup added after
    // its scene hears first; if it removes the scene, the look into the live list skips it. A
    // listener added during the round waits for the next event.
    const std::vector<MPListener*> now(listeners.rbegin(), listeners.rend());
    for (MPListener* listener : now)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) tell(*listener);
}

}  // namespace

void MPEngine::tell(MPEvent event) {
    tellEach(listeners, [event](MPListener& l) { l.onEngineEvent(event); });
}

void MPEngine::tell(const protocol::Payload& payload) {
    tellEach(listeners, [&payload](MPListener& l) { l.onInGameMessage(payload); });
}

bool MPEngine::getGameBool(const std::string& key, bool fallback) const {
    const PlistValue* v = gameData.find(key);
    return v && v->isBool() ? v->asBool() : fallback;
}

int MPEngine::getGameInt(const std::string& key, int fallback) const {
    const PlistValue* v = gameData.find(key);
    return v && v->isInteger() ? v->asInt(fallback) : fallback;
}

std::string MPEngine::getGameString(const std::string& key) const {
    const PlistValue* v = gameData.find(key);
    return v && v->isString() ? v->asString() : std::string();
}

GridSize MPEngine::getGameGridSize() const {
    return GridSize{getGameInt("game_grid_size_col"), getGameInt("game_grid_size_row")};
}

// --- the socket ---

void MPEngine::onOpen(platform::WebSocketClient*) {
    connected = true;
    // A countdown left from an earlier line says nothing about this one; were it left to run, it
    // could run out before this line's match begins, and that match would have no watchdog.
    platform::Director::getInstance()->getScheduler()->unschedule(kWatchdogKey, this);
}

void MPEngine::onClose(platform::WebSocketClient* closed) {
    lastLineEnd = {0, closed ? closed->getCloseCode() : 0, closed ? closed->getCloseReason() : std::string()};
    // A stopping server (1001, going away) has ended its matches with nobody winning: there is
    // no seat to come back to, and the player hears at once that the line is gone.
    if (lastLineEnd.closeCode == kGoingAwayCloseCode) forgoResume();
    // A true answer means the drop has been dealt with, by another try or by giving up; a close
    // here would end the retries.
    if (!comeBack()) close(true);
}

void MPEngine::onError(platform::WebSocketClient* failed, int code) {
    lastLineEnd = {code, 0, failed ? failed->getErrorDetail() : std::string()};
    PCTrackEvent("mp_disconnect", "{\"event\":\"error" + std::to_string(code) + "\"}");
    socket.reset();  // it has already let go of the line: no close request
    if (comeBack()) return;
    // Told while gameData is still whole. close then adds OnClosed, so listeners hear both events
    // in this order.
    tell(MPEvent::ErrorResponse);
    close(true);
}

// --- coming back ---

bool MPEngine::comeBack() {
    // False leaves the ending to the caller. While coming back the stage has been reset and no
    // longer says Matched, so resuming is tested beside it; otherwise the first failed try would
    // be the last.
    if (!canResume || (stage != Stage::Matched && !resuming)) return false;
    if (resumeAsked) {
        // The server has closed the line it was asked on: there is no seat to come back to.
        giveUpComingBack();
        return true;
    }
    if (socket) socket->close();
    socket.reset();
    resetLine();
    auto* scheduler = platform::Director::getInstance()->getScheduler();
    // The first drop starts the countdown and later ones join it, so failed tries gain no time.
    // With 3 seconds left, Reconnecting is told at once and again at 2 and 1; the third tick
    // reaches 0 and gives up.
    if (!resuming) {
        if (awaySecondsLeft <= 0) return false;
        resuming = true;
        resumeAttempt = 0;
        // Without a line no ping can come, and a watchdog left running would report another drop
        // in the middle of the retries.
        scheduler->unschedule(kWatchdogKey, this);
        scheduler->schedule([this](float) {
            if (--awaySecondsLeft <= 0) return giveUpComingBack();
            tell(MPEvent::Reconnecting);
        }, this, 1.0f, platform::Scheduler::kForever, -1.0f, kResumeCountdownKey);
        tell(MPEvent::Reconnecting);
    }
    constexpr int kWaits = sizeof kResumeWaits / sizeof kResumeWaits[0];
    // When the table of waits is used up, its last entry serves for the tries that follow. Were it
    // three long, attempts 0, 1 and 2 would take them in turn and attempt 3 the last again.
    const float wait = kResumeWaits[std::min(resumeAttempt, kWaits - 1)];
    ++resumeAttempt;
    scheduler->scheduleOnce([this](float) { tryNextLine(); }, this, wait, kResumeRetryKey);
    return true;
}

void MPEngine::tryNextLine() {
    if (!resuming) return;
    // The new line is greeted and registered like a first one, and handleAuthComplete then asks
    // for the match. If it fails, onClose or onError leads back to comeBack for the next wait.
    socket = std::make_unique<platform::WebSocketClient>(this, socketOptions);
    socket->open(getServerEndPoint());
}

void MPEngine::onResumed(const protocol::MatchSnapshot& match) {
    // Comes first because a countdown left running would give up a match that is being played
    // again. It clears resumeAsked too, so a later drop is not mistaken for a refusal.
    stopComingBack();
    stage = Stage::Matched;
    resumed = match;
    awaySecondsLeft = match.awaySeconds;
    restartWatchdog();
    if (getGameBool("game_creator") && match.phase == "toss") {
        // The set-up went out on the line that dropped: the same one goes again.
        protocol::Toss toss;
        // The set-up is rebuilt from gameData, since a new draw could leave the two sides with
        // different boards. game_first_turn is kept from this player's view and is turned back
        // into an ID: true gives this player's, false the opponent's.
        toss.firstTurn = getGameBool("game_first_turn") ? online.getPlayerID() : getGameString("game_opponent_id");
        toss.color = getGameInt("game_opponent_color", 1);
        toss.cols = getGameInt("game_grid_size_col");
        toss.rows = getGameInt("game_grid_size_row");
        if (const PlistValue* pre = gameData.find("game_prefilled_edges"); pre && pre->isArray()) {
            toss.hasPreEdges = true;
            for (const PlistValue& v : pre->items()) toss.preEdges.push_back(v.asInt(0));
        }
        sendInGameMessage(protocol::buildToss(toss));
    }
    tell(MPEvent::Resumed);
    if (tossAwaited && match.hasToss) receiveToss(match.toss);
}

void MPEngine::giveUpComingBack() {
    stopComingBack();
    // Cleared before the close, so that the line's end cannot begin another round.
    // NetworkDisconnect goes out while gameData is still whole, and OnClosed follows once it is
    // empty.
    canResume = false;
    tell(MPEvent::NetworkDisconnect);
    close(true);
}

void MPEngine::stopComingBack() {
    resuming = false;
    resumeAsked = false;
    if (auto* director = platform::Director::getInstanceIfExists()) {
        director->getScheduler()->unschedule(kResumeRetryKey, this);
        director->getScheduler()->unschedule(kResumeCountdownKey, this);
    }
}

void MPEngine::onMessage(platform::WebSocketClient*, const std::string& text) {
    protocol::ServerMessage message;
    if (!protocol::parseServerMessage(text, message)) return;  // not JSON, or no "res"
    switch (message.kind) {
    case protocol::ServerKind::Connected: {
        if (stage != Stage::Greeting) return ignored("a second greeting on the same line");
        stage = Stage::Registering;
        protocol::Registration r;
        r.clientId = clientId;
        r.appKey = store.getStringForKey(kAppKeySetting, protocol::kDevelopmentAppKey);
        r.user.fcm = "fcm";
        r.user.uId = online.getPlayerID();
        r.user.name = online.getPlayerName();
        r.user.country = PCGetCountryCode();
        r.user.wins = online.getPlayerWinCount();
        r.user.losses = online.getPlayerLossCount();
        r.user.avatar = online.getPlayerAvatarIdx();
        r.user.mpVer = protocol::kProtocolVersion;
        sendMessage(protocol::buildRegistration(r));
        break;
    }
    case protocol::ServerKind::AuthSuccess:
        if (stage != Stage::Registering) return ignored("a registration's answer that answers no registration");
        stage = Stage::Registered;
        handleAuthComplete();
        break;
    case protocol::ServerKind::GameCreated:
        if (stage != Stage::Registered || resuming) return ignored("a search for an opponent outside the lobby");
        tell(MPEvent::WaitingOnOpponent);
        break;
    case protocol::ServerKind::Ping:
        sendMessage(protocol::buildPong(clientId));
        restartWatchdog();
        break;
    case protocol::ServerKind::GameConnected:
        if (stage == Stage::Matched || resuming) return ignored("a second match on the same line");
        handleGameConnected(message.game);
        canResume = message.resumable;
        resumeToken = message.resumable ? message.resume.token : std::string();
        awaySecondsLeft = message.resumable ? message.resume.seconds : 0;
        break;
    case protocol::ServerKind::OpponentAway:
        if (stage != Stage::Matched) return ignored("news of an opponent before any match");
        opponentAway = std::max(0, message.awaySeconds);
        tell(MPEvent::OpponentAway);
        break;
    case protocol::ServerKind::OpponentBack:
        if (stage != Stage::Matched) return ignored("news of an opponent before any match");
        opponentAway = 0;
        tell(MPEvent::OpponentBack);
        break;
    case protocol::ServerKind::Resumed:
        if (!resumeAsked) return ignored("a match resumed that was not asked for");
        onResumed(message.match);
        break;
    case protocol::ServerKind::Relayed: {
        const protocol::Payload& payload = message.payload;
        if (!payload.wellFormed) return ignored("an in-game message lacks a member or has one of the wrong type");
        if (stage != Stage::Matched) return ignored("an in-game message before any match");
        if (payload.kind == protocol::PayloadKind::Toss) {
            // The engine takes the toss itself, and listeners learn of it as OpponentFound.
            // receiveToss clears tossAwaited, so a second toss cannot change the board in the
            // middle of a match.
            if (!tossAwaited) return ignored("a toss while no toss is awaited");
            return receiveToss(payload.toss);
        }
        inGamePayload = payload;
        tell(payload);
        break;
    }
    case protocol::ServerKind::OpponentLeft:
        // Told before the close, because anything built in answer, such as the opponent-left
        // popup, reads the opponent from gameData. The false keeps OnClosed from following as a
        // second report of the same end.
        tell(MPEvent::ServerDisconnect);
        close(false);
        break;
    case protocol::ServerKind::InviteCode:
        if (stage != Stage::Registered || gameType != Invite) return ignored("a code for a friend nobody asked for");
        if (!protocol::isInviteCode(message.code)) return ignored("a code for a friend that is not six digits");
        inviteCode = message.code;
        tell(MPEvent::InviteCodeReady);
        break;
    case protocol::ServerKind::InviteExpired:
        if (stage != Stage::Registered || gameType != Invite) return ignored("an expired code while none was given");
        inviteCode.clear();
        tell(MPEvent::InviteExpired);
        break;
    case protocol::ServerKind::JoinRefused:
        if (stage != Stage::Registered || gameType != Join) return ignored("a refused join while none was asked");
        joinRefusal = message.refusal;
        tell(MPEvent::JoinRefused);
        break;
    case protocol::ServerKind::Other:
        if (message.res == "game_connected") ignored("a match lacks a member or has one of the wrong type");
        else if (message.res == "nm") ignored("a relayed message has no payload object naming its kind");
        else if (message.res == "resumed") ignored("a resumed match lacks a member or has one of the wrong type");
        break;
    }
}

void MPEngine::handleGameConnected(const protocol::GameInfo& game) {
    // Both devices compare the uId of p1 with their own, so one finds itself the creator and the
    // other awaits the toss.
    const bool creator = game.p1.user.uId == online.getPlayerID();
    const protocol::PlayerInfo& opponent = creator ? game.p2 : game.p1;
    stage = Stage::Matched;
    tossAwaited = !creator;
    // A new dictionary leaves nothing of an earlier opponent behind. It has to be filled before
    // tossing, which reads game_creator and sends to the opponent's client ID.
    gameData = PlistValue::makeDict();
    gameData.set("game_type", game.invited == 1 ? 1 : 0);
    gameData.set("game_id", game.gameId);
    gameData.set("game_creator", creator);
    gameData.set("game_opponent_client_id", opponent.clientId);
    gameData.set("game_opponent_fcm_token", opponent.user.fcm);
    gameData.set("game_opponent_id", opponent.user.uId);
    gameData.set("game_opponent_name", opponent.user.name);
    gameData.set("game_opponent_country", opponent.user.country);
    gameData.set("game_opponent_avatar", opponent.user.avatar);
    // The opponent's record as shown and kept here: counters, never below zero.
    gameData.set("game_opponent_wins", platform::counterPlus(opponent.user.wins, 0));
    gameData.set("game_opponent_losses", platform::counterPlus(opponent.user.losses, 0));
    gameData.set("game_opponent_mp_ver", opponent.user.mpVer);
    tossing();
    startWatchdogUnlessRunning();
}

// --- the toss ---

void MPEngine::tossing() {
    if (!getGameBool("game_creator")) return;
    protocol::Toss toss;
    const bool opponentFirst = GameRandom::intInRange(0, 1) == 1;
    toss.firstTurn = opponentFirst ? getGameString("game_opponent_id") : online.getPlayerID();
    // Kept from this side's view: a draw of 1 sends the opponent's ID and stores false, a draw of
    // 0 sends this player's ID and stores true.
    gameData.set("game_first_turn", !opponentFirst);
    toss.color = GameRandom::intInRange(MatchRules::kMinColour, MatchRules::kMaxColour);
    gameData.set("game_opponent_color", toss.color);
    const GridSize size = OnlineManager::getRandGridSize(gameData);
    toss.cols = size.cols;
    toss.rows = size.rows;
    gameData.set("game_grid_size_col", size.cols);
    gameData.set("game_grid_size_row", size.rows);
    if (PrefilledEdges::boardHasPrefilledEdges(size)) {
        toss.hasPreEdges = true;
        toss.preEdges = PrefilledEdges::tossPrefilledEdges(size, GameRandom::shared());
        gameData.set("game_prefilled_edges", intList(toss.preEdges));
    } else {
        // A rematch keeps the game data of the match before it, so an old edge list has to go when
        // the new board has none.
        gameData.erase("game_prefilled_edges");
    }
    sendInGameMessage(protocol::buildToss(toss));
    tell(MPEvent::OpponentFound);
}

// Only a set-up this device can play is taken. Anything else ends the match before it starts:
// waiting would only wait for the server to drop the line.
void MPEngine::receiveToss(const protocol::Toss& toss) {
    const GridSize size{toss.cols, toss.rows};
    if (const MatchRules::TossFault fault = MatchRules::checkToss(size, toss.color, toss.preEdges);
        fault != MatchRules::TossFault::Playable) {
        std::fprintf(stderr, "tessaly: refused the opponent's toss: %s\n", MatchRules::describe(fault));
        // With close(false) after it, this is the one event listeners get for a refused toss.
        tell(MPEvent::UnplayableToss);
        close(false);
        return;
    }
    const bool prefilled = PrefilledEdges::boardHasPrefilledEdges(size) && toss.hasPreEdges;
    gameData.set("game_first_turn", toss.firstTurn == online.getPlayerID());
    gameData.set("game_opponent_color", toss.color);
    gameData.set("game_grid_size_col", size.cols);
    gameData.set("game_grid_size_row", size.rows);
    if (prefilled) gameData.set("game_prefilled_edges", intList(toss.preEdges));
    else gameData.erase("game_prefilled_edges");
    tossAwaited = false;
    tell(MPEvent::OpponentFound);
}

// --- the line watchdog ---

void MPEngine::restartWatchdog() {
    auto* scheduler = platform::Director::getInstance()->getScheduler();
    // The old countdown goes first, so a ping moves the deadline to a full kWatchdogSeconds from
    // now.
    scheduler->unschedule(kWatchdogKey, this);
    // A silent line during a match may be one the server has lost as well: it is given up and
    // the match resumed on a new one, where the match allows.
    scheduler->scheduleOnce([this](float) {
        if (!comeBack()) tell(MPEvent::NetworkDisconnect);
    }, this, kWatchdogSeconds, kWatchdogKey);
}

void MPEngine::startWatchdogUnlessRunning() {
    // A ping may already have started the watchdog on this line, and its deadline is left as it
    // stands.
    if (platform::Director::getInstance()->getScheduler()->isScheduled(kWatchdogKey, this)) return;
    restartWatchdog();
}
