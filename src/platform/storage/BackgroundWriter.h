#pragma once
// Writes files on a worker thread, one at a time, in the order the writes were issued, each
// atomically. The completion of each write runs on the game thread (through the poster).
// Owned by whoever creates it; the game shares one through shared().
#include "platform/storage/GameThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class BackgroundWriter {
public:
    using Completion = std::function<void(bool ok)>;

    static BackgroundWriter& shared();

    explicit BackgroundWriter(Poster poster);
    // Finishes every queued write before it returns; completions of those are dropped.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues data for path. done (may be empty) runs on the game thread afterwards.
    void write(std::string path, std::string data, Completion done = {});

    // Blocks until every write queued so far has landed (their completions are posted, not run).
    void waitUntilIdle();

private:
    struct Job {
        std::string path, data;
        Completion done;
    };
    void run();

    Poster poster;
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Job> jobs;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};

} // namespace platform
