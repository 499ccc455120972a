#pragma once
// The lobby of a single server process: first come, first served. When a second player is
// waiting, the two leave the queue together and the pairing handler starts their match (the one
// who waited longer creates it). Pure: no sockets; the handler runs on the enqueuing thread,
// outside the lobby's lock.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "server/Lobby.h"

namespace server {

class LocalLobby : public Lobby {
public:
    using PairedHandler =
        std::function<void(std::shared_ptr<Peer> creator, std::shared_ptr<Peer> opponent)>;

    LocalLobby(ServerCounters& counters, PairedHandler paired)
        : counters(counters), paired(std::move(paired)) {}

    bool enqueue(const std::shared_ptr<Peer>& player) override;
    void dequeue(Peer& player) override;
    void clear() override;

private:
    ServerCounters& counters;
    PairedHandler paired;
    std::mutex mutex;
    std::deque<std::shared_ptr<Peer>> queue;
};

}  // namespace server
