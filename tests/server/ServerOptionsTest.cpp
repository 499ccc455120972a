// Reading the server's command line: what it accepts, what it refuses, and where the key comes from.
#include <gtest/gtest.h>

#include <vector>

#include "server/ServerOptions.h"

namespace {

using server::CommandLine;
using server::ServerOptions;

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
    EXPECT_EQ(o.pingInterval, std::chrono::seconds(5));
    EXPECT_EQ(o.pongTimeout, std::chrono::seconds(15));
    EXPECT_TRUE(server::isValidAppKey(o.appKey));
    EXPECT_TRUE(o.appKeyIsDevelopmentDefault);
}

TEST(ServerOptions, ReadsEveryOption) {
    ServerOptions o;
    std::string message;
    ASSERT_EQ(parse({"--port", "9001", "--bind", "::1", "--threads", "3", "--app-key",
                     "0123456789ab", "--ping-interval", "2.5", "--max-connections", "50",
                     "--message-rate", "10", "--tls-cert", "chain.pem", "--tls-key", "key.pem", "--quiet"},
                    o, message),
              CommandLine::Run)
        << message;
    EXPECT_EQ(o.port, 9001);
    EXPECT_EQ(o.bindAddress, "::1");
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.appKey, "0123456789ab");
    EXPECT_FALSE(o.appKeyIsDevelopmentDefault);
    EXPECT_EQ(o.pingInterval, std::chrono::milliseconds(2500));
    EXPECT_EQ(o.pongTimeout, std::chrono::milliseconds(7500));
    EXPECT_EQ(o.maxConnections, 50);
    EXPECT_EQ(o.messageRate, 10);
    EXPECT_EQ(o.messageBurst, 20);
    EXPECT_EQ(o.tlsCertFile, "chain.pem");
    EXPECT_EQ(o.tlsKeyFile, "key.pem");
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
    const std::vector<std::vector<const char*>> bad = {
        {"--port", "70000"},         {"--port", "80x"},          {"--port"},
        {"--bind", "localhost"},     {"--threads", "0"},         {"--app-key", "0123456789AB"},
        {"--app-key", "0123"},       {"--ping-interval", "0"},   {"--ping-interval", "12"},
        {"--max-connections", "-1"}, {"--message-rate", "nan"},  {"--frobnicate"},
        {"--tls-cert", "c.pem"},     {"--tls-key", "k.pem"},     {"--tls-cert", "", "--tls-key", "k.pem"},
    };
    for (const auto& args : bad) {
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
}

}  // namespace
