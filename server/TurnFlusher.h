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

// Relays for sessions of other loops, gathered by the thread that makes them and handed to each
// such loop in one post, where they are sent the way a turn sends its own: a loop's TurnFlusher
// gathers what its turn relays (a cluster's inbox read included). Used only by the thread that
// gathers.
class HandOffs {
public:
    // What the request being handled on this thread relays to other loops gathers here.
    static HandOffs*& running() {
        thread_local HandOffs* current = nullptr;
        return current;
    }
    // Marks this thread as gathering into h while it lives.
    class Handling {
    public:
        explicit Handling(HandOffs& h) : previous(std::exchange(running(), &h)) {}
        ~Handling() { running() = previous; }
        Handling(const Handling&) = delete;
        Handling& operator=(const Handling&) = delete;

    private:
        HandOffs* previous;
    };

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
        gathered();
    }

    // Hands what waits for that loop over now, so that what this thread posts to it next
    // arrives after it.
    void handOffNow(net::io_context& to) {
        for (auto& h : handoffs) {
            if (h.to == &to) deliver(h);
        }
    }

    // Runs f once the batch is over, after its relays are handed over: so that what the batch
    // sends to other processes leaves in one write.
    void whenDone(std::function<void()> f) {
        done.push_back(std::move(f));
        gathered();
    }

    // The batch is over: hands everything gathered over, each loop's in one post, then runs
    // what waited for the end.
    void finish() {
        for (auto& h : handoffs) deliver(h);
        std::vector<std::function<void()>> now;
        now.swap(done);
        for (auto& f : now) f();
    }

protected:
    HandOffs() = default;
    ~HandOffs() = default;
    void forgetAll() {
        handoffs.clear();
        done.clear();
    }

private:
    struct Handoff {
        net::io_context* to;
        std::string payloads;  // each a length (4 bytes) and the text
        std::vector<std::shared_ptr<Batched>> targets;  // one a payload
    };

    // The first relay of a batch has been gathered.
    virtual void gathered() {}
    static void deliver(Handoff& h);

    std::vector<Handoff> handoffs;
    std::vector<std::function<void()>> done;
};

// Sends what the sessions of one event loop were given during a turn of it. The loop runs its
// ready handlers in the order they were queued: the flush, posted when the first session of a
// turn has something to send, runs after the reads that were ready with it, so a connection
// handed several messages (a client's burst, the relays of many senders) sends them in one
// write instead of one each. Relays for sessions of other loops gather here too and are handed
// to each such loop in one post at the end of the turn, where they are sent the same way. Used
// only by the thread running the loop.
// While a session of the loop handles a request, the thread gathers its relays for other loops
// here (Handling), and they are handed over at the end of the turn.
class TurnFlusher : public HandOffs, public std::enable_shared_from_this<TurnFlusher> {
public:
    explicit TurnFlusher(net::io_context& loop) : loop(loop) {}

    // The flusher of a loop; it lives as long as the loop.
    static TurnFlusher& forLoop(net::io_context& loop);

    void add(std::shared_ptr<Batched> session) {
        waiting.push_back(std::move(session));
        postRun();
    }

private:
    // Owns a loop's flusher, so that it goes with the loop.
    struct Service : net::execution_context::service {
        static net::execution_context::id id;
        explicit Service(net::execution_context& context) : service(context) {}
        void shutdown() override {
            if (!flusher) return;
            flusher->waiting.clear();
            flusher->forgetAll();
        }
        std::shared_ptr<TurnFlusher> flusher;
    };

    void gathered() override { postRun(); }
    void postRun() {
        if (posted) return;
        posted = true;
        net::post(loop, [self = shared_from_this()] { self->run(); });
    }
    void run();

    net::io_context& loop;
    bool posted = false;
    std::vector<std::shared_ptr<Batched>> waiting, running_;
};

}  // namespace server
