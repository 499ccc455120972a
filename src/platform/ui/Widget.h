#pragma once
// The base of touchable things on screen. A widget with touch enabled claims a touch that
// begins inside it (hit-tested through its full world transform, so a rotated child is hit
// where it is drawn), reports the touch's phases, and reports a click when the touch also ends
// inside it. It swallows touches it claims, so what lies under it hears nothing.
//
// One touch, frame by frame:
//   began inside, widget visible and enabled  -> claims it: Began
//   moved (inside or not)                     -> Moved
//   ended inside                              -> Ended, then the click
//   ended outside (pressed, dragged off)      -> Ended, no click
//   a scrolling parent takes the drag over    -> Cancelled, then silence for that touch
//   touch disabled while pressed              -> silence (no Ended, no click)
// Widgets inside a ScrollView or PageView pass their touches up, so a drag that starts on a
// button still scrolls.
#include <functional>

#include "platform/scene/Event.h"
#include "platform/scene/Node.h"

namespace platform {

class Widget : public Node {
public:
    enum class TextureResType { Local = 0, Plist = 1 };
    using TouchCallback = std::function<void(Widget* sender, TouchPhase phase)>;
    using ClickCallback = std::function<void(Widget* sender)>;

    static Ref<Widget> create();
    ~Widget() override;
    bool init() override;

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return swallowTouches; }

    void addTouchEventListener(TouchCallback callback) { touchCallback = std::move(callback); }
    void addClickEventListener(ClickCallback callback) { clickCallback = std::move(callback); }

    // Whether a point in world (design) space lies on this widget and is not clipped away by a
    // clipping parent.
    virtual bool hitTest(Vec2 worldPoint) const;
    // Whether this widget and all its parents are visible.
    bool isVisibleOnScreen() const;

    // Clipping widgets hide children outside their box and are not hit-testable outside it.
    virtual bool isClippingEnabled() const { return false; }

    // The current touch is cancelled: the widget reports Cancelled and ignores the rest of it.
    void cancelTouch();

    // A child widget's touch, passed up. Scrolling widgets take drags over; others pass it on.
    virtual void interceptTouchEvent(TouchPhase phase, Widget* sender, const Touch& touch);

    // A mouse wheel over a touch-enabled widget goes to it and then up its parent widgets until
    // one scrolls (onWheel returns true). Nothing under a swallowing widget hears it either, so a
    // popup's overlay keeps the wheel from the screen beneath.
    virtual bool onWheel(Vec2 delta);

protected:
    virtual bool onTouchBegan(const Touch& touch);
    virtual void onTouchMoved(const Touch& touch);
    virtual void onTouchEnded(const Touch& touch);
    virtual void onTouchCancelled(const Touch& touch);
    void propagateToParent(TouchPhase phase, Widget* sender, const Touch& touch);
    void report(TouchPhase phase);

    TouchCallback touchCallback;
    ClickCallback clickCallback;

private:
    void hearWheel(const EventScroll& scroll, Event& event);

    Ref<EventListenerTouch> listener;
    Ref<EventListenerScroll> wheelListener;
    bool touchEnabled = false;
    bool swallowTouches = true;
    bool pressed = false;
    bool cancelled = false;
};

} // namespace platform
