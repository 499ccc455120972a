/*
 * Runs the end of a loop turn: flushes the waiting sessions, posts each loop its gathered relays,
 * then calls what waited for both.
 */
#include "server/TurnFlusher.h"

#include <cstring>


namespace server {

net::execution_context::id TurnFlusher::Service::id;

TurnFlusher& TurnFlusher::forLoop(net::io_context& loop) {
    auto& service = net::use_service<Service>(loop);
    if (!service.flusher) service.flusher = std::make_shared<TurnFlusher>(loop);
    return *service.flusher;
}

void TurnFlusher::run() {
    // Cleared first, so that work added during this run posts another one.
    posted = false;
    running_.swap(waiting);
    for (auto& s : running_) s->flush();
    running_.clear();
    for (auto& h : handoffs) deliver(h);
    std::vector<std::function<void()>> now;
    now.swap(done);
    for (auto& f : now) f();
}

void TurnFlusher::deliver(Handoff& h) {
    if (h.targets.empty()) return;
    // Targets and payloads keep the same order; a text of 3 bytes takes 7 here, its length first.
    net::post(*h.to, [payloads = std::move(h.payloads), targets = std::move(h.targets)] {
        std::string_view rest(payloads);
        for (const auto& target : targets) {
            std::uint32_t n;
            std::memcpy(&n, rest.data(), sizeof n);
            target->relayHandedOver(rest.substr(sizeof n, n));
            rest.remove_prefix(sizeof n + n);
        }
    });
    h.payloads.clear();
    h.targets.clear();
}

}  // namespace server
