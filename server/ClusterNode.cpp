#include "server/ClusterNode.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "server/ClusterRemote.h"

namespace server {

namespace {

std::string newRun() {
    std::random_device device;
    char text[24];
    std::snprintf(text, sizeof text, "%08x%08x", device(), device());
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ClusterNode

ClusterNode::ClusterNode(ServerCore& core)
    : core(core),
      nodeName(core.options.nodeId),
      run(newRun()),
      inboxKey(kInboxPrefix + nodeName),
      aliveKey(kAlivePrefix + nodeName) {}

ClusterNode::~ClusterNode() { stop(); }

const char* ClusterNode::stateName(RedisState s) {
    switch (s) {
    case RedisState::Connecting:
        return "connecting";
    case RedisState::Up:
        return "up";
    case RedisState::Down:
        return "down";
    }
    return "";
}

bool ClusterNode::waitFor(RedisState wanted, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(stateMutex);
    return stateChanged.wait_for(lock, timeout, [&] { return state == wanted; });
}

void ClusterNode::start() {
    // A write to a Redis that has gone (or to the inbox socket stop() shuts) must fail with an
    // error on these threads, not end the process with SIGPIPE.
    sigset_t pipe, before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    commandThread = std::thread([this] { commandLoop(); });
    inboxThread = std::thread([this] { inboxLoop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ClusterNode::stop() {
    {
        std::lock_guard<std::mutex> lock(outMutex);
        stopping = true;
    }
    wake.notify_all();
    if (commandThread.joinable()) commandThread.join();
    inboxStopping = true;
    {
        std::lock_guard<std::mutex> lock(inboxSocketMutex);
        if (inboxSocket >= 0) ::shutdown(inboxSocket, SHUT_RDWR);
    }
    if (inboxThread.joinable()) inboxThread.join();
}

ClusterMetrics ClusterNode::metrics() {
    ClusterMetrics m;
    m.redisUp = state.load() == RedisState::Up;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        m.remotePeers = static_cast<std::int64_t>(hosted.size() + remote.size());
    }
    std::lock_guard<std::mutex> lock(outMutex);
    m.pendingJobs = static_cast<std::int64_t>(jobs.size());
    return m;
}

}  // namespace server
