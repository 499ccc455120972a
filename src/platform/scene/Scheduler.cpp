/*
 * Adds up frame time for keyed timers, calls those that are due, then calls the per-frame hooks. A
 * live timer is shared by two structures: a vector that fixes the order of calls, and a per-target
 * entry that finds it by key or as the target's hook. Removal takes it out of the entry at once
 * but only marks it dead in the vector, because update() may be walking that vector. compact()
 * sweeps out the dead when the outermost update() ends.
 */
#include "platform/scene/Scheduler.h"

#include <algorithm>

namespace platform {

namespace {
// Slack in seconds for rounding errors in summed frame times; an interval no longer than this
// counts as every frame.
constexpr float kTolerance = 1e-4f;
}

struct Scheduler::Timer {
    const void* target = nullptr;
    std::string key;
    Callback cb;
    float interval = 0;
    float due = 0;        // time until the next call, from the previous one
    float elapsed = 0;    // since the previous call (or since scheduling)
    int remaining = kForever;
    // While set, elapsed stands still: a timer paused 0.3 s into a 1 s wait still needs 0.7 s
    // after it resumes.
    bool paused = false;
    bool dead = false;
};

struct Scheduler::TargetEntry {
    std::unordered_map<std::string, std::shared_ptr<Timer>> byKey;
    std::shared_ptr<Timer> update;
    bool empty() const { return byKey.empty() && !update; }
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::TargetEntry& Scheduler::entryFor(const void* target) {
    auto& e = targets[target];
    if (!e) e.reset(new TargetEntry());
    return *e;
}

// With interval 0, a negative delay also ends up as a due time of 0, so the call comes in the next
// update.
void Scheduler::scheduleOnce(Callback cb, const void* target, float delay, const std::string& key) {
    schedule(std::move(cb), target, 0, 1, delay, key);
}

void Scheduler::schedule(Callback cb, const void* target, float interval, int times, float delay,
                         const std::string& key, bool paused) {
    // Zero is taken as no limit, the same as kForever.
    if (times == 0) times = kForever;
    TargetEntry& e = entryFor(target);
    auto& slot = e.byKey[key];
    if (slot) {
        slot->dead = true;  // replaced
        needsCompact = true;
    }
    auto t = std::make_shared<Timer>();
    t->target = target;
    t->key = key;
    t->cb = std::move(cb);
    t->interval = std::max(0.0f, interval);
    // Only the first wait uses the delay: interval 2 with delay 0.5 is due at 0.5, 2.5 and 4.5 s,
    // with delay -1 at 2, 4 and 6 s.
    t->due = delay >= 0 ? delay : t->interval;
    t->remaining = times;
    t->paused = paused;
    slot = t;
    timers.push_back(std::move(t));
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    auto it = targets.find(target);
    if (it == targets.end()) return;
    auto k = it->second->byKey.find(key);
    if (k == it->second->byKey.end()) return;
    k->second->dead = true;
    needsCompact = true;
    it->second->byKey.erase(k);
    if (it->second->empty()) targets.erase(it);
}

// Drops the keyed timers only; a per-frame hook stays, and keeps the target's entry alive.
void Scheduler::unscheduleAllForTarget(const void* target) {
    auto it = targets.find(target);
    if (it == targets.end()) return;
    TargetEntry& e = *it->second;
    for (auto& kv : e.byKey) kv.second->dead = true;
    e.byKey.clear();
    if (e.empty()) targets.erase(it);
    needsCompact = true;
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    auto it = targets.find(target);
    return it != targets.end() && it->second->byKey.count(key) > 0;
}

void Scheduler::scheduleUpdate(Callback cb, const void* target, bool paused) {
    TargetEntry& e = entryFor(target);
    if (e.update) e.update->dead = true;
    auto t = std::make_shared<Timer>();
    t->target = target;
    t->cb = std::move(cb);
    t->paused = paused;
    e.update = t;
    updates.push_back(std::move(t));
    needsCompact = true;
}

void Scheduler::unscheduleUpdate(const void* target) {
    auto it = targets.find(target);
    if (it == targets.end() || !it->second->update) return;
    it->second->update->dead = true;
    it->second->update.reset();
    if (it->second->empty()) targets.erase(it);
    needsCompact = true;
}

// The pause is kept on each timer, not on the target: one scheduled later starts with its own
// paused argument.
void Scheduler::pauseTarget(const void* target) {
    auto it = targets.find(target);
    if (it == targets.end()) return;
    for (auto& kv : it->second->byKey) kv.second->paused = true;
    if (it->second->update) it->second->update->paused = true;
}

void Scheduler::resumeTarget(const void* target) {
    auto it = targets.find(target);
    if (it == targets.end()) return;
    for (auto& kv : it->second->byKey) kv.second->paused = false;
    if (it->second->update) it->second->update->paused = false;
}

// One paused timer is enough for true, since a target can hold a mix; an unknown target is not
// paused.
bool Scheduler::isTargetPaused(const void* target) const {
    auto it = targets.find(target);
    if (it == targets.end()) return false;
    for (auto& kv : it->second->byKey)
        if (kv.second->paused) return true;
    return it->second->update && it->second->update->paused;
}

size_t Scheduler::getTimerCount() const {
    size_t n = 0;
    for (auto& kv : targets) n += kv.second->byKey.size();
    return n;
}

void Scheduler::update(float dt) {
    ++updating;
    // Timers added by a callback first run in the next update.
    const size_t n = timers.size();
    for (size_t i = 0; i < n; ++i) {
        // Copied, and reached by index, because a callback may schedule and so reallocate the
        // vector.
        std::shared_ptr<Timer> t = timers[i];
        if (t->dead || t->paused) continue;
        t->elapsed += dt;
        // A long frame catches up: 0.25 s on a 0.1 s interval makes two calls and carries 0.05 s
        // over.
        while (!t->dead && t->elapsed + kTolerance >= t->due) {
            float sinceLast = t->elapsed;
            t->elapsed -= t->due;
            // The tolerance lets a call come slightly early, which would leave a negative
            // remainder.
            if (t->elapsed < 0) t->elapsed = 0;
            t->due = t->interval;
            // kForever is negative, so it fails the first test and is never counted down.
            if (t->remaining > 0 && --t->remaining == 0) {
                // Finished: drop it before the call, so the callback may schedule the key anew.
                t->dead = true;
                needsCompact = true;
                auto it = targets.find(t->target);
                if (it != targets.end()) {
                    auto k = it->second->byKey.find(t->key);
                    if (k != it->second->byKey.end() && k->second == t) it->second->byKey.erase(k);
                    if (it->second->empty()) targets.erase(it);
                }
            }
            t->cb(sinceLast);  // t stays alive through the call even if it replaces or drops it
            if (t->interval <= kTolerance) break;  // every-frame timers: once per frame
        }
    }
    // Counted after the timers have run, so a hook added by a timer's callback runs in this same
    // frame.
    const size_t m = updates.size();
    for (size_t i = 0; i < m; ++i) {
        std::shared_ptr<Timer> t = updates[i];
        if (t->dead || t->paused) continue;
        t->cb(dt);
    }
    --updating;
    // A nested update() must not compact: that would shift the indexes the outer loop is using.
    if (needsCompact && !updating) compact();
}

void Scheduler::compact() {
    auto dead = [](const std::shared_ptr<Timer>& t) { return t->dead; };
    timers.erase(std::remove_if(timers.begin(), timers.end(), dead), timers.end());
    updates.erase(std::remove_if(updates.begin(), updates.end(), dead), updates.end());
    needsCompact = false;
}

} // namespace platform
