#pragma once
// The one dispatcher (Director::getEventDispatcher()).
//
// Order of listeners for an event:
//   1. fixed-priority listeners with priority < 0, lowest first;
//   2. scene-graph listeners, in the drawing order of their nodes, topmost first (global z,
//      then tree order: a popup above its screen hears first);
//   3. fixed-priority listeners with priority > 0, lowest first.
// Equal priorities keep the order they were added in. Event::stopPropagation() ends the walk.
//
// A scene-graph listener is heard only while its node is in the running scene (isRunning());
// while the node is out of it (not yet added, or under a pushed screen) the listener is kept but
// silent. It is removed when its node is cleaned up (removed with clean-up, its screen replaced
// or popped) or destroyed, or by removeEventListener(s).
//
// Adding or removing listeners during a dispatch is safe: a listener added during a dispatch
// first hears the next event; one removed during a dispatch hears nothing more.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/scene/Event.h"

namespace platform {

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0 (0 is the scene-graph band).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    // Adds a fixed-priority (1) listener for a custom event; returns it for later removal.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                std::function<void(EventCustom&)> callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);

    size_t getListenerCount() const;
    size_t getListenerCountForTarget(const Node* node) const;

    // --- injection (runners and tests); points in design space ---
    void dispatchTouch(TouchPhase phase, Vec2 designPoint);
    void dispatchKey(KeyCode key, bool pressed);
    // A wheel turned over designPoint by delta design units (see EventScroll).
    void dispatchScroll(Vec2 designPoint, Vec2 delta);
    void dispatchCustomEvent(const std::string& eventName, const std::string& payload = "");
    void dispatchEvent(Event& event);

    void setEnabled(bool e) { enabled = e; }
    bool isEnabled() const { return enabled; }

private:
    std::vector<Ref<EventListener>> orderedListeners(EventListener::Type type, const std::string* customName);
    void dispatchTouchEvent(EventTouch& event);
    bool callListener(EventListener* l, Event& event);

    std::vector<Ref<EventListener>> listeners;  // in order of addition
    std::unordered_map<const Node*, int> perTarget;
    std::vector<Ref<EventListenerTouch>> claimers;  // listeners owning the current touch
    Touch currentTouch;
    bool touchDown = false;
    unsigned long long serial = 0;
    bool enabled = true;
    int dispatching = 0;
};

} // namespace platform
