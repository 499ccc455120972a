#pragma once
// What GET /metrics answers: the server's counters in the Prometheus text format (version
// 0.0.4), which monitoring systems scrape as it is. Pure, like HealthReport: the caller takes
// the counters' snapshot and, in a cluster, the cluster's state.
#include <cstdint>
#include <optional>
#include <string>

#include "server/ServerStats.h"

namespace server {

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

struct ClusterMetrics {
    bool redisUp = false;
    std::int64_t remotePeers = 0;  // players on other processes in matches this process takes part in
    std::int64_t pendingJobs = 0;  // Redis commands waiting for the command connection
};

class Metrics {
public:
    explicit Metrics(const ServerStats& stats) : stats(stats) {}

    std::string text() const;

    std::string nodeId;
    std::optional<ClusterMetrics> cluster;  // set in cluster mode

private:
    ServerStats stats;
};

}  // namespace server
