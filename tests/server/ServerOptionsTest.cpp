// Reading the server's command line: what it accepts, what it refuses, and where the key comes from.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "server/ServerOptions.h"
#include "server/TlsFront.h"

namespace {

using server::CommandLine;
using server::ServerOptions;

// Runs the parser as main would: the program name goes in front as argv[0], so each test lists
// only its options. The list is taken by value because it is changed here. Nothing null follows
// the last argument, so the parser has to stop at the count it is given. A null env stands for an
// environment that holds no key.
CommandLine parse(std::vector<const char*> args, ServerOptions& o, std::string& message,
                  const char* env = nullptr) {
    args.insert(args.begin(), "tessaly-server");
    return server::parseCommandLine(static_cast<int>(args.size()), args.data(), env, o, message);
}

TEST(ServerOptions, DefaultsServeLoopbackWithTheDevelopmentKey) {
    ServerOptions o;
    std::string message;
    ASSERT_EQ(parse({}, o, message), CommandLine::Run);
    EXPECT_EQ(o.bindAddress, "127.0.0.1");
    EXPECT_EQ(o.port, 8080);
    EXPECT_EQ(o.maxConnections, 20000);
    EXPECT_EQ(o.busyPoll.count(), 0);
    EXPECT_EQ(o.pingInterval, std::chrono::seconds(5));
    EXPECT_EQ(o.pongTimeout, std::chrono::seconds(15));
    // The built-in key has to pass the same format check as one an operator supplies; the flag
    // below is what tells the two apart.
    EXPECT_TRUE(server::isValidAppKey(o.appKey));
    EXPECT_TRUE(o.appKeyIsDevelopmentDefault);
}

TEST(ServerOptions, ReadsEveryOption) {
    ServerOptions o;
    std::string message;
    ASSERT_EQ(parse({"--port", "9001", "--bind", "::1", "--threads", "3", "--busy-poll", "50", "--app-key",
                     "0123456789ab", "--ping-interval", "2.5", "--max-connections", "50",
                     "--message-rate", "10", "--tls-cert", "chain.pem", "--tls-key", "key.pem", "--resume-window", "12.5", "--quiet"},
                    o, message),
              CommandLine::Run)
        << message;
    EXPECT_EQ(o.port, 9001);
    EXPECT_EQ(o.bindAddress, "::1");
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.busyPoll, std::chrono::microseconds(50));
    EXPECT_EQ(o.appKey, "0123456789ab");
    EXPECT_FALSE(o.appKeyIsDevelopmentDefault);
    EXPECT_EQ(o.pingInterval, std::chrono::milliseconds(2500));
    // No option on this line sets the pong timeout: it follows the ping interval at three times
    // its length, so 2.5 s gives 7.5 s, just as the default 5 s goes with 15 s.
    EXPECT_EQ(o.pongTimeout, std::chrono::milliseconds(7500));
    EXPECT_EQ(o.maxConnections, 50);
    EXPECT_EQ(o.messageRate, 10);
    // Derived as well: the burst is twice the message rate, 10 giving 20.
    EXPECT_EQ(o.messageBurst, 20);
    EXPECT_EQ(o.tlsCertFile, "chain.pem");
    EXPECT_EQ(o.tlsKeyFile, "key.pem");
    EXPECT_EQ(o.resumeWindow, std::chrono::milliseconds(12500));
    EXPECT_FALSE(o.log);
}

TEST(ServerOptions, TheKeyComesFromTheEnvironmentUnlessGivenOnTheCommandLine) {
    ServerOptions fromEnv;
    std::string message;
    ASSERT_EQ(parse({}, fromEnv, message, "aaaaaaaaaaaa"), CommandLine::Run);
    EXPECT_EQ(fromEnv.appKey, "aaaaaaaaaaaa");
    ServerOptions both;
    ASSERT_EQ(parse({"--app-key", "bbbbbbbbbbbb"}, both, message, "aaaaaaaaaaaa"), CommandLine::Run);
    EXPECT_EQ(both.appKey, "bbbbbbbbbbbb");
}

