/*
 * Runs pipelined Redis commands over two kinds of connection built on hiredis. The blocking one
 * lets hiredis own the socket and copies its replies into plain values. The asynchronous one owns
 * its socket, formats commands itself and uses only the hiredis reader, which builds plain values
 * directly. There, batches pass through one output buffer while a queue of waiting callbacks keeps
 * the same order, so each arriving reply belongs to the oldest batch. A single timer serves first
 * the connecting, then that oldest batch.
 */
#include "server/RedisConnection.h"

#include <sys/time.h>

#include <charconv>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <hiredis/hiredis.h>

namespace server {

namespace {

// Splits whole seconds from the rest: 1500 ms becomes tv_sec 1 and tv_usec 500000.
timeval toTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

// Copies a reply with its nested arrays; r stays the caller's to free. Types without a case of
// their own become Nil.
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

// One command in the form Redis reads: its argument count, then each argument's length and bytes.
void format(std::string& out, const std::vector<std::string>& command) {
    // Enough for the 20 digits of the largest 64-bit size; to_chars writes no terminator, so the
    // append goes by the end pointer it returns.
    char number[24];
    const auto line = [&](char kind, size_t n) {
        out += kind;
        out.append(number, std::to_chars(number, number + sizeof number, n).ptr);
        out += "\r\n";
    };
    // {"GET", "k"} becomes *2, $3, GET, $1, k, each followed by \r\n. Lengths count bytes, so an
    // argument may itself hold line breaks or zeros.
    line('*', command.size());
    for (const auto& a : command) {
        line('$', a.size());
        out.append(a).append("\r\n");
    }
}

// Only fills the output buffer of hiredis; nothing is sent until a reply is asked for. The
// pointers refer into command, which has to live just until this call returns.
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

// Drops any earlier link first, so the same object can be used to reconnect.
bool RedisConnection::connect(const RedisAddress& address, std::chrono::milliseconds timeout) {
    close();
    context = redisConnectWithTimeout(address.host.c_str(), address.port, toTimeval(timeout));
    if (context == nullptr) {
        lastError = "out of memory";
        return false;
    }
    // A failed connect still yields a context, which holds the error text and has to be freed;
    // fail does both.
    if (context->err != 0) return fail("connect");
    // The timeout given above covers connecting only; this one bounds later reads and writes.
    if (redisSetTimeout(context, toTimeval(timeout)) != REDIS_OK) return fail("connect");
    if (address.db != 0) {
        RedisReply reply;
        if (!run({"SELECT", std::to_string(address.db)}, reply)) return false;
        // A refused SELECT is still a successful run. The link is closed, since it would otherwise
        // go on working in database 0.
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

// The message is copied before close frees the context it lives in. Returns false so that callers
// can return its result directly.
bool RedisConnection::fail(const char* what) {
    lastError = std::string(what) + ": " +
                (context != nullptr && context->errstr[0] != '\0' ? context->errstr
                                                                  : "connection lost");
    close();
    return false;
}

// After a failure midway, replies already has its full size and the unread ones are Nil, so only
// the returned bool tells whether they count.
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
        // The first call flushes the whole batch to the socket, then blocks for a reply; later
        // calls may find theirs already buffered.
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

// ---------------------------------------------------------------------------------------------
// RedisLink

namespace {

namespace net = boost::asio;
using boost::system::error_code;

// The link's reader builds its replies in place, with no copy of its own in between: an element
// of an array is the array's, the rest are the reader's until handed over.
RedisReply* placeFor(const redisReadTask* task) {
    // For an element, the parent's obj is the RedisReply that placeArray returned, and idx is the
    // position in it.
    if (task->parent == nullptr) return new RedisReply;
    return &static_cast<RedisReply*>(task->parent->obj)->elements[static_cast<size_t>(task->idx)];
}

void* placeString(const redisReadTask* task, char* text, size_t length) {
    RedisReply* r = placeFor(task);
    r->type = task->type == REDIS_REPLY_STATUS ? RedisReply::Type::Status
              : task->type == REDIS_REPLY_ERROR ? RedisReply::Type::Error
                                                : RedisReply::Type::String;
    r->text.assign(text, length);
    return r;
}

void* placeArray(const redisReadTask* task, int elements) {
    RedisReply* r = placeFor(task);
    r->type = RedisReply::Type::Array;
    // Sized before any element is parsed and not resized while parsing, so pointers to elements
    // stay valid as nested replies are filled in.
    r->elements.resize(static_cast<size_t>(elements));
    return r;
}

void* placeInteger(const redisReadTask* task, long long value) {
    RedisReply* r = placeFor(task);
    r->type = RedisReply::Type::Integer;
    r->integer = value;
    return r;
}

// A new RedisReply is already Nil, so there is nothing to set.
void* placeNil(const redisReadTask* task) { return placeFor(task); }

// Called for the outermost reply only, when parsing breaks off or the reader is freed halfway; the
// elements go with their array.
void freePlaced(void* reply) { delete static_cast<RedisReply*>(reply); }

redisReplyObjectFunctions placing{placeString, placeArray, placeInteger, placeNil, freePlaced};

}  // namespace

RedisLink::RedisLink(net::io_context& loop, std::chrono::milliseconds timeout)
    : resolver(loop),
      socket(loop),
      deadline(loop),
      timeout(timeout),
      reader(redisReaderCreateWithFunctions(&placing)) {}

RedisLink::~RedisLink() { redisReaderFree(reader); }

void RedisLink::connect(const RedisAddress& address, std::function<void(bool ok)> done) {
    const int db = address.db;
    auto self = shared_from_this();
    // Closing before done(false) makes the handlers still pending return early, so done is called
    // once at most. If the owner closes the link first, done is not called at all.
    const auto failed = [this, done](const std::string& why) {
        if (closed) return;
        lastError = why;
        close();
        done(false);
    };
    deadline.expires_after(timeout);
    deadline.async_wait([this, self, failed](error_code ec) {
        // The check of up covers a timer that ran out just as the connection was made.
        if (!ec && !up && !closed) failed("connect: timed out");
    });
    resolver.async_resolve(
        address.host, std::to_string(address.port),
        [this, self, db, done, failed](error_code ec, net::ip::tcp::resolver::results_type found) {
            if (closed) return;
            if (ec) return failed("connect: " + ec.message());
            net::async_connect(socket, found, [this, self, db, done, failed](error_code ec, auto&&) {
                if (closed) return;
                if (ec) return failed("connect: " + ec.message());
                error_code ignored;
                socket.set_option(net::ip::tcp::no_delay(true), ignored);
                deadline.cancel();
                // Has to precede readSome and run, which both give up on a link that is not up.
                up = true;
                readSome();
                if (db == 0) return done(true);
                run({{"SELECT", std::to_string(db)}},
                    [this, done, failed](bool ok, std::vector<RedisReply>& replies) {
                        // Here the link has already failed and set lastError; a refused SELECT,
                        // below, leaves it open and needs failed to close it.
                        if (!ok) return done(false);
                        if (replies[0].type != RedisReply::Type::Error) return done(true);
                        failed(replies[0].text);
                    });
            });
        });
}

void RedisLink::run(const Commands& commands, Done done) {
    if (closed || !up) {
        // Posted, so that done does not run inside the caller's own call to run.
        net::post(socket.get_executor(), [self = shared_from_this(), done = std::move(done)] {
            if (self->closed) return;
            std::vector<RedisReply> none;
            done(false, none);
        });
        return;
    }
    for (const auto& c : commands) format(queued, c);
    // With older batches waiting, the timer is theirs; this batch gets its full timeout once it
    // reaches the front.
    if (waiting.empty()) armDeadline();
    waiting.push_back(Waiting{commands.size(), std::move(done), {}});
    waiting.back().replies.reserve(commands.size());
    // A non-empty writing means a write is in progress, whose completion will pick up queued.
    if (writing.empty()) writeSome();
}

void RedisLink::writeSome() {
    // The buffer being written must not change, so new commands gather in the other one: if B and
    // C are queued while A is written, they leave together in the next write.
    writing.swap(queued);
    net::async_write(socket, net::buffer(writing), [this, self = shared_from_this()](error_code ec, size_t) {
        if (closed || !up) return;
        if (ec) return fail("write: " + ec.message());
        writing.clear();
        if (!queued.empty()) writeSome();
    });
}

void RedisLink::readSome() {
    socket.async_read_some(net::buffer(input), [this, self = shared_from_this()](error_code ec, size_t n) {
        if (closed || !up) return;
        if (ec) return fail("read: " + (ec == net::error::eof ? "connection lost" : ec.message()));
        if (redisReaderFeed(reader, input.data(), n) != REDIS_OK) return fail("read: out of memory");
        // One read may bring several replies or part of one; the reader keeps an unfinished reply
        // until the next feed.
        for (;;) {
            void* raw = nullptr;
            if (redisReaderGetReply(reader, &raw) != REDIS_OK) return fail("read: not a reply");
            if (raw == nullptr) break;
            const std::unique_ptr<RedisReply> reply(static_cast<RedisReply*>(raw));
            if (waiting.empty()) return fail("read: a reply to nothing asked");
            Waiting& front = waiting.front();
            front.replies.push_back(std::move(*reply));
            if (front.replies.size() < front.count) continue;
            // Taken off the queue before its callback runs, because the callback may call run,
            // which appends to waiting, or close, which clears it.
            Waiting done = std::move(front);
            waiting.pop_front();
            if (!waiting.empty()) armDeadline();
            done.done(true, done.replies);
            if (closed || !up) return;
        }
        readSome();
    });
}

// The oldest batch waiting has until the timeout for its replies. Replies that have come in but
// not been read yet (the loop was held up, or the whole process stopped) are in time.
void RedisLink::armDeadline() {
    deadline.expires_after(timeout);
    deadline.async_wait([this, self = shared_from_this()](error_code ec) {
        if (ec || !up || closed || waiting.empty()) return;
        // A wait that ran out as the deadline was moved on is not the current one.
        if (deadline.expiry() > net::steady_timer::clock_type::now()) return;
        if (socket.available(ec) > 0 && !ec) return armDeadline();
        fail("read: timed out");
    });
}

// The link goes down before the callbacks run, so a run called from one is answered with false
// instead of being queued. They may receive part of their replies. The loop checks closed each
// time, as a callback may close the link.
void RedisLink::fail(std::string why) {
    lastError = std::move(why);
    up = false;
    error_code ignored;
    socket.close(ignored);
    deadline.cancel();
    auto pending = std::move(waiting);
    waiting.clear();
    for (auto& w : pending) {
        if (closed) return;
        w.done(false, w.replies);
    }
}

// Final: nothing resets closed, so reconnecting takes a new RedisLink. Waiting callbacks are
// dropped without being called.
void RedisLink::close() {
    closed = true;
    up = false;
    error_code ignored;
    resolver.cancel();
    socket.close(ignored);
    deadline.cancel();
    waiting.clear();
}

}  // namespace server
