#pragma once
// Runs the actions of every node (the Director's, one per process). It does not own the
// targets: a node's actions go when it is cleaned up or destroyed. A target is kept alive while
// its actions step, so an action may remove its own node. Actions of a paused target (a node
// not in the running scene) do not advance. Within a frame, targets step in an unspecified but
// deterministic order; one target's actions step in the order they were run.
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/Ref.h"

namespace platform {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Entry {
        Node* target = nullptr;
        Action* head = nullptr;             // actions[0] while it is live; for prefetching
        std::vector<Ref<Action>> actions;   // null slots are removed actions awaiting compaction
        size_t live = 0;
        bool paused = false;
        bool dead = false;
        bool holes = false;
    };
    // Valid until the next entry is added.
    Entry* find(const Node* target);
    const Entry* find(const Node* target) const;
    void markDead(size_t index);
    void compact();
    void prefetchAhead(size_t i, size_t n) const;

    // Contiguous, so a frame walks them in order; found by target through the index map.
    std::vector<Entry> entries;
    std::unordered_map<const Node*, size_t> byTarget;
    std::vector<size_t> holey;  // entries with null slots
    std::vector<size_t> dead;   // entries to drop
    int updating = 0;
};

} // namespace platform
