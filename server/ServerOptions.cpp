/*
 * Turns the command line, and the application key from the environment, into a ServerOptions,
 * refusing bad values with a message for the user. parseCommandLine walks the arguments once and
 * hands each value to a small checker, which accepts or refuses the whole text. The number and
 * Redis parsers write their result only on success. Values go into the caller's options as they
 * are read, so after an Error those read before the bad one are already stored. The rule that
 * spans two options, certificate with key, is checked last, when the order they came in no longer
 * matters.
 */
#include "server/ServerOptions.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace server {
namespace {

// Succeeds only when the whole text is one decimal number within low..high, both included: "80"
// passes, while "80x" stops short of its end and "" consumes nothing. On failure out keeps its old
// value.
bool parseInteger(const char* text, long long low, long long high, long long& out) {
    // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

// The counterpart of parseInteger for fractions. It knows nothing of units, which is why
// --message-rate can use it too.
bool parseSeconds(const char* text, double low, double high, double& out) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod also reads "inf" and "nan". A NaN is neither below low nor above high, so without
    // isfinite it would pass the range test.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < low || v > high) {
        return false;
    }
    out = v;
    return true;
}

// Takes numeric addresses only: inet_pton looks up no names, so "localhost" is refused. The 16
// bytes hold the larger of the two results, the IPv6 one, and are thrown away.
bool isIpAddress(const std::string& text) {
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

}  // namespace

