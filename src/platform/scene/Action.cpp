/*
 * Turns the time steps an action is given into update(t) calls, where t is elapsed time over
 * duration, and ends each run with update(1). startWithTarget rewinds that progress, so it comes
 * before the first step.
 */
#include "platform/scene/Action.h"

#include <algorithm>

namespace platform {

void Action::startWithTarget(Node* t) { target = t; }
void Action::stop() {}

Ref<FiniteTimeAction> FiniteTimeAction::cloneFinite() const {
    Ref<Action> c = clone();
    return Ref<FiniteTimeAction>(static_cast<FiniteTimeAction*>(c.get()));
}

bool ActionInterval::initWithDuration(float d) {
    duration = std::max(0.0f, d);
    return true;
}

void ActionInterval::startWithTarget(Node* t) {
    Action::startWithTarget(t);
    elapsed = 0;
    done = false;
}

void ActionInterval::step(float dt) {
    if (done) return;
    elapsed += dt;
    // A duration of 0 ends here on the first step, so the division below never sees it.
    if (elapsed + kTimeTolerance >= duration) {
        done = true;
        update(1.0f);  // snap exactly to the end
    } else {
        update(elapsed / duration);
    }
}

void ActionInstant::startWithTarget(Node* t) {
    Action::startWithTarget(t);
    done = false;
}

void ActionInstant::step(float dt) {
    if (done) return;
    done = true;
    update(1.0f);
}

} // namespace platform
