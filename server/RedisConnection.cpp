/*
 * Talks to Redis through one blocking hiredis context and copies what comes back into plain
 * RedisReply values, so callers hold no hiredis memory. A successful connect provides the context
 * that run writes to and reads from. When a read fails, fail records the reason and frees the
 * context, and run then refuses work until connect succeeds again.
 */
#include "server/RedisConnection.h"

#include <sys/time.h>

#include <hiredis/hiredis.h>

namespace server {

namespace {

timeval toTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    // The remainder below a second becomes microseconds: 1500 ms gives 1 s and 500000 us.
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

// Fills just the fields that belong to the reply's type, so out should be freshly constructed.
// Arrays recurse, and types not listed become Nil.
void copyReply(const redisReply* r, RedisReply& out) {
    switch (r->type) {
    case REDIS_REPLY_STRING:
        out.type = RedisReply::Type::String;
        out.text.assign(r->str, r->len);
        break;
    case REDIS_REPLY_STATUS:
        out.type = RedisReply::Type::Status;
        out.text.assign(r->str, r->len);
        break;
    case REDIS_REPLY_ERROR:
        out.type = RedisReply::Type::Error;
        out.text.assign(r->str, r->len);
        break;
    case REDIS_REPLY_INTEGER:
        out.type = RedisReply::Type::Integer;
        out.integer = r->integer;
        break;
    case REDIS_REPLY_ARRAY:
        out.type = RedisReply::Type::Array;
        out.elements.resize(r->elements);
        for (size_t i = 0; i < r->elements; ++i) copyReply(r->element[i], out.elements[i]);
        break;
    default:
        out.type = RedisReply::Type::Nil;
        break;
    }
}

// Queues the command in the context's output buffer. The explicit lengths let arguments contain
// zero bytes.
void append(redisContext* c, const std::vector<std::string>& command) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    argv.reserve(command.size());
    lengths.reserve(command.size());
    for (const auto& a : command) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
}

}  // namespace

RedisConnection::~RedisConnection() { close(); }

bool RedisConnection::connect(const RedisAddress& address, std::chrono::milliseconds timeout) {
    close();
    context = redisConnectWithTimeout(address.host.c_str(), address.port, toTimeval(timeout));
    if (context == nullptr) {
        lastError = "out of memory";
        return false;
    }
    // hiredis reports a failed connect in a non-null context, which still has to be freed; fail
    // does that.
    if (context->err != 0) return fail("connect");
    // The connect timeout does not cover later reads and writes, so it is set for them separately.
    if (redisSetTimeout(context, toTimeval(timeout)) != REDIS_OK) return fail("connect");
    if (address.db != 0) {
        RedisReply reply;
        // On a link failure run has already closed and set lastError; an Error reply leaves the
        // link open, so it is closed below.
        if (!run({"SELECT", std::to_string(address.db)}, reply)) return false;
        if (reply.type == RedisReply::Type::Error) {
            lastError = reply.text;
            close();
            return false;
        }
    }
    return true;
}

void RedisConnection::close() {
    if (context != nullptr) redisFree(context);
    context = nullptr;
}

int RedisConnection::socket() const { return context != nullptr ? context->fd : -1; }

bool RedisConnection::fail(const char* what) {
    // Built before close, because errstr lives inside the context.
    lastError = std::string(what) + ": " +
                (context != nullptr && context->errstr[0] != '\0' ? context->errstr
                                                                  : "connection lost");
    close();
    return false;
}

bool RedisConnection::run(const std::vector<std::vector<std::string>>& commands,
                          std::vector<RedisReply>& replies) {
    replies.clear();
    if (context == nullptr) {
        lastError = "not connected";
        return false;
    }
    for (const auto& c : commands) append(context, c);
    replies.resize(commands.size());
    for (auto& out : replies) {
        void* raw = nullptr;
        // The first call also sends the queued commands. If a later read fails, the remaining
        // replies stay Nil, so the return value decides whether they count.
        if (redisGetReply(context, &raw) != REDIS_OK || raw == nullptr) return fail("read");
        copyReply(static_cast<redisReply*>(raw), out);
        freeReplyObject(raw);
    }
    return true;
}

bool RedisConnection::run(const std::vector<std::string>& command, RedisReply& reply) {
    std::vector<RedisReply> replies;
    if (!run(std::vector<std::vector<std::string>>{command}, replies)) return false;
    reply = std::move(replies.front());
    return true;
}

}  // namespace server
