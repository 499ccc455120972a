#include "platform/net/WebSocketClient.h"

#include "platform/scene/Director.h"

#include <deque>
#include <optional>
#include <thread>
#include <type_traits>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace platform {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Poster = std::function<void(std::function<void()>)>;

// The one network thread of the process: every connection's I/O runs on it, so a connection's
// state is touched by one thread only and needs no lock. It ends with the process.
class NetworkThread {
public:
    static net::io_context& context() {
        static NetworkThread instance;
        return instance.ioc;
    }

    ~NetworkThread() {
        work.reset();
        ioc.stop();
        thread.join();
    }

private:
    NetworkThread() : work(net::make_work_guard(ioc)), thread([this] { ioc.run(); }) {}

    net::io_context ioc;
    net::executor_work_guard<net::io_context::executor_type> work;
    std::thread thread;
};

struct Address {
    bool tls = false;
    std::string host;        // without the brackets of an IPv6 literal
    std::string port;
    std::string hostHeader;  // as the Host header wants it
    std::string target;      // path and query, at least "/"
};

bool parseAddress(const std::string& url, Address& out) {
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7f) return false;  // no spaces or control characters anywhere
    }
    std::size_t start;
    if (url.compare(0, 5, "ws://") == 0) {
        out.tls = false;
        start = 5;
    } else if (url.compare(0, 6, "wss://") == 0) {
        out.tls = true;
        start = 6;
    } else {
        return false;
    }
    const std::size_t end = url.find_first_of("/?#", start);
    const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string rest = end == std::string::npos ? std::string() : url.substr(end);
    if (rest.find('#') != std::string::npos) return false;  // a fragment means nothing here
    if (authority.empty() || authority.find('@') != std::string::npos) return false;

    std::string portText;
    if (authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos || close == 1) return false;
        out.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portText = authority.substr(close + 2);
            if (portText.empty()) return false;
        }
        boost::system::error_code ec;
        net::ip::make_address_v6(out.host, ec);
        if (ec) return false;
    } else {
        const std::size_t colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return false;
        }
        if (out.host.empty()) return false;
    }
    const char* defaultPort = out.tls ? "443" : "80";
    if (portText.empty()) {
        out.port = defaultPort;
    } else {
        if (portText.size() > 5) return false;
        long value = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return false;
        out.port = std::to_string(value);
    }
    const bool v6 = authority[0] == '[';
    out.hostHeader = (v6 ? "[" + out.host + "]" : out.host);
    if (out.port != defaultPort) out.hostHeader += ":" + out.port;
    out.target = rest.empty() ? "/" : (rest[0] == '?' ? "/" + rest : rest);
    return true;
}

bool isIpLiteral(const std::string& host) {
    boost::system::error_code ec;
    net::ip::make_address(host, ec);
    return !ec;
}

} // namespace

// Who the connection reports to. Only the game thread reads or clears owner, so a callback
// that was posted before the owner closed finds it cleared and does nothing.
struct WebSocketClient::Link {
    WebSocketClient* owner;
};

// The network-thread side of one connection. Kept alive by its pending operations; the
// client drops its reference when it closes.
struct WebSocketClient::Connection : std::enable_shared_from_this<WebSocketClient::Connection> {
    Connection(Poster poster_, std::shared_ptr<Link> link_, Options options_)
        : poster(std::move(poster_)), link(std::move(link_)), options(std::move(options_)) {}
    virtual ~Connection() = default;

    virtual void start() = 0;                 // network thread
    virtual void queue(std::string text) = 0; // any thread
    virtual void shut() = 0;                  // any thread

protected:
    void post(std::function<void(WebSocketClient*)> call) {
        std::shared_ptr<Link> l = link;
        poster([l, call = std::move(call)] {
            if (l->owner) call(l->owner);
        });
    }
    void postOpen() {
        post([](WebSocketClient* c) { c->deliverOpen(); });
    }
    void postMessage(std::string text) {
        post([text = std::move(text)](WebSocketClient* c) { c->deliverMessage(text); });
    }
    // The one report that ends the connection: 0 for the server's close (with its close code
    // and the reason its close frame gave), else an error code (with what is known of why).
    void postEnd(int code, int closeCode = 0, std::string detail = {}) {
        if (finished) return;
        finished = true;
        post([code, closeCode, detail = std::move(detail)](WebSocketClient* c) {
            if (code == 0) c->deliverClose(closeCode, detail);
            else c->deliverError(code, detail);
        });
    }

    Poster poster;
    std::shared_ptr<Link> link;
    Options options;
    bool finished = false;  // the end was reported, or the owner let go: report nothing more
};

