/*
 * Implements the scene tree: transforms, inherited colour and opacity, child order, the enter and
 * exit hooks, and the walk that fills the render queue. A parent owns its children through Refs,
 * while the way back up is a raw pointer that must be cleared when they part. Actions, timers and
 * listeners live in the Director's services under the node's address, so entering resumes actions
 * and timers, exiting pauses them, and clean-up or destruction removes all three. Changes to the
 * tree or to a transform raise one process-wide flag.
 */
#include "platform/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/Action.h"
#include "platform/scene/ActionManager.h"
#include "platform/scene/Director.h"
#include "platform/scene/EventDispatcher.h"
#include "platform/scene/RenderQueue.h"
#include "platform/scene/Scheduler.h"

namespace platform {

namespace {
// Shared by all nodes and raised at each insertion, so among siblings of equal z the last added
// sorts last; a child removed and added again goes to the end of its z group.
unsigned long long nextArrival = 0;
constexpr float kPi = 3.14159265358979323846f;

bool frameChanged = true;

ActionManager* actions() { return Director::getInstance()->getActionManager(); }
Scheduler* scheduler() { return Director::getInstance()->getScheduler(); }
} // namespace

void markFrameChanged() { frameChanged = true; }

// Reading clears the flag, so a second call with no change in between returns false.
bool takeFrameChanged() {
    const bool changed = frameChanged;
    frameChanged = false;
    return changed;
}

Ref<Node> Node::create() { return makeRef<Node>(); }

Node::~Node() {
    // Whatever still refers to this node by address goes with it.
    if (Director* d = Director::getInstanceIfExists()) {
        d->getActionManager()->removeAllActionsFromTarget(this);
        if (hasTimers) d->getScheduler()->unscheduleAllForTarget(this);
        d->getEventDispatcher()->removeEventListenersForTarget(this);
    }
    // A child held elsewhere outlives this node; without the reset, its position, opacity and
    // world transform would be read through a dead pointer.
    for (auto& c : children) c->parent = nullptr;
}

bool Node::init() { return true; }

// --- transform ---

void Node::setPosition(Vec2 p) {
    position = p;
    usingNormalized = false;
    markFrameChanged();
}

Vec2 Node::getPosition() const {
    // Worked out at each read, so resizing the parent moves the child: (0.5, 1) in an 800 by 1280
    // parent is (400, 1280). Without a parent, the last fixed position is returned.
    if (usingNormalized && parent) {
        Size s = parent->getContentSize();
        return Vec2(normalizedPosition.x * s.width, normalizedPosition.y * s.height);
    }
    return position;
}

// Setting one axis ends normalized positioning for both; the other axis is frozen at its current
// value.
void Node::setPositionX(float x) { setPosition(Vec2(x, getPosition().y)); }
void Node::setPositionY(float y) { setPosition(Vec2(getPosition().x, y)); }

void Node::setNormalizedPosition(Vec2 n) {
    normalizedPosition = n;
    usingNormalized = true;
    markFrameChanged();
}

void Node::setAnchorPoint(Vec2 a) {
    anchorPoint = a;
    markFrameChanged();
}
Vec2 Node::getAnchorPointInPoints() const {
    return Vec2(anchorPoint.x * contentSize.width, anchorPoint.y * contentSize.height);
}
void Node::setContentSize(Size s) {
    contentSize = s;
    markFrameChanged();
}

AffineTransform Node::getNodeToParentTransform() const {
    // parent = translate(position) * rotate(clockwise) * scale * translate(-anchor in points)
    float rad = rotation * kPi / 180.0f;
    float cs = 1, sn = 0;
    if (rotation != 0) {
        cs = std::cos(rad);
        sn = std::sin(rad);
    }
    AffineTransform t;
    // With y up, a positive angle turns clockwise: at 90 degrees and scale 1, b is -1 and c is 1,
    // so a point at (1, 0) goes to (0, -1).
    t.a = cs * scaleX;
    t.b = -sn * scaleX;
    t.c = sn * scaleY;
    t.d = cs * scaleY;
    Vec2 ap = getAnchorPointInPoints();
    Vec2 p = getPosition();
    // Chosen so that the anchor lands exactly on the position. Unrotated, with x scale 2, width
    // 100, anchor 0.5 and position 300, tx is 300 - 2 * 50 = 200, and the node spans 200 to 400.
    t.tx = p.x - (t.a * ap.x + t.c * ap.y);
    t.ty = p.y - (t.b * ap.x + t.d * ap.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = parent; p; p = p->parent) t = p->getNodeToParentTransform() * t;
    return t;
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().apply(Rect(0, 0, contentSize.width, contentSize.height));
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}
Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}
Vec2 Node::convertToNodeSpaceAR(Vec2 worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

// --- appearance ---

uint8_t Node::getDisplayedOpacity() const {
    // The parent's flag decides, and the recursion climbs until an ancestor does not cascade.
    // Division truncates: 128 under a parent displayed at 128 gives 16384 / 255 = 64.
    if (parent && parent->cascadeOpacity)
        return uint8_t((unsigned(opacity) * parent->getDisplayedOpacity()) / 255u);
    return opacity;
}

Color3B Node::getDisplayedColor() const {
    if (parent && parent->cascadeColor) {
        Color3B p = parent->getDisplayedColor();
        return Color3B(uint8_t(unsigned(color.r) * p.r / 255u), uint8_t(unsigned(color.g) * p.g / 255u),
                       uint8_t(unsigned(color.b) * p.b / 255u));
    }
    return color;
}

// --- tree ---

void Node::setLocalZOrder(int z) {
    if (z == localZOrder) return;
    localZOrder = z;
    if (parent) parent->childrenDirty = true;
    markFrameChanged();
}

void Node::sortChildren() const {
    if (!childrenDirty) return;
    std::stable_sort(children.begin(), children.end(), [](const Ref<Node>& a, const Ref<Node>& b) {
        if (a->localZOrder != b->localZOrder) return a->localZOrder < b->localZOrder;
        return a->orderOfArrival < b->orderOfArrival;
    });
    childrenDirty = false;
}

// Sorting is put off until the order is needed, so many z changes cost one sort. The reference is
// to the live list: copy it before running code that may add or remove children.
const std::vector<Ref<Node>>& Node::getChildren() const {
    sortChildren();
    return children;
}

void Node::insertChild(Node* child, int localZ) {
    if (!child || child->parent || child == this) return;
    Ref<Node> hold(child);
    children.push_back(hold);
    child->parent = this;
    child->localZOrder = localZ;
    child->orderOfArrival = ++nextArrival;
    childrenDirty = true;
    markFrameChanged();
    // Under a running parent the child enters at once; otherwise its hooks wait for the parent's
    // own. A child that already has a parent was refused above and must be removed from it first.
    if (running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::addChild(Node* child) { insertChild(child, child ? child->localZOrder : 0); }
void Node::addChild(Node* child, int localZ) { insertChild(child, localZ); }
void Node::addChild(Node* child, int localZ, int t) {
    // Set before the insertion so that the child's onEnter can already see it.
    if (child) child->tag = t;
    insertChild(child, localZ);
}
void Node::addChild(Node* child, int localZ, const std::string& n) {
    if (child) child->name = n;
    insertChild(child, localZ);
}

Node* Node::getChildByName(const std::string& n) const {
    // Searches direct children in drawing order, so of two with the same name the one drawn first
    // is returned.
    for (auto& c : getChildren())
        if (c->name == n) return c.get();
    return nullptr;
}

Node* Node::getChildByTag(int t) const {
    for (auto& c : getChildren())
        if (c->tag == t) return c.get();
    return nullptr;
}

void Node::detachChild(size_t index, bool doCleanup) {
    Ref<Node> child = children[index];
    // The hooks run while the child is still attached, so they can reach the parent.
    if (running) child->onExit();
    // Without clean-up, actions and timers stay paused and listeners silent, and all carry on when
    // the node enters again.
    if (doCleanup) child->cleanup();
    // The hooks may have changed the list: find the child again.
    auto it = std::find(children.begin(), children.end(), child);
    if (it != children.end()) {
        child->parent = nullptr;
        children.erase(it);
        markFrameChanged();
    }
}

void Node::removeFromParent(bool doCleanup) {
    if (parent) parent->removeChild(this, doCleanup);
}

void Node::removeChild(Node* child, bool doCleanup) {
    if (!child) return;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child) {
            detachChild(i, doCleanup);
            return;
        }
}

void Node::removeChildByTag(int t, bool doCleanup) { removeChild(getChildByTag(t), doCleanup); }

void Node::removeAllChildren(bool doCleanup) {
    // Hooks may change the list, so a copy is walked. A child already removed by an earlier hook
    // is no longer found and is skipped; one added by a hook stays.
    std::vector<Ref<Node>> snapshot = children;
    for (auto& c : snapshot) removeChild(c.get(), doCleanup);
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    unscheduleUpdate();
    Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
    std::vector<Ref<Node>> snapshot = children;
    for (auto& c : snapshot) c->cleanup();
}

// --- lifecycle ---

void Node::onEnter() {
    running = true;
    actions()->resumeTarget(this);
    if (hasTimers) scheduler()->resumeTarget(this);
    std::vector<Ref<Node>> snapshot = children;
    // A child added to this node by a hook enters through insertChild, because running is already
    // true; the checks skip children that have left or already entered.
    for (auto& c : snapshot)
        if (c->parent == this && !c->running) c->onEnter();
}

void Node::onEnterTransitionDidFinish() {
    std::vector<Ref<Node>> snapshot = children;
    for (auto& c : snapshot)
        if (c->parent == this) c->onEnterTransitionDidFinish();
}

void Node::onExit() {
    std::vector<Ref<Node>> snapshot = children;
    // Children exit before this node stops running, the reverse of onEnter.
    for (auto& c : snapshot)
        if (c->parent == this && c->running) c->onExit();
    running = false;
    actions()->pauseTarget(this);
    if (hasTimers) scheduler()->pauseTarget(this);
}

// --- actions ---

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    actions()->addAction(action, this, !running);
    return action;
}
void Node::stopAllActions() { actions()->removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { actions()->removeAction(action); }
void Node::stopActionByTag(int t) { actions()->removeActionByTag(t, this); }
Action* Node::getActionByTag(int t) const { return actions()->getActionByTag(t, this); }
size_t Node::getNumberOfRunningActions() const { return actions()->getNumberOfRunningActionsInTarget(this); }

// --- timers ---

namespace {
// Keeps the node alive for the duration of its own callback.
Scheduler::Callback holding(Node* node, std::function<void(float)> cb) {
    // The node is captured as a raw pointer because a stored Ref would keep it alive as long as
    // the timer exists. The destructor unschedules, and the Ref taken per call lets a callback
    // remove its own node.
    return [node, cb = std::move(cb)](float dt) {
        Ref<Node> hold(node);
        cb(dt);
    };
}
} // namespace

void Node::scheduleOnce(std::function<void(float)> cb, float delay, const std::string& key) {
    schedule(std::move(cb), 0, 1, delay, key);
}

void Node::schedule(std::function<void(float)> cb, float interval, const std::string& key) {
    schedule(std::move(cb), interval, Scheduler::kForever, -1, key);
}

void Node::schedule(std::function<void(float)> cb, float interval, int times, float delay,
                    const std::string& key) {
    // The flag gates the other Scheduler calls. If it were not set here, onExit, cleanup and the
    // destructor would pass over this timer, which holds the node's bare address.
    hasTimers = true;
    scheduler()->schedule(holding(this, std::move(cb)), this, interval, times, delay, key, !running);
}

void Node::unschedule(const std::string& key) {
    if (hasTimers) scheduler()->unschedule(key, this);
}

void Node::unscheduleAllCallbacks() {
    if (hasTimers) scheduler()->unscheduleAllForTarget(this);
}

bool Node::isScheduled(const std::string& key) const {
    return hasTimers && scheduler()->isScheduled(key, this);
}

void Node::scheduleUpdate() {
    hasTimers = true;
    scheduler()->scheduleUpdate(holding(this, [this](float dt) { update(dt); }), this, !running);
}

void Node::unscheduleUpdate() {
    if (hasTimers) scheduler()->unscheduleUpdate(this);
}

// --- drawing ---

void Node::visit(RenderQueue& queue, const AffineTransform& parentWorld) {
    if (!visible) return;
    AffineTransform world = parentWorld * getNodeToParentTransform();
    sortChildren();
    size_t i = 0;
    // Children at z -1, 0 and 2 give the order -1, this node, 0, 2, so a child at 0 draws over its
    // parent. numberInDrawingOrder in the event dispatcher must keep the same order, or touches
    // would reach a node other than the one seen on top.
    for (; i < children.size() && children[i]->localZOrder < 0; ++i) children[i]->visit(queue, world);
    queue.addDraw(this, world);
    for (; i < children.size(); ++i) children[i]->visit(queue, world);
}

} // namespace platform
