/*
 * Turns touch and wheel events into callbacks on a node. setTouchEnabled registers the listeners,
 * and a touch is accepted only if it hits the visible, unclipped part of the widget. Each handled
 * phase also goes to the nearest widget ancestor, which is how scrolling containers follow touches
 * that began on their children. Such a container can call cancelTouch, after which the widget
 * reports nothing more of that touch.
 */
#include "platform/ui/Widget.h"

#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"

namespace platform {

Ref<Widget> Widget::create() { return makeRef<Widget>(); }

// The listeners' handlers hold a bare this pointer, so they must be unregistered before the widget
// is gone. Both are created and reset together, so testing one covers both.
Widget::~Widget() {
    if (listener) {
        if (Director* d = Director::getInstanceIfExists()) {
            d->getEventDispatcher()->removeEventListener(listener.get());
            d->getEventDispatcher()->removeEventListener(wheelListener.get());
        }
    }
}

bool Widget::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void Widget::setTouchEnabled(bool enabled) {
    // A repeated call must not register a second pair of listeners.
    if (enabled == touchEnabled) return;
    touchEnabled = enabled;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!enabled) {
        if (listener) dispatcher->removeEventListener(listener.get());
        if (wheelListener) dispatcher->removeEventListener(wheelListener.get());
        listener.reset();
        wheelListener.reset();
        pressed = false;
        return;
    }
    listener = EventListenerTouch::create();
    // setSwallowTouches() reaches only an existing listener, so a choice made earlier is applied
    // here.
    listener->setSwallowTouches(swallowTouches);
    // The widget is kept alive while its handler runs: a click may remove it from the screen.
    listener->onTouchBegan = [this](const Touch& t, Event&) {
        Ref<Widget> self(this);
        return onTouchBegan(t);
    };
    listener->onTouchMoved = [this](const Touch& t, Event&) {
        Ref<Widget> self(this);
        onTouchMoved(t);
    };
    listener->onTouchEnded = [this](const Touch& t, Event&) {
        Ref<Widget> self(this);
        onTouchEnded(t);
    };
    listener->onTouchCancelled = [this](const Touch& t, Event&) {
        Ref<Widget> self(this);
        onTouchCancelled(t);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener.get(), this);
    wheelListener = EventListenerScroll::create();
    wheelListener->onScroll = [this](const EventScroll& scroll, Event& event) {
        Ref<Widget> self(this);
        hearWheel(scroll, event);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(wheelListener.get(), this);
}

void Widget::hearWheel(const EventScroll& scroll, Event& event) {
    if (!isVisibleOnScreen() || !hitTest(scroll.getLocation())) return;
    bool taken = false;
    // The turn is offered from this widget upwards until one takes it: a button in a scroll view
    // declines and the scroll view scrolls.
    for (Node* n = this; n && !taken; n = n->getParent())
        if (auto* w = dynamic_cast<Widget*>(n)) taken = w->onWheel(scroll.getDelta());
    // A swallowing widget stops the event even if nobody took it.
    if (taken || swallowTouches) event.stopPropagation();
}

bool Widget::onWheel(Vec2) { return false; }

void Widget::setSwallowTouches(bool swallow) {
    swallowTouches = swallow;
    if (listener) listener->setSwallowTouches(swallow);
}

bool Widget::isVisibleOnScreen() const {
    // One hidden ancestor is enough to hide the widget, whatever its own flag says.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

bool Widget::hitTest(Vec2 worldPoint) const {
    Vec2 local = convertToNodeSpace(worldPoint);
    Size s = getContentSize();
    // Negating the inside test also rejects NaN coordinates, for which every comparison is false.
    if (!(local.x >= 0 && local.y >= 0 && local.x <= s.width && local.y <= s.height)) return false;
    // The point must also lie within each clipping ancestor, so a button scrolled out of its view
    // cannot be hit where it is not drawn.
    for (const Node* p = getParent(); p; p = p->getParent()) {
        auto w = dynamic_cast<const Widget*>(p);
        if (!w || !w->isClippingEnabled()) continue;
        Vec2 q = w->convertToNodeSpace(worldPoint);
        Size ps = w->getContentSize();
        if (!(q.x >= 0 && q.y >= 0 && q.x <= ps.width && q.y <= ps.height)) return false;
    }
    return true;
}

void Widget::report(TouchPhase phase) {
    if (touchCallback) touchCallback(this, phase);
}

bool Widget::onTouchBegan(const Touch& touch) {
    if (!touchEnabled || !isVisibleOnScreen() || !hitTest(touch.getLocation())) return false;
    pressed = true;
    cancelled = false;
    report(TouchPhase::Began);
    propagateToParent(TouchPhase::Began, this, touch);
    return true;
}

void Widget::onTouchMoved(const Touch& touch) {
    // A cancelled widget falls silent but still passes moves on; the container that cancelled it
    // needs them to continue its drag.
    if (!cancelled) report(TouchPhase::Moved);
    propagateToParent(TouchPhase::Moved, this, touch);
}

void Widget::onTouchEnded(const Touch& touch) {
    // The state is saved and reset before any callback runs, so a cancelTouch() from inside a
    // callback does nothing.
    const bool wasCancelled = cancelled;
    pressed = false;
    cancelled = false;
    if (!wasCancelled) {
        report(TouchPhase::Ended);
        // A click needs the release to be on the widget too. touchEnabled is tested again because
        // the Ended callback may have just switched it off.
        if (touchEnabled && hitTest(touch.getLocation()) && clickCallback) clickCallback(this);
    }
    propagateToParent(TouchPhase::Ended, this, touch);
}

void Widget::onTouchCancelled(const Touch& touch) {
    const bool wasCancelled = cancelled;
    pressed = false;
    cancelled = false;
    if (!wasCancelled) report(TouchPhase::Cancelled);
    propagateToParent(TouchPhase::Cancelled, this, touch);
}

void Widget::cancelTouch() {
    // Without a live press there is nothing to cancel, so Cancelled is reported at most once per
    // touch.
    if (!pressed || cancelled) return;
    cancelled = true;
    pressed = false;
    report(TouchPhase::Cancelled);
}

void Widget::propagateToParent(TouchPhase phase, Widget* sender, const Touch& touch) {
    for (Node* p = getParent(); p; p = p->getParent()) {
        if (auto w = dynamic_cast<Widget*>(p)) {
            // Only the nearest widget ancestor is told; whether the event climbs further is up to
            // its interceptTouchEvent().
            w->interceptTouchEvent(phase, sender, touch);
            return;
        }
    }
}

void Widget::interceptTouchEvent(TouchPhase phase, Widget* sender, const Touch& touch) {
    // The sender stays the widget first touched, so a container several levels up can still cancel
    // the right one.
    propagateToParent(phase, sender, touch);
}

} // namespace platform
