// Load client for tessaly-server: many matched pairs on loopback exchanging small in-game
// payloads (the size of a "drawn"), reporting relayed messages a second, relay latency, memory
// per idle connection and, in the soak mode, whether anything was lost, duplicated or reordered.
//
//   bench_relay_load --mode throughput --pairs 500 --seconds 10 [--window 8] [--pid SERVER_PID]
//   bench_relay_load --mode latency --pairs 1000 --rate 25 --seconds 10 [--pid SERVER_PID]
//   bench_relay_load --mode idle --connections 10000 --pid SERVER_PID
//   bench_relay_load --mode soak --pairs 1000 --rate 10 --seconds 600
//   bench_relay_load --mode throughput --processes 2 --server-threads 4 [--cluster 1]
//       [--server-cores 13/14 --redis-core 12]
//   bench_relay_load --mode throughput --port P1,P2 --pid PID1,PID2 [--spin 1] [--batch-writes 1]
//
// With --port the load goes to a running server, or to several each taking whole pairs (start
// them with a high --message-rate, pinned with taskset as wanted); with --processes N this starts
// N tessaly-server programs sharing --server-threads between them, and, with more than one (or
// --cluster 1), a redis-server that joins them into one cluster; the two players of every pair
// then sit on different processes. Without either, a server is started in this process
// (--server-threads N).
//
// The client frames its own messages after a plain upgrade request, so it costs less than the
// server it loads. On loopback, writing to a sleeping thread's socket charges that thread's
// wake-up to the writer; --spin 1 keeps the client's threads polling, so the server's figures
// leave out a cost that only sharing a machine with its clients gives it.
//
// --server-cores pins the started servers, every thread of each, to the cores given for it (one
// list a process, separated by "/", each as taskset takes it: "13-14" or "13,14"), and
// --redis-core pins the redis-server.
//
// With --processes, players ask for a quick match one after the other, so every pair is the one
// arranged, and the set-up reports how long pairing took (from the second player's request to
// its match); otherwise they all ask at once and the lobby pairs them as they come.
// Given the --pid of an outside server, the throughput and latency modes also report the CPU time
// it spent over the measured seconds and the relays per CPU-second. Nothing is measured when any
// connection failed to register or pair: the figures would describe a smaller load.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>

#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "server/Server.h"
#include "server/harness/ClientFrames.h"
#include "server/harness/Processes.h"

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Config {
    std::string mode = "throughput";
    std::vector<unsigned short> ports;  // outside servers; a pair's players go to the same one
    int serverThreads = 0;
    int clientThreads = 4;
    int pairs = 500;
    int connections = 10000;
    int window = 8;
    double rate = 25;      // messages a second per client (latency, soak)
    double seconds = 10;
    std::vector<long> pids;             // outside servers' processes, for their CPU time
    int processes = 0;
    int cluster = -1;  // -1: a cluster when there is more than one process
    std::vector<std::string> serverCores;  // --server-cores, one list a process
    std::string redisCore;
    std::string appKey = server::kDevelopmentAppKey;
    bool spin = false;        // client threads poll their sockets instead of sleeping
    bool batchWrites = false; // a connection's frames of one loop turn leave in one write
};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Totals shared by every connection.
struct Totals {
    std::atomic<std::uint64_t> received{0}, sent{0};
    std::atomic<std::uint64_t> lost{0}, duplicated{0}, reordered{0};
    std::atomic<int> registered{0}, paired{0}, failed{0}, mispaired{0};
    std::atomic<bool> measuring{false}, sending{true};
    std::mutex latencyMutex;
    std::vector<std::int64_t> latencies;   // ns
    std::vector<std::int64_t> pairingNs;   // second request to its match, one a pair
};