// Upper-case digits are refused, not folded to lower case.
bool isValidAppKey(std::string_view key) {
    if (key.size() != 12) return false;
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool parseRedisUrl(std::string_view url, RedisAddress& out) {
    constexpr std::string_view scheme = "redis://";
    if (url.substr(0, scheme.size()) != scheme) return false;
    std::string_view rest = url.substr(scheme.size());
    RedisAddress a;
    const auto slash = rest.find('/');
    // Without a slash the database stays at RedisAddress's default. A slash with nothing after it
    // is refused, as parseInteger does not take empty text.
    if (slash != std::string_view::npos) {
        long long db = 0;
        // The copy into a string gives strtoll the terminating NUL that a string_view does not
        // promise.
        if (!parseInteger(std::string(rest.substr(slash + 1)).c_str(), 0, 15, db)) return false;
        a.db = static_cast<int>(db);
        rest = rest.substr(0, slash);
    }
    // Searches from the right because an IPv6 host has colons of its own. A colon at position 0
    // would mean an empty host.
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    long long port = 0;
    if (!parseInteger(std::string(rest.substr(colon + 1)).c_str(), 1, 65535, port)) return false;
    a.port = static_cast<unsigned short>(port);
    a.host = std::string(rest.substr(0, colon));
    // Brackets come off only as a pair around something; any left over, as in "[]", fail the
    // character check below.
    if (a.host.size() > 2 && a.host.front() == '[' && a.host.back() == ']') {
        a.host = a.host.substr(1, a.host.size() - 2);
    }
    // The allowed set has no '@', so a URL with a user or password in front of the host is
    // refused.
    for (char c : a.host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
        if (!ok) return false;
    }
    out = a;
    return true;
}

bool isValidNodeId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Builds a name that isValidNodeId accepts: at most 40 characters of host name, a dash and the
// process id, well under 64. The id tells apart processes that share a host name.
std::string defaultNodeId() {
    char host[256] = {};
    // The zeroed buffer and the size one short of it keep the name terminated even if gethostname
    // cuts it off.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::snprintf(host, 8, "server");
    std::string name;
    for (const char* c = host; *c != '\0' && name.size() < 40; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                        (*c >= '0' && *c <= '9') || *c == '.' || *c == '_' || *c == '-';
        // Replaces a character instead of dropping it: host "my host" with process id 4242 becomes
        // "my-host-4242".
        name.push_back(ok ? *c : '-');
    }
    return name + "-" + std::to_string(getpid());
}

// The limits and defaults quoted here are plain text, not taken from the parser or ServerOptions,
// so a change there has to be repeated here.
std::string usage() {
    return "Usage: tessaly-server [options]\n"
           "Matchmaking and relay server for online Tessaly matches (WebSocket, JSON).\n"
           "\n"
           "  --port P             TCP port to listen on (default 8080)\n"
           "  --bind ADDR          IPv4 or IPv6 address to listen on (default 127.0.0.1;\n"
           "                       0.0.0.0 serves the whole network)\n"
           "  --threads N          worker threads (default: one per core)\n"
           "  --busy-poll US       a worker keeps polling US microseconds after its last work\n"
           "                       before it sleeps, at most 1000 (default 0: sleep at once)\n"
           "  --app-key KEY        application key the game sends, 12 lower-case hex digits\n"
           "                       (default: $TESSALY_APP_KEY, else the development key)\n"
           "  --ping-interval S    seconds between pings, at most 10 (default 5); a client\n"
           "                       silent for three intervals is dropped\n"
           "  --max-connections N  connections beyond N, upgraded or not, are refused with 1013\n"
           "                       and 64 past N closed at once (default 20000)\n"
           "  --message-rate R     messages a second a client may send, burst 2R (default 30)\n"
           "  --resume-window S    seconds in all a player may be away from a match whose line\n"
           "                       dropped before it loses (default 30; 0: at once)\n"
           "  --tls-cert FILE      serve wss:// with this PEM certificate chain (with --tls-key)\n"
           "  --tls-key FILE       the certificate's PEM private key\n"
           "  --redis URL          join the cluster whose Redis is redis://HOST:PORT[/DB]:\n"
           "                       one quick-match queue and relay across processes\n"
           "  --node-id NAME       this process's name in the cluster (default: host name\n"
           "                       and process id)\n"
           "  --quiet              no log line per connection\n"
           "  --test-clock         for tests only: GET /clock/advance?ms=N moves the server's\n"
           "                       clock on by N milliseconds (code expiry, pings, turns)\n"
           "  --help               show this text\n"
           "  --version            show the version\n"
           "\n"
           "GET /healthz on the same port answers with live counters as JSON, GET /metrics with the same\n"
           "in the Prometheus text format.\n";
}

// Help and Version return at once, leaving later arguments unread; an error in an earlier argument
// wins over them. When an option is repeated, the last value stands.
CommandLine parseCommandLine(int argc, const char* const* argv, const char* envAppKey,
                             ServerOptions& options, std::string& message) {
    // Read before the arguments so that --app-key overrides it. An empty variable counts as unset,
    // but a malformed one ends the parse before any argument is seen.
    if (envAppKey != nullptr && *envAppKey != '\0') {
        if (!isValidAppKey(envAppKey)) {
            message = std::string(kAppKeyVariable) + " must be 12 lower-case hexadecimal digits";
            return CommandLine::Error;
        }
        options.appKey = envAppKey;
        options.appKeyIsDevelopmentDefault = false;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return CommandLine::Help;
        if (arg == "--version") return CommandLine::Version;
        if (arg == "--quiet") {
            options.log = false;
            continue;
        }
        if (arg == "--test-clock") {
            options.testClock = true;
            continue;
        }
        // Lists the options that take a value, so a misspelt one is reported as unknown and not as
        // lacking a value. A new option needs an entry here and a branch below: with the entry
        // alone, its value would be consumed and ignored.
        const bool known = arg == "--port" || arg == "--bind" || arg == "--threads" ||
                           arg == "--busy-poll" ||
                           arg == "--app-key" || arg == "--ping-interval" ||
                           arg == "--max-connections" || arg == "--message-rate" ||
                           arg == "--tls-cert" || arg == "--tls-key" ||
                           arg == "--redis" || arg == "--node-id" || arg == "--resume-window";
        if (!known) {
            message = "unknown option " + arg + " (see --help)";
            return CommandLine::Error;
        }
        if (i + 1 >= argc) {
            message = arg + " needs a value";
            return CommandLine::Error;
        }
        // Takes the next argument whatever it looks like, so in "--bind --quiet" the second word
        // is the address, and is refused as one.
        const char* value = argv[++i];
        long long n = 0;
        double seconds = 0;
        if (arg == "--port") {
            // 0 is allowed: the system then picks a free port, which Server::port() reports.
            if (!parseInteger(value, 0, 65535, n)) {
                message = "--port must be a number from 0 to 65535";
                return CommandLine::Error;
            }
            options.port = static_cast<unsigned short>(n);
        } else if (arg == "--bind") {
            if (!isIpAddress(value)) {
                message = std::string("--bind must be an IPv4 or IPv6 address, not ") + value;
                return CommandLine::Error;
            }
            options.bindAddress = value;
        } else if (arg == "--threads") {
            if (!parseInteger(value, 1, 256, n)) {
                message = "--threads must be a number from 1 to 256";
                return CommandLine::Error;
            }
            options.threads = static_cast<int>(n);
        } else if (arg == "--busy-poll") {
            if (!parseInteger(value, 0, 1000, n)) {
                message = "--busy-poll must be a number of microseconds from 0 to 1000";
                return CommandLine::Error;
            }
            options.busyPoll = std::chrono::microseconds(n);
        } else if (arg == "--app-key") {
            if (!isValidAppKey(value)) {
                message = "--app-key must be 12 lower-case hexadecimal digits";
                return CommandLine::Error;
            }
            options.appKey = value;
            options.appKeyIsDevelopmentDefault = false;
        } else if (arg == "--ping-interval") {
            // The game gives up on a silent line after 12 s, so pings must come well before.
            if (!parseSeconds(value, 0.01, 10, seconds)) {
                message = "--ping-interval must be a number of seconds above 0 and at most 10";
                return CommandLine::Error;
            }
            // Rounds to whole milliseconds: 2.5 gives pings every 2500 ms and a pong timeout of
            // 7500 ms. The timeout is set along with the interval to keep it at three of them.
            const auto ms = std::chrono::milliseconds(std::llround(seconds * 1000));
            options.pingInterval = ms;
            options.pongTimeout = 3 * ms;
        } else if (arg == "--resume-window") {
            if (!parseSeconds(value, 0, 600, seconds)) {
                message = "--resume-window must be a number of seconds from 0 to 600";
                return CommandLine::Error;
            }
            options.resumeWindow = std::chrono::milliseconds(std::llround(seconds * 1000));
        } else if (arg == "--max-connections") {
            if (!parseInteger(value, 1, 1000000, n)) {
                message = "--max-connections must be a number from 1 to 1000000";
                return CommandLine::Error;
            }
            options.maxConnections = static_cast<int>(n);
        } else if (arg == "--message-rate") {
            if (!parseSeconds(value, 1, 1000000, seconds)) {
                message = "--message-rate must be a number from 1 to 1000000";
                return CommandLine::Error;
            }
            options.messageRate = seconds;
            // The burst follows the rate: 30 messages a second allow 60 at once.
            options.messageBurst = 2 * seconds;
        } else if (arg == "--tls-cert" || arg == "--tls-key") {
            // An empty name would look like an option never given to the pair check after the
            // loop. Whether the file exists is not tested here.
            if (*value == '\0') {
                message = arg + " needs a file";
                return CommandLine::Error;
            }
            (arg == "--tls-cert" ? options.tlsCertFile : options.tlsKeyFile) = value;
        } else if (arg == "--redis") {
            RedisAddress address;
            if (!parseRedisUrl(value, address)) {
                message = "--redis must be redis://HOST:PORT or redis://HOST:PORT/DB (DB 0 to 15)";
                return CommandLine::Error;
            }
            options.redis = address;
        } else if (arg == "--node-id") {
            if (!isValidNodeId(value)) {
                message = "--node-id must be 1 to 64 letters, digits, '.', '_' or '-'";
                return CommandLine::Error;
            }
            options.nodeId = value;
        }
    }
    // True when exactly one of the two is set; both or neither pass.
    if (options.tlsCertFile.empty() != options.tlsKeyFile.empty()) {
        message = "--tls-cert and --tls-key go together";
        return CommandLine::Error;
    }
    return CommandLine::Run;
}

}  // namespace server
