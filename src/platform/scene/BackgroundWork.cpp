/*
 * Runs jobs in order on one worker thread and passes the function each returns to Director::post.
 * The mutex guards the queue, the count of unfinished jobs and the stopping flag. wake tells the
 * thread of a new job or of shutdown, and idle tells waiters that a job has finished.
 */
#include "platform/scene/BackgroundWork.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/scene/Director.h"

namespace platform {

namespace {

class Worker {
public:
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        // Waits for queued jobs as well, since run() leaves only when the queue is empty.
        if (thread.joinable()) thread.join();
    }

    void start(BackgroundWork::Job job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
            ++unfinished;
            // The thread is created with the first job, under the lock, so two callers cannot both
            // create it.
            if (!thread.joinable()) thread = std::thread([this] { run(); });
        }
        wake.notify_all();
    }

    bool isBusy() {
        std::lock_guard<std::mutex> lock(mutex);
        return unfinished > 0;
    }

    void waitUntilIdle() {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return unfinished == 0; });
    }

private:
    void run() {
        for (;;) {
            BackgroundWork::Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;  // stopping, nothing left
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the lock, so start() and isBusy() need not wait for a long job.
            std::function<void()> done = job();
            // Handed over before the job counts as finished, so a waiter finds it queued.
            if (done) {
                if (Director* director = Director::getInstanceIfExists()) director->post(std::move(done));
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                --unfinished;
            }
            idle.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<BackgroundWork::Job> jobs;
    // Jobs queued plus the one running, so an empty queue alone does not mean idle.
    int unfinished = 0;
    bool stopping = false;
    std::thread thread;
};

Worker& worker() {
    static Worker instance;
    return instance;
}

}  // namespace

namespace BackgroundWork {

void start(Job job) { worker().start(std::move(job)); }
bool isBusy() { return worker().isBusy(); }
void waitUntilIdle() { worker().waitUntilIdle(); }

}  // namespace BackgroundWork

}  // namespace platform
