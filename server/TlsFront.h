#pragma once
// wss:// on the server's own port. Each accepted connection's TLS is undone here and its plain
// bytes travel to and from an ordinary session over a local socket pair on the same event loop,
// so sessions serve ws:// and wss:// alike and never know which one their client used.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

namespace boost::asio::ssl {
class context;
}

namespace server {

struct ServerCore;

// The server side of TLS 1.2 and later with this PEM certificate chain and its private key;
// null with a message when either does not load or the key does not belong to the certificate.
std::shared_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& certFile,
                                                          const std::string& keyFile,
                                                          std::string& error);

// Runs the TLS handshake (within the handshake time limit), then starts a session behind it.
void startTlsSession(ServerCore& server, boost::asio::ip::tcp::socket socket, std::uint64_t id);

}  // namespace server
