#pragma once
// Stands in for the game thread's frame in network tests: callbacks that other threads post wait
// in a queue until the test runs them on its own thread, so a test can look at the state between
// two callbacks, or wait (always with a time limit) until a condition holds.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace testing_support {

class GameThreadQueue {
public:
    using Task = std::function<void()>;

    // A poster that queues tasks here.
    std::function<void(Task)> poster() {
        return [this](Task task) {
            std::lock_guard<std::mutex> lock(mutex);
            tasks.push_back(std::move(task));
            changed.notify_all();
        };
    }

    // Runs posted tasks until done() holds; false when it does not within the limit.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!changed.wait_until(lock, deadline, [this] { return !tasks.empty(); })) return false;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
        return true;
    }

    // Waits until at least one task is waiting, without running it.
    bool waitForPending(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [this] { return !tasks.empty(); });
    }

    // Runs the tasks waiting now; returns how many ran.
    int runPending() {
        std::deque<Task> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now.swap(tasks);
        }
        for (auto& t : now) t();
        return int(now.size());
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
};

} // namespace testing_support
