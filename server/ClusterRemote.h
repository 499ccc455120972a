#pragma once
// What the files of ClusterNode share: the Redis keys, the two messages the cluster sends on
// the server's behalf, and the far side of a match shared with another process.
#include <atomic>
#include <memory>
#include <string>

#include "server/ClusterNode.h"
#include "server/ClusterWire.h"
#include "server/ServerCore.h"

namespace server {

constexpr const char* kQueueKey = "tessaly:queue";
constexpr const char* kAlivePrefix = "tessaly:alive:";
constexpr const char* kInboxPrefix = "tessaly:inbox:";

inline const Message& gameCreated() {
    static const Message created =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::GameCreated));
    return created;
}

inline const Message& opponentLeft() {
    static const Message left =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::OpponentLeft));
    return left;
}

// A player on another process, seated in a match refereed here: what the room tells it goes to
// that process's inbox.
class RemotePeer : public Peer {
public:
    RemotePeer(ClusterNode& node, std::string nodeName, std::string run, std::string gameId,
               std::uint64_t session, protocol::PlayerInfo info)
        : Peer(session),
          nodeName(std::move(nodeName)),
          run(std::move(run)),
          gameId(std::move(gameId)),
          node(node) {
        player = std::move(info);
    }

    void send(Message message) override {
        std::string frame;
        wire::encode(frame, wire::Send{gameId, *message});
        node.sendTo(nodeName, frame);
    }

    void closeWith(CloseCode code, std::string reason, CloseReason why) override {
        std::string frame;
        wire::encode(frame, wire::Close{gameId, static_cast<long long>(code), reason,
                                        static_cast<long long>(why)});
        node.sendTo(nodeName, frame);
    }

    // Its own process seats it, on the pairing message.
    void joinRoom(std::shared_ptr<Room>, int, Message) override {}

    void matchEnded() override {
        std::string frame;
        wire::encode(frame, wire::Ended{gameId});
        node.sendTo(nodeName, frame);
        node.forgetHosted(gameId);
    }

    const std::string nodeName, run, gameId;

private:
    ClusterNode& node;
};

// The match of a player here whose referee runs on another process: what the player sends goes
// to that process's inbox.
class RemoteRoom : public Room {
public:
    RemoteRoom(ClusterNode& node, std::string gameId, std::string nodeName, std::string run,
               int seat, std::weak_ptr<Peer> player)
        : gameId(std::move(gameId)),
          nodeName(std::move(nodeName)),
          run(std::move(run)),
          seat(seat),
          player(std::move(player)),
          node(node) {}

    ~RemoteRoom() override { node.forgetRemote(gameId, this); }

    const char* relay(int from, const protocol::Request& request, Clock::time_point) override {
        if (over) {
            node.core.counters.dropped.fetch_add(1);
            return nullptr;
        }
        std::string frame;
        wire::encode(frame, wire::InGame{gameId, from, request.to, request.payloadJson});
        node.sendTo(nodeName, frame);
        return nullptr;
    }

    void leave(int from, const char* why) override {
        if (over.exchange(true)) return;
        std::string frame;
        wire::encode(frame, wire::Leave{gameId, from, why});
        node.sendTo(nodeName, frame);
    }

    void interrupt(int from) override {
        if (over.exchange(true)) return;
        std::string frame;
        wire::encode(frame, wire::Interrupted{gameId, from});
        node.sendTo(nodeName, frame);
    }

    bool isOver() override { return over; }

    // The referee says the match is over, or its process is gone (then the player hears it).
    void end(bool tellPlayer) {
        if (over.exchange(true) || !tellPlayer) return;
        if (auto p = player.lock()) p->send(opponentLeft());
    }

    const std::string gameId, nodeName, run;
    const int seat;
    const std::weak_ptr<Peer> player;

private:
    ClusterNode& node;
    std::atomic<bool> over{false};
};

}  // namespace server