namespace {

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

template <class Stream>
class Session final : public WebSocketClient::Connection {
public:
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    Session(Poster poster_, std::shared_ptr<WebSocketClient::Link> link_, WebSocketClient::Options options_,
            Address address_)
        : Connection(std::move(poster_), std::move(link_), std::move(options_)),
          address(std::move(address_)),
          ioc(NetworkThread::context()),
          resolver(ioc),
          timer(ioc) {}

    void start() override {
        if constexpr (kTls) {
            if (!makeTlsStream()) return fail(WebSocketClient::kTlsFailed);
        } else {
            ws.emplace(ioc);
        }
        auto self = shared();
        timer.expires_after(options.connectTimeout);
        timer.async_wait([self](beast::error_code ec) {
            if (!ec && !self->opened) self->fail(WebSocketClient::kTimedOut);
        });
        resolver.async_resolve(address.host, address.port,
                               [self](beast::error_code ec, tcp::resolver::results_type results) {
                                   self->onResolve(ec, results);
                               });
    }

    void queue(std::string text) override {
        net::post(ioc, [self = shared(), text = std::move(text)]() mutable {
            if (self->finished || self->closing) return;
            if (self->queuedBytes + text.size() > self->options.maxQueuedBytes) return self->fail(WebSocketClient::kSendQueueFull);
            self->queuedBytes += text.size();
            self->outbox.push_back(std::move(text));
            self->writeNext();
        });
    }

    void shut() override {
        net::post(ioc, [self = shared()] { self->onShut(); });
    }

private:
    std::shared_ptr<Session> shared() { return std::static_pointer_cast<Session>(shared_from_this()); }

