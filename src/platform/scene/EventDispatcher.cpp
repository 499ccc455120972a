/*
 * Routes touch, key, wheel and custom events to registered listeners. The inject functions build
 * an event and pass it to dispatchEvent, which gets a fresh snapshot from orderedListeners and
 * offers the event to its entries in turn until one stops it. A touch differs after its began: the
 * later phases go to the claimers gathered then, not to a new snapshot. Callbacks may add, remove
 * or destroy things mid-walk, so snapshots hold Refs and callListener checks an entry again just
 * before its turn.
 */
#include "platform/scene/EventDispatcher.h"

#include <algorithm>

#include "platform/scene/Director.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace platform {

namespace {
// Numbers the running scene's nodes in drawing order (the order Node::visit draws them).
void numberInDrawingOrder(Node* node, unsigned int& counter) {
    // getChildren() sorts, so negative local z values lead the list. A node with leaf children at
    // z -1, 0 and 2 numbers the -1 child 1, itself 2, the 0 child 3 and the 2 child 4.
    const auto& kids = node->getChildren();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) numberInDrawingOrder(kids[i].get(), counter);
    node->eventOrder = ++counter;
    for (; i < kids.size(); ++i) numberInDrawingOrder(kids[i].get(), counter);
}
} // namespace

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    // The add functions refuse a registered listener, so one that is still held elsewhere is
    // marked free and can join another dispatcher.
    for (auto& l : listeners) l->registered = false;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // A second add is ignored until the listener is removed. The target is a raw pointer, so a
    // node must drop its listeners before it dies; Node's destructor does this.
    if (!listener || !node || listener->registered) return;
    listener->target = node;
    listener->fixedPriority = 0;
    listener->registered = true;
    listener->serial = ++serial;
    listeners.push_back(Ref<EventListener>(listener));
    ++perTarget[node];
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->registered) return;
    // Zero would land in the after band and sort ahead of 1; instead it joins the 1s, in order of
    // addition.
    if (priority == 0) priority = 1;
    listener->target = nullptr;
    listener->fixedPriority = priority;
    listener->registered = true;
    listener->serial = ++serial;
    listeners.push_back(Ref<EventListener>(listener));
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             std::function<void(EventCustom&)> callback) {
    Ref<EventListenerCustom> l = EventListenerCustom::create(eventName, std::move(callback));
    addEventListenerWithFixedPriority(l.get(), 1);
    return l.get();
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->registered) return;
    // The list may hold the last Ref; without this one, the erase could destroy the listener
    // before its target is cleared below.
    Ref<EventListener> hold(listener);
    // Snapshots already taken still contain this listener; callListener sees the flag and passes
    // over it.
    listener->registered = false;
    if (listener->target) {
        auto it = perTarget.find(listener->target);
        if (it != perTarget.end() && --it->second <= 0) perTarget.erase(it);
    }
    auto it = std::find(listeners.begin(), listeners.end(), hold);
    if (it != listeners.end()) listeners.erase(it);
    listener->target = nullptr;
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node) return;
    // The count spares nodes without listeners a scan of the whole list. Matches are collected
    // first because removeEventListener erases from the list being walked.
    if (perTarget.count(node)) {
        std::vector<Ref<EventListener>> doomed;
        for (auto& l : listeners)
            if (l->target == node) doomed.push_back(l);
        for (auto& l : doomed) removeEventListener(l.get());
    }
    if (recursive)
        for (auto& c : node->getChildren()) removeEventListenersForTarget(c.get(), true);
}

size_t EventDispatcher::getListenerCount() const { return listeners.size(); }

size_t EventDispatcher::getListenerCountForTarget(const Node* node) const {
    auto it = perTarget.find(node);
    return it == perTarget.end() ? 0 : size_t(it->second);
}

