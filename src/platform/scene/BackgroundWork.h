#pragma once
// Work that must not hold up a frame (a bot thinking over its move), done on one worker thread
// of its own. A job runs there and returns what is to be done with its result; that runs on the
// game thread, through Director::post, so the game needs no lock. Jobs run one at a time, in
// the order they were started. A job must not touch nodes: it works on copies it was given.
//
// On the virtual clock (headless runs, scripts, tests) the Director waits for work started in a
// frame before that frame's actions step (see Director::setWaitsForBackgroundWork), so a result
// lands in the same frame a direct call would have given it and a seed replays the same frames.
// In a window the result lands whenever it is ready, and frames keep coming meanwhile.
#include <functional>

namespace platform {

namespace BackgroundWork {

using Job = std::function<std::function<void()>()>;

void start(Job job);
// Whether a started job has not yet handed its result to the game thread.
bool isBusy();
// Blocks until every started job has handed its result over.
void waitUntilIdle();

}  // namespace BackgroundWork

}  // namespace platform
