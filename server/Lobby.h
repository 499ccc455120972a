#pragma once
// Where registered players wait for a quick match. The server holds one lobby; how it pairs
// (in this process, or shared with other processes) is the implementation's business.
#include <memory>

#include "server/Peer.h"

namespace server {

class Lobby {
public:
    virtual ~Lobby() = default;

    // Queues a player for a quick match and tells it its game is being created. False, and
    // nothing done, when the player is queued already.
    virtual bool enqueue(const std::shared_ptr<Peer>& player) = 0;
    // The player has left: from now on it is never paired. Harmless when it is not queued.
    virtual void dequeue(Peer& player) = 0;
    // The server is stopping: let every queued player go.
    virtual void clear() = 0;
};

}  // namespace server
