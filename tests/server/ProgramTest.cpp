// The tessaly-server program itself: it serves until SIGTERM or SIGINT, then closes every
// connection as going away and exits 0.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestClient.h"
#include "online/protocol/ClientMessages.h"
#include "server/harness/Processes.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// Starts the program on a free port and reads the port from its start-up line. With a file
// limit, the program may open no more than that many files, and says so first.
struct Program {
    harness::ChildProcess child;
    unsigned short port = 0;
    std::string limitLine;  // what it said of the file limit

    bool start(int fileLimit = 0) {
        const std::string path = std::string(TESSALY_BINARY_DIR) + "/server/tessaly-server";
        const std::string limited = "ulimit -n " + std::to_string(fileLimit) + " && exec \"$0\" --port 0 --threads 2";
        if (!child.spawn(fileLimit > 0 ? std::vector<std::string>{"/bin/sh", "-c", limited, path}
                                       : std::vector<std::string>{path, "--port", "0", "--threads", "2"})) {
            return false;
        }
        if (fileLimit > 0) limitLine = child.waitForLine("the process may open only", 10s);
        const std::string line = child.waitForLine("listening on", 10s);
        const auto at = line.find(" port ");
        if (at == std::string::npos) return false;
        port = static_cast<unsigned short>(std::atoi(line.c_str() + at + 6));
        child.drain();  // a line for every connection from here on
        return port != 0;
    }
    // The exit status after the signal.
    int stopWith(int signal) { return child.stop(signal); }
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
    EXPECT_NE(program.limitLine.find("the process may open only 200 files: at most 72 connections"),
              std::string::npos)
        << program.limitLine;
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
    // Each of the crowd gives up, and waits for the server to close its end.
    for (auto& c : crowd) {
        c->stopSending();
        std::string rest;
        EXPECT_TRUE(c->readToEnd(rest));
    }
    crowd.clear();
    // A place is free once its connection's last handler has run, just after the close: the
    // health page may need a try or two.
    HttpAnswer health;
    for (int i = 0; i < 100 && health.status != 200; ++i) health = httpGet(program.port, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_NE(health.body.find("\"full\":5"), std::string::npos) << health.body;
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
}

}  // namespace
}  // namespace servertest
