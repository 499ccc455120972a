#pragma once
// Two players in one process and the referee of their match (and of the rematches that follow).
// Held by both players' sessions; its lock guards the referee, the turn timer, the seats and the
// over flag. The turn timer runs on the event loop of its players (see ServerCore.h).
//
// Coming back. A player whose client can resume gets a token of its own with the match. When
// its line ends without a quit, its seat is kept while it has time away left: resumeWindow in
// all for the match, so that dropping again and again cannot stall it. Meanwhile the turn clock
// stands still, the opponent hears "opponent_away" and its moves are refereed and kept; a line
// that comes back with the token takes the seat again, hears the match as the referee knows it,
// and the opponent hears "opponent_back". The time away running out ends the match as a
// departure does.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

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
              TurnTimes times, Clock::duration resumeWindow = {});

    void seat(int index, const std::shared_ptr<Peer>& peer) { seats[index] = peer; }
    // What "game_connected" gives the player in that seat to come back with; null for a player
    // whose client cannot resume.
    const protocol::ResumeGrant* grant(int index) const;

    const char* relay(int from, const protocol::Request& request, Clock::time_point now) override;
    void leave(int index, const char* why) override;
    void interrupt(int index) override;
    void away(int index, const Peer& who, const char* why) override;
    bool isOver() override;

    // A line of the player with that client id asks to come back with its token: null when the
    // player has its seat again (the peer has been given it and the match's state), else why
    // not, for the close frame.
    const char* resume(std::string_view clientId, std::string_view token,
                       const std::shared_ptr<Peer>& peer, Clock::time_point now);

    const std::string gameId;
    const protocol::PlayerInfo players[2];

private:
    // The other player hears that its opponent left, or with interrupted is closed instead.
    void endLocked(int leaver, const char* why, bool interrupted = false);
    void armTurnTimerLocked();
    void armAwayTimerLocked();
    bool mayResume(int index) const;
    Clock::duration awayLeftLocked(int index, Clock::time_point now) const;
    protocol::MatchSnapshot snapshotLocked(int index, Clock::time_point now) const;

    ServerCounters& counters;
    const ServerLog& log;
    std::mutex mutex;
    MatchReferee referee;
    std::weak_ptr<Peer> seats[2];
    ServerTimer turnTimer;
    bool timerArmed = false;  // a wait is queued, for armedFor
    Clock::time_point armedFor{};
    bool over = false;

    const Clock::duration resumeWindow;
    protocol::ResumeGrant grants[2];
    bool awayNow[2] = {false, false};
    Clock::time_point awaySince[2]{};
    Clock::duration awayUsed[2]{};
    ServerTimer awayTimer;
    bool hasToss = false;  // the set-up of the match being played, for a player coming back
    protocol::Toss toss;
};

}  // namespace server
