#pragma once
// The lobby of a cluster: one first-in, first-out quick-match queue in Redis shared by every
// process (see ClusterNode).
#include "server/ClusterNode.h"
#include "server/Lobby.h"

namespace server {

class RedisLobby : public Lobby {
public:
    explicit RedisLobby(ClusterNode& node) : node(node) {}

    bool enqueue(const std::shared_ptr<Peer>& player) override { return node.enqueue(player); }
    void dequeue(Peer& player) override { node.dequeue(player); }
    void clear() override { node.clearQueue(); }

private:
    ClusterNode& node;
};

}  // namespace server
