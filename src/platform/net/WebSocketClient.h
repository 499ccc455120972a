#pragma once
// A WebSocket client connection (ws:// and wss://) whose network I/O runs on the process's one
// network thread and whose open, message, close and error callbacks run on the game thread.
//
// The owner (on the game thread) opens it, sends text frames and closes or destroys it whenever it
// likes: once close() has been called or the object is gone, no callback reaches the listener,
// even one already on its way. wss:// trusts the system's certificate store (plus an optional
// extra file) and checks the server's name; a certificate that does not verify is an error.
// Exactly one of onClose and onError ends a connection that has been opened.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class WebSocketClient {
public:
    // The numbers onError reports.
    enum ErrorCode : int {
        kInvalidUrl = 1,      // not a ws:// or wss:// address
        kConnectFailed = 2,   // name lookup, TCP or the WebSocket handshake failed
        kTimedOut = 3,        // not open within the connect time limit
        kTlsFailed = 4,       // TLS could not be set up (other than a certificate refused)
        kMessageTooBig = 5,   // the server sent a message over the limit (closed with 1009)
        kUnsupportedData = 6, // the server sent a binary message (closed with 1003)
        kConnectionLost = 7,  // the line dropped without a close handshake
        kSendQueueFull = 8,   // the server stopped taking what we send (the line is dropped)
        kCertificateRejected = 9,  // the server's certificate is not trusted or not for its name
    };

    enum class State { Idle, Connecting, Open, Closed };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onOpen(WebSocketClient* socket) = 0;
        virtual void onMessage(WebSocketClient* socket, const std::string& text) = 0;
        // The server closed the connection with a close handshake.
        virtual void onClose(WebSocketClient* socket) = 0;
        virtual void onError(WebSocketClient* socket, int code) = 0;
    };

    struct Options {
        std::chrono::milliseconds connectTimeout{10000};  // lookup, TCP, TLS and handshake
        std::size_t maxMessageBytes = 64 * 1024;
        // What may wait to be written before the line is given up: a server that sends without
        // ever reading would otherwise pile our answers up without end. A match sends a few
        // dozen bytes at a time, so this is thousands of unanswered messages.
        std::size_t maxQueuedBytes = 1024 * 1024;
        // A PEM file of certificates trusted besides the system's store (a private server, tests).
        std::string extraCaFile;
        // Runs a callback on the game thread; empty means the Director's post.
        std::function<void(std::function<void()>)> poster;
    };

    // listener must outlive this object, or at least its last close().
    explicit WebSocketClient(Listener* listener);
    WebSocketClient(Listener* listener, Options options);
    ~WebSocketClient();  // close()
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts connecting to url ("ws://host[:port][/path]" or "wss://..."). Returns false (and
    // does nothing) when this object was opened before. A malformed url is reported through
    // onError(kInvalidUrl) like any other failure, on a later frame.
    bool open(const std::string& url);

    // Queues one text frame; false unless the connection is open.
    bool send(const std::string& text);

    // Ends the connection: a close handshake when open (after frames already queued have gone),
    // otherwise the attempt is abandoned. No callback follows.
    void close();

    State getState() const { return state; }
    // The server's close code once onClose has come (0 when its close frame gave none).
    int getCloseCode() const { return closeCode; }
    // The reason text of the server's close frame once onClose has come (empty when it gave none).
    const std::string& getCloseReason() const { return closeReason; }
    // After onError: words on what went wrong where there are any (why a certificate was
    // refused), else empty.
    const std::string& getErrorDetail() const { return errorDetail; }
    const std::string& getUrl() const { return url; }

    // Whether url has the form open() accepts.
    static bool isValidUrl(const std::string& url);

    // The network side, defined in the .cpp.
    struct Link;
    struct Connection;

private:

    void deliverOpen();
    void deliverMessage(const std::string& text);
    void deliverClose(int code, const std::string& reason);
    void deliverError(int code, const std::string& detail);

    Listener* listener;
    Options options;
    State state = State::Idle;
    std::string url;
    int closeCode = 0;
    std::string closeReason;
    std::string errorDetail;
    std::shared_ptr<Link> link;
    std::shared_ptr<Connection> connection;
};

} // namespace platform