    bool makeTlsStream() {
        beast::error_code ec;
        tlsContext.emplace(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(tlsContext->native_handle(), TLS1_2_VERSION);
        tlsContext->set_default_verify_paths(ec);
        if (ec) return false;
        if (!options.extraCaFile.empty()) {
            tlsContext->load_verify_file(options.extraCaFile, ec);
            if (ec) return false;
        }
        tlsContext->set_verify_mode(ssl::verify_peer);
        ws.emplace(ioc, *tlsContext);
        return true;
    }

    void onResolve(beast::error_code ec, const tcp::resolver::results_type& results) {
        if (finished) return;
        if (ec) return fail(WebSocketClient::kConnectFailed);
        beast::get_lowest_layer(*ws).async_connect(
            results, [self = shared()](beast::error_code ec, const tcp::endpoint&) { self->onConnect(ec); });
    }

    void onConnect(beast::error_code ec) {
        if (finished) return;
        if (ec) return fail(WebSocketClient::kConnectFailed);
        // A move leaves at once instead of waiting for the server to acknowledge the last one,
        // which it may put off for tens of milliseconds while it has nothing to send back.
        beast::error_code ignored;
        beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (kTls) {
            auto& tls = ws->next_layer();
            // The server's name goes out for virtual hosting (never an address) and is what the
            // certificate must carry; an address is checked against the certificate's addresses.
            if (!isIpLiteral(address.host) && !SSL_set_tlsext_host_name(tls.native_handle(), address.host.c_str()))
                return fail(WebSocketClient::kTlsFailed);
            tls.set_verify_callback(ssl::host_name_verification(address.host));
            tls.async_handshake(ssl::stream_base::client, [self = shared()](beast::error_code ec) {
                if (self->finished) return;
                if (ec) return self->failTls(ec);
                self->handshake();
            });
        } else {
            handshake();
        }
    }

    void handshake() {
        websocket::stream_base::timeout limits{};
        limits.handshake_timeout = options.connectTimeout;  // also bounds our close handshake
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws->set_option(limits);
        ws->set_option(websocket::stream_base::decorator(
            [](websocket::request_type& req) { req.set(http::field::user_agent, "tessaly"); }));
        ws->read_message_max(options.maxMessageBytes);
        ws->text(true);
        ws->async_handshake(address.hostHeader, address.target, [self = shared()](beast::error_code ec) {
            if (self->finished) return;
            if (ec) return self->fail(WebSocketClient::kConnectFailed);
            self->opened = true;
            self->timer.cancel();
            self->postOpen();
            self->read();
        });
    }

    void read() {
        ws->async_read(buffer, [self = shared()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            if (finished) return;  // our own close, or an end already reported
            if (ec == websocket::error::closed) {
                postEnd(0, ws->reason().code, std::string(ws->reason().reason.c_str()));
            } else if (ec == websocket::error::message_too_big) {
                postEnd(WebSocketClient::kMessageTooBig);  // the stream has sent 1009 and let go
            } else {
                postEnd(WebSocketClient::kConnectionLost);
            }
            abort();
            return;
        }
        if (!ws->got_text()) {
            postEnd(WebSocketClient::kUnsupportedData);
            closeWith(websocket::close_code::unknown_data);
            return;
        }
        postMessage(beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
        read();
    }

    void writeNext() {
        if (writing) return;
        if (outbox.empty()) {
            if (closeRequested) closeWith(websocket::close_code::normal);
            return;
        }
        writing = true;
        ws->async_write(net::buffer(outbox.front()), [self = shared()](beast::error_code ec, std::size_t) {
            self->writing = false;
            if (ec) {
                if (!self->finished) self->postEnd(WebSocketClient::kConnectionLost);
                self->abort();
                return;
            }
            self->queuedBytes -= self->outbox.front().size();
            self->outbox.pop_front();
            self->writeNext();
        });
    }

    // The owner let go: nothing more is reported. An open connection first sends what was
    // queued, then closes with a handshake; an attempt still connecting is abandoned.
    void onShut() {
        finished = true;
        if (!opened) return abort();
        closeRequested = true;
        writeNext();
    }

    void closeWith(websocket::close_code code) {
        if (closing) return;
        closing = true;
        ws->async_close(code, [self = shared()](beast::error_code) { self->abort(); });
    }

    void fail(int code) {
        postEnd(code);
        abort();
    }

    // A refused certificate is told apart from other TLS failures, with the reason the
    // verification gave.
    void failTls(const beast::error_code& ec) {
        if constexpr (kTls) {
            if (ec.category() == net::error::get_ssl_category() &&
                ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
                // The name check refuses without a reason of its own: the chain verified.
                const long result = SSL_get_verify_result(ws->next_layer().native_handle());
                const bool nameRefused = result == X509_V_OK || result == X509_V_ERR_UNSPECIFIED;
                std::string why = nameRefused ? "it is not for " + address.host : X509_verify_cert_error_string(result);
                postEnd(WebSocketClient::kCertificateRejected, 0, std::move(why));
                return abort();
            }
        }
        fail(WebSocketClient::kTlsFailed);
    }

    // Stops everything at once: pending operations complete with errors and release us.
    void abort() {
        timer.cancel();
        resolver.cancel();
        if (ws) beast::get_lowest_layer(*ws).close();
    }

    Address address;
    net::io_context& ioc;
    std::optional<ssl::context> tlsContext;  // before ws: the stream refers to it
    std::optional<Stream> ws;
    tcp::resolver resolver;
    net::steady_timer timer;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    std::size_t queuedBytes = 0;  // in outbox
    bool writing = false;
    bool opened = false;
    bool closing = false;
    bool closeRequested = false;
};

} // namespace

WebSocketClient::WebSocketClient(Listener* listener_) : WebSocketClient(listener_, Options()) {}

WebSocketClient::WebSocketClient(Listener* listener_, Options options_)
    : listener(listener_), options(std::move(options_)) {
    if (!options.poster) {
        options.poster = [](std::function<void()> task) {
            if (auto* director = Director::getInstanceIfExists()) director->post(std::move(task));
        };
    }
}

WebSocketClient::~WebSocketClient() { close(); }

bool WebSocketClient::isValidUrl(const std::string& text) {
    Address address;
    return parseAddress(text, address);
}

bool WebSocketClient::open(const std::string& url_) {
    if (state != State::Idle) return false;
    url = url_;
    state = State::Connecting;
    link = std::make_shared<Link>(Link{this});
    Address address;
    if (!parseAddress(url, address)) {
        std::shared_ptr<Link> l = link;
        options.poster([l] {
            if (l->owner) l->owner->deliverError(kInvalidUrl, {});
        });
        return true;
    }
    if (address.tls) {
        connection = std::make_shared<Session<TlsStream>>(options.poster, link, options, std::move(address));
    } else {
        connection = std::make_shared<Session<PlainStream>>(options.poster, link, options, std::move(address));
    }
    net::post(NetworkThread::context(), [c = connection] { c->start(); });
    return true;
}

bool WebSocketClient::send(const std::string& text) {
    if (state != State::Open || !connection) return false;
    connection->queue(text);
    return true;
}

void WebSocketClient::close() {
    if (link) link->owner = nullptr;
    if (connection) connection->shut();
    connection.reset();
    if (state != State::Idle) state = State::Closed;
}

void WebSocketClient::deliverOpen() {
    if (state != State::Connecting) return;
    state = State::Open;
    listener->onOpen(this);
}

void WebSocketClient::deliverMessage(const std::string& text) {
    if (state == State::Open) listener->onMessage(this, text);
}

// The listener may destroy this object in its callback: nothing here touches it afterwards.
void WebSocketClient::deliverClose(int code, const std::string& reason) {
    state = State::Closed;
    closeCode = code;
    closeReason = reason;
    link->owner = nullptr;
    connection.reset();
    listener->onClose(this);
}

void WebSocketClient::deliverError(int code, const std::string& detail) {
    state = State::Closed;
    errorDetail = detail;
    link->owner = nullptr;
    connection.reset();
    listener->onError(this, code);
}

} // namespace platform
