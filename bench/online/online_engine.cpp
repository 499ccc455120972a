// The online engine against the real server on loopback: how long two players take from
// connecting to holding the same toss (connect, register, pair, toss), and how long an in-game
// message takes from one engine's send to the other engine's notification, and how long a friend
// takes from typing PLAY on a code to both players holding the toss. Each iteration's
// time is kept; the median and the 90th percentile are reported as counters.
//
//   bench_online_engine [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "online/client/MPEngine.h"
#include "online/client/OnlineManager.h"
#include "online/protocol/Payloads.h"
#include "platform/net/GameThreadQueue.h"
#include "platform/scene/Director.h"
#include "platform/storage/BackgroundWriter.h"
#include "platform/storage/FileSystem.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/TempDir.h"
#include "server/Server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two players' devices, their callbacks run on this thread as the game thread.
struct Bench {
    struct Device : MPListener {
        void onEngineEvent(MPEvent event) override {
            if (event == MPEvent::OpponentFound) ++found;
            if (event == MPEvent::WaitingOnOpponent) ++waiting;
            if (event == MPEvent::InviteCodeReady) ++codes;
            if (event == MPEvent::JoinRefused) ++refusals;
        }
        void onInGameMessage(const protocol::Payload&) override { ++messages; }

        std::string id;
        std::unique_ptr<platform::KeyValueStore> store;
        std::unique_ptr<platform::BackgroundWriter> writer;
        std::unique_ptr<OnlineManager> online;
        std::unique_ptr<MPEngine> engine;
        int found = 0, waiting = 0, messages = 0, codes = 0, refusals = 0;
    };

    testing_support::TempDir dir;
    testing_support::GameThreadQueue queue;
    std::unique_ptr<server::Server> srv;
    Device devices[2];

    Bench() {
        platform::FileSystem::setAssetsPath(TESSALY_ASSETS_DIR);
        platform::FileSystem::setWritablePath(dir.path());
        server::ServerOptions o;
        o.port = 0;
        o.threads = 2;
        o.log = false;
        o.messageRate = 1e6;
        o.messageBurst = 1e6;
        srv = std::make_unique<server::Server>(o);
        std::string error;
        if (!srv->start(error)) throw std::runtime_error(error);
        auto post = queue.poster();
        const char* ids[] = {"ann", "bob"};
        for (int i = 0; i < 2; ++i) {
            Device& d = devices[i];
            d.id = ids[i];
            d.store = std::make_unique<platform::KeyValueStore>(dir.file(d.id + ".json"));
            d.store->setStringForKey("player_id", d.id);
            d.writer = std::make_unique<platform::BackgroundWriter>(post);
            d.online = std::make_unique<OnlineManager>(*d.store, dir.file(d.id + ".plist"), *d.writer);
            d.engine = std::make_unique<MPEngine>(*d.store, *d.online);
            d.engine->addListener(&d);
            platform::WebSocketClient::Options options;
            options.poster = post;
            d.engine->setSocketOptions(options);
            d.engine->setServerEndPoint("ws://127.0.0.1:" + std::to_string(srv->port()));
        }
    }

    bool run(const std::function<bool()>& done) { return queue.runUntil(done); }

    // Both players connect, register and are paired; the creator's toss reaches the other.
    bool match() {
        Device& a = devices[0];
        Device& b = devices[1];
        // Counts carry over from earlier matches: after three, `found` is 3 and the wait below
        // must see 4.
        const int foundA = a.found, foundB = b.found, waitingA = a.waiting;
        a.engine->quickMatch();
        // The second player asks only once the first is waiting, which fixes who creates the game
        // and who joins it.
        if (!run([&] { return a.waiting > waitingA; })) return false;
        b.engine->quickMatch();
        return run([&] { return a.found > foundA && b.found > foundB; });
    }

    void closeBoth() {
        devices[0].engine->close(false);
        devices[1].engine->close(false);
    }
};

// Ends an iteration that began at start: its time for the benchmark, and in ms for report().
void timed(benchmark::State& state, std::vector<double>& ms, Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000);
}

// Takes its own copy of the samples, since it sorts them. An empty list, left when the first
// iteration fails, adds no counters.
void report(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    // With 200 samples these read indexes 100 and 180. The p90 index stays below the size for any
    // non-empty list.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

void BM_ConnectRegisterPairAndToss(benchmark::State& state) {
    Bench bench;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!bench.match()) {
            state.SkipWithError("the players were not matched");
            break;
        }
        timed(state, ms, start);
        bench.closeBoth();
    }
    report(state, ms);
}
BENCHMARK(BM_ConnectRegisterPairAndToss)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_InGameMessageEngineToEngine(benchmark::State& state) {
    Bench bench;
    if (!bench.match()) {
        state.SkipWithError("the players were not matched");
        return;
    }
    Bench::Device& receiver = bench.devices[1];
    // A payload the server passes on untouched at any point of a match.
    const std::string payload = "{\"a\":\"emote\",\"n\":1}";
    std::vector<double> ms;
    for (auto _ : state) {
        const int before = receiver.messages;
        const auto start = Clock::now();
        bench.devices[0].engine->sendInGameMessage(payload);
        if (!bench.run([&] { return receiver.messages > before; })) {
            state.SkipWithError("the message did not arrive");
            break;
        }
        timed(state, ms, start);
    }
    report(state, ms);
    bench.closeBoth();
}
// The friend's line is open and registered already (a wrong code was refused on it), as when
// the friend has typed a code before: from PLAY to both players holding the toss.
void BM_PairByCode(benchmark::State& state) {
    Bench bench;
    Bench::Device& owner = bench.devices[0];
    Bench::Device& friendDevice = bench.devices[1];
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        const int codes = owner.codes, refusals = friendDevice.refusals, foundA = owner.found,
                  foundB = friendDevice.found;
        owner.engine->inviteForMatch("");
        if (!bench.run([&] { return owner.codes > codes; })) {
            state.SkipWithError("no code came");
            break;
        }
        const std::string code = owner.engine->getInviteCode();
        std::string wrong = code;
        wrong[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
        friendDevice.engine->joinToMatch(wrong);
        if (!bench.run([&] { return friendDevice.refusals > refusals; })) {
            state.SkipWithError("the wrong code was not refused");
            break;
        }
        bench.queue.runPending();
        state.ResumeTiming();
        const auto start = Clock::now();
        friendDevice.engine->joinToMatch(code);
        if (!bench.run([&] { return owner.found > foundA && friendDevice.found > foundB; })) {
            state.SkipWithError("the friends were not paired");
            break;
        }
        timed(state, ms, start);
        bench.closeBoth();
    }
    report(state, ms);
}
BENCHMARK(BM_PairByCode)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_InGameMessageEngineToEngine)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
