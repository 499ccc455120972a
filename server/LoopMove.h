#pragma once
// How a connection moves from one event loop to another (see ServerCore.h): the loop it lives on,
// which any thread may read, and the hand-over of a socket's descriptor to the new loop.
#include <unistd.h>

#include <atomic>

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

namespace server {

// The loop a connection lives on: read from any thread, changed only by the connection itself
// as it moves, on the loop it leaves.
class HomeLoop {
public:
    explicit HomeLoop(boost::asio::io_context& loop) : home(&loop) {}

    boost::asio::io_context& get() const { return *home.load(std::memory_order_acquire); }
    bool isHere() const { return get().get_executor().running_in_this_thread(); }
    void moveTo(boost::asio::io_context& to) { home.store(&to, std::memory_order_release); }

private:
    std::atomic<boost::asio::io_context*> home;
};

// Gives the socket's descriptor to a socket of the loop `to`, which takes the socket's place.
// What the socket had pending comes back cancelled on the loop it leaves, where the handlers
// must let it go. False, and the descriptor closed, when the hand-over fails. The socket's own
// protocol is kept; `otherwise` is taken when it cannot be read (a TCP socket over one end of
// a local pair).
template <class Socket>
bool handOverDescriptor(Socket& socket, boost::asio::io_context& to,
                        typename Socket::protocol_type otherwise) {
    boost::system::error_code ec;
    const auto local = socket.local_endpoint(ec);
    const auto protocol = ec ? otherwise : local.protocol();
    Socket moved(to);
    const auto fd = socket.release(ec);
    if (ec) return false;
    moved.assign(protocol, fd, ec);
    if (ec) {
        ::close(fd);
        return false;
    }
    moved.non_blocking(true, ec);
    socket = std::move(moved);
    return true;
}

}  // namespace server
