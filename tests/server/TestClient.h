#pragma once
// A WebSocket client for the server's tests: it connects to the server on loopback, keeps reading
// on its own thread (answering pings unless told not to) and lets a test wait for the next
// message or for the close, always with a time limit.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace servertest {

using namespace std::chrono_literals;

struct ClientOptions {
    bool answerPings = true;   // send {"z":"pong"} for every {"res":"ping"}
    int receiveBuffer = 0;     // SO_RCVBUF in bytes; 0 keeps the default
};

class TestClient {
public:
    explicit TestClient(unsigned short port, ClientOptions options = {});
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool isOpen() const;  // the WebSocket handshake succeeded and nobody has closed yet

    // Sends one text (or binary) frame and waits until it has gone out. False when it failed.
    bool send(const std::string& text, bool binary = false);

    // The next message other than a ping, or none when nothing came in time or the line closed.
    std::optional<std::string> next(std::chrono::milliseconds timeout = 2s);
    // The next message whose "res" is res, skipping others; none on timeout or close.
    std::optional<std::string> nextOf(const std::string& res, std::chrono::milliseconds timeout = 2s);
    // Whether no message other than pings arrives within the time.
    bool quietFor(std::chrono::milliseconds time);

    // Waits for the server to end the connection: its close code, 1006 when the line dropped
    // without a close frame, or -1 when it is still open after the timeout.
    int closeCode(std::chrono::milliseconds timeout = 2s);
    std::string closeReason() const;

    int pingsReceived() const;
    // Waits until count pings have come in all; false when the line closed or time ran out first.
    bool awaitPings(int count, std::chrono::milliseconds timeout = 5s);
    void stopReading();   // a client that no longer reads what it is sent
    void close();         // a normal close from our side
    void drop();          // the line dropped: the socket shut without a close frame

private:
    struct State;
    std::shared_ptr<State> state;
};

// A bare TCP connection on loopback, for what no well-behaved client sends.
class RawConnection {
public:
    explicit RawConnection(unsigned short port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(const std::string& bytes);
    // Reads until what has been received holds wanted, the server ends the connection or the
    // timeout passes; what arrived is added to received. True when wanted came.
    bool readUntil(std::string& received, const std::string& wanted, std::chrono::milliseconds timeout = 3s);
    // Reads until the server ends the connection (then true) or the timeout passes (false).
    bool readToEnd(std::string& received, std::chrono::milliseconds timeout = 3s);
    // Whether the server has ended the connection already, without waiting.
    bool endedByServer();
    void stopSending();  // our half of the line is closed, as a client leaving does

private:
    int fd = -1;
};

// One registration over wss:// on loopback from the address `from` (any of 127.0.0.0/8), by a
// client that trusts the authority in caFile: "auth_success", the server's close as
// "code reason" (before or after the registration), or what failed on the way.
std::string registerOverTls(unsigned short port, const std::string& from, const std::string& caFile,
                            const std::string& registration);

// Plain HTTP on loopback: the status code and body of one request, or status 0 on failure.
struct HttpAnswer {
    int status = 0;
    std::string body;
};
HttpAnswer httpGet(unsigned short port, const std::string& target);

}  // namespace servertest
