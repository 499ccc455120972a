#pragma once
// Timed actions on nodes. Shape: startWithTarget(node) once, then update(t) with t in [0, 1]
// (eased actions may pass values outside), and stop() at the end. step(dt) drives an action
// from the ActionManager; an interval action snaps exactly to t = 1 when its time is up (within
// 1e-4 s, so a 0.2 s action ends on the 12th frame of 1/60 s).
//
// An action runs on one node at a time; run a clone() to run the same animation on another node.
// Actions are created through create() factories returning Ref<>; the ActionManager owns a
// running action.
#include <vector>

#include "platform/base/Ref.h"

namespace platform {

class Node;

class Action : public RefCounted {
public:
    static constexpr int kInvalidTag = -1;

    virtual Ref<Action> clone() const = 0;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual void step(float dt) = 0;
    virtual void update(float t) {}
    virtual bool isDone() const = 0;
    // The child a composite is running now (null for plain actions). A plain field, not a
    // virtual call, so the ActionManager can prefetch what the coming steps touch.
    const Action* activeChild() const { return runningChild; }

    Node* getTarget() const { return target; }
    void setTag(int t) { tag = t; }
    int getTag() const { return tag; }

protected:
    friend class ActionManager;  // clears the target of a removed action, so a composite
                                 // stepping at that moment goes no further
    Node* target = nullptr;
    const Action* runningChild = nullptr;
    int tag = kInvalidTag;
};

// An action with a duration (0 for instant ones).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration; }
    Ref<FiniteTimeAction> cloneFinite() const;

protected:
    float duration = 0;
};

using ActionRef = Ref<FiniteTimeAction>;

class ActionInterval : public FiniteTimeAction {
public:
    static constexpr float kTimeTolerance = 1e-4f;

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done; }

protected:
    bool initWithDuration(float d);
    float elapsed = 0;
    bool done = false;
};

class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done; }

protected:
    bool done = false;
};

} // namespace platform
