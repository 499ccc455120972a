// The tessaly-server program itself: it serves until SIGTERM or SIGINT, then closes every
// connection as going away and exits 0.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../platform/net/TestCertificates.h"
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

    bool start(int fileLimit = 0, const std::vector<std::string>& more = {}) {
        const std::string path = std::string(TESSALY_BINARY_DIR) + "/server/tessaly-server";
        const std::string limited = "ulimit -n " + std::to_string(fileLimit) +
                                    " && exec \"$0\" --port 0 --threads 2 \"$@\"";
        std::vector<std::string> argv{path, "--port", "0", "--threads", "2"};
        if (fileLimit > 0) argv = {"/bin/sh", "-c", limited, path};
        argv.insert(argv.end(), more.begin(), more.end());
        if (!child.spawn(argv)) return false;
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

// A TLS client that finishes its handshake and then says nothing: true when the handshake went
// through, false when the server closed the connection first.
class TlsConnection {
public:
    TlsConnection(SSL_CTX* context, unsigned short port) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        handshaken = SSL_connect(ssl) == 1;
    }
    ~TlsConnection() {
        if (ssl) SSL_free(ssl);
        close(fd);
    }
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    bool handshaken = false;

private:
    int fd;
    SSL* ssl = nullptr;
};

int openFiles(pid_t pid) {
    int count = 0;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!dir) return -1;
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
    return count;
}

// On a wss:// port a connection costs three descriptors (its socket and the local pair behind
// its TLS), and the limit counts them: with 500 files, 64 kept for the program and 64
// connections for refusals, (500 - 64) / 3 - 64 = 81 connections. A crowd of TLS clients as
// large as that never runs the program out of descriptors: the ones after it are closed before
// their handshake, and the program stays within its files.
TEST(ServerProgram, KeepsItsWssConnectionsWithinTheFilesItMayOpen) {
    signal(SIGPIPE, SIG_IGN);  // a refused client's hello may meet a closed line
    char dir[] = "/tmp/tessaly-wss-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    testing_support::TestCertificates authority(dir, "limit");
    const auto served = authority.issue("server", "DNS:localhost,IP:127.0.0.1");
    Program program;
    ASSERT_TRUE(program.start(500, {"--tls-cert", served.certFile, "--tls-key", served.keyFile}))
        << "tessaly-server did not start (is it built?)";
    EXPECT_NE(program.limitLine.find("the process may open only 500 files: at most 81 connections"),
              std::string::npos)
        << program.limitLine;
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                   SSL_CTX_free);
    std::vector<std::unique_ptr<TlsConnection>> crowd;
    for (int i = 0; i < 81 + 64; ++i) {
        crowd.push_back(std::make_unique<TlsConnection>(context.get(), program.port));
        EXPECT_TRUE(crowd.back()->handshaken) << "connection " << i;
    }
    const int files = openFiles(program.child.pid());
    EXPECT_GE(files, 3 * (81 + 64)) << "a wss:// connection costs three descriptors";
    EXPECT_LE(files, 500);
    for (int i = 0; i < 5; ++i) {
        TlsConnection extra(context.get(), program.port);
        EXPECT_FALSE(extra.handshaken) << "extra " << i;
    }
    crowd.clear();
    EXPECT_EQ(program.stopWith(SIGTERM), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace servertest
