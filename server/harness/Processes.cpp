/*
 * Starts and ends child processes, among them the server on a free port and a Redis with a folder
 * of its own. A child's two output streams go into one pipe, which waitForLine searches for a line
 * and drain then empties on a thread, so that the child does not block on a full pipe.
 * ServerProcess polls the health report to learn that its child is ready, while RedisProcess waits
 * for a line of the log. Once drain has been called, waitForLine must not be, as both read the
 * same pipe.
 */
#include "server/harness/Processes.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace harness {

// Binds to port 0, for which the system picks a free port, and reads the choice back with
// getsockname. The socket is closed so that a child can bind the port. Returns 0 on failure.
unsigned short freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    unsigned short port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

ChildProcess::~ChildProcess() {
    // The child ends first, because the drain thread leaves its loop only when reading fails or
    // the output ends. The pipe is closed last, since that thread reads it.
    if (child > 0) stop(SIGKILL);
    if (drainer.joinable()) drainer.join();
    if (output >= 0) close(output);
}

bool ChildProcess::spawn(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or read would not report the end of the
    // child's output.
    close(fds[1]);
    output = fds[0];
    if (rc != 0) child = -1;
    return rc == 0;
}

// Returns the first line that contains text, without its newline, and drops the lines before it;
// what came after it stays in pending for the next call. Returns an empty string when the time is
// up or the output ends.
std::string ChildProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.find(text) != std::string::npos) return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        pollfd p{output, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[1024];
        const ssize_t n = read(output, chunk, sizeof chunk);
        if (n <= 0) return "";
        pending.append(chunk, static_cast<size_t>(n));
    }
}

void ChildProcess::drain() {
    const int fd = output;
    drainer = std::thread([fd] {
        char chunk[1024];
        while (read(fd, chunk, sizeof chunk) > 0) {
        }
    });
}

// Returns the exit code, or 128 plus the number of the signal that ended the child, so 137 after
// SIGKILL (9). Returns -1 when there is no child to stop.
int ChildProcess::stop(int signal) {
    if (child <= 0) return -1;
    kill(child, signal);
    // A child that does not end of the signal is killed after a generous while: the caller then
    // sees it as killed instead of waiting for ever.
    const int ending = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    pollfd p{ending, POLLIN, 0};
    if (ending >= 0 && poll(&p, 1, 30 * 1000) == 0) kill(child, SIGKILL);
    if (ending >= 0) close(ending);
    int status = 0;
    waitpid(child, &status, 0);
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

// What the server answers to GET /healthz on loopback, or nothing when it does not answer.
std::string health(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n";
        // With MSG_NOSIGNAL a connection closed by the server gives an error here instead of a
        // SIGPIPE, which would end this process.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char chunk[4096];
            for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, n);
        }
    }
    close(fd);
    return answer;
}

}  // namespace

bool ServerProcess::start(const std::vector<std::string>& options) {
    serverPort = freePort();
    std::vector<std::string> argv{TESSALY_SERVER_PROGRAM, "--port", std::to_string(serverPort)};
    argv.insert(argv.end(), options.begin(), options.end());
    const bool cluster = std::find(options.begin(), options.end(), "--redis") != options.end();
    if (!child.spawn(argv)) return false;
    // Drained from the start, since no line of the log is awaited here.
    child.drain();
    // Ready once the port answers and, in a cluster, the health report has Redis up (the
    // program may be quiet, so its log cannot tell).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const std::string answer = health(serverPort);
        if (!answer.empty() && (!cluster || answer.find("\"redis\":\"up\"") != std::string::npos)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

RedisProcess::RedisProcess() : redisPort(freePort()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-redis-XXXXXX").string();
    // mkdtemp writes the final name over the X's in pattern. If it fails, folder stays empty and
    // start returns false.
    if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
}

RedisProcess::~RedisProcess() {
    stop();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

bool RedisProcess::start() {
    if (running || folder.empty()) return running;
    // A new ChildProcess for each start, so that Redis can be started again after stop, on the
    // same port and folder.
    process = std::make_unique<ChildProcess>();
    if (!process->spawn({"redis-server", "--port", std::to_string(redisPort), "--bind", "127.0.0.1",
                        "--dir", folder, "--save", "", "--appendonly", "no"})) {
        return false;
    }
    running =
        !process->waitForLine("Ready to accept connections", std::chrono::seconds(10)).empty();
    if (running) process->drain();
    return running;
}

void RedisProcess::stop() {
    if (!running) return;
    process->stop(SIGTERM);
    process.reset();
    running = false;
}

}  // namespace harness
