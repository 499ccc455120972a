#pragma once
// What GET /healthz answers: the server's counters as one JSON object. Pure: the caller takes
// the counters' snapshot.
#include <string>

#include "server/ServerStats.h"

namespace server {

class HealthReport {
public:
    explicit HealthReport(const ServerStats& stats) : stats(stats) {}

    std::string json() const;

private:
    ServerStats stats;
};

}  // namespace server
