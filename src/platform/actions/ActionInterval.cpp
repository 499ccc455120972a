/*
 * Moves, scales, fades and tints a node over time, and joins such actions in order, side by side
 * or in rounds. A factory stores the settings, startWithTarget() reads the node's state at that
 * moment, and update() turns a fraction t into values, so a start must come before the first
 * update. Sequence, Spawn and Repeat turn t back into seconds to find which children have ended,
 * while RepeatForever counts seconds itself. A child may stop its composite in mid-update, so the
 * composites hold a reference to themselves and test target again after finishing a child.
 */
#include "platform/actions/ActionInterval.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/Node.h"

namespace platform {

namespace {
constexpr float kTol = ActionInterval::kTimeTolerance;

// Rounds to the nearest value, halves away from zero: 255 to 0 at t = 0.5 gives 127.5, so 128. The
// clamp keeps a t outside 0..1 from wrapping around in the cast.
uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    float v = float(a) + (float(b) - float(a)) * t;
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// Finishes a child action: its last update at t = 1, then stop.
void finish(FiniteTimeAction* a) {
    // Passing exactly 1 makes the scales, fades and tints write their stored end value instead of
    // an interpolated one.
    a->update(1.0f);
    a->stop();
}
} // namespace

// --- MoveBy / MoveTo ---

Ref<MoveBy> MoveBy::create(float duration, Vec2 delta) {
    Ref<MoveBy> a(new MoveBy());
    a->initWithDuration(duration);
    a->delta = delta;
    return a;
}
Ref<Action> MoveBy::clone() const { return create(duration, delta); }

void MoveBy::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // The two start equal, so the first update() sees no outside movement unless the node was
    // moved in between.
    startPosition = previousPosition = t->getPosition();
}

void MoveBy::update(float t) {
    if (!target) return;
    // Whatever moved the node since our last step (another move, a setPosition) is kept.
    Vec2 current = target->getPosition();
    // With delta x = 100 from 0, t = 0.5 puts the node at 50. If other code then sets 60, the base
    // becomes 10 and t = 0.6 gives 70.
    startPosition += current - previousPosition;
    Vec2 p = startPosition + delta * t;
    target->setPosition(p);
    // Must be the position just written, or the next update would take this action's own movement
    // for an outside one and add it twice.
    previousPosition = p;
}

Ref<MoveTo> MoveTo::create(float duration, Vec2 position) {
    Ref<MoveTo> a(new MoveTo());
    a->initWithDuration(duration);
    a->endPosition = position;
    return a;
}
Ref<Action> MoveTo::clone() const { return create(duration, endPosition); }

void MoveTo::startWithTarget(Node* t) {
    MoveBy::startWithTarget(t);
    // Depends on where the node stands now, so it can't be set in create(). Each new start
    // measures again; a node already at endPosition gets a delta of zero.
    delta = endPosition - t->getPosition();
}

// --- JumpBy / JumpTo ---

Ref<JumpBy> JumpBy::create(float duration, Vec2 delta, float height, int jumps) {
    Ref<JumpBy> a(new JumpBy());
    a->initWithDuration(duration);
    a->delta = delta;
    a->height = height;
    // With 0 jumps the fraction in update() would stay 0 and the arc would be flat.
    a->jumps = std::max(1, jumps);
    return a;
}
Ref<Action> JumpBy::clone() const { return create(duration, delta, height, jumps); }

void JumpBy::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    startPosition = previousPosition = t->getPosition();
}

void JumpBy::update(float t) {
    if (!target) return;
    // Progress within the current jump: with 2 jumps, t = 0.75 gives fmod(1.5, 1) = 0.5, the top
    // of the second. From t = 1 on it is held at 0, the landing point, so a larger t begins no
    // further jump.
    float frac = t >= 1.0f ? 0.0f : std::fmod(t * float(jumps), 1.0f);
    // 4 * frac * (1 - frac) is 0 at both ends of a jump and 1 in the middle, so height is the peak
    // above the straight path. Height 80 at frac 0.25 adds 60.
    float y = height * 4 * frac * (1 - frac) + delta.y * t;
    float x = delta.x * t;
    Vec2 current = target->getPosition();
    // Takes in outside movement the way MoveBy::update() does, so jumps and moves on one node add
    // up.
    startPosition += current - previousPosition;
    Vec2 p = startPosition + Vec2(x, y);
    target->setPosition(p);
    previousPosition = p;
}

