/*
 * Keeps one live Entry per target, found through byTarget and stepped in the order of entries.
 * Removal empties slots or marks an Entry dead, so update() can walk both vectors by index while
 * actions add or remove others; compact() drops the leftovers later. A dead Entry has left
 * byTarget, so a target that gets a new action meanwhile receives a fresh one.
 */
#include "platform/actions/ActionManager.h"

#include <algorithm>

#include "platform/actions/Action.h"
#include "platform/scene/Node.h"

namespace platform {

struct ActionManager::Entry {
    Node* target = nullptr;
    std::vector<Ref<Action>> actions;  // null slots are removed actions awaiting compaction
    // Count of the non-null slots, which each removal must keep in step: at 0 the Entry is
    // retired.
    size_t live = 0;
    bool paused = false;
    bool dead = false;
    bool holes = false;
};

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() = default;

ActionManager::Entry* ActionManager::find(const Node* target) const {
    auto it = byTarget.find(target);
    return it == byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Ref<Action> hold(action);
    Entry* e = find(target);
    if (!e) {
        entries.emplace_back(new Entry());
        e = entries.back().get();
        e->target = target;
        byTarget[target] = e;
    }
    // The flag belongs to the target, so this also pauses or resumes the actions it already has.
    e->paused = paused;
    action->startWithTarget(target);
    e->actions.push_back(hold);
    ++e->live;
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Entry* e = find(action->getTarget());
    if (!e) return;
    for (auto& a : e->actions)
        if (a.get() == action) {
            // Whoever still holds the action finds no target on it, so a second removeAction()
            // finds no Entry and does nothing.
            a->target = nullptr;
            a.reset();
            --e->live;
            e->holes = true;
            break;
        }
    if (e->live == 0) removeAllActionsFromTarget(e->target);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = byTarget.find(target);
    if (it == byTarget.end()) return;
    Entry* e = it->second;
    byTarget.erase(it);
    e->dead = true;
    e->live = 0;
    // During an update the slots are only emptied (the update loop walks them by index).
    for (auto& a : e->actions)
        if (a) {
            a->target = nullptr;
            a.reset();
        }
    needsCompact = true;
    // Compacting walks every entry: outside an update, do it only once dead ones pile up.
    if (!updating && ++deadSinceCompact > entries.size() / 2) compact();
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
    // Collected first, since removing the last live action may compact and destroy the Entry this
    // loop would be walking.
    std::vector<Action*> doomed;
    for (auto& a : e->actions)
        if (a && a->getTag() == tag) doomed.push_back(a.get());
    for (Action* a : doomed) removeAction(a);
}

void ActionManager::removeAllActions() {
    std::vector<Node*> all;
    for (auto& kv : byTarget) all.push_back(const_cast<Node*>(kv.first));
    for (Node* n : all) removeAllActionsFromTarget(n);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* e = find(target);
    if (!e) return nullptr;
    for (auto& a : e->actions)
        if (a && a->getTag() == tag) return a.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Entry* e = find(target);
    return e ? e->live : 0;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (auto& kv : byTarget) n += kv.second->live;
    return n;
}

// A target without actions has no Entry, so its pause is not remembered; addAction() is told the
// state anew.
void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Entry* e = find(target);
    return e && e->paused;
}

void ActionManager::update(float dt) {
    ++updating;
    // Targets and actions added during this update first step in the next one.
    const size_t n = entries.size();
    for (size_t i = 0; i < n; ++i) {
        Entry* e = entries[i].get();
        // Checked before the target is touched: the node of a dead Entry may already be destroyed.
        if (e->dead || e->paused) continue;
        Ref<Node> hold(e->target);  // an action may remove (and so release) its own node
        const size_t m = e->actions.size();
        for (size_t j = 0; j < m && !e->dead; ++j) {
            // This reference keeps the action alive through its step, even if the step empties the
            // slot.
            Ref<Action> a = e->actions[j];
            if (!a) continue;
            a->step(dt);
            if (e->dead) break;
            // If the step removed the action, its slot is empty and live is already lowered, so it
            // must not be counted out twice.
            if (a->isDone() && e->actions[j].get() == a.get()) {
                e->actions[j].reset();
                --e->live;
                e->holes = true;
                a->stop();
            }
        }
        if (!e->dead && e->live == 0) {
            byTarget.erase(e->target);
            e->dead = true;
            needsCompact = true;
        }
    }
    --updating;
    // updating is a count, so a nested update() leaves compaction to the outermost one, which is
    // still walking the vectors.
    if (!updating) compact();
}

void ActionManager::compact() {
    for (auto& e : entries)
        if (e->holes && !e->dead) {
            auto& v = e->actions;
            v.erase(std::remove(v.begin(), v.end(), Ref<Action>()), v.end());
            e->holes = false;
        }
    if (needsCompact) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [](const std::unique_ptr<Entry>& e) { return e->dead; }),
                      entries.end());
        needsCompact = false;
    }
    deadSinceCompact = 0;
}

} // namespace platform
