/*
 * Starts and stops this process's share of the cluster and reports on its state. start() runs the
 * command thread and posts the opening of the links to the main loop; stop(), which the destructor
 * repeats, joins that thread before closing them. Callers may wait for a Redis state or read
 * counts meanwhile.
 */
#include "server/ClusterNode.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <random>

#include <boost/asio/post.hpp>

#include "server/ClusterRemote.h"
#include "server/RedisConnection.h"

namespace server {

namespace net = boost::asio;

namespace {

// Two draws of eight hex digits each make 16 characters, which with the terminator fit the 24
// bytes.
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
    // The predicate is tested first, so a state already reached returns true without waiting.
    return stateChanged.wait_for(lock, timeout, [&] { return state == wanted; });
}

void ClusterNode::start() {
    // A write to a Redis that has gone must fail with an error on the command thread, not end
    // the process with SIGPIPE.
    sigset_t pipe, before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // A new thread inherits its creator's signal mask, so SIGPIPE is blocked before the thread
    // exists and the caller's own mask is restored afterwards.
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    commandThread = std::thread([this] { commandLoop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    net::post(core.mainLoop(), [this] { openLinks(); });
}

void ClusterNode::stop() {
    {
        std::lock_guard<std::mutex> lock(outMutex);
        stopping = true;
    }
    wake.notify_all();
    // Not joinable if start() never ran or an earlier stop() has joined it.
    if (commandThread.joinable()) commandThread.join();
    // The loops run no more (the server has stopped them): the first loop's links close here.
    linksEnded = true;
    closeLinks();
}

ClusterMetrics ClusterNode::metrics() {
    ClusterMetrics m;
    m.redisUp = state.load() == RedisState::Up;
    {
        std::lock_guard<std::mutex> lock(roomsMutex);
        // A hosted match adds one even when both its seats are remote.
        m.remotePeers = static_cast<std::int64_t>(hosted.size() + remote.size());
    }
    std::lock_guard<std::mutex> lock(outMutex);
    m.pendingJobs = static_cast<std::int64_t>(jobs.size());
    return m;
}

}  // namespace server
