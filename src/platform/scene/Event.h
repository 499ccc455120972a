#pragma once
// Event values and listeners. SDL events become these at the runner's boundary.
#include <functional>
#include <string>

#include "platform/base/Geometry.h"
#include "platform/base/Ref.h"

namespace platform {

class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

enum class KeyCode {
    Unknown,
    Back,        // Esc on the desktop, the device back key on a phone
    Delete,      // Backspace on the desktop: rubs out what was typed, else it is the back key
    Alt,         // the developer-screenshot key
    Enter,
    Space,
    Left, Right, Up, Down,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
};

// The digit of a digit key, or -1.
inline int digitOf(KeyCode key) {
    const int d = static_cast<int>(key) - static_cast<int>(KeyCode::Digit0);
    return d >= 0 && d <= 9 ? d : -1;
}

// One touch in design space (y up).
struct Touch {
    int id = 0;
    Vec2 location;
    Vec2 previousLocation;
    Vec2 startLocation;
    Vec2 getLocation() const { return location; }
    Vec2 getStartLocation() const { return startLocation; }
};

class Event {
public:
    enum class Type { Touch, Keyboard, Custom, Scroll };
    explicit Event(Type t) : type(t) {}
    virtual ~Event() = default;
    Type getType() const { return type; }
    // Later listeners do not hear this event.
    void stopPropagation() { stopped = true; }
    bool isStopped() const { return stopped; }

private:
    friend class EventDispatcher;
    Type type;
    bool stopped = false;
    Node* currentTarget = nullptr;
};

class EventTouch : public Event {
public:
    EventTouch(TouchPhase p, const Touch& t) : Event(Type::Touch), phase(p), touch(t) {}
    TouchPhase getPhase() const { return phase; }
    const Touch& getTouch() const { return touch; }

private:
    TouchPhase phase;
    Touch touch;
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode k, bool p) : Event(Type::Keyboard), key(k), pressed(p) {}
    KeyCode getKeyCode() const { return key; }
    bool isPressed() const { return pressed; }

private:
    KeyCode key;
    bool pressed;
};

// A mouse wheel (or a touchpad's two-finger swipe) over a point, in design units: dy > 0 asks the
// content under the point to move up (show what is further down), dx > 0 to move left.
class EventScroll : public Event {
public:
    EventScroll(Vec2 at, Vec2 amount) : Event(Type::Scroll), location(at), delta(amount) {}
    Vec2 getLocation() const { return location; }
    Vec2 getDelta() const { return delta; }

private:
    Vec2 location;
    Vec2 delta;
};

class EventCustom : public Event {
public:
    EventCustom(std::string n, std::string p) : Event(Type::Custom), name(std::move(n)), payload(std::move(p)) {}
    const std::string& getEventName() const { return name; }
    const std::string& getPayload() const { return payload; }

private:
    std::string name;
    std::string payload;
};

// A listener is registered with the EventDispatcher, either bound to a node (scene-graph
// priority) or with a fixed priority. Owned by the dispatcher once added.
class EventListener : public RefCounted {
public:
    enum class Type { Touch, Keyboard, Custom, Scroll };
    Type getType() const { return type; }
    void setEnabled(bool e) { enabled = e; }
    bool isEnabled() const { return enabled; }
    Node* getTarget() const { return target; }          // null for fixed-priority listeners

protected:
    explicit EventListener(Type t) : type(t) {}

private:
    friend class EventDispatcher;
    Type type;
    bool enabled = true;
    bool registered = false;
    Node* target = nullptr;
    int fixedPriority = 0;
    unsigned long long serial = 0;
};

// Single touch. onTouchBegan returns whether the listener claims the touch; the claimer alone
// hears that touch's moved, ended and cancelled. With swallowing, a claimed began is not offered
// to the listeners after this one.
class EventListenerTouch : public EventListener {
public:
    static Ref<EventListenerTouch> create() { return Ref<EventListenerTouch>(new EventListenerTouch()); }
    std::function<bool(const Touch&, Event&)> onTouchBegan;
    std::function<void(const Touch&, Event&)> onTouchMoved;
    std::function<void(const Touch&, Event&)> onTouchEnded;
    std::function<void(const Touch&, Event&)> onTouchCancelled;
    void setSwallowTouches(bool s) { swallow = s; }
    bool isSwallowTouches() const { return swallow; }

private:
    EventListenerTouch() : EventListener(Type::Touch) {}
    bool swallow = false;
};

class EventListenerKeyboard : public EventListener {
public:
    static Ref<EventListenerKeyboard> create() { return Ref<EventListenerKeyboard>(new EventListenerKeyboard()); }
    std::function<void(KeyCode, Event&)> onKeyPressed;
    std::function<void(KeyCode, Event&)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

// Hears wheel events; the topmost listener that takes one stops its propagation.
class EventListenerScroll : public EventListener {
public:
    static Ref<EventListenerScroll> create() { return Ref<EventListenerScroll>(new EventListenerScroll()); }
    std::function<void(const EventScroll&, Event&)> onScroll;

private:
    EventListenerScroll() : EventListener(Type::Scroll) {}
};

class EventListenerCustom : public EventListener {
public:
    static Ref<EventListenerCustom> create(const std::string& eventName,
                                           std::function<void(EventCustom&)> callback) {
        Ref<EventListenerCustom> l(new EventListenerCustom());
        l->eventName = eventName;
        l->onEvent = std::move(callback);
        return l;
    }
    const std::string& getEventName() const { return eventName; }
    std::function<void(EventCustom&)> onEvent;

private:
    EventListenerCustom() : EventListener(Type::Custom) {}
    std::string eventName;
};

} // namespace platform
