#pragma once
// A vertical scrolling area: children go into an inner container of a given size, are clipped
// to the view, and follow the finger; released, they glide on (momentum) and spring back when
// pulled past either end. Starts showing the top of the content.
#include <deque>

#include "platform/ui/Widget.h"

namespace platform {

class ScrollView : public Widget {
public:
    static Ref<ScrollView> create();
    bool init() override;

    void setInnerContainerSize(Size size);  // never smaller than the view
    Size getInnerContainerSize() const;
    Node* getInnerContainer() const { return inner.get(); }
    // The inner container's bottom-left in the view's space (y from viewHeight - innerHeight at
    // the top of the content to 0 at its bottom).
    Vec2 getInnerContainerPosition() const;
    void setInnerContainerPosition(Vec2 position);

    void jumpToTop();
    void jumpToBottom();
    void scrollToBottom(float seconds);
    // 0 = top, 100 = bottom.
    bool isScrolling() const { return dragging || gliding || animating; }

    void setBounceEnabled(bool e) { bounce = e; }
    void setInertiaScrollEnabled(bool e) { inertia = e; }
    void setScrollBarEnabled(bool e);
    bool isClippingEnabled() const override { return true; }

    // Children go into the inner container.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZ) override;
    void addChild(Node* child, int localZ, int tag) override;
    void addChild(Node* child, int localZ, const std::string& name) override;
    void setContentSize(Size size) override;

    void visit(RenderQueue& queue, const AffineTransform& parentWorld) override;
    void update(float dt) override;
    void interceptTouchEvent(TouchPhase phase, Widget* sender, const Touch& touch) override;
    // The wheel moves the content by its dy at once, never past either end; taken whenever the
    // content is taller than the view.
    bool onWheel(Vec2 delta) override;

protected:
    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;

private:
    void beginDrag(const Touch& touch);
    void dragTo(const Touch& touch, Widget* sender);
    void finishDrag();
    void setInnerY(float y);
    void animateTo(float y, float seconds);
    float lowest() const;   // inner y showing the top of the content
    float highest() const;  // inner y showing its bottom
    void layoutBar();

    Ref<Node> inner;
    Ref<Node> bar;
    bool bounce = true, inertia = true, scrollBarEnabled = true;

    bool touching = false, dragging = false, gliding = false, animating = false;
    Vec2 touchStart;
    float innerStartY = 0;
    float velocity = 0;
    float clock = 0;
    std::deque<std::pair<float, float>> samples;  // (clock, inner y) of the last moments of a drag
    float animFrom = 0, animTo = 0, animTime = 0, animDuration = 0;
};

} // namespace platform
