#pragma once
// Runs the actions of every node (the Director's, one per process). It does not own the
// targets: a node's actions go when it is cleaned up or destroyed. A target is kept alive while
// its actions step, so an action may remove its own node. Actions of a paused target (a node
// not in the running scene) do not advance.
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
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Entry;
    Entry* find(const Node* target) const;
    void compact();

    std::vector<std::unique_ptr<Entry>> entries;
    std::unordered_map<const Node*, Entry*> byTarget;
    int updating = 0;
    bool needsCompact = false;
    size_t deadSinceCompact = 0;
};

} // namespace platform