// The client's side of the framing, small enough to cost less than the server it loads: after a
// hand-written upgrade, frames are read from one buffer a connection, and each message leaves
// masked, as the protocol requires of clients.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(net::io_context& ioc, const Config& config, Totals& totals, int id)
        : socket(ioc), timer(ioc), config(config), totals(totals),
          maskKey(maskFor(id)) {
        clientId = "tlwload" + std::to_string(id);
    }

    // The pairing chain: a pair's first player asks, and once it waits its partner asks; once
    // the partner has its match, the next pair's first player asks.
    void askAfter(std::shared_ptr<Connection> then, std::string expectedCreator) {
        next = std::move(then);
        creator = std::move(expectedCreator);
    }
    void askForMatch() {
        if (!creator.empty()) askedAt = nowNs();
        write(protocol::buildQuickMatch(clientId));
    }
    const std::string& id() const { return clientId; }
    net::any_io_executor executor() { return socket.get_executor(); }

    void start(unsigned short port) {
        beast::error_code ec;
        socket.open(tcp::v4(), ec);
        socket.set_option(tcp::no_delay(true), ec);
        socket.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port),
                             [self = shared_from_this(), port](beast::error_code e) {
                                 if (e) return self->fail();
                                 self->upgrade(port);
                             });
    }

    // Closed-loop load: keep `window` messages of ours in flight.
    void startWindow(int window) {
        for (int i = 0; i < window; ++i) sendNumbered();
    }

    // Open-loop load: one message every 1/rate seconds, with a random phase.
    void startPaced(double rate, std::uint32_t seed) {
        period = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / rate));
        nextSend = Clock::now() + std::chrono::nanoseconds(seed % period.count());
        tick();
    }

    void flushLatencies() {
        std::lock_guard<std::mutex> lock(totals.latencyMutex);
        totals.latencies.insert(totals.latencies.end(), latencies.begin(), latencies.end());
        latencies.clear();
    }

    bool closedLoop = false;

