#pragma once
// The write batching of the server's event loops: what the connections of a loop queue during
// one turn of it leaves in one write each at the end of the turn (see ServerCore.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace server {

namespace net = boost::asio;

// What a loop's flusher asks of a connection: send what this turn gave it, and take a relay
// handed over from another loop.
class Batched {
public:
    virtual void flush() = 0;
    virtual void relayHandedOver(std::string_view payloadJson) = 0;

protected:
    ~Batched() = default;
};

// Sends what the sessions of one event loop were given during a turn of it. The loop runs its
// ready handlers in the order they were queued: the flush, posted when the first session of a
// turn has something to send, runs after the reads that were ready with it, so a connection
// handed several messages (a client's burst, the relays of many senders) sends them in one
// write instead of one each. Relays for sessions of other loops gather here too and are handed
// to each such loop in one post at the end of the turn, where they are sent the same way (a
// cluster's inbox read included). Used only by the thread running the loop.
// While a session of the loop handles a request, the thread gathers its relays for other loops
// here (Handling), and they are handed over at the end of the turn.
class TurnFlusher : public std::enable_shared_from_this<TurnFlusher> {
public:
    explicit TurnFlusher(net::io_context& loop) : loop(loop) {}

    // The flusher of a loop; it lives as long as the loop.
    static TurnFlusher& forLoop(net::io_context& loop);

    // What the request being handled on this thread relays to other loops gathers here.
    static TurnFlusher*& running() {
        thread_local TurnFlusher* current = nullptr;
        return current;
    }
    // Marks this thread as gathering into f while it lives.
    class Handling {
    public:
        explicit Handling(TurnFlusher& f) : previous(std::exchange(running(), &f)) {}
        ~Handling() { running() = previous; }
        Handling(const Handling&) = delete;
        Handling& operator=(const Handling&) = delete;

    private:
        TurnFlusher* previous;
    };

    void add(std::shared_ptr<Batched> session) {
        waiting.push_back(std::move(session));
        postRun();
    }

    // A relay for a session of another loop.
    void handOff(net::io_context& to, std::shared_ptr<Batched> target, std::string_view payload) {
        Handoff* h = nullptr;
        for (auto& each : handoffs) {
            if (each.to == &to) h = &each;
        }
        if (!h) h = &handoffs.emplace_back(Handoff{&to, {}, {}});
        const auto n = static_cast<std::uint32_t>(payload.size());
        h->payloads.append(reinterpret_cast<const char*>(&n), sizeof n).append(payload);
        h->targets.push_back(std::move(target));
        postRun();
    }

    // Hands what waits for that loop over now, so that what this thread posts to it next
    // arrives after it.
    void handOffNow(net::io_context& to) {
        for (auto& h : handoffs) {
            if (h.to == &to) deliver(h);
        }
    }

    // Runs f once the turn is over, after its relays are handed over: so that what the turn
    // sends to other processes leaves in one write.
    void whenDone(std::function<void()> f) {
        done.push_back(std::move(f));
        postRun();
    }

private:
    struct Handoff {
        net::io_context* to;
        std::string payloads;  // each a length (4 bytes) and the text
        std::vector<std::shared_ptr<Batched>> targets;  // one a payload
    };

    // Owns a loop's flusher, so that it goes with the loop.
    struct Service : net::execution_context::service {
        static net::execution_context::id id;
        explicit Service(net::execution_context& context) : service(context) {}
        void shutdown() override {
            if (!flusher) return;
            flusher->waiting.clear();
            flusher->handoffs.clear();
            flusher->done.clear();
        }
        std::shared_ptr<TurnFlusher> flusher;
    };

    void postRun() {
        if (posted) return;
        posted = true;
        net::post(loop, [self = shared_from_this()] { self->run(); });
    }
    // The turn is over: sends what its sessions were given, hands the relays gathered over,
    // each loop's in one post, then runs what waited for the end.
    void run();
    static void deliver(Handoff& h);

    net::io_context& loop;
    bool posted = false;
    std::vector<std::shared_ptr<Batched>> waiting, running_;
    std::vector<Handoff> handoffs;
    std::vector<std::function<void()>> done;
};

}  // namespace server
