/*
 * Moves an inner container vertically behind a clip, its y running from lowest() with the top
 * showing to highest() with the bottom showing. Position changes go through setInnerY, which also
 * updates the bar. A drag collects timed samples; finishDrag turns them into a glide velocity, or
 * starts a spring back if the content was pulled past an end. update() then advances the animation
 * or the glide, the animation coming first when both flags are set.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Renderer.h"
#include "platform/scene/RenderQueue.h"

namespace platform {

namespace {

// A finger must travel this far (design units) before a press becomes a scroll.
constexpr float kDragThreshold = 10;
// Past either end the content follows the finger at half speed.
constexpr float kOverscrollResistance = 0.5f;
// Momentum decays as exp(-kFriction * t); below kStopSpeed it stops.
constexpr float kFriction = 3.0f;
constexpr float kStopSpeed = 20;
constexpr float kBounceSeconds = 0.3f;
constexpr float kBarWidth = 6, kBarMargin = 4;

// Fills its own content size with the node's colour and opacity; layoutBar() decides that size and
// the place.
class ScrollBar : public Node {
public:
    void draw(Renderer& renderer, const DrawCommand& cmd) override {
        renderer.drawSolidRect(cmd.world, Rect(Vec2(), getContentSize()), Color4B(cmd.color, cmd.opacity));
    }
};

float easeOut(float t) { return 1 - (1 - t) * (1 - t) * (1 - t); }

} // namespace

Ref<ScrollView> ScrollView::create() { return makeRef<ScrollView>(); }

bool ScrollView::init() {
    if (!Widget::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    inner = Node::create();
    // Node::addChild is named explicitly because this class's own addChild() would put the
    // container into itself. The same holds for the bar below, whose z of 1000 draws it over the
    // content.
    Node::addChild(inner.get());
    bar = Ref<Node>(new ScrollBar());
    bar->setColor(Color3B(128, 128, 128));
    bar->setOpacity(160);
    bar->setName("scroll-bar");
    Node::addChild(bar.get(), 1000);
    setTouchEnabled(true);
    scheduleUpdate();
    layoutBar();
    return true;
}

// The addChild() overloads use inner unchecked, so init() must have run first.
void ScrollView::addChild(Node* child) { inner->addChild(child); }
void ScrollView::addChild(Node* child, int z) { inner->addChild(child, z); }
void ScrollView::addChild(Node* child, int z, int tag) { inner->addChild(child, z, tag); }
void ScrollView::addChild(Node* child, int z, const std::string& name) { inner->addChild(child, z, name); }

void ScrollView::setContentSize(Size size) {
    Widget::setContentSize(size);
    if (!inner) return;
    // Setting the same inner size again raises it to the new view size where needed. It also jumps
    // to the top, so a resize loses the scroll position.
    setInnerContainerSize(inner->getContentSize());
}

void ScrollView::setInnerContainerSize(Size size) {
    Size view = getContentSize();
    // Being at least as large as the view keeps lowest() from rising above highest().
    inner->setContentSize(Size(std::max(size.width, view.width), std::max(size.height, view.height)));
    jumpToTop();
}

Size ScrollView::getInnerContainerSize() const { return inner->getContentSize(); }

Vec2 ScrollView::getInnerContainerPosition() const { return inner->getPosition(); }

// Only y counts, since setInnerY() holds x at 0. The value is not clamped, and any running glide
// or animation ends so that update() does not move the content away again.
void ScrollView::setInnerContainerPosition(Vec2 p) {
    animating = gliding = false;
    setInnerY(p.y);
}

// For a view 300 high and content 1000 high this is -700, which brings the top edges of both
// together.
float ScrollView::lowest() const { return getContentSize().height - inner->getContentSize().height; }
float ScrollView::highest() const { return 0; }

void ScrollView::setInnerY(float y) {
    inner->setPosition(0, y);
    layoutBar();
}

void ScrollView::jumpToTop() { setInnerContainerPosition(Vec2(0, lowest())); }
void ScrollView::jumpToBottom() { setInnerContainerPosition(Vec2(0, highest())); }
void ScrollView::scrollToBottom(float seconds) { animateTo(highest(), seconds); }

void ScrollView::animateTo(float y, float seconds) {
    gliding = false;
    if (seconds <= 0) {
        animating = false;
        setInnerY(y);
        return;
    }
    animating = true;
    // The start is read from the present position, so a spring back begins exactly where the
    // finger let go.
    animFrom = inner->getPositionY();
    animTo = y;
    animTime = 0;
    animDuration = seconds;
}

void ScrollView::setScrollBarEnabled(bool e) {
    scrollBarEnabled = e;
    layoutBar();
}

void ScrollView::layoutBar() {
    if (!bar) return;
    const Size view = getContentSize();
    const float innerH = inner->getContentSize().height;
    // The half unit of tolerance keeps the bar hidden when the heights differ only by rounding.
    const bool show = scrollBarEnabled && innerH > view.height + 0.5f && view.height > 0;
    bar->setVisible(show);
    if (!show) return;
    // The bar's share of the view equals the view's share of the content: 300 of 1000 gives 90.
    // The minimum of 20 keeps it visible for very long content.
    const float h = std::max(20.0f, view.height * view.height / innerH);
    const float range = highest() - lowest();
    const float f = range > 0 ? (inner->getPositionY() - lowest()) / range : 0;  // 0 top, 1 bottom
    // y grows upwards, so f = 0 puts the bar at the top: with a view of 300 and a bar of 90, y is
    // 210 there and 0 at the bottom. Clamping f keeps the bar inside the view while the content is
    // pulled past an end.
    const float y = (view.height - h) * (1 - std::min(1.0f, std::max(0.0f, f)));
    bar->setContentSize(Size(kBarWidth, h));
    bar->setPosition(view.width - kBarWidth - kBarMargin, y);
}

void ScrollView::visit(RenderQueue& queue, const AffineTransform& parentWorld) {
    if (!isVisible()) return;
    AffineTransform world = parentWorld * getNodeToParentTransform();
    queue.pushClip(this, world.apply(Rect(Vec2(), getContentSize())));
    Widget::visit(queue, parentWorld);
    queue.popClip(this);
}

void ScrollView::beginDrag(const Touch& touch) {
    touching = true;
    dragging = false;
    // Touching the view stops moving content at once, even if no drag follows.
    gliding = animating = false;
    touchStart = touch.getLocation();
    innerStartY = inner->getPositionY();
    samples.clear();
    samples.emplace_back(clock, innerStartY);
}

void ScrollView::dragTo(const Touch& touch, Widget* sender) {
    if (!touching) return;
    const float dy = touch.getLocation().y - touchStart.y;
    if (!dragging) {
        // Until the threshold is reached the press still belongs to the child; after that the
        // child is cancelled and does not click.
        if (std::fabs(dy) < kDragThreshold) return;
        dragging = true;
        if (sender && sender != this) sender->cancelTouch();
    }
    float y = innerStartY + dy;
    // With bounce on, a pull of 40 past the end shows as 20; with it off the content stops at the
    // end.
    if (y > highest()) y = bounce ? highest() + (y - highest()) * kOverscrollResistance : highest();
    if (y < lowest()) y = bounce ? lowest() - (lowest() - y) * kOverscrollResistance : lowest();
    setInnerY(y);
    // Samples older than 0.1 seconds are dropped while more than two remain, so the release speed
    // reflects the last movement and not the whole drag.
    samples.emplace_back(clock, y);
    while (samples.size() > 2 && clock - samples.front().first > 0.1f) samples.pop_front();
}

void ScrollView::finishDrag() {
    if (!touching) return;
    touching = false;
    if (!dragging) return;
    dragging = false;
    const float y = inner->getPositionY();
    if (y > highest() || y < lowest()) {
        animateTo(y > highest() ? highest() : lowest(), kBounceSeconds);
        return;
    }
    // The clock advances only in update(), so a drag within one frame has a span of 0 and gets no
    // velocity. A move of 60 in 0.1 seconds gives 600 units per second.
    const float span = samples.empty() ? 0 : clock - samples.front().first;
    velocity = span > 0 ? (y - samples.front().second) / span : 0;
    gliding = inertia && std::fabs(velocity) > kStopSpeed;
}

void ScrollView::update(float dt) {
    // The clock runs even when nothing moves, because dragTo() stamps its samples with it.
    clock += dt;
    if (animating) {
        animTime += dt;
        float t = animDuration > 0 ? std::min(1.0f, animTime / animDuration) : 1;
        setInnerY(animFrom + (animTo - animFrom) * easeOut(t));
        if (t >= 1) animating = false;
        return;
    }
    if (!gliding) return;
    float y = inner->getPositionY() + velocity * dt;
    // The exponential gives the same slowdown however the time is split into frames. A release at
    // 600 units per second glides roughly 190 units before it falls below the stop speed.
    velocity *= std::exp(-kFriction * dt);
    if (y > highest() || y < lowest()) {
        const float edge = y > highest() ? highest() : lowest();
        if (!bounce) {
            gliding = false;
            setInnerY(edge);
            return;
        }
        // Run a little past the end, then spring back.
        gliding = false;
        setInnerY(y);
        animateTo(edge, kBounceSeconds);
        return;
    }
    setInnerY(y);
    if (std::fabs(velocity) < kStopSpeed) gliding = false;
}

bool ScrollView::onTouchBegan(const Touch& touch) {
    // A touch the base class refuses must not start a drag.
    if (!Widget::onTouchBegan(touch)) return false;
    beginDrag(touch);
    return true;
}

void ScrollView::onTouchMoved(const Touch& touch) {
    Widget::onTouchMoved(touch);
    dragTo(touch, nullptr);
}

void ScrollView::onTouchEnded(const Touch& touch) {
    Widget::onTouchEnded(touch);
    finishDrag();
}

void ScrollView::onTouchCancelled(const Touch& touch) {
    Widget::onTouchCancelled(touch);
    finishDrag();
}

bool ScrollView::onWheel(Vec2 delta) {
    // Content that fits leaves the wheel to an ancestor. Taller content takes it even at an end,
    // so an outer scroller does not start moving there.
    if (lowest() >= highest()) return false;
    if (touching) return true;  // the finger holds the content
    animating = gliding = false;
    setInnerY(std::min(highest(), std::max(lowest(), inner->getPositionY() + delta.y)));
    return true;
}

// Touches on a child arrive here with that child as sender, which lets dragTo() cancel it when
// scrolling starts.
void ScrollView::interceptTouchEvent(TouchPhase phase, Widget* sender, const Touch& touch) {
    switch (phase) {
    case TouchPhase::Began: beginDrag(touch); break;
    case TouchPhase::Moved: dragTo(touch, sender); break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: finishDrag(); break;
    }
}

} // namespace platform
