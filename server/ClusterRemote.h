#pragma once
// What the files of ClusterNode share: the Redis keys, the two messages the cluster sends on
// the server's behalf, and the far side of a match shared with another process.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "server/ClusterNode.h"
#include "server/ClusterWire.h"
#include "server/ServerCore.h"

namespace server {

constexpr const char* kQueueKey = "tessaly:queue";
constexpr const char* kAlivePrefix = "tessaly:alive:";
constexpr const char* kInboxPrefix = "tessaly:inbox:";
// The process refereeing a match a player may come back to: "RUN:NODE".
constexpr const char* kMatchPrefix = "tessaly:match:";

// Where a seat that came back through another process is filed there, and what the referee
// addresses it by.
inline std::string resumedRoute(std::string_view gameId, int seat) {
    return std::string(gameId) + "/" + std::to_string(seat);
}

inline const Message& gameCreated() {
    static const Message created =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::GameCreated));
    return created;
}

// How the text of a relayed move ("nm") begins; the payload and a closing brace follow.
constexpr std::string_view kRelayedHead = "{\"res\":\"nm\",\"da\":";

inline const Message& opponentLeft() {
    static const Message left =
        makeMessage(protocol::buildServerMessage(protocol::ServerKind::OpponentLeft));
    return left;
}

// A player on another process, seated in a match refereed here: what the room tells it goes to
// that process's inbox, addressed by route (the game id, or resumedRoute for a seat that came
// back through that process).
class RemotePeer : public Peer {
public:
    RemotePeer(ClusterNode& node, std::string nodeName, std::string run, std::string gameId,
               std::uint64_t session, protocol::PlayerInfo info, std::string route = {})
        : Peer(session),
          nodeName(std::move(nodeName)),
          run(std::move(run)),
          gameId(std::move(gameId)),
          route(route.empty() ? this->gameId : std::move(route)),
          node(node) {
        player = std::move(info);
    }

    void send(Message message) override {
        std::string frame;
        wire::encode(frame, wire::Send{route, *message});
        node.sendTo(nodeName, frame);
    }

    // The same "nm" text as send would carry, laid straight into the frame.
    void sendRelayed(std::string_view payloadJson) override {
        node.sendWith(nodeName, [&](std::string& out) {
            wire::put(out, "S");
            wire::put(out, route);
            wire::put(out, {kRelayedHead, payloadJson, "}"});
        });
    }

    void closeWith(CloseCode code, std::string reason, CloseReason why) override {
        std::string frame;
        encodeClose(frame, code, reason, why);
        node.sendTo(nodeName, frame);
    }

    // Its own process seats it, on the pairing message.
    void joinRoom(std::shared_ptr<Room>, int, Message) override {}

    // Called by the room under its lock: the player's process hears the match as it stands,
    // ahead of anything the room sends it afterwards.
    void seatResumed(std::shared_ptr<Room>, int index, Message state) override {
        seat = index;
        std::string frame;
        wire::encode(frame, wire::Resumed{gameId, static_cast<long long>(id), index, *state});
        node.sendTo(nodeName, frame);
    }

    // The player came back on another line: this one's match there ends quietly before its
    // line is closed, so that closing it does not reach the match.
    void seatTaken() override {
        std::string frame;
        wire::encode(frame, wire::Ended{route});
        encodeClose(frame, CloseCode::PolicyError, "the match went on on another line",
                    CloseReason::PeerClosed);
        node.sendTo(nodeName, frame);
    }

    void matchEnded() override {
        std::string frame;
        wire::encode(frame, wire::Ended{route});
        node.sendTo(nodeName, frame);
        node.forgetHosted(gameId);
    }

    const std::string nodeName, run, gameId, route;
    int seat = -1;  // set once a resume seats it

private:
    void encodeClose(std::string& frame, CloseCode code, const std::string& reason,
                     CloseReason why) const {
        wire::encode(frame, wire::Close{route, static_cast<long long>(code), reason,
                                        static_cast<long long>(why)});
    }

    ClusterNode& node;
};

// The match of a player here whose referee runs on another process: what the player sends goes
// to that process's inbox.
class RemoteRoom : public Room {
public:
    RemoteRoom(ClusterNode& node, std::string gameId, std::string nodeName, std::string run,
               int seat, std::weak_ptr<Peer> player, std::string route = {})
        : gameId(std::move(gameId)),
          route(route.empty() ? this->gameId : std::move(route)),
          nodeName(std::move(nodeName)),
          run(std::move(run)),
          seat(seat),
          player(std::move(player)),
          node(node) {}

    ~RemoteRoom() override { node.forgetRemote(route, this); }

    const char* relay(int from, const protocol::Request& request, Clock::time_point) override {
        if (over) {
            node.core.counters.dropped.fetch_add(1);
            return nullptr;
        }
        node.sendWith(nodeName, [&](std::string& out) {
            wire::encode(out, wire::InGame{gameId, from, request.to, request.payloadJson});
        });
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

    // The referee keeps the seat while the player may come back (through any process).
    void away(int from, const Peer& who, const char* why) override {
        if (over.exchange(true)) return;
        std::string frame;
        wire::encode(frame, wire::Away{gameId, from, static_cast<long long>(who.id), why});
        node.sendTo(nodeName, frame);
    }

    bool isOver() override { return over; }

    // The referee says the match is over, or its process is gone (then the player hears it).
    void end(bool tellPlayer) {
        if (over.exchange(true) || !tellPlayer) return;
        if (auto p = player.lock()) p->send(opponentLeft());
    }

    const std::string gameId, route, nodeName, run;
    const int seat;
    const std::weak_ptr<Peer> player;

private:
    ClusterNode& node;
    std::atomic<bool> over{false};
};

}  // namespace server