private:
    void fail() {
        if (!closedEarly) totals.failed.fetch_add(1);
        closedEarly = true;
    }

    void upgrade(unsigned short port) {
        pending = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        net::async_write(socket, net::buffer(pending),
                         [self = shared_from_this()](beast::error_code e, std::size_t) {
                             if (e) return self->fail();
                             self->pending.clear();
                             self->readResponse();
                         });
    }

    // The server's 101 answer; whatever follows its blank line is already frames.
    void readResponse() {
        net::async_read_until(
            socket, net::dynamic_buffer(in), "\r\n\r\n",
            [self = shared_from_this()](beast::error_code e, std::size_t headerBytes) {
                if (e || self->in.rfind("HTTP/1.1 101", 0) != 0) return self->fail();
                self->in.erase(0, headerBytes);
                self->onFrames();
                self->read();
            });
    }

    void read() {
        if (closedEarly) return;
        const std::size_t had = in.size();
        in.resize(had + kReadChunk);
        socket.async_read_some(net::buffer(in.data() + had, kReadChunk),
                               [self = shared_from_this(), had](beast::error_code ec, std::size_t n) {
                                   self->in.resize(had + n);
                                   if (ec) return self->fail();
                                   self->onFrames();
                                   self->read();
                               });
    }

    // Every whole frame in `in`; the server's frames are unmasked and never fragmented.
    void onFrames() {
        std::size_t at = 0;
        while (!closedEarly && in.size() - at >= 2) {
            const auto* b = reinterpret_cast<const unsigned char*>(in.data() + at);
            const int opcode = b[0] & 0x0F;
            std::size_t length = b[1] & 0x7F, header = 2;
            if (length == 126) {
                if (in.size() - at < 4) break;
                length = (std::size_t{b[2]} << 8) | b[3];
                header = 4;
            } else if (length == 127) {
                if (in.size() - at < 10) break;
                length = 0;
                for (int i = 2; i < 10; ++i) length = (length << 8) | b[i];
                header = 10;
            }
            if (in.size() - at < header + length) break;
            const std::string_view payload(in.data() + at + header, length);
            at += header + length;
            if (opcode == 0x1) onText(payload);
            else if (opcode == 0x8) fail();
        }
        in.erase(0, at);
    }

    static std::int64_t number(std::string_view text, const char* key) {
        const auto at = text.find(key);
        if (at == std::string_view::npos) return -1;
        std::int64_t v = -1;
        const char* begin = text.data() + at + std::strlen(key);
        std::from_chars(begin, text.data() + text.size(), v);
        return v;
    }

    void onText(std::string_view text) {
        if (text.rfind("{\"res\":\"nm\"", 0) == 0) {
            const auto t = number(text, "\"t\":");
            const auto n = number(text, "\"n\":");
            totals.received.fetch_add(1, std::memory_order_relaxed);
            if (totals.measuring.load(std::memory_order_relaxed) && t > 0) {
                latencies.push_back(nowNs() - t);
            }
            // Every sender numbers its messages from 0; anything else is loss or reordering.
            if (n == static_cast<std::int64_t>(expected)) {
                ++expected;
            } else if (n > static_cast<std::int64_t>(expected)) {
                totals.lost.fetch_add(static_cast<std::uint64_t>(n) - expected);
                totals.reordered.fetch_add(1);
                expected = static_cast<std::uint64_t>(n) + 1;
            } else {
                totals.duplicated.fetch_add(1);
            }
            if (closedLoop && totals.sending.load(std::memory_order_relaxed)) sendNumbered();
            return;
        }
        if (text == "{\"res\":\"ping\"}") {
            write(protocol::buildPong(clientId));
        } else if (text == "{\"res\":\"connected\"}") {
            protocol::Registration r;
            r.clientId = clientId;
            r.appKey = config.appKey;
            r.user.uId = clientId.substr(3);
            r.user.name = "Load";
            r.user.country = "XX";
            write(protocol::buildRegistration(r));
        } else if (text == "{\"res\":\"auth_success\"}") {
            totals.registered.fetch_add(1);
        } else if (text == "{\"res\":\"game_created\"}") {
            // The first player of a pair waits now: its partner asks.
            if (creator.empty() && next) askNext();
        } else if (text.rfind("{\"res\":\"game_connected\"", 0) == 0) {
            protocol::ServerMessage m;
            if (protocol::parseServerMessage(text, m)) {
                opponent = m.game.p1.clientId == clientId ? m.game.p2.clientId : m.game.p1.clientId;
                envelopeHead = "{\"cId\":\"" + clientId + "\",\"z\":\"m\",\"to\":\"" + opponent +
                               "\",\"p\":{\"a\":\"lt\",\"n\":";
                totals.paired.fetch_add(1);
                if (!creator.empty()) {
                    if (m.game.p1.clientId != creator) totals.mispaired.fetch_add(1);
                    {
                        std::lock_guard<std::mutex> lock(totals.latencyMutex);
                        totals.pairingNs.push_back(nowNs() - askedAt);
                    }
                    if (next) askNext();
                }
            }
        } else if (text == "{\"res\":\"opponent_left\"}") {
            fail();
        }
    }

    void askNext() {
        auto then = std::move(next);
        net::post(then->executor(), [then] { then->askForMatch(); });
    }

    void sendNumbered() {
        if (opponent.empty() || closedEarly) return;
        std::string& m = scratch;
        m = envelopeHead;
        m += std::to_string(nextNumber++);
        m += ",\"t\":";
        m += std::to_string(nowNs());
        m += "}}";
        totals.sent.fetch_add(1, std::memory_order_relaxed);
        write(m);
    }

    void tick() {
        if (!totals.sending || closedEarly) return;
        sendNumbered();
        nextSend += period;
        timer.expires_at(nextSend);
        timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->tick();
        });
    }

    // A frame leaves at once, as a game client's move does, unless a write is under way: then it
    // waits for it with the others queued meanwhile. With --batch-writes 1 the frames queued in
    // one turn of the loop leave together once the turn's handlers are done.
    void write(std::string_view text) {
        harness::appendClientFrame(pending, 0x81, text, maskKey);
        if (!config.batchWrites) return flush();
        if (writing || flushPosted) return;
        flushPosted = true;
        net::post(socket.get_executor(), [self = shared_from_this()] {
            self->flushPosted = false;
            self->flush();
        });
    }

    void flush() {
        if (writing || pending.empty() || closedEarly) return;
        writing = true;
        sending.swap(pending);
        net::async_write(socket, net::buffer(sending),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->writing = false;
                             self->sending.clear();
                             if (ec) return self->fail();
                             self->flush();
                         });
    }

    static std::string maskFor(int id) {
        const std::uint32_t k = 0x9E3779B9u * static_cast<std::uint32_t>(id + 1);
        return std::string(reinterpret_cast<const char*>(&k), 4);
    }

    static constexpr std::size_t kReadChunk = 4096;
    tcp::socket socket;
    net::steady_timer timer;
    const Config& config;
    Totals& totals;
    const std::string maskKey;
    std::string clientId, opponent, envelopeHead, scratch;
    std::shared_ptr<Connection> next;  // who asks for a match after this one
    std::string creator;               // for a pair's second player: whom it must meet
    std::int64_t askedAt = 0;
    std::string in;                    // bytes read and not yet a whole frame
    std::string pending, sending;      // frames waiting for the next write, and in the one under way
    bool writing = false, flushPosted = false, closedEarly = false;
    std::uint64_t nextNumber = 0;
    std::uint64_t expected = 0;
    std::vector<std::int64_t> latencies;
    Clock::duration period{};
    Clock::time_point nextSend{};
};

