#pragma once
// The scene-graph node: a transform, colour and opacity, children held by Ref, lifecycle hooks,
// and thin wrappers over the Director's ActionManager, Scheduler and EventDispatcher.
//
// Coordinates: y up; position is where the anchor point sits in the parent's space; rotation in
// degrees, clockwise positive. A parent holds its children; removing a child with clean-up stops
// its actions, timers and event listeners, recursively.
//
// Actions and timers of a node run only while it is in the running scene: they are paused until
// onEnter() and again after onExit() (a screen covered by a pushed screen is frozen), and die at
// clean-up. Subclasses overriding onEnter/onEnterTransitionDidFinish/onExit must call the base.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Color.h"
#include "platform/base/Geometry.h"
#include "platform/base/Ref.h"

namespace platform {

class Action;
class Renderer;
class RenderQueue;
struct DrawCommand;

// Set by every change a frame would draw differently (a node's place, look or tree, a label's
// text, a sprite's frame); the Director takes it when it decides whether to draw. Game thread only.
void markFrameChanged();
bool takeFrameChanged();

class Node : public RefCounted {
public:
    static Ref<Node> create();
    ~Node() override;
    virtual bool init();

    // --- transform ---
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    Vec2 getPosition() const;             // the normalised position resolved, when one is set
    float getPositionX() const { return getPosition().x; }
    float getPositionY() const { return getPosition().y; }
    void setPositionX(float x);
    void setPositionY(float y);
    // Position as a fraction of the parent's content size; follows the parent's size.
    void setNormalizedPosition(Vec2 n);
    Vec2 getNormalizedPosition() const { return normalizedPosition; }

    virtual void setAnchorPoint(Vec2 a);
    Vec2 getAnchorPoint() const { return anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(Size s);
    Size getContentSize() const { return contentSize; }

    void setScale(float s) { setScaleX(s); setScaleY(s); }
    void setScale(float sx, float sy) { setScaleX(sx); setScaleY(sy); }
    virtual void setScaleX(float s) { scaleX = s; markFrameChanged(); }
    virtual void setScaleY(float s) { scaleY = s; markFrameChanged(); }
    float getScale() const { return scaleX; }  // scaleX; use the pair when they differ
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    void setRotation(float degrees) { rotation = degrees; markFrameChanged(); }
    float getRotation() const { return rotation; }

    Rect getBoundingBox() const;                       // in the parent's space
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;   // world = the scene's (design) space
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    // The point relative to the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(Vec2 worldPoint) const;

    // --- appearance ---
    virtual void setVisible(bool v) { visible = v; markFrameChanged(); }
    bool isVisible() const { return visible; }
    virtual void setOpacity(uint8_t o) { opacity = o; markFrameChanged(); }
    uint8_t getOpacity() const { return opacity; }
    uint8_t getDisplayedOpacity() const;   // own x parent's displayed, when the parent cascades
    virtual void setColor(Color3B c) { color = c; markFrameChanged(); }
    Color3B getColor() const { return color; }
    Color3B getDisplayedColor() const;     // own x parent's displayed, when the parent cascades
    // Cascading: this node's children multiply their own opacity/colour by this node's displayed one.
    void setCascadeOpacityEnabled(bool e) { cascadeOpacity = e; }
    void setCascadeColorEnabled(bool e) { cascadeColor = e; }

    // --- identity and order ---
    void setName(const std::string& n) { name = n; }
    const std::string& getName() const { return name; }
    void setTag(int t) { tag = t; }
    int getTag() const { return tag; }
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder; }
    void setGlobalZOrder(float z) { globalZOrder = z; markFrameChanged(); }
    float getGlobalZOrder() const { return globalZOrder; }

    // --- tree ---
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZ);
    virtual void addChild(Node* child, int localZ, int tag);
    virtual void addChild(Node* child, int localZ, const std::string& name);
    Node* getChildByName(const std::string& name) const;  // direct children only
    Node* getChildByTag(int tag) const;                   // direct children only
    // In drawing order: local z, then arrival order for equal z.
    const std::vector<Ref<Node>>& getChildren() const;
    size_t getChildrenCount() const { return children.size(); }
    Node* getParent() const { return parent; }
    void removeFromParent(bool cleanup = true);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren(bool cleanup = true);
    // Stops actions, timers and listeners of this node and its subtree.
    virtual void cleanup();

    // --- lifecycle ---
    virtual void onEnter();                    // entered the running scene
    virtual void onEnterTransitionDidFinish(); // finished appearing
    virtual void onExit();                     // left the running scene
    bool isRunning() const { return running; }

    // --- actions (the Director's ActionManager) ---
    Action* runAction(Action* action);         // returns the action, running on this node
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- timers (the Director's Scheduler, this node as target; the node is kept alive during
    //     its callback). Scheduling a key again replaces the old timer. ---
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    // Calls every `interval` seconds (0 = every frame), `times` calls in all (-1 = forever);
    // the first call comes after `delay` when delay >= 0, else after one interval.
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void schedule(std::function<void(float)> callback, float interval, int times, float delay,
                  const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;
    // Per-frame update(dt) while running, after timers of the frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) {}

    // --- drawing ---
    // Fills the queue in drawing order: children with local z < 0, then this node, then the
    // rest; an invisible node skips its subtree. Override to push/pop a clip around children.
    virtual void visit(RenderQueue& queue, const AffineTransform& parentWorld);
    // Called by the renderer for this node's Draw command; default draws nothing.
    virtual void draw(Renderer& renderer, const DrawCommand& cmd) {}

    // Internal: position in drawing order of the last event-dispatch walk.
    unsigned int eventOrder = 0;

    Node() = default;  // prefer create(); a subclass's create() is usually makeRef<T>()

protected:
    void sortChildren() const;

private:
    void insertChild(Node* child, int localZ);
    void detachChild(size_t index, bool cleanup);

    Vec2 position;
    Vec2 normalizedPosition;
    bool usingNormalized = false;
    Vec2 anchorPoint;
    Size contentSize;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;
    bool visible = true;
    uint8_t opacity = 255;
    Color3B color;
    bool cascadeOpacity = false, cascadeColor = false;
    std::string name;
    int tag = -1;
    int localZOrder = 0;
    float globalZOrder = 0;
    unsigned long long orderOfArrival = 0;
    Node* parent = nullptr;
    mutable std::vector<Ref<Node>> children;
    mutable bool childrenDirty = false;
    bool running = false;
    bool hasTimers = false;

    friend class Director;
};

} // namespace platform
