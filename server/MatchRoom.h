#pragma once
// Two players in one process and the referee of their match (and of the rematches that follow).
// Held by both players' sessions; its lock guards the referee, the turn timer and the over flag.
// The turn timer runs on the event loop of its players (see ServerCore.h).
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/io_context.hpp>

#include "server/MatchReferee.h"
#include "server/Peer.h"
#include "server/ServerLog.h"
#include "server/ServerTimer.h"

namespace server {

class MatchRoom : public Room, public std::enable_shared_from_this<MatchRoom> {
public:
    MatchRoom(ServerCounters& counters, const ServerLog& log, boost::asio::io_context& timerLoop,
              std::string gameId, protocol::PlayerInfo p1, protocol::PlayerInfo p2,
              TurnTimes times);

    void seat(int index, const std::shared_ptr<Peer>& peer) { seats[index] = peer; }

    const char* relay(int from, const protocol::Request& request, Clock::time_point now) override;
    void leave(int index, const char* why) override;
    void interrupt(int index) override;
    bool isOver() override;

    const std::string gameId;
    const protocol::PlayerInfo players[2];

private:
    // The other player hears that its opponent left, or with interrupted is closed instead.
    void endLocked(int leaver, const char* why, bool interrupted = false);
    void armTurnTimerLocked();

    ServerCounters& counters;
    const ServerLog& log;
    std::mutex mutex;
    MatchReferee referee;
    std::weak_ptr<Peer> seats[2];
    ServerTimer turnTimer;
    bool timerArmed = false;  // a wait is queued, for armedFor
    Clock::time_point armedFor{};
    bool over = false;
};

}  // namespace server
