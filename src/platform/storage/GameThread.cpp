#include "platform/storage/GameThread.h"

#include <deque>
#include <mutex>

namespace platform {
namespace {

std::mutex& posterMutex() {
    static std::mutex m;
    return m;
}
Poster& installedPoster() {
    static Poster p;
    return p;
}
std::deque<Task>& pendingTasks() {
    static std::deque<Task> q;
    return q;
}

} // namespace

void setGameThreadPoster(Poster poster) {
    std::lock_guard<std::mutex> lock(posterMutex());
    installedPoster() = std::move(poster);
}

Poster gameThreadPoster() {
    // The returned poster looks up the installed one at each call, so a service created before
    // the runner installed the Director's post still reaches the game thread through it.
    return [](Task task) {
        Poster target;
        {
            std::lock_guard<std::mutex> lock(posterMutex());
            target = installedPoster();
            if (!target) {
                pendingTasks().push_back(std::move(task));
                return;
            }
        }
        target(std::move(task));
    };
}

int runPendingGameThreadTasks() {
    std::deque<Task> batch;
    {
        std::lock_guard<std::mutex> lock(posterMutex());
        batch.swap(pendingTasks());
    }
    int n = 0;
    for (auto& t : batch) {
        if (t) t();
        ++n;
    }
    return n;
}

} // namespace platform
