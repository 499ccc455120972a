// A short match played by a WebSocket client nobody here wrote: Node's ws package.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ServerFixture.h"

namespace servertest {
namespace {

// Returns what the command wrote to standard output; its errors are included only if the command
// redirects them. The status is -1 if no pipe could be opened, otherwise what pclose reports.
std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
    // Waits for the command to end. The result is a wait status, not a plain exit code, so it
    // needs WIFEXITED and WEXITSTATUS.
    status = pclose(pipe);
    return out;
}

TEST_F(ServerFixture, NodeWsPlayersRegisterPairAndPlayAShortMatch) {
    int status = 0;
    run("command -v node >/dev/null 2>&1", status);
    ASSERT_EQ(status, 0) << "node is not installed (scripts/setup installs it)";
    const std::filesystem::path dir = std::filesystem::path(TESSALY_SOURCE_DIR) / "tests/server/node";
    ASSERT_TRUE(std::filesystem::exists(dir / "node_modules/ws/package.json"))
        << "the ws package is missing: run npm ci in tests/server/node (scripts/setup does)";
    const std::string command = "cd '" + dir.string() + "' && node match.js " +
                                std::to_string(port) + " " + options.appKey + " 2>&1";
    // Errors are merged into the output, so a failure shows them, and any stray warning breaks the
    // exact comparison below.
    const std::string out = run(command, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_EQ(out, "ok\n");
    // The server's own count, checked independently of the script's verdict.
    EXPECT_EQ(srv->stats().relayed, 7u);
}

}  // namespace
}  // namespace servertest
