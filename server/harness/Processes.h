#pragma once
// What the cluster tests and the load benchmark run: a redis-server of their own on a free
// loopback port in a temporary folder, and tessaly-server programs, each read through a pipe of
// its standard error. Not part of the server itself.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace harness {

unsigned short freePort();

// A child process whose standard error (and output) a test reads line by line.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool spawn(const std::vector<std::string>& argv);
    // Reads until a line containing text has come, or the time is up, or the child is done.
    // Returns that line, or an empty string.
    std::string waitForLine(const std::string& text, std::chrono::milliseconds timeout);
    // From now on its output is read and thrown away on a thread, so it never blocks on a full pipe.
    void drain();
    // Sends the signal and waits for the end: the exit status, or 128 + the signal that ended it
    // (SIGKILL when it had not ended 30 seconds after this one).
    int stop(int signal);
    pid_t pid() const { return child; }

private:
    pid_t child = -1;
    int output = -1;
    std::string pending;
    std::thread drainer;
};

// A tessaly-server program of this build on a free loopback port, started with these options
// (besides --port), ready once it accepts connections and, with --redis, has reached Redis.
class ServerProcess {
public:
    bool start(const std::vector<std::string>& options);
    unsigned short port() const { return serverPort; }
    ChildProcess& process() { return child; }

private:
    ChildProcess child;
    unsigned short serverPort = 0;
};

class RedisProcess {
public:
    RedisProcess();
    ~RedisProcess();
    bool start();  // on the same port each time
    void stop();
    unsigned short port() const { return redisPort; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(redisPort); }
    pid_t pid() const { return process ? process->pid() : -1; }

private:
    unsigned short redisPort;
    std::string folder;
    std::unique_ptr<ChildProcess> process;
    bool running = false;
};

}  // namespace harness