Ref<JumpTo> JumpTo::create(float duration, Vec2 position, float height, int jumps) {
    Ref<JumpTo> a(new JumpTo());
    a->initWithDuration(duration);
    a->endPosition = position;
    a->height = height;
    a->jumps = std::max(1, jumps);
    return a;
}
Ref<Action> JumpTo::clone() const { return create(duration, endPosition, height, jumps); }

void JumpTo::startWithTarget(Node* t) {
    JumpBy::startWithTarget(t);
    // The base start has just recorded this same position, so startPosition + delta lands on
    // endPosition.
    delta = endPosition - t->getPosition();
}

// --- ScaleTo / ScaleBy ---

Ref<ScaleTo> ScaleTo::create(float duration, float s) { return create(duration, s, s); }
Ref<ScaleTo> ScaleTo::create(float duration, float sx, float sy) {
    Ref<ScaleTo> a(new ScaleTo());
    a->initWithDuration(duration);
    a->endX = sx;
    a->endY = sy;
    return a;
}
Ref<Action> ScaleTo::clone() const { return create(duration, endX, endY); }

void ScaleTo::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    startX = t->getScaleX();
    startY = t->getScaleY();
    deltaX = endX - startX;
    deltaY = endY - startY;
}

// Writes values based on the scale at the start, so unlike the moves it overwrites a scale set by
// other code while it runs.
void ScaleTo::update(float t) {
    if (!target) return;
    // Avoids the rounding error of startX + (endX - startX). Only exactly 1 is caught: a larger t
    // goes past the end, so 1 to 2 at t = 1.1 gives 2.1.
    if (t == 1.0f) {
        target->setScale(endX, endY);
        return;
    }
    target->setScaleX(startX + deltaX * t);
    target->setScaleY(startY + deltaY * t);
}

Ref<ScaleBy> ScaleBy::create(float duration, float s) { return create(duration, s, s); }
Ref<ScaleBy> ScaleBy::create(float duration, float sx, float sy) {
    Ref<ScaleBy> a(new ScaleBy());
    a->initWithDuration(duration);
    a->factorX = sx;
    a->factorY = sy;
    return a;
}
// Copies the factors, not endX and endY, which belong to the node of the last start.
Ref<Action> ScaleBy::clone() const {
    Ref<ScaleBy> a(new ScaleBy());
    a->initWithDuration(duration);
    a->factorX = factorX;
    a->factorY = factorY;
    return a;
}

void ScaleBy::startWithTarget(Node* t) {
    // Goes past ScaleTo::startWithTarget(), which would take the deltas from an end not yet known.
    // Here the end follows from the current scale, 2 * 1.5 = 3, so starting again multiplies
    // again.
    ActionInterval::startWithTarget(t);
    startX = t->getScaleX();
    startY = t->getScaleY();
    endX = startX * factorX;
    endY = startY * factorY;
    deltaX = endX - startX;
    deltaY = endY - startY;
}

// --- fades and tint ---

Ref<FadeTo> FadeTo::create(float duration, uint8_t opacity) {
    Ref<FadeTo> a(new FadeTo());
    a->initWithDuration(duration);
    a->toOpacity = opacity;
    return a;
}
Ref<Action> FadeTo::clone() const { return create(duration, toOpacity); }

void FadeTo::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // The fade begins at whatever opacity the node has, so a FadeIn on a half-transparent node
    // does not jump to 0 first.
    fromOpacity = t->getOpacity();
}

void FadeTo::update(float t) {
    if (target) target->setOpacity(t >= 1.0f ? toOpacity : lerpByte(fromOpacity, toOpacity, t));
}

Ref<FadeIn> FadeIn::create(float duration) {
    Ref<FadeIn> a(new FadeIn());
    a->initWithDuration(duration);
    a->toOpacity = 255;
    return a;
}
Ref<Action> FadeIn::clone() const { return create(duration); }

Ref<FadeOut> FadeOut::create(float duration) {
    Ref<FadeOut> a(new FadeOut());
    a->initWithDuration(duration);
    a->toOpacity = 0;
    return a;
}
Ref<Action> FadeOut::clone() const { return create(duration); }

Ref<TintTo> TintTo::create(float duration, Color3B color) {
    Ref<TintTo> a(new TintTo());
    a->initWithDuration(duration);
    a->to = color;
    return a;
}
Ref<TintTo> TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b) {
    return create(duration, Color3B(r, g, b));
}
Ref<Action> TintTo::clone() const { return create(duration, to); }

