#pragma once
// Interval actions: movement, scale, fades, tint, delay, and the composites Sequence, Spawn,
// Repeat and RepeatForever.
//
// Moves stack: each move action applies only its own change since its last step, so a MoveTo
// and a MoveBy running together on one node both take effect (the node ends at the MoveTo's
// target plus the MoveBy's offset), and a setPosition() made while a move runs is kept.
//
// A Sequence's steps share one clock: a step that ends in the middle of a frame hands the rest
// of that frame to the next step, so durations add up exactly (delay 0.1 s + move 0.2 s ends at
// 0.3 s).
#include <initializer_list>
#include <vector>

#include "platform/scene/Action.h"
#include "platform/base/Color.h"
#include "platform/base/Geometry.h"

namespace platform {

class MoveBy : public ActionInterval {
public:
    static Ref<MoveBy> create(float duration, Vec2 delta);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 delta, startPosition, previousPosition;
};

class MoveTo : public MoveBy {
public:
    static Ref<MoveTo> create(float duration, Vec2 position);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;

private:
    Vec2 endPosition;
};

class JumpBy : public ActionInterval {
public:
    static Ref<JumpBy> create(float duration, Vec2 delta, float height, int jumps);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 delta, startPosition, previousPosition;
    float height = 0;
    int jumps = 1;
};

class JumpTo : public JumpBy {
public:
    static Ref<JumpTo> create(float duration, Vec2 position, float height, int jumps);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;

private:
    Vec2 endPosition;
};

class ScaleTo : public ActionInterval {
public:
    static Ref<ScaleTo> create(float duration, float scale);
    static Ref<ScaleTo> create(float duration, float scaleX, float scaleY);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float startX = 1, startY = 1, endX = 1, endY = 1, deltaX = 0, deltaY = 0;
};

// Multiplies the scale at the start by the factors.
class ScaleBy : public ScaleTo {
public:
    static Ref<ScaleBy> create(float duration, float scale);
    static Ref<ScaleBy> create(float duration, float scaleX, float scaleY);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;

private:
    float factorX = 1, factorY = 1;
};

class FadeTo : public ActionInterval {
public:
    static Ref<FadeTo> create(float duration, uint8_t opacity);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t toOpacity = 255, fromOpacity = 255;
};

class FadeIn : public FadeTo {
public:
    static Ref<FadeIn> create(float duration);
    Ref<Action> clone() const override;
};

class FadeOut : public FadeTo {
public:
    static Ref<FadeOut> create(float duration);
    Ref<Action> clone() const override;
};

class TintTo : public ActionInterval {
public:
    static Ref<TintTo> create(float duration, Color3B color);
    static Ref<TintTo> create(float duration, uint8_t r, uint8_t g, uint8_t b);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Color3B to, from;
};

class DelayTime : public ActionInterval {
public:
    static Ref<DelayTime> create(float duration);
    Ref<Action> clone() const override;
};

class Sequence : public ActionInterval {
public:
    static Ref<Sequence> create(std::initializer_list<Ref<FiniteTimeAction>> actions);
    static Ref<Sequence> create(const std::vector<Ref<FiniteTimeAction>>& actions);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    void setCurrent(size_t index);

    // The current step and its time span, kept first so a frame in the middle of a step
    // touches only this object's first cache line and the step.
    FiniteTimeAction* active = nullptr;
    float activeStart = 0, activeEnd = 0;
    bool currentStarted = false;
    size_t current = 0;       // first step not finished
    std::vector<Ref<FiniteTimeAction>> steps;
    std::vector<float> ends;  // cumulative end time of each step
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Ref<Spawn> create(std::initializer_list<Ref<FiniteTimeAction>> actions);
    static Ref<Spawn> create(const std::vector<Ref<FiniteTimeAction>>& actions);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<Ref<FiniteTimeAction>> parts;
    std::vector<bool> finished;
};

// Runs its action `times` times back to back (sharing one clock, like a Sequence).
class Repeat : public ActionInterval {
public:
    static Ref<Repeat> create(Ref<FiniteTimeAction> action, unsigned int times);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    Ref<FiniteTimeAction> inner;
    unsigned int times = 1;
    unsigned int completed = 0;
};

// Repeats its action until stopped; the period stays exact (leftover time carries over).
class RepeatForever : public ActionInterval {
public:
    static Ref<RepeatForever> create(Ref<FiniteTimeAction> action);
    Ref<Action> clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }

private:
    Ref<FiniteTimeAction> inner;
    float innerElapsed = 0;
};

} // namespace platform
