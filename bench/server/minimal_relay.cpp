// The least a relay of the game's protocol can do, for measuring tessaly-server against what the
// kernel allows: one thread on epoll that answers the upgrade, registers and pairs players first
// come first served, and passes each in-game text on to the opponent with its envelope rewritten
// ({"res":"nm","da":PAYLOAD}). It checks nothing (no JSON, addressee, referee, UTF-8, limits or
// counters) and reads and writes whole batches: what one epoll turn gives a connection leaves in
// one write at the end of the turn. Run it like an outside tessaly-server under
// bench_relay_load (bench/server/relay_ratio.sh runs the two and the Node peer side by side).
//   bench_minimal_relay PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "online/protocol/ServerMessages.h"

namespace {

struct Conn {
    int fd = -1;
    bool upgraded = false;
    bool registered = false;
    std::string clientId;
    Conn* partner = nullptr;
    std::string in;   // bytes not yet whole frames (or the request)
    std::string out;  // frames for the client
    bool dirty = false;
};

std::vector<Conn*> dirtyList;
Conn* waiting = nullptr;
int games = 0;

void appendText(Conn& c, std::string_view head, std::string_view body = {}, std::string_view tail = {}) {
    const std::size_t n = head.size() + body.size() + tail.size();
    char h[4] = {static_cast<char>(0x81)};
    std::size_t hn = 2;
    if (n < 126) {
        h[1] = static_cast<char>(n);
    } else {
        h[1] = 126;
        h[2] = static_cast<char>(n >> 8);
        h[3] = static_cast<char>(n);
        hn = 4;
    }
    c.out.append(h, hn).append(head).append(body).append(tail);
    if (!c.dirty) {
        c.dirty = true;
        dirtyList.push_back(&c);
    }
}

std::string acceptKey(std::string_view key) {
    const std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
    unsigned char encoded[64];
    const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
    return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n));
}

std::string_view stringAfter(std::string_view text, std::string_view key) {
    const auto at = text.find(key);
    if (at == std::string_view::npos) return {};
    const auto end = text.find('"', at + key.size());
    return text.substr(at + key.size(), end - at - key.size());
}

void onText(Conn& c, std::string_view text) {
    if (!c.registered) {
        c.registered = true;
        c.clientId = stringAfter(text, "\"cId\":\"");
        appendText(c, protocol::buildServerMessage(protocol::ServerKind::AuthSuccess));
        return;
    }
    const auto p = text.find("\"p\":");
    if (p != std::string_view::npos) {
        if (c.partner) appendText(*c.partner, "{\"res\":\"nm\",\"da\":", text.substr(p + 4, text.size() - p - 5), "}");
        return;
    }
    if (text.find("quick_match") == std::string_view::npos || c.partner) return;
    appendText(c, protocol::buildServerMessage(protocol::ServerKind::GameCreated));
    if (!waiting || waiting == &c) {
        waiting = &c;
        return;
    }
    protocol::GameInfo g;
    g.gameId = "g" + std::to_string(++games);
    g.p1.clientId = waiting->clientId;
    g.p2.clientId = c.clientId;
    const std::string announcement = protocol::buildGameConnected(g);
    waiting->partner = &c;
    c.partner = waiting;
    appendText(*waiting, announcement);
    appendText(c, announcement);
    waiting = nullptr;
}

// The frames of the bytes read: unmasked in place, text passed to onText.
void onFrames(Conn& c, char* data, std::size_t size) {
    std::size_t at = 0;
    while (size - at >= 6) {
        auto* b = reinterpret_cast<unsigned char*>(data + at);
        std::size_t n = b[1] & 0x7F, h = 2;
        if (n == 126) {
            if (size - at < 8) break;
            n = (std::size_t(b[2]) << 8) | b[3];
            h = 4;
        }
        if (size - at < h + 4 + n) break;
        const unsigned char* key = b + h;
        char* payload = data + at + h + 4;
        for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
        if ((b[0] & 0x0F) == 0x1) onText(c, std::string_view(payload, n));
        at += h + 4 + n;
    }
    c.in.assign(data + at, size - at);
}

void onRequest(Conn& c) {
    const auto end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) return;
    std::string_view request(c.in.data(), end);
    std::string key(stringAfter(request, "Sec-WebSocket-Key: "));
    key = key.substr(0, key.find('\r'));
    std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " + acceptKey(key) + "\r\n\r\n";
    c.out += answer;
    c.upgraded = true;
    c.in.erase(0, end + 4);
    appendText(c, protocol::buildServerMessage(protocol::ServerKind::Connected));
}

std::vector<std::unique_ptr<Conn>> dropped;

void drop(int epoll, Conn* c, std::unordered_map<int, std::unique_ptr<Conn>>& conns) {
    if (waiting == c) waiting = nullptr;
    if (c->partner) c->partner->partner = nullptr;
    for (auto& d : dirtyList) {
        if (d == c) d = nullptr;
    }
    epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
    close(c->fd);
    auto it = conns.find(c->fd);
    c->fd = -1;
    dropped.push_back(std::move(it->second));
    conns.erase(it);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_minimal_relay PORT\n");
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4096) != 0) {
        std::perror("bench_minimal_relay");
        return 1;
    }
    const int epoll = epoll_create1(0);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &ev);  // data.ptr is null: the listener
    std::unordered_map<int, std::unique_ptr<Conn>> conns;
    std::vector<char> buffer(64 * 1024);
    epoll_event events[256];
    for (;;) {
        const int ready = epoll_wait(epoll, events, 256, -1);
        for (int i = 0; i < ready; ++i) {
            auto* conn = static_cast<Conn*>(events[i].data.ptr);
            if (!conn) {
                int s;
                while ((s = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    auto c = std::make_unique<Conn>();
                    c->fd = s;
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.ptr = c.get();
                    epoll_ctl(epoll, EPOLL_CTL_ADD, s, &e);
                    conns[s] = std::move(c);
                }
                continue;
            }
            Conn& c = *conn;
            if (c.fd < 0) continue;  // dropped earlier in this turn
            const ssize_t n = read(c.fd, buffer.data(), buffer.size());
            if (n <= 0) {
                if (n < 0 && errno == EAGAIN) continue;
                drop(epoll, &c, conns);
                continue;
            }
            if (!c.upgraded) {
                c.in.append(buffer.data(), static_cast<std::size_t>(n));
                onRequest(c);
                if (!c.upgraded) continue;
                std::string rest;
                rest.swap(c.in);
                onFrames(c, rest.data(), rest.size());
            } else if (c.in.empty()) {
                onFrames(c, buffer.data(), static_cast<std::size_t>(n));
            } else {
                c.in.append(buffer.data(), static_cast<std::size_t>(n));
                std::string joined;
                joined.swap(c.in);
                onFrames(c, joined.data(), joined.size());
            }
        }
        // The turn's writes, one a connection. A client that does not keep up has the rest
        // written on a later turn.
        for (Conn* c : dirtyList) {
            if (!c) continue;
            c->dirty = false;
            const ssize_t w = write(c->fd, c->out.data(), c->out.size());
            if (w > 0) c->out.erase(0, static_cast<std::size_t>(w));
            if (!c->out.empty()) {
                c->dirty = true;
            }
        }
        std::size_t kept = 0;
        for (Conn* c : dirtyList) {
            if (c && c->dirty) dirtyList[kept++] = c;
        }
        dirtyList.resize(kept);
        // Connections dropped in this turn go now that no event of the turn can name them.
        dropped.clear();
    }
}