// User plus system time of every thread of the process, in seconds; negative when unreadable.
double cpuSeconds(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = -1, stime = -1;
    // After the name: state is field 3, utime field 14, stime field 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    if (utime < 0 || stime < 0) return -1;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Of every server process together; negative when there is none or one is unreadable.
double cpuSeconds(const std::vector<long>& pids) {
    double total = pids.empty() ? -1 : 0;
    for (long pid : pids) {
        const double one = cpuSeconds(pid);
        if (one < 0) return -1;
        total += one;
    }
    return total;
}

long residentKb(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// "1,2,3" as numbers; nothing that is not a positive number is kept.
// Pins every thread of a process to the cores of a list such as "13-14" or "3,5".
void pin(long pid, const std::string& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream in(cores);
    for (std::string range; std::getline(in, range, ',');) {
        const auto dash = range.find('-');
        const int first = std::atoi(range.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(range.c_str() + dash + 1);
        for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
    }
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const pid_t tid = std::atoi(task.path().filename().c_str());
        if (sched_setaffinity(tid, sizeof set, &set) != 0) std::perror("sched_setaffinity");
    }
}

std::vector<long> numbers(const char* list) {
    std::vector<long> out;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        const long n = std::atol(item.c_str());
        if (n > 0) out.push_back(n);
    }
    return out;
}

bool parseArgs(int argc, char** argv, Config& c) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--mode") c.mode = v;
        else if (k == "--port") {
            for (long n : numbers(v)) c.ports.push_back(static_cast<unsigned short>(n));
        }
        else if (k == "--server-threads") c.serverThreads = std::atoi(v);
        else if (k == "--client-threads") c.clientThreads = std::max(1, std::atoi(v));
        else if (k == "--pairs") c.pairs = std::max(1, std::atoi(v));
        else if (k == "--connections") c.connections = std::max(1, std::atoi(v));
        else if (k == "--window") c.window = std::max(1, std::atoi(v));
        else if (k == "--rate") c.rate = std::max(0.1, std::atof(v));
        else if (k == "--seconds") c.seconds = std::max(0.5, std::atof(v));
        else if (k == "--pid") c.pids = numbers(v);
        else if (k == "--processes") c.processes = std::max(1, std::atoi(v));
        else if (k == "--cluster") c.cluster = std::atoi(v) != 0;
        else if (k == "--server-cores") {
            std::stringstream lists(v);
            for (std::string each; std::getline(lists, each, '/');) c.serverCores.push_back(each);
        } else if (k == "--redis-core") c.redisCore = v;
        else if (k == "--app-key") c.appKey = v;
        else if (k == "--spin") c.spin = std::atoi(v) != 0;
        else if (k == "--batch-writes") c.batchWrites = std::atoi(v) != 0;
        else return false;
    }
    return (argc % 2) == 1;
}