void TintTo::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    from = t->getColor();
}

void TintTo::update(float t) {
    if (!target) return;
    if (t >= 1.0f) {
        target->setColor(to);
        return;
    }
    // Each channel is rounded on its own: red 0 to 200 and blue 100 to 0 at t = 0.25 give 50 and
    // 75.
    target->setColor(Color3B(lerpByte(from.r, to.r, t), lerpByte(from.g, to.g, t), lerpByte(from.b, to.b, t)));
}

// --- delay ---

Ref<DelayTime> DelayTime::create(float duration) {
    Ref<DelayTime> a(new DelayTime());
    a->initWithDuration(duration);
    return a;
}
Ref<Action> DelayTime::clone() const { return create(duration); }

// --- Sequence ---

Ref<Sequence> Sequence::create(std::initializer_list<Ref<FiniteTimeAction>> actions) {
    return create(std::vector<Ref<FiniteTimeAction>>(actions));
}

Ref<Sequence> Sequence::create(const std::vector<Ref<FiniteTimeAction>>& actions) {
    Ref<Sequence> s(new Sequence());
    float total = 0;
    for (auto& a : actions) {
        // Nulls are dropped before either list grows, so steps and ends keep matching indexes.
        if (!a) continue;
        s->steps.push_back(a);
        total += a->getDuration();
        // Durations 0.1, 0.2 and 0.3 give ends of 0.1, 0.3 and 0.6.
        s->ends.push_back(total);
    }
    s->initWithDuration(total);
    return s;
}

Ref<Action> Sequence::clone() const {
    std::vector<Ref<FiniteTimeAction>> copies;
    // Steps carry the target and progress of their own run, so two sequences can't share them.
    for (auto& a : steps) copies.push_back(a->cloneFinite());
    return create(copies);
}

// Only selects a step; update() starts it when its time comes. An index of steps.size() leaves
// active null, which ends the loop in update() and gives stop() nothing to stop.
void Sequence::setCurrent(size_t index) {
    current = index;
    currentStarted = false;
    if (current < steps.size()) {
        active = steps[current].get();
        runningChild = active;
        activeEnd = ends[current];
        activeStart = activeEnd - active->getDuration();
    } else {
        active = nullptr;
        runningChild = nullptr;
    }
}

void Sequence::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    setCurrent(0);
}

void Sequence::stop() {
    // A step that was selected but not yet started has no run to end.
    if (active && currentStarted) active->stop();
    currentStarted = false;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    // One clock for all steps: the sequence's time, split by the steps' cumulative ends, so a
    // step that ends mid-frame hands the rest of the frame to the next one.
    float time = t >= 1.0f ? duration : t * duration;
    while (active) {
        if (!currentStarted) {
            // Starting this late lets a MoveTo that follows a MoveBy measure from where the MoveBy
            // ended.
            active->startWithTarget(target);
            currentStarted = true;
        }
        // The tolerance absorbs float rounding, so a step that is due does not wait another frame.
        // With ends 0.1 and 0.3, a time of 0.2 finishes the first step and takes the second to
        // 0.5. At t = 1 all remaining steps are started and finished in order.
        if (t >= 1.0f || time + kTol >= activeEnd) {
            Ref<Action> self(this);  // the step may stop this sequence (and so release it)
            finish(active);
            if (!target) return;     // it did
            setCurrent(current + 1);
            continue;
        }
        float d = activeEnd - activeStart;
        // The tolerance can let a step start slightly early, which makes the difference negative;
        // max holds it at 0.
        active->update(d > 0 ? std::max(0.0f, (time - activeStart) / d) : 1.0f);
        break;
    }
}

// --- Spawn ---

Ref<Spawn> Spawn::create(std::initializer_list<Ref<FiniteTimeAction>> actions) {
    return create(std::vector<Ref<FiniteTimeAction>>(actions));
}

Ref<Spawn> Spawn::create(const std::vector<Ref<FiniteTimeAction>>& actions) {
    Ref<Spawn> s(new Spawn());
    float longest = 0;
    for (auto& a : actions) {
        if (!a) continue;
        s->parts.push_back(a);
        longest = std::max(longest, a->getDuration());
    }
    s->initWithDuration(longest);
    return s;
}

Ref<Action> Spawn::clone() const {
    std::vector<Ref<FiniteTimeAction>> copies;
    for (auto& a : parts) copies.push_back(a->cloneFinite());
    return create(copies);
}

