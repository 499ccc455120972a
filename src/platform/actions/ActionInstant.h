#pragma once
// Instant actions: they act once, on their first step (or when a Sequence reaches them).
#include <functional>

#include "platform/scene/Action.h"

namespace platform {

class Show : public ActionInstant {
public:
    static Ref<Show> create();
    Ref<Action> clone() const override;
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Ref<Hide> create();
    Ref<Action> clone() const override;
    void update(float t) override;
};

// Calls a function; the node stays alive during the call even if the function removes it.
class CallFunc : public ActionInstant {
public:
    static Ref<CallFunc> create(std::function<void()> fn);
    Ref<Action> clone() const override;
    void update(float t) override;

private:
    std::function<void()> fn;
};

// Removes its node from its parent, with clean-up (which stops the node's other actions).
class RemoveSelf : public ActionInstant {
public:
    static Ref<RemoveSelf> create();
    Ref<Action> clone() const override;
    void update(float t) override;
};

} // namespace platform