template <class Pred>
bool waitFor(Pred done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Config config;
    if (!parseArgs(argc, argv, config)) {
        std::fprintf(stderr, "usage: see the comment at the top of bench/server/relay_load.cpp\n");
        return 2;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    std::unique_ptr<server::Server> local;
    std::vector<unsigned short> ports = config.ports;
    std::vector<long> pids = config.pids;
    harness::RedisProcess redis;
    std::vector<std::unique_ptr<harness::ServerProcess>> processes;
    std::function<void()> repin = [] {};
    const bool cluster =
        config.processes > 0 && (config.cluster < 0 ? config.processes > 1 : config.cluster > 0);
    if (config.processes > 0) {
        if (cluster && !redis.start()) {
            std::fprintf(stderr, "cannot start redis-server (scripts/setup installs it)\n");
            return 1;
        }
        const int threads = std::max(1, config.serverThreads / config.processes);
        ports.clear();
        pids.clear();
        for (int i = 0; i < config.processes; ++i) {
            std::vector<std::string> options{"--quiet", "--message-rate", "1000000",
                                             "--threads", std::to_string(threads)};
            if (cluster) {
                options.insert(options.end(), {"--redis", redis.url(), "--node-id",
                                               "load" + std::to_string(i)});
            }
            processes.push_back(std::make_unique<harness::ServerProcess>());
            if (!processes.back()->start(options)) {
                std::fprintf(stderr, "cannot start tessaly-server %d\n", i);
                return 1;
            }
            ports.push_back(processes.back()->port());
            pids.push_back(processes.back()->process().pid());
        }
        // Pinned now, with the threads each has made at its start, and again before measuring.
        const auto pinAll = [&] {
            for (size_t i = 0; i < pids.size() && !config.serverCores.empty(); ++i) {
                pin(pids[i], config.serverCores[i % config.serverCores.size()]);
            }
            if (cluster && !config.redisCore.empty()) pin(redis.pid(), config.redisCore);
        };
        pinAll();
        repin = pinAll;
        std::printf("%d tessaly-server process%s of %d thread%s%s\n", config.processes,
                    config.processes == 1 ? "" : "es", threads, threads == 1 ? "" : "s",
                    cluster ? ", one cluster over a redis-server" : ", no cluster");
    } else if (ports.empty()) {
        server::ServerOptions o;
        o.port = 0;
        o.threads = config.serverThreads;
        o.log = false;
        o.messageRate = 1e6;
        o.messageBurst = 2e6;
        o.maxQueuedMessages = 1024;
        local = std::make_unique<server::Server>(o);
        std::string error;
        if (!local->start(error)) {
            std::fprintf(stderr, "cannot start the server: %s\n", error.c_str());
            return 1;
        }
        ports = {local->port()};
    }

    const bool idle = config.mode == "idle";
    const int count = idle ? config.connections : 2 * config.pairs;
    std::vector<std::unique_ptr<net::io_context>> contexts;
    for (int i = 0; i < config.clientThreads; ++i) contexts.push_back(std::make_unique<net::io_context>());
    Totals totals;
    std::vector<std::shared_ptr<Connection>> connections;
    const long rssBefore = pids.size() == 1 ? residentKb(pids[0]) : -1;

    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (auto& c : contexts) guards.push_back(net::make_work_guard(*c));
    std::vector<std::thread> threads;
    for (auto& c : contexts) {
        threads.emplace_back([&ctx = *c, spin = config.spin] {
            if (!spin) return void(ctx.run());
            while (!ctx.stopped()) ctx.poll();
        });
    }

    // Connect in waves, so the server's accept queue is never the bottleneck being measured.
    for (int i = 0; i < count; ++i) {
        auto& ioc = *contexts[static_cast<size_t>(i) % contexts.size()];
        auto c = std::make_shared<Connection>(ioc, config, totals, i);
        connections.push_back(c);
        // In a cluster a pair's players sit on neighbouring processes, never on the same one;
        // servers on their own each take whole pairs in turn.
        const size_t pair = static_cast<size_t>(i / 2);
        const unsigned short port =
            ports[(cluster ? pair + static_cast<size_t>(i % 2) : pair) % ports.size()];
        net::post(ioc, [c, port] { c->start(port); });
        if (i % 500 == 499) {
            waitFor([&] { return totals.registered + totals.failed >= i + 1; }, 30);
        }
    }
    bool ready = waitFor([&] { return totals.registered + totals.failed >= count; }, 60);
    const auto pairingStart = Clock::now();
    const bool arranged = !processes.empty();
    if (ready && !idle && totals.failed == 0 && !arranged) {
        for (auto& c : connections) net::post(c->executor(), [c] { c->askForMatch(); });
        ready = waitFor([&] { return totals.paired + totals.failed >= count; }, 60);
    } else if (ready && !idle && totals.failed == 0) {
        for (int i = 0; i + 1 < count; i += 2) {
            auto first = connections[static_cast<size_t>(i)];
            auto second = connections[static_cast<size_t>(i) + 1];
            first->askAfter(second, "");
            if (i + 2 < count) second->askAfter(connections[static_cast<size_t>(i) + 2], first->id());
            else second->askAfter(nullptr, first->id());
        }
        auto head = connections.front();
        net::post(head->executor(), [head] { head->askForMatch(); });
        ready = waitFor([&] { return totals.paired + totals.failed >= count; }, 120);
    }
    if (ready && !idle && totals.failed == 0 && arranged) {
        std::vector<std::int64_t> pairing;
        {
            std::lock_guard<std::mutex> lock(totals.latencyMutex);
            pairing = totals.pairingNs;
        }
        std::sort(pairing.begin(), pairing.end());
        std::printf("pairing: %d pairs in %.2f s, one at a time; median %.3f ms, p99 %.3f ms, %d "
                    "not as arranged\n",
                    config.pairs, std::chrono::duration<double>(Clock::now() - pairingStart).count(),
                    pairing[pairing.size() / 2] / 1e6,
                    pairing[std::min(pairing.size() - 1, pairing.size() * 99 / 100)] / 1e6,
                    totals.mispaired.load());
    }
    if (!ready || totals.failed > 0 || totals.mispaired > 0) {
        std::fprintf(stderr,
                     "set-up failed: %d registered, %d paired, %d failed of %d; nothing measured\n",
                     totals.registered.load(), totals.paired.load(), totals.failed.load(), count);
        for (auto& c : contexts) c->stop();
        for (auto& t : threads) t.join();
        connections.clear();
        if (local) local->stop();
        return 1;
    }

    repin();
    if (idle) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (pids.size() == 1) {
            const long rssAfter = residentKb(pids[0]);
            std::printf("idle: %d registered connections, server RSS %ld kB -> %ld kB, %.2f kB per "
                        "connection\n",
                        totals.registered.load(), rssBefore, rssAfter,
                        static_cast<double>(rssAfter - rssBefore) / count);
        } else {
            std::printf("idle: %d registered connections (give --pid of an outside server to "
                        "measure its memory)\n",
                        totals.registered.load());
        }
    } else {
        const bool closedLoop = config.mode == "throughput";
        std::uint32_t seed = 12345;
        for (auto& c : connections) {
            auto& ioc = *contexts[static_cast<size_t>(&c - &connections[0]) % contexts.size()];
            seed = seed * 1103515245u + 12345u;
            net::post(ioc, [c, closedLoop, &config, s = seed] {
                c->closedLoop = closedLoop;
                if (closedLoop) c->startWindow(config.window);
                else c->startPaced(config.rate, s);
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
        const auto r0 = totals.received.load();
        const double cpu0 = cpuSeconds(pids);
        const double redis0 = redis.pid() > 0 ? cpuSeconds(redis.pid()) : -1;
        totals.measuring = true;
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(config.seconds));
        const auto r1 = totals.received.load();
        const double cpu1 = cpuSeconds(pids);
        const double redis1 = redis.pid() > 0 ? cpuSeconds(redis.pid()) : -1;
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        totals.measuring = false;
        totals.sending = false;
        // Let everything in flight arrive, then compare what was sent and received.
        waitFor([&] { return totals.received.load() >= totals.sent.load(); }, 10);
        for (auto& c : connections) {
            auto& ioc = *contexts[static_cast<size_t>(&c - &connections[0]) % contexts.size()];
            net::post(ioc, [c] { c->flushLatencies(); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<std::int64_t> lat;
        {
            std::lock_guard<std::mutex> lock(totals.latencyMutex);
            lat = totals.latencies;
        }
        std::sort(lat.begin(), lat.end());
        auto pct = [&](double p) {
            return lat.empty() ? 0.0
                               : lat[std::min(lat.size() - 1, static_cast<size_t>(p * lat.size()))] / 1e6;
        };
        std::printf("%s: %d pairs, %.0f relayed msgs/s over %.1f s; latency p50 %.3f ms, p99 %.3f "
                    "ms, max %.3f ms\n",
                    config.mode.c_str(), config.pairs, (r1 - r0) / elapsed, elapsed, pct(0.5),
                    pct(0.99), pct(1.0 - 1e-12));
        std::printf("%s: sent %llu, received %llu, lost %llu, duplicated %llu, out of order %llu, "
                    "connections failed %d\n",
                    config.mode.c_str(), static_cast<unsigned long long>(totals.sent.load()),
                    static_cast<unsigned long long>(totals.received.load()),
                    static_cast<unsigned long long>(totals.lost.load()),
                    static_cast<unsigned long long>(totals.duplicated.load()),
                    static_cast<unsigned long long>(totals.reordered.load()), totals.failed.load());
        if (cpu0 >= 0 && cpu1 > cpu0) {
            std::printf("%s: server CPU %.2f s over %.1f s (%.2f cores), %.0f relays per CPU-second\n",
                        config.mode.c_str(), cpu1 - cpu0, elapsed, (cpu1 - cpu0) / elapsed,
                        (r1 - r0) / (cpu1 - cpu0));
        }
        if (redis0 >= 0 && redis1 > redis0) {
            std::printf("%s: redis-server CPU %.2f s over %.1f s (%.2f cores)\n", config.mode.c_str(),
                        redis1 - redis0, elapsed, (redis1 - redis0) / elapsed);
        }
    }

    for (auto& c : contexts) c->stop();
    for (auto& t : threads) t.join();
    connections.clear();
    if (local) local->stop();
    const bool clean = totals.lost == 0 && totals.duplicated == 0 && totals.reordered == 0 &&
                       totals.received == totals.sent && totals.failed == 0;
    return clean ? 0 : 1;
}
