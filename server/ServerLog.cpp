/*
 * Formats log lines for standard error, stamped in UTC, and cleans untrusted text for them.
 */
#include "server/ServerLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace server {

void ServerLog::operator()(const char* format, ...) const {
    if (!enabled) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::fprintf(stderr, "%02d:%02d:%02d tessaly-server: %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
                 line);
}

std::string printable(std::string_view text) {
    std::string out;
    // Line breaks and non-ASCII bytes become '?', so the result stays one line.
    for (char c : text.substr(0, 64)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    return out;
}

}  // namespace server
