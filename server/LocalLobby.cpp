/*
 * Pairs players in arrival order within one process. A single mutex covers the queue and the
 * queued and seating changes made here, so each player's flag, the deque and the counter change
 * together.
 */
#include "server/LocalLobby.h"

#include <utility>

namespace server {

bool LocalLobby::enqueue(const std::shared_ptr<Peer>& player) {
    static const Message created =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::GameCreated));
    std::shared_ptr<Peer> a, b;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (player->queued || player->seating) return false;
        // Sent before pairing can happen, so this message precedes whatever the pairing handler
        // sends.
        player->send(created);
        player->queued = true;
        queue.push_back(player);
        counters.queued.fetch_add(1);
        if (queue.size() < 2) return true;
        a = std::move(queue.front());
        queue.pop_front();
        b = std::move(queue.front());
        queue.pop_front();
        a->queued = b->queued = false;
        a->seating = b->seating = true;
        counters.queued.fetch_sub(2);
    }
    // The lock is released by now, so a handler that calls back into the lobby does not deadlock
    // on the non-recursive mutex.
    paired(std::move(a), std::move(b));
    return true;
}

void LocalLobby::dequeue(Peer& player) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!player.queued) return;
    player.queued = false;
    counters.queued.fetch_sub(1);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->get() == &player) {
            queue.erase(it);
            break;
        }
    }
}

void LocalLobby::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& p : queue) p->queued = false;
    // Must precede the clear, after which size() would be 0.
    counters.queued.fetch_sub(static_cast<std::int64_t>(queue.size()));
    queue.clear();
}

}  // namespace server
