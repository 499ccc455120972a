#pragma once
// Every setting of the matchmaking server, with the defaults it runs with, and the reading of its
// command line. Tests and benchmarks build an options value directly to shorten the timings.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "online/protocol/ClientMessages.h"
#include "server/MatchReferee.h"

namespace server {

// The server expects the game's development key unless --app-key or TESSALY_APP_KEY names
// another; it says on start-up when it runs with the development key.
constexpr const char* kDevelopmentAppKey = protocol::kDevelopmentAppKey;
constexpr const char* kAppKeyVariable = "TESSALY_APP_KEY";

// Where the cluster's Redis runs: redis://HOST:PORT[/DB].
struct RedisAddress {
    std::string host;
    unsigned short port = 6379;
    int db = 0;
};

// How the processes of a cluster notice each other's end: each renews its heartbeat key every
// beat, the key lives for ttl, and each looks at its partners' keys every check.
struct ClusterTimes {
    std::chrono::milliseconds beat{1000};
    std::chrono::milliseconds ttl{3000};
    std::chrono::milliseconds check{500};
    std::chrono::milliseconds reconnect{500};  // between attempts while Redis is unreachable
};

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    unsigned short port = 8080;           // 0 picks a free port (tests)
    int threads = 0;                      // 0: one per core
    // After its last piece of work a worker thread keeps looking for more this long before it
    // sleeps: less latency under steady traffic (a sleeping core is slow to wake, much more so
    // in a virtual machine), one busy core a thread while traffic lasts. 0: sleep at once.
    std::chrono::microseconds busyPoll{0};
    std::string appKey = kDevelopmentAppKey;
    bool appKeyIsDevelopmentDefault = true;
    // Every accepted connection counts, upgraded or not. Up to overflowConnections more are
    // answered "server full" (1013); past those a connection is closed as soon as it is accepted.
    // The server keeps this many descriptors free, lowering the limit if the process may not
    // open that many files.
    int maxConnections = 20000;
    int overflowConnections = 64;

    // Keep-alive: a ping to every registered client each interval; a client that has not
    // answered for the pong timeout is gone. The game's line watchdog fires after 12 s.
    std::chrono::milliseconds pingInterval{5000};
    std::chrono::milliseconds pongTimeout{15000};
    std::chrono::milliseconds handshakeTimeout{10000};
    std::chrono::milliseconds silentTimeout{3000};  // a connection that has sent no byte at all
    std::chrono::milliseconds registrationTimeout{10000};
    // How long a closing handshake may take before the socket is simply shut.
    std::chrono::milliseconds closeTimeout{2000};

    std::size_t maxMessageBytes = 4096;
    double messageRate = 30;              // messages a second per client, sustained
    double messageBurst = 60;             // and in a burst
    std::size_t maxQueuedMessages = 64;   // unsent messages to a client that does not read
    int socketSendBuffer = 0;             // bytes; 0 keeps the system's default

    TurnTimes turnTimes;
    // How long in all a player whose client can resume may be away from a match (its line
    // dropped) before it loses it; 0: a dropped line loses the match at once.
    std::chrono::milliseconds resumeWindow{30000};

    // With both, the port serves wss:// instead of ws://: a PEM certificate chain and its key.
    std::string tlsCertFile;
    std::string tlsKeyFile;
    // Cluster mode: with a Redis address every process that names the same one shares its
    // quick-match queue and relays across processes; without, this process is on its own.
    std::optional<RedisAddress> redis;
    std::string nodeId;                   // empty: the host name and process id
    ClusterTimes clusterTimes;

    bool log = true;                      // one line per connect, match, departure, rejection
    bool handleSignals = false;           // SIGINT/SIGTERM shut the server down gracefully
    // Tests of the whole program: GET /clock/advance?ms=N moves the clock on (Server::advanceClock).
    bool testClock = false;
};

bool isValidAppKey(std::string_view key);  // 12 lower-case hexadecimal digits
bool parseRedisUrl(std::string_view url, RedisAddress& out);
bool isValidNodeId(std::string_view id);
std::string defaultNodeId();                // the host name and the process id    // 1 to 64 letters, digits, '.', '_' or '-'

enum class CommandLine {
    Run,
    Help,     // --help: print usage() and exit 0
    Version,  // --version: print the version and exit 0
    Error,  // message says what is wrong; exit 2
};

// envAppKey is the value of TESSALY_APP_KEY or null; --app-key wins over it.
CommandLine parseCommandLine(int argc, const char* const* argv, const char* envAppKey,
                             ServerOptions& options, std::string& message);
std::string usage();

}  // namespace server
