// The tessaly-server program itself: it serves until SIGTERM or SIGINT, then closes every
// connection as going away and exits 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "TestClient.h"
#include "online/protocol/ClientMessages.h"

extern char** environ;

namespace servertest {
namespace {

using namespace std::chrono_literals;

// Starts the program on a free port and reads the port from its start-up line.
struct Program {
    pid_t pid = -1;
    int output = -1;
    unsigned short port = 0;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string path = std::string(TESSALY_BINARY_DIR) + "/server/tessaly-server";
        const char* argv[] = {path.c_str(), "--port", "0", "--threads", "2", nullptr};
        const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        output = fds[0];
        if (rc != 0) return false;
        fcntl(output, F_SETFL, O_NONBLOCK);
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            char chunk[256];
            const ssize_t n = read(output, chunk, sizeof chunk);
            if (n > 0) seen.append(chunk, static_cast<size_t>(n));
            const auto at = seen.find(" port ");
            if (at != std::string::npos && seen.find(" with ", at) != std::string::npos) {
                port = static_cast<unsigned short>(std::atoi(seen.c_str() + at + 6));
                return port != 0;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Exit status after a signal, or -1 if it did not end within a few seconds.
    int stopWith(int signal) {
        kill(pid, signal);
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0) close(output);
    }
};

TEST(ServerProgram, SignalsCloseEveryConnectionAsGoingAwayAndExitZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Program program;
        ASSERT_TRUE(program.start()) << "tessaly-server did not start (is it built?)";
        TestClient client(program.port);
        ASSERT_EQ(client.next(), std::optional<std::string>("{\"res\":\"connected\"}"));
        EXPECT_EQ(program.stopWith(signal), 0);
        EXPECT_EQ(client.closeCode(), 1001);
    }
}

}  // namespace
}  // namespace servertest
