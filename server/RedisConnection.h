#pragma once
// Connections to Redis: commands go out as argument lists (binary safe) and may be pipelined,
// replies come back as plain values. Any failure of a link closes it; the owner reconnects.
// RedisConnection is synchronous, for a thread of its own; RedisLink runs on an event loop.
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/ServerOptions.h"

struct redisContext;
struct redisReader;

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

// A connection to Redis driven by one event loop and used only there, so that what a loop
// sends to Redis and reads from it costs no thread of its own: each run() is written at once,
// behind whatever is still being written, and its replies come back in order to its callback.
// A failure (of the link, or a reply later than the timeout) closes the link and every batch
// still waiting hears it; after close() no callback runs.
class RedisLink : public std::enable_shared_from_this<RedisLink> {
public:
    using Commands = std::vector<std::vector<std::string>>;
    using Done = std::function<void(bool ok, std::vector<RedisReply>& replies)>;

    RedisLink(boost::asio::io_context& loop, std::chrono::milliseconds timeout);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // Connects (and selects the database); done(false) with error() set when it cannot.
    void connect(const RedisAddress& address, std::function<void(bool ok)> done);
    void run(const Commands& commands, Done done);
    void close();
    bool connected() const { return up; }
    const std::string& error() const { return lastError; }

private:
    struct Waiting {
        size_t count;
        Done done;
        std::vector<RedisReply> replies;
    };
    void writeSome();
    void readSome();
    void armDeadline();
    void fail(std::string why);

    boost::asio::ip::tcp::resolver resolver;
    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer deadline;
    const std::chrono::milliseconds timeout;
    redisReader* reader;
    std::string writing, queued;  // on the wire now; to follow it
    std::deque<Waiting> waiting;
    std::array<char, 64 * 1024> input;
    bool up = false, closed = false;
    std::string lastError;
};

}  // namespace server