TEST(ServerOptions, RefusesBadValuesWithAMessage) {
    // Each row is one whole command line. A bare "--port" lacks its value, "80x" has text after
    // the number, and "nan" parses as a floating-point number but fails every ordered comparison,
    // so a range check has to rule it out on purpose. Keys with capitals or only four characters
    // are refused. A certificate and its key must come together, and an empty path counts as none.
    const std::vector<std::vector<const char*>> bad = {
        {"--port", "70000"},         {"--port", "80x"},          {"--port"},
        {"--bind", "localhost"},     {"--threads", "0"},         {"--app-key", "0123456789AB"},
        {"--app-key", "0123"},       {"--ping-interval", "0"},   {"--ping-interval", "12"},
        {"--max-connections", "-1"}, {"--message-rate", "nan"},  {"--frobnicate"},
        {"--tls-cert", "c.pem"},     {"--tls-key", "k.pem"},     {"--tls-cert", "", "--tls-key", "k.pem"},
        {"--redis", "localhost:6379"}, {"--node-id", "a b"},     {"--node-id", ""},
        {"--busy-poll", "1001"},     {"--busy-poll", "-5"},      {"--resume-window", "-1"},
        {"--resume-window", "601"},
    };
    for (const auto& args : bad) {
        // Fresh for each row, so a value or message left by the row before cannot make this one
        // pass.
        ServerOptions o;
        std::string message;
        EXPECT_EQ(parse(args, o, message), CommandLine::Error) << args[0];
        EXPECT_FALSE(message.empty()) << args[0];
    }
    ServerOptions o;
    std::string message;
    EXPECT_EQ(parse({}, o, message, "not-a-key"), CommandLine::Error);
    EXPECT_EQ(message.find("not-a-key"), std::string::npos);  // a key is never echoed
    EXPECT_EQ(parse({"--help"}, o, message), CommandLine::Help);
    // A valid option ahead of it does not keep --version from deciding the result.
    EXPECT_EQ(parse({"--port", "9000", "--version"}, o, message), CommandLine::Version);
}

TEST(ServerOptions, ClusterModeNeedsARedisAddressAndTakesANodeName) {
    ServerOptions single;
    std::string message;
    ASSERT_EQ(parse({}, single, message), CommandLine::Run);
    EXPECT_FALSE(single.redis.has_value());
    ServerOptions o;
    ASSERT_EQ(parse({"--redis", "redis://10.0.0.5:6380/3", "--node-id", "eu-1.b_2"}, o, message),
              CommandLine::Run)
        << message;
    ASSERT_TRUE(o.redis.has_value());
    EXPECT_EQ(o.redis->host, "10.0.0.5");
    EXPECT_EQ(o.redis->port, 6380);
    EXPECT_EQ(o.redis->db, 3);
    EXPECT_EQ(o.nodeId, "eu-1.b_2");

    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port, db;
    };
    // The port is required and cannot be 0. Without a path the database is 0; with one it must be
    // a number up to 15, so "/16" and a bare "/" both fail. Brackets around an IPv6 host are
    // stripped.
    const Case cases[] = {
        {"redis://cache:6379", true, "cache", 6379, 0},
        {"redis://[::1]:7000/15", true, "::1", 7000, 15},
        {"redis://cache", false, "", 0, 0},
        {"redis://:6379", false, "", 0, 0},
        {"redis://cache:0", false, "", 0, 0},
        {"redis://cache:6379/16", false, "", 0, 0},
        {"redis://cache:6379/", false, "", 0, 0},
        {"rediss://cache:6379", false, "", 0, 0},
        {"redis://user@cache:6379", false, "", 0, 0},
        {"redis://ca che:6379", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        server::RedisAddress a;
        ASSERT_EQ(server::parseRedisUrl(c.url, a), c.ok) << c.url;
        // In refused rows the host, port and database are only fillers, so they are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(a.host, c.host) << c.url;
        EXPECT_EQ(a.port, c.port) << c.url;
        EXPECT_EQ(a.db, c.db) << c.url;
    }
}

}  // namespace

// An operator who points --tls-cert at the wrong file is told which file and why, not a library's
// generic "ssl error".
TEST(ServerOptions, ATlsFileThatCannotBeUsedIsNamedWithItsReason) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessaly-tls-files";
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "missing.pem").string(), garbage = (dir / "garbage.pem").string();
    // A file left under this name by an earlier run would change the expected reason.
    std::filesystem::remove(missing);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is read.
    std::ofstream(garbage) << "not a certificate\n";
    struct Case { std::string cert, key, says; };
    // The key file is unusable in both rows, yet the certificate is the one named, so its failure
    // is reported first. The reason is the system's when the file cannot be opened and the PEM
    // reader's when it holds no PEM block.
    const Case cases[] = {
        {missing, garbage, "cannot use the certificate " + missing + ": No such file or directory"},
        {garbage, garbage, "cannot use the certificate " + garbage + ": no start line"},
    };
    for (const Case& c : cases) {
        std::string error;
        // A non-fatal check, so a mismatch still reaches the removal of the directory below.
        EXPECT_EQ(server::makeTlsContext(c.cert, c.key, error), nullptr) << c.cert;
        EXPECT_EQ(error, c.says);
    }
    std::filesystem::remove_all(dir);
}