void Spawn::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // One flag per part, cleared so the Spawn can run again. update() and stop() index this list,
    // so they rely on it being sized here.
    finished.assign(parts.size(), false);
    for (auto& p : parts) p->startWithTarget(t);
}

void Spawn::stop() {
    for (size_t i = 0; i < parts.size(); ++i)
        if (!finished[i]) parts[i]->stop();
    ActionInterval::stop();
}

void Spawn::update(float t) {
    float time = t >= 1.0f ? duration : t * duration;
    // Finishing a part may release the last outside reference to this Spawn, and the loop still
    // reads target afterwards.
    Ref<Action> self(this);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (finished[i]) continue;
        float d = parts[i]->getDuration();
        if (t >= 1.0f || time + kTol >= d) {
            // Set before finish(), so a stop() reached from inside it does not stop this part as
            // well.
            finished[i] = true;
            finish(parts[i].get());
            if (!target) return;
        } else {
            // Parts get their own fraction: at 0.5 s a part of 1 s is at 0.5 while one of 2 s is
            // at 0.25. A zero duration was already finished above, so d is not 0 here.
            parts[i]->update(time / d);
        }
    }
}

// --- Repeat ---

Ref<Repeat> Repeat::create(Ref<FiniteTimeAction> action, unsigned int times) {
    // A null action gives a null result, which callers must check for.
    if (!action) return nullptr;
    Ref<Repeat> r(new Repeat());
    r->inner = action;
    r->runningChild = action.get();
    r->times = std::max(1u, times);
    // Uses the count after it was raised to at least 1, so the duration matches the rounds that
    // run.
    r->initWithDuration(action->getDuration() * float(r->times));
    return r;
}

Ref<Action> Repeat::clone() const { return create(inner->cloneFinite(), times); }

void Repeat::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    completed = 0;
    inner->startWithTarget(t);
}

void Repeat::stop() {
    // Once all rounds are done, finish() has already stopped the inner action.
    if (completed < times) inner->stop();
    ActionInterval::stop();
}

void Repeat::update(float t) {
    float d = inner->getDuration();
    float time = t >= 1.0f ? duration : t * duration;
    Ref<Action> self(this);
    while (completed < times) {
        float end = d * float(completed + 1);
        // One call may end several rounds: with d = 0.5, a time of 1.2 finishes two and takes the
        // third to 0.4.
        if (t >= 1.0f || time + kTol >= end) {
            finish(inner.get());
            ++completed;
            if (!target) return;
            // A fresh start makes the inner action read the node again, so a MoveBy goes on from
            // where it ended. After the last round nothing is restarted.
            if (completed < times) inner->startWithTarget(target);
            continue;
        }
        inner->update(d > 0 ? std::max(0.0f, (time - d * float(completed)) / d) : 1.0f);
        break;
    }
}

// --- RepeatForever ---

Ref<RepeatForever> RepeatForever::create(Ref<FiniteTimeAction> action) {
    if (!action) return nullptr;
    Ref<RepeatForever> r(new RepeatForever());
    r->inner = action;
    r->runningChild = action.get();
    // The length of one round only; isDone() is false throughout, so it does not end the action.
    r->initWithDuration(action->getDuration());
    return r;
}

Ref<Action> RepeatForever::clone() const { return create(inner->cloneFinite()); }

void RepeatForever::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    innerElapsed = 0;
    inner->startWithTarget(t);
}

void RepeatForever::stop() {
    // No test is needed, as step() restarts the inner action after each round.
    inner->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    Ref<Action> self(this);
    float d = inner->getDuration();
    elapsed += dt;
    innerElapsed += dt;
    if (d <= kTol) {
        // A zero-length body runs once per frame, not in an endless loop.
        finish(inner.get());
        if (target) inner->startWithTarget(target);
        innerElapsed = 0;
        return;
    }
    // Keep the period exact: the time past the end of one round starts the next.
    while (innerElapsed + kTol >= d) {
        finish(inner.get());
        // Subtracting keeps the leftover: with d = 0.5, 1.2 s ends two rounds and leaves 0.2,
        // which gives 0.4 below.
        innerElapsed -= d;
        if (!target) return;
        inner->startWithTarget(target);
    }
    // A round ended early by the tolerance leaves innerElapsed just under 0.
    inner->update(std::max(0.0f, innerElapsed / d));
}

} // namespace platform
