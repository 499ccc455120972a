/*
 * Writes a snapshot of the server's counters as one text for a monitoring system. Metrics::text
 * goes through the snapshot in a fixed order and appends to an Exposition, where family announces
 * a metric and the samples after it belong to that metric, so each family must come before its
 * samples and stay together with them. Latency counts are summed up on the way, and the Redis
 * metrics appear only when the cluster state is set.
 */
#include "server/Metrics.h"

#include <cstdio>

namespace server {

namespace {

class Exposition {
public:
    // The help text is written as it is, so it must not contain a line feed or a backslash.
    void family(const char* name, const char* type, const char* help) {
        out += "# HELP ";
        out += name;
        out += ' ';
        out += help;
        out += "\n# TYPE ";
        out += name;
        out += ' ';
        out += type;
        out += '\n';
    }
    // The labels arrive already escaped by label and joined with commas; when there are none the
    // braces are left out, as in "tessaly_matches_open 3".
    void sample(const std::string& name, const std::string& labels, const std::string& value) {
        out += name;
        if (!labels.empty()) {
            out += '{';
            out += labels;
            out += '}';
        }
        out += ' ';
        out += value;
        out += '\n';
    }
    // Meant for whole numbers: std::to_string gives a double six fixed decimals, which is why
    // times go through seconds instead.
    template <class Number>
    void single(const char* name, const char* type, const char* help, Number value) {
        family(name, type, help);
        sample(name, "", std::to_string(value));
    }
    std::string out;
};

// A label's value with backslash, double quote and line feed escaped, as the format wants.
std::string label(const char* name, const std::string& value) {
    // The value a"b under the name node comes out as node="a\"b".
    std::string s = name;
    s += "=\"";
    for (char c : value) {
        if (c == '\\' || c == '"') {
            s += '\\';
            s += c;
        } else if (c == '\n') {
            s += "\\n";
        } else {
            s += c;
        }
    }
    s += '"';
    return s;
}

std::string seconds(double value) {
    char buf[32];
    // Nine significant digits keep short times exact: 0.00025 stays 0.00025, and a value below a
    // microsecond does not become zero. The longest result fits well within 32 characters.
    std::snprintf(buf, sizeof(buf), "%.9g", value);
    return buf;
}

}  // namespace

std::string Metrics::text() const {
    const ServerStats& s = stats;
    Exposition e;
    e.family("tessaly_info", "gauge", "Which process this is and whether it runs alone or in a cluster.");
    // The value is a constant 1; what matters is in the labels.
    e.sample("tessaly_info", label("node", nodeId) + "," + label("mode", cluster ? "cluster" : "single"), "1");
    e.single("tessaly_connections", "gauge", "Open WebSocket connections.", s.connections);
    e.single("tessaly_connections_pending", "gauge", "Accepted connections not (yet) WebSockets.", s.pending);
    e.family("tessaly_connections_closed_total", "counter", "Connections the server ended, by reason.");
    // The index is the CloseReason itself, so the array must follow the order of the enum. Reasons
    // that have not occurred are written too, with 0.
    for (std::size_t i = 0; i < s.closed.size(); ++i)
        e.sample("tessaly_connections_closed_total", label("reason", closeReasonName(static_cast<CloseReason>(i))),
                 std::to_string(s.closed[i]));
    e.single("tessaly_players_registered", "gauge", "Registered players connected now.", s.registered);
    e.single("tessaly_registrations_total", "counter", "Registrations accepted.", s.registrations);
    e.single("tessaly_players_queued", "gauge", "Players waiting for an opponent.", s.queued);
    e.single("tessaly_matches_open", "gauge", "Matches with both players still there.", s.matches);
    e.single("tessaly_matches_total", "counter", "Matches started.", s.matchesStarted);
    e.single("tessaly_messages_relayed_total", "counter", "In-game messages passed on to the opponent.", s.relayed);
    e.single("tessaly_messages_dropped_total", "counter", "In-game messages not passed on.", s.dropped);
    e.single("tessaly_messages_ignored_total", "counter", "Texts that are not a request at all.", s.ignored);
    // Read from the same cell as the cheat reason above, so the two figures agree within one
    // answer.
    e.single("tessaly_moves_refused_total", "counter", "Illegal moves or tosses, each losing its sender the match.",
             s.closed[static_cast<std::size_t>(CloseReason::Cheat)]);
    e.single("tessaly_joins_failed_total", "counter", "Joins with a friend's code that paired nobody.",
             s.joinFailures);

    const char* latency = "tessaly_message_latency_seconds";
    e.family(latency, "histogram", "Time an in-game message spends in the server, from its arrival to its relay.");
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < LatencyHistogram::kBuckets; ++i) {
        // The format wants each bucket to include all smaller ones: counts of 4, 2 and 1 are
        // written as 4, 6 and 7.
        cumulative += s.latency.counts[i];
        // Bounds are kept in microseconds and written in seconds, 250 as 0.00025; the bucket past
        // the last bound takes everything slower.
        const std::string le = i < LatencyHistogram::kBoundsMicros.size()
                                   ? seconds(double(LatencyHistogram::kBoundsMicros[i]) / 1e6)
                                   : "+Inf";
        e.sample(std::string(latency) + "_bucket", label("le", le), std::to_string(cumulative));
    }
    e.sample(std::string(latency) + "_sum", "", seconds(double(s.latency.sumNanos) / 1e9));
    // The total is the running sum itself, so it equals the +Inf bucket, as the format requires.
    e.sample(std::string(latency) + "_count", "", std::to_string(cumulative));

    // Outside a cluster these metrics are absent rather than zero, so a tessaly_redis_up of 0
    // means that a cluster has lost its Redis.
    if (cluster) {
        e.single("tessaly_redis_up", "gauge", "1 while the cluster's Redis is reachable.", cluster->redisUp ? 1 : 0);
        e.single("tessaly_cluster_remote_peers", "gauge",
                 "Players on other processes in matches this process takes part in.", cluster->remotePeers);
        e.single("tessaly_cluster_pending_jobs", "gauge", "Redis commands waiting to be sent.", cluster->pendingJobs);
    }
    return e.out;
}

}  // namespace server
