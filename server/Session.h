#pragma once
// One client connection of the server: the HTTP request (a WebSocket upgrade or a health check),
// the handshake, registration, then requests until one side closes. Session.cpp is the only file
// that includes the WebSocket library, which costs several seconds and half a gigabyte to compile.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "server/Peer.h"

namespace server {

struct ServerCore;

// Serves an accepted connection on the socket's event loop; the session enters the server's
// registry at once and leaves it when it is freed. The client's address is the socket's peer
// unless given (a socket behind the TLS front has none of its own).
std::shared_ptr<Peer> startSession(ServerCore& server, boost::asio::ip::tcp::socket socket,
                                   std::uint64_t id, std::string clientAddress = {});

}  // namespace server
