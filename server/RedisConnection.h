#pragma once
// One synchronous connection to Redis, used by one thread at a time: commands go out as argument
// lists (binary safe) and may be pipelined, replies come back as plain values. Any failure of the
// link closes it; the owner reconnects.
#include <chrono>
#include <string>
#include <vector>

#include "server/ServerOptions.h"

struct redisContext;

namespace server {

struct RedisReply {
    enum class Type { Nil, String, Integer, Array, Status, Error };
    Type type = Type::Nil;
    std::string text;  // String, Status, Error
    long long integer = 0;
    std::vector<RedisReply> elements;
};

class RedisConnection {
public:
    RedisConnection() = default;
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Connects (and selects the database). A read that waits longer than timeout fails.
    bool connect(const RedisAddress& address, std::chrono::milliseconds timeout);
    bool connected() const { return context != nullptr; }
    void close();
    // The socket, so that another thread may shut it down to end a blocking read; -1 if closed.
    int socket() const;

    // Sends every command at once and reads one reply each, in order. False when the link
    // failed (it is closed then); a command that Redis refuses is an Error reply, not a failure.
    bool run(const std::vector<std::vector<std::string>>& commands, std::vector<RedisReply>& replies);
    bool run(const std::vector<std::string>& command, RedisReply& reply);

    const std::string& error() const { return lastError; }

private:
    bool fail(const char* what);

    redisContext* context = nullptr;
    std::string lastError;
};

}  // namespace server
