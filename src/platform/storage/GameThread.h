#pragma once
// Handing work from a worker thread back to the game thread.
//
// A Poster takes a task and arranges for it to run on the game thread (the Director's post at
// run time; a test can run tasks itself). Services that finish work on their own threads, the
// property-list writer and the host bridge, take a Poster so the game never needs a lock.
#include <functional>

namespace platform {

using Task = std::function<void()>;
using Poster = std::function<void(Task)>;

// The poster the shared services use. The runner installs the Director's post at start-up.
// Until one is installed, tasks wait in a queue that runPendingGameThreadTasks() drains.
void setGameThreadPoster(Poster poster);
Poster gameThreadPoster();

// Runs (on the calling thread) every task posted while no poster was installed; returns how
// many ran. Safe to call from the game thread at any time.
int runPendingGameThreadTasks();

} // namespace platform