// Fixed priorities 5, -2 and 1 with one scene-graph listener come out as -2, the scene-graph one,
// 1, 5. The result is a copy holding Refs, so callbacks may change the list during a walk.
// customName is passed for custom events alone, which keeps the cast below valid.
std::vector<Ref<EventListener>> EventDispatcher::orderedListeners(EventListener::Type type,
                                                                  const std::string* customName) {
    std::vector<Ref<EventListener>> before, graph, after;
    for (auto& l : listeners) {
        if (l->getType() != type) continue;
        if (customName && static_cast<EventListenerCustom*>(l.get())->getEventName() != *customName) continue;
        if (l->target) {
            if (l->target->isRunning()) graph.push_back(l);
        } else if (l->fixedPriority < 0) {
            before.push_back(l);
        } else {
            after.push_back(l);
        }
    }
    auto byPriority = [](const Ref<EventListener>& a, const Ref<EventListener>& b) {
        return a->fixedPriority < b->fixedPriority;
    };
    std::stable_sort(before.begin(), before.end(), byPriority);
    std::stable_sort(after.begin(), after.end(), byPriority);
    if (!graph.empty()) {
        unsigned int counter = 0;
        // Numbered afresh for each walk that has scene-graph listeners, so nodes added or
        // reordered since the last event take their present place.
        if (Scene* scene = Director::getInstance()->getRunningScene()) numberInDrawingOrder(scene, counter);
        // Topmost first: higher global z, then later in drawing order; ties by arrival.
        std::stable_sort(graph.begin(), graph.end(), [](const Ref<EventListener>& a, const Ref<EventListener>& b) {
            float za = a->target->getGlobalZOrder(), zb = b->target->getGlobalZOrder();
            if (za != zb) return za > zb;
            return a->target->eventOrder > b->target->eventOrder;
        });
    }
    before.insert(before.end(), graph.begin(), graph.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

bool EventDispatcher::callListener(EventListener* l, Event& event) {
    // Skip what was removed, disabled, or left the running scene since the walk began.
    if (!l->registered || !l->enabled) return false;
    if (l->target && !l->target->isRunning()) return false;
    event.currentTarget = l->target;
    return true;
}

void EventDispatcher::dispatchEvent(Event& event) {
    // A disabled dispatcher drops the event instead of queueing it. dispatchTouch has updated its
    // touch state by then, and the claimers stay as they were.
    if (!enabled) return;
    if (event.getType() == Event::Type::Touch) {
        dispatchTouchEvent(static_cast<EventTouch&>(event));
        return;
    }
    ++dispatching;
    if (event.getType() == Event::Type::Keyboard) {
        auto& ke = static_cast<EventKeyboard&>(event);
        for (auto& l : orderedListeners(EventListener::Type::Keyboard, nullptr)) {
            if (!callListener(l.get(), event)) continue;
            auto* kl = static_cast<EventListenerKeyboard*>(l.get());
            // The callback may remove the node from the tree; this Ref keeps it alive until the
            // call returns. The snapshot does the same for the listener and the function being
            // run.
            Ref<Node> hold(kl->target);
            auto& fn = ke.isPressed() ? kl->onKeyPressed : kl->onKeyReleased;
            if (fn) fn(ke.getKeyCode(), event);
            if (event.isStopped()) break;
        }
    } else if (event.getType() == Event::Type::Scroll) {
        auto& se = static_cast<EventScroll&>(event);
        for (auto& l : orderedListeners(EventListener::Type::Scroll, nullptr)) {
            if (!callListener(l.get(), event)) continue;
            auto* sl = static_cast<EventListenerScroll*>(l.get());
            Ref<Node> hold(sl->target);
            if (sl->onScroll) sl->onScroll(se, event);
            if (event.isStopped()) break;
        }
    } else {
        auto& ce = static_cast<EventCustom&>(event);
        for (auto& l : orderedListeners(EventListener::Type::Custom, &ce.getEventName())) {
            if (!callListener(l.get(), event)) continue;
            auto* cl = static_cast<EventListenerCustom*>(l.get());
            Ref<Node> hold(cl->target);
            if (cl->onEvent) cl->onEvent(ce);
            if (event.isStopped()) break;
        }
    }
    --dispatching;
}

void EventDispatcher::dispatchTouchEvent(EventTouch& event) {
    ++dispatching;
    const Touch& touch = event.getTouch();
    if (event.getPhase() == TouchPhase::Began) {
        claimers.clear();
        for (auto& l : orderedListeners(EventListener::Type::Touch, nullptr)) {
            if (!callListener(l.get(), event)) continue;
            Ref<EventListenerTouch> tl(static_cast<EventListenerTouch*>(l.get()));
            Ref<Node> hold(tl->target);
            bool claimed = tl->onTouchBegan ? tl->onTouchBegan(touch, event) : false;
            // A listener removed during its own began callback does not become an owner, even when
            // it returned true.
            if (claimed && tl->registered) {
                claimers.push_back(tl);
                // Without swallowing the walk goes on, so several listeners can own one touch.
                if (tl->isSwallowTouches()) break;
            }
            if (event.isStopped()) break;
        }
    } else {
        // Only the listeners that claimed the began hear the rest of the touch.
        std::vector<Ref<EventListenerTouch>> owners = claimers;
        // Cleared before the callbacks run, so a new touch begun from inside one keeps the
        // claimers it gathers; the loop below works on the copy.
        if (event.getPhase() != TouchPhase::Moved) claimers.clear();
        for (auto& tl : owners) {
            if (!callListener(tl.get(), event)) continue;
            Ref<Node> hold(tl->target);
            auto& fn = event.getPhase() == TouchPhase::Moved   ? tl->onTouchMoved
                       : event.getPhase() == TouchPhase::Ended ? tl->onTouchEnded
                                                               : tl->onTouchCancelled;
            if (fn) fn(touch, event);
            if (event.isStopped()) break;
        }
    }
    --dispatching;
}

void EventDispatcher::dispatchTouch(TouchPhase phase, Vec2 designPoint) {
    if (phase == TouchPhase::Began) {
        currentTouch = Touch();
        currentTouch.location = currentTouch.previousLocation = currentTouch.startLocation = designPoint;
        touchDown = true;
    } else {
        if (!touchDown) return;  // a move or end with no began: nothing owns it
        // A began at (100, 200), then moves to (110, 200) and (130, 200), leave previousLocation
        // at (110, 200) and startLocation still at (100, 200).
        currentTouch.previousLocation = currentTouch.location;
        currentTouch.location = designPoint;
        if (phase != TouchPhase::Moved) touchDown = false;
    }
    EventTouch e(phase, currentTouch);
    dispatchEvent(e);
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    EventKeyboard e(key, pressed);
    dispatchEvent(e);
}

void EventDispatcher::dispatchScroll(Vec2 designPoint, Vec2 delta) {
    EventScroll e(designPoint, delta);
    dispatchEvent(e);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, const std::string& payload) {
    EventCustom e(eventName, payload);
    dispatchEvent(e);
}

} // namespace platform
