/*
 * Runs file writes on one worker thread fed by a queue. Callers append jobs under the mutex and
 * wake the worker, which takes them from the front, writes with the mutex released and hands each
 * completion to the poster. The mutex guards the queue and both flags, and shutdown drains the
 * queue before the thread is joined.
 */
#include "platform/storage/BackgroundWriter.h"

#include "platform/storage/FileSystem.h"

#include <cstdio>

namespace platform {

BackgroundWriter& BackgroundWriter::shared() {
    static BackgroundWriter writer(gameThreadPoster());
    return writer;
}

BackgroundWriter::BackgroundWriter(Poster poster_) : poster(std::move(poster_)) {
    worker = std::thread([this] { run(); });
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

void BackgroundWriter::write(std::string path, std::string data, Completion done) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back({std::move(path), std::move(data), std::move(done)});
    }
    wake.notify_one();
}

void BackgroundWriter::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return jobs.empty() && !busy; });
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        // Stopping ends the loop only once the queue is empty, so jobs still waiting at shutdown
        // are written first.
        if (jobs.empty()) {
            if (stopping) return;
            continue;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        bool stoppingNow = stopping;
        lock.unlock();

        std::string error;
        bool ok = FileSystem::writeFileAtomically(job.path, job.data, &error);
        if (!ok) std::fprintf(stderr, "tessaly: warning: %s\n", error.c_str());
        // At shutdown the game thread may already be gone: finish the write, drop the callback.
        if (job.done && !stoppingNow && poster) {
            Completion done = std::move(job.done);
            poster([done, ok] { done(ok); });
        }

        lock.lock();
        // The completion has been posted by now, so a caller released from waitUntilIdle can count
        // on finding it there.
        busy = false;
        if (jobs.empty()) idle.notify_all();
    }
}

} // namespace platform
