// What other processes tell this one, read from its inbox.
#include "online/protocol/Payloads.h"
#include "online/protocol/RequestScanner.h"
#include "server/ClusterRemote.h"
#include "server/MatchRoom.h"

namespace server {

void ClusterNode::dispatch(std::string_view element) {
    // The moves of one element came in together: the referee times them all by its reading.
    readAt = Clock::now();
    wire::Reader r(element);
    wire::ClusterMessage message;
    for (;;) {
        switch (wire::readMessage(r, message, static_cast<long long>(CloseReason::Count))) {
        case wire::Read::End:
            return;
        case wire::Read::Message:
            std::visit([this](const auto& m) { apply(m); }, message);
            continue;
        case wire::Read::Damaged:
            damaged("a message with a field out of place; the rest of its text is read on");
            continue;
        case wire::Read::Unreadable:
            // A kind from a newer server, or broken framing: where the next message would
            // start cannot be told.
            damaged("an unreadable message; the rest of its text is lost");
            return;
        }
    }
}

void ClusterNode::damaged(const char* what) {
    core.counters.clusterDamaged.fetch_add(1);
    core.log("cluster: %s", what);
}

namespace {

// The first loop looks a match up for every message the inbox brings: the key's room is kept.
std::string& lookupKey(std::string_view gameId) {
    thread_local std::string key;
    return key.assign(gameId);
}

}  // namespace

std::shared_ptr<RemoteRoom> ClusterNode::remoteRoom(std::string_view gameId) {
    std::lock_guard<std::mutex> lock(roomsMutex);
    auto it = remote.find(lookupKey(gameId));
    return it == remote.end() ? nullptr : it->second.lock();
}

void ClusterNode::apply(const wire::Send& m) {
    auto room = remoteRoom(m.gameId);
    auto p = room ? room->player.lock() : nullptr;
    if (!p) return;
    // A relayed move goes the way relays go here, gathered with the others of this read; the
    // session frames the same text again.
    const std::string_view head = kRelayedHead, text = m.text;
    if (text.size() > head.size() && text.substr(0, head.size()) == head && text.back() == '}') {
        p->sendRelayed(text.substr(head.size(), text.size() - head.size() - 1));
    } else {
        p->send(makeMessage(std::string(text)));
    }
}

void ClusterNode::apply(const wire::Close& m) {
    if (auto room = remoteRoom(m.gameId)) {
        if (auto p = room->player.lock()) {
            p->closeWith(static_cast<CloseCode>(m.code), std::string(m.reason),
                         static_cast<CloseReason>(m.why));
        }
    }
}

void ClusterNode::apply(const wire::Ended& m) {
    if (auto room = remoteRoom(m.gameId)) room->end(false);
}

void ClusterNode::apply(const wire::Offer& m) {
    onPaired(m.gameId, static_cast<std::uint64_t>(m.session), m.seat == 0 ? 0 : 1, m.node, m.run,
             m.announcement);
}

void ClusterNode::apply(const wire::Answer& m) {
    offerAnswered(std::string(m.gameId), m.accepted, std::string(m.from));
}

// The match hosted here, when the message comes from its player on another process.
ClusterNode::HostedSeat ClusterNode::hostedFrom(std::string_view gameId, long long seat) {
    std::lock_guard<std::mutex> lock(roomsMutex);
    auto it = hosted.find(lookupKey(gameId));
    if (it == hosted.end() || seat < 0 || seat > 1 || !it->second.remote[seat]) return {};
    return HostedSeat{it->second.room, it->second.remote[seat], static_cast<int>(seat)};
}

void ClusterNode::apply(const wire::InGame& m) {
    const HostedSeat match = hostedFrom(m.gameId, m.seat);
    if (!match.room) {
        core.counters.dropped.fetch_add(1);
        return;
    }
    thread_local protocol::Request request;  // its strings keep their room
    request.kind = protocol::RequestKind::InGame;
    request.to = m.to;
    request.payloadJson = m.payloadJson;
    if (!protocol::scanPayload(m.payloadJson, request.payload, protocol::TextEncoding::Unchecked) &&
        !protocol::parsePayload(m.payloadJson, request.payload)) {
        core.counters.dropped.fetch_add(1);
        return;
    }
    if (const char* cheat = match.room->relay(match.seat, request, readAt)) {
        match.remote->closeWith(CloseCode::PolicyError, cheat, CloseReason::Cheat);
    }
}

void ClusterNode::apply(const wire::Leave& m) {
    const HostedSeat match = hostedFrom(m.gameId, m.seat);
    if (match.room) match.room->leave(match.seat, std::string(m.why).c_str());
}

void ClusterNode::apply(const wire::Interrupted& m) {
    const HostedSeat match = hostedFrom(m.gameId, m.seat);
    if (match.room) match.room->interrupt(match.seat);
}

}  // namespace server
