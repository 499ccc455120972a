#pragma once
// Timers under string keys, per target (any object address; Node wraps this for itself).
// Scheduling a key again for the same target replaces the old timer. Safe to schedule and
// unschedule from inside a callback: a timer added during an update first runs in the next one,
// a timer removed during an update does not run again. Paused targets' timers do not advance.
// Time accumulates frame dt; a timer is due when its elapsed time reaches its interval within
// a small tolerance (1e-4 s), so a 0.1 s timer fires on the 6th frame of 1/60 s.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class Scheduler {
public:
    static constexpr int kForever = -1;
    using Callback = std::function<void(float dt)>;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // One call after `delay` seconds.
    void scheduleOnce(Callback cb, const void* target, float delay, const std::string& key);
    // `times` calls in all (kForever = forever), every `interval` seconds (0 = every frame);
    // the first after `delay` when delay >= 0, else after one interval. The callback gets the
    // time since its previous call (or since it was scheduled).
    void schedule(Callback cb, const void* target, float interval, int times, float delay,
                  const std::string& key, bool paused = false);
    void unschedule(const std::string& key, const void* target);
    void unscheduleAllForTarget(const void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    // A callback every frame (after the frame's timers), one per target.
    void scheduleUpdate(Callback cb, const void* target, bool paused = false);
    void unscheduleUpdate(const void* target);

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    // Number of live timers (update hooks excluded).
    size_t getTimerCount() const;

    void update(float dt);

private:
    struct Timer;
    struct TargetEntry;
    TargetEntry& entryFor(const void* target);
    void compact();

    std::vector<std::shared_ptr<Timer>> timers;   // in scheduling order
    std::vector<std::shared_ptr<Timer>> updates;  // per-frame hooks
    std::unordered_map<const void*, std::unique_ptr<TargetEntry>> targets;
    int updating = 0;
    bool needsCompact = false;
};

} // namespace platform
