#include "server/TlsFront.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <openssl/err.h>

#include "server/ServerCore.h"
#include "server/ServerTimer.h"
#include "server/Session.h"

namespace server {

namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// One TLS client: the encrypted side towards it, and our end of the pair whose other end the
// session reads and writes as its socket. Bytes are passed on as they come, each way at once;
// when either side ends, the other is told by an end of stream, and the TLS side says goodbye
// with a close notification. The session's socket is the local one, so the link hands it the
// client's address (for the limit on failed registrations and the log).
class TlsLink : public std::enable_shared_from_this<TlsLink> {
public:
    TlsLink(ServerCore& server, tcp::socket socket, std::uint64_t id)
        : core(server.shared_from_this()), server(server), id(id), clientAddress(addressOf(socket)),
          outer(std::move(socket), *server.tls), inner(outer.get_executor()),
          timer(outer.get_executor()) {
        countAsOpen(true);
    }

    ~TlsLink() { countAsOpen(false); }

    // A client that sends nothing at all goes after the same short time as on a plain
    // connection; once its first bytes come, it has the whole handshake time.
    void start() {
        giveUpAfter(std::min(server.options.silentTimeout, server.options.handshakeTimeout));
        outer.next_layer().async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            if (!ec && !self->handshaken) self->giveUpAfter(self->server.options.handshakeTimeout);
        });
        outer.async_handshake(ssl::stream_base::server, [self = shared_from_this()](error_code ec) {
            self->onHandshake(ec);
        });
    }

private:
    static std::string addressOf(const tcp::socket& socket) {
        error_code ec;
        const auto peer = socket.remote_endpoint(ec);
        return ec ? std::string() : peer.address().to_string(ec);
    }

    void giveUpAfter(ServerTimer::duration limit) {
        timer.expires_after(limit);
        timer.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec && !self->handshaken) self->closeAll();
        });
    }

    void onHandshake(error_code ec) {
        if (ec || server.stopping) return closeAll();
        handshaken = true;
        timer.cancel();
        // The session counts the connection while it lives.
        countAsOpen(false);
        net::local::stream_protocol::socket sessionEnd(outer.get_executor());
        net::local::connect_pair(inner, sessionEnd, ec);
        if (ec) return closeAll();
        tcp::socket socket(outer.get_executor());
        socket.assign(tcp::v4(), sessionEnd.release(), ec);
        if (ec) return closeAll();
        startSession(server, std::move(socket), id, clientAddress);
        fromClient();
        toClient();
    }

    void fromClient() {
        // up is refilled only after the write of its n bytes has finished, so nothing is
        // overwritten and a slow session holds back reading from the client.
        outer.async_read_some(net::buffer(up), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec) {
                error_code ignored;
                // Only the sending half is closed: toClient can still carry what the session
                // writes afterwards.
                self->inner.shutdown(net::socket_base::shutdown_send, ignored);  // the session sees the end
                return;
            }
            net::async_write(self->inner, net::buffer(self->up.data(), n), [self](error_code ec, std::size_t) {
                if (ec) return self->closeAll();
                self->fromClient();
            });
        });
    }

    void toClient() {
        inner.async_read_some(net::buffer(down), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec) return self->goodbye();
            net::async_write(self->outer, net::buffer(self->down.data(), n), [self](error_code ec, std::size_t) {
                if (ec) return self->closeAll();
                self->toClient();
            });
        });
    }

    // The session is done with the connection.
    void goodbye() {
        countAsOpen(true);
        timer.expires_after(server.options.closeTimeout);
        timer.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) self->closeAll();
        });
        outer.async_shutdown([self = shared_from_this()](error_code) { self->closeAll(); });
    }

    // May run more than once, from a copy loop, the timer or the shutdown, so errors from sockets
    // already closed are ignored.
    void closeAll() {
        error_code ignored;
        timer.cancel();
        outer.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
        outer.lowest_layer().close(ignored);
        inner.close(ignored);
    }

    // The connection is counted as an open one (a pending one) while no session counts it: during
    // the TLS handshake and while the link says goodbye, so that the connection limit covers
    // every descriptor of it.
    void countAsOpen(bool open) {
        if (open == counted) return;
        counted = open;
        if (open) server.counters.pending.fetch_add(1);
        else server.counters.pending.fetch_sub(1);
    }

    const std::shared_ptr<ServerCore> core;  // held, so that the server outlives the link
    ServerCore& server;
    std::uint64_t id;
    std::string clientAddress;  // empty when the socket could not tell
    bool counted = false;
    // Declared before inner and timer, whose initialisers take the executor from it.
    ssl::stream<tcp::socket> outer;
    net::local::stream_protocol::socket inner;
    ServerTimer timer;
    bool handshaken = false;
    std::array<char, 16 * 1024> up{}, down{};
};

// Why a PEM file cannot be used, in words an operator can act on: the system's reason when it
// cannot be read at all, else OpenSSL's (Asio's own message is only "asio.ssl error").
std::string pemFileProblem(const std::string& file, const error_code& ec) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return std::strerror(errno);
    std::fclose(f);
    if (ec.category() == net::error::get_ssl_category()) {
        if (const char* reason = ERR_reason_error_string(static_cast<unsigned long>(ec.value()))) return reason;
    }
    return ec.message();
}

}  // namespace

std::shared_ptr<ssl::context> makeTlsContext(const std::string& certFile, const std::string& keyFile,
                                             std::string& error) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    context->set_options(ssl::context::default_workarounds | ssl::context::single_dh_use);
    error_code ec;
    context->use_certificate_chain_file(certFile, ec);
    if (ec) {
        error = "cannot use the certificate " + certFile + ": " + pemFileProblem(certFile, ec);
        return nullptr;
    }
    context->use_private_key_file(keyFile, ssl::context::pem, ec);
    if (ec) {
        error = "cannot use the private key " + keyFile + ": " + pemFileProblem(keyFile, ec);
        return nullptr;
    }
    if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
        error = "the private key " + keyFile + " does not belong to the certificate " + certFile;
        return nullptr;
    }
    return context;
}

void startTlsSession(ServerCore& server, tcp::socket socket, std::uint64_t id) {
    std::make_shared<TlsLink>(server, std::move(socket), id)->start();
}

}  // namespace server
