#pragma once
// The server's log: one time-stamped line on standard error per connect, match, departure or
// rejection, unless switched off (tests, benchmarks).
#include <string>
#include <string_view>

namespace server {

class ServerLog {
public:
    explicit ServerLog(bool enabled) : enabled(enabled) {}

    void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    bool enabled;
};

// Client ids go into the log; keep them to one short printable line whatever a client sent.
std::string printable(std::string_view text);

}  // namespace server
