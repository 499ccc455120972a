#pragma once
// What GET /healthz answers: which process this is, whether it runs alone or in a cluster and
// how its Redis is (and how many messages from other processes could not be read), and the
// server's counters, as one JSON object. Pure: the caller takes
// the counters' snapshot.
#include <string>

#include "server/ServerStats.h"

namespace server {

class HealthReport {
public:
    explicit HealthReport(const ServerStats& stats) : stats(stats) {}

    std::string json() const;

    std::string nodeId;
    const char* mode = "single";  // or "cluster"
    const char* redis = "none";   // in a cluster: "connecting", "up" or "down"

private:
    ServerStats stats;
};

}  // namespace server
