#pragma once
// Easing wrappers: they remap the inner action's t.
#include "platform/scene/Action.h"

namespace platform {

class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    bool initWithAction(Ref<FiniteTimeAction> action);
    virtual float ease(float t) const = 0;
    Ref<FiniteTimeAction> inner;
};

// Pulls back slightly (t goes below 0) before moving.
class EaseBackIn : public ActionEase {
public:
    static Ref<EaseBackIn> create(Ref<FiniteTimeAction> action);
    Ref<Action> clone() const override;

protected:
    float ease(float t) const override;
};

// Overshoots (t goes above 1) and settles.
class EaseBackOut : public ActionEase {
public:
    static Ref<EaseBackOut> create(Ref<FiniteTimeAction> action);
    Ref<Action> clone() const override;

protected:
    float ease(float t) const override;
};

// t ^ rate.
class EaseIn : public ActionEase {
public:
    static Ref<EaseIn> create(Ref<FiniteTimeAction> action, float rate);
    Ref<Action> clone() const override;

protected:
    float ease(float t) const override;
    float rate = 2;
};

// 1 - (1 - t) ^ rate.
class EaseOut : public ActionEase {
public:
    static Ref<EaseOut> create(Ref<FiniteTimeAction> action, float rate);
    Ref<Action> clone() const override;

protected:
    float ease(float t) const override;
    float rate = 2;
};

} // namespace platform
