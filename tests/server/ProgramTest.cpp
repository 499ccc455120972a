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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestClient.h"
#include "online/protocol/ClientMessages.h"

extern char** environ;

namespace servertest {
namespace {

using namespace std::chrono_literals;

// Starts the program on a free port and reads the port from its start-up line. With a file
// limit, the program may open no more than that many files.
struct Program {
    pid_t pid = -1;
    int output = -1;
    unsigned short port = 0;
    std::string log;  // what it wrote up to its start-up line

    bool start(int fileLimit = 0) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string path = std::string(TESSALY_BINARY_DIR) + "/server/tessaly-server";
        const std::string limited = "ulimit -n " + std::to_string(fileLimit) + " && exec \"$0\" --port 0 --threads 2";
        const char* direct[] = {path.c_str(), "--port", "0", "--threads", "2", nullptr};
        const char* viaShell[] = {"/bin/sh", "-c", limited.c_str(), path.c_str(), nullptr};
        const char* const* argv = fileLimit > 0 ? viaShell : direct;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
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
                log = seen;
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

// With 200 files the program keeps 64 for itself and 64 for refusals: 72 connections. However
// many more come, it never runs out of descriptors, and a freed place is taken again.
TEST(ServerProgram, KeepsItsConnectionsWithinTheFilesItMayOpen) {
    Program program;
    ASSERT_TRUE(program.start(200)) << "tessaly-server did not start (is it built?)";
    EXPECT_NE(program.log.find("the process may open only 200 files: at most 72 connections"), std::string::npos)
        << program.log;
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int i = 0; i < 72 + 64; ++i) {
        crowd.push_back(std::make_unique<RawConnection>(program.port));
        ASSERT_TRUE(crowd.back()->send("GET / HTTP/1.1\r\n"));  // on its way, never finished
    }
    // One more is closed at once; the server still has a descriptor to accept and close it with.
    for (int i = 0; i < 5; ++i) {
        RawConnection extra(program.port);
        std::string nothing;
        EXPECT_TRUE(extra.readToEnd(nothing));
        EXPECT_EQ(nothing, "");
    }
    crowd.clear();
    // Freed places are seen as the server frees them.
    HttpAnswer health;
    for (int i = 0; i < 200 && health.status != 200; ++i) {
        health = httpGet(program.port, "/healthz");
        if (health.status != 200) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(health.status, 200);
    EXPECT_NE(health.body.find("\"full\":5"), std::string::npos) << health.body;
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

}  // namespace
}  // namespace servertest
