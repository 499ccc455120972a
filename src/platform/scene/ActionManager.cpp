#include "platform/scene/ActionManager.h"

#include <algorithm>
#include <functional>

#include "platform/scene/Action.h"
#include "platform/scene/Node.h"

namespace platform {

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() = default;

ActionManager::Entry* ActionManager::find(const Node* target) {
    auto it = byTarget.find(target);
    return it == byTarget.end() ? nullptr : &entries[it->second];
}

const ActionManager::Entry* ActionManager::find(const Node* target) const {
    auto it = byTarget.find(target);
    return it == byTarget.end() ? nullptr : &entries[it->second];
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Ref<Action> hold(action);
    action->startWithTarget(target);
    Entry* e = find(target);
    if (!e) {
        byTarget[target] = entries.size();
        entries.emplace_back();
        e = &entries.back();
        e->target = target;
    }
    e->paused = paused;
    if (e->actions.empty()) e->head = action;
    e->actions.push_back(hold);
    ++e->live;
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Entry* e = find(action->getTarget());
    if (!e) return;
    for (size_t j = 0; j < e->actions.size(); ++j) {
        Ref<Action>& a = e->actions[j];
        if (a.get() != action) continue;
        a->target = nullptr;
        a.reset();
        if (j == 0) e->head = nullptr;
        --e->live;
        if (!e->holes) {
            e->holes = true;
            holey.push_back(size_t(e - entries.data()));
        }
        break;
    }
    if (e->live == 0) markDead(size_t(e - entries.data()));
    if (!updating) compact();
}

void ActionManager::markDead(size_t index) {
    Entry& e = entries[index];
    if (e.dead) return;
    byTarget.erase(e.target);
    e.dead = true;
    e.head = nullptr;
    e.live = 0;
    // During an update the slots are only emptied (the update loop walks them by index).
    for (auto& a : e.actions)
        if (a) {
            a->target = nullptr;
            a.reset();
        }
    dead.push_back(index);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = byTarget.find(target);
    if (it == byTarget.end()) return;
    markDead(it->second);
    if (!updating) compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (auto& a : e->actions)
        if (a && a->getTag() == tag) {
            removeAction(a.get());
            return;
        }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Entry* e = find(target);
    if (!e) return;
    std::vector<Ref<Action>> doomed;
    for (auto& a : e->actions)
        if (a && a->getTag() == tag) doomed.push_back(a);
    for (auto& a : doomed) removeAction(a.get());
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    const Entry* e = find(target);
    if (!e) return nullptr;
    for (auto& a : e->actions)
        if (a && a->getTag() == tag) return a.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Entry* e = find(target);
    return e ? e->live : 0;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (auto& e : entries) n += e.live;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    const Entry* e = find(target);
    return e && e->paused;
}

// A frame walks a chain of dependent loads per target (its action list, the action, the
// composite's current child, the node). With thousands of targets each would miss the cache in
// turn; touching the links of the targets a few places ahead lets those misses overlap.
void ActionManager::prefetchAhead(size_t i, size_t n) const {
    if (i + 8 < n) {
        const Entry& e = entries[i + 8];
        __builtin_prefetch(e.actions.data());
        __builtin_prefetch(e.head);
        __builtin_prefetch(e.target);
    }
    if (i + 4 < n)
        if (const Action* a = entries[i + 4].head)
            if (const Action* c = a->activeChild()) __builtin_prefetch(c);
    if (i + 2 < n)
        if (const Action* a = entries[i + 2].head)
            if (const Action* c = a->activeChild())
                if (const Action* g = c->activeChild()) __builtin_prefetch(g);
}

void ActionManager::update(float dt) {
    ++updating;
    // Targets and actions added during this update first step in the next one.
    const size_t n = entries.size();
    for (size_t i = 0; i < n; ++i) {
        prefetchAhead(i, n);
        if (entries[i].dead || entries[i].paused) continue;
        Ref<Node> hold(entries[i].target);  // an action may remove (and so release) its own node
        const size_t m = entries[i].actions.size();
        for (size_t j = 0; j < m; ++j) {
            // Re-read the entry each time: a step may add entries and move the vector.
            if (entries[i].dead) break;
            Ref<Action> a = entries[i].actions[j];
            if (!a) continue;
            a->step(dt);
            Entry& e = entries[i];
            if (e.dead) break;
            if (a->isDone() && e.actions[j].get() == a.get()) {
                e.actions[j].reset();
                if (j == 0) e.head = nullptr;
                --e.live;
                if (!e.holes) {
                    e.holes = true;
                    holey.push_back(i);
                }
                a->stop();
                Entry& after = entries[i];
                if (after.live == 0) markDead(i);
            }
        }
    }
    --updating;
    if (!updating) compact();
}

void ActionManager::compact() {
    for (size_t i : holey) {
        if (i >= entries.size()) continue;
        Entry& e = entries[i];
        e.holes = false;
        if (e.dead) continue;
        auto& v = e.actions;
        v.erase(std::remove(v.begin(), v.end(), Ref<Action>()), v.end());
        e.head = v.empty() ? nullptr : v.front().get();
    }
    holey.clear();
    if (dead.empty()) return;
    // Highest index first, swapping the last entry into each dead one's place: whatever sits
    // at the back then is alive (dead ones above were already dropped) or the dead one itself.
    std::sort(dead.begin(), dead.end(), std::greater<size_t>());
    for (size_t i : dead) {
        if (i + 1 != entries.size()) {
            entries[i] = std::move(entries.back());
            byTarget[entries[i].target] = i;
        }
        entries.pop_back();
    }
    dead.clear();
}

} // namespace platform
