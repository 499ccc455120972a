// How long a player whose line dropped mid-match takes to have its board back: from the new
// line's connect to its "resumed" answer (the match as the referee knows it, all a game needs to
// draw its board and play on), through the WebSocket handshake, the registration and the resume.
// Each iteration drops the line first and waits until the opponent hears "opponent_away", so
// the seat is really kept, then times the way back. Against tessaly-server programs on
// loopback: one alone, and two over a redis-server, the line coming back through the process
// that does not referee the match. The median and the 90th percentile are reported as counters.
//
//   bench_resume_time [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestClient.h"
#include "online/protocol/ClientMessages.h"
#include "online/protocol/ServerMessages.h"
#include "server/harness/Processes.h"

namespace {

using Clock = std::chrono::steady_clock;
using servertest::TestClient;

bool starts(const std::optional<std::string>& text, const char* res) {
    return text && text->find(std::string("\"res\":\"") + res + "\"") != std::string::npos;
}

std::unique_ptr<TestClient> registered(unsigned short port, const std::string& user) {
    auto c = std::make_unique<TestClient>(port);
    protocol::Registration r;
    r.clientId = "tlw" + user;
    r.appKey = protocol::kDevelopmentAppKey;
    r.user.uId = user;
    r.user.name = user;
    r.user.mpVer = protocol::kResumeVersion;
    if (!starts(c->next(), "connected") || !c->send(protocol::buildRegistration(r)) ||
        !starts(c->next(), "auth_success")) {
        return nullptr;
    }
    return c;
}

// Alice and Bob in one match refereed where bob is; alice's line comes back through her port.
struct Match {
    std::unique_ptr<TestClient> alice, bob;
    std::string gameId, token;

    bool start(unsigned short aliceAt, unsigned short bobAt) {
        alice = registered(aliceAt, "alice");
        bob = registered(bobAt, "bob");
        if (!alice || !bob) return false;
        alice->send(protocol::buildQuickMatch("tlwalice"));
        if (!alice->nextOf("game_created")) return false;
        bob->send(protocol::buildQuickMatch("tlwbob"));
        const auto told = alice->nextOf("game_connected", std::chrono::seconds(5));
        protocol::ServerMessage m;
        if (!told || !protocol::parseServerMessage(*told, m) || !m.resumable) return false;
        gameId = m.game.gameId;
        token = m.resume.token;
        return bob->nextOf("game_connected", std::chrono::seconds(5)).has_value();
    }

    // Drops alice's line, waits for the seat to be kept, and brings her back at that port:
    // the time from the connect to "resumed", or a negative one when she did not get back.
    double dropAndResume(unsigned short at) {
        alice->drop();
        if (!bob->nextOf("opponent_away", std::chrono::seconds(5))) return -1;
        const auto start = Clock::now();
        auto back = registered(at, "alice");
        if (!back || !back->send(protocol::buildResume("tlwalice", gameId, token)) ||
            !starts(back->next(std::chrono::seconds(5)), "resumed")) {
            return -1;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        alice = std::move(back);
        return bob->nextOf("opponent_back").has_value() ? seconds : -1;
    }
};

void report(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

const std::vector<std::string> kServerOptions{"--quiet", "--threads", "2", "--resume-window",
                                              "600", "--message-rate", "1000000"};

void timeResumes(benchmark::State& state, Match& match, unsigned short backAt) {
    std::vector<double> ms;
    for (auto _ : state) {
        const double seconds = match.dropAndResume(backAt);
        if (seconds < 0) {
            state.SkipWithError("the line did not come back to its match");
            break;
        }
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
    }
    report(state, ms);
}

void BM_ResumeOneProcess(benchmark::State& state) {
    harness::ServerProcess server;
    Match match;
    if (!server.start(kServerOptions) || !match.start(server.port(), server.port())) {
        state.SkipWithError("no match to come back to");
        return;
    }
    timeResumes(state, match, server.port());
}
BENCHMARK(BM_ResumeOneProcess)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// Both start on the referee; alice comes back through the other process every time.
void BM_ResumeThroughAnotherProcess(benchmark::State& state) {
    harness::RedisProcess redis;
    harness::ServerProcess referee, other;
    auto options = [&](const char* name) {
        auto o = kServerOptions;
        o.insert(o.end(), {"--redis", redis.url(), "--node-id", name});
        return o;
    };
    Match match;
    if (!redis.start() || !referee.start(options("referee")) || !other.start(options("other")) ||
        !match.start(referee.port(), referee.port())) {
        state.SkipWithError("no match to come back to");
        return;
    }
    timeResumes(state, match, other.port());
}
BENCHMARK(BM_ResumeThroughAnotherProcess)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
