/*
 * Bends the progress of a wrapped action. The wrapper keeps the time and is the one stepped; the
 * inner action is started, updated and stopped through it, but not stepped, so its own elapsed
 * time plays no part.
 */
#include "platform/actions/ActionEase.h"

#include <cmath>

namespace platform {

namespace {
constexpr float kBackOvershoot = 1.70158f;
}

bool ActionEase::initWithAction(Ref<FiniteTimeAction> action) {
    if (!action) return false;
    // The Ref keeps the inner action alive for the plain pointer in runningChild.
    inner = action;
    runningChild = action.get();
    return initWithDuration(action->getDuration());
}

void ActionEase::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    inner->startWithTarget(t);
}

void ActionEase::stop() {
    inner->stop();
    ActionInterval::stop();
}

// The end bypasses the curve, so rounding in ease() cannot leave the inner action short of 1.
void ActionEase::update(float t) { inner->update(t >= 1.0f ? 1.0f : ease(t)); }

Ref<EaseBackIn> EaseBackIn::create(Ref<FiniteTimeAction> action) {
    Ref<EaseBackIn> a(new EaseBackIn());
    if (!a->initWithAction(action)) return nullptr;
    return a;
}
// The inner action is cloned too, because sharing it would give two wrappers one target.
Ref<Action> EaseBackIn::clone() const { return create(inner->cloneFinite()); }
// At t = 0.5: 0.25 * (1.35079 - 1.70158), about -0.088.
float EaseBackIn::ease(float t) const { return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot); }

Ref<EaseBackOut> EaseBackOut::create(Ref<FiniteTimeAction> action) {
    Ref<EaseBackOut> a(new EaseBackOut());
    if (!a->initWithAction(action)) return nullptr;
    return a;
}
Ref<Action> EaseBackOut::clone() const { return create(inner->cloneFinite()); }
// At t = 0.5 the shifted t is -0.5, giving about 1.088.
float EaseBackOut::ease(float t) const {
    t -= 1;
    return t * t * ((kBackOvershoot + 1) * t + kBackOvershoot) + 1;
}

Ref<EaseIn> EaseIn::create(Ref<FiniteTimeAction> action, float rate) {
    Ref<EaseIn> a(new EaseIn());
    if (!a->initWithAction(action)) return nullptr;
    a->rate = rate;
    return a;
}
Ref<Action> EaseIn::clone() const { return create(inner->cloneFinite(), rate); }
float EaseIn::ease(float t) const { return std::pow(t, rate); }

Ref<EaseOut> EaseOut::create(Ref<FiniteTimeAction> action, float rate) {
    Ref<EaseOut> a(new EaseOut());
    if (!a->initWithAction(action)) return nullptr;
    a->rate = rate;
    return a;
}
Ref<Action> EaseOut::clone() const { return create(inner->cloneFinite(), rate); }
// With rate 2, t = 0.5 gives 0.75, where EaseIn gives 0.25.
float EaseOut::ease(float t) const { return 1.0f - std::pow(1.0f - t, rate); }

} // namespace platform
