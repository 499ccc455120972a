/*
 * Places the pages side by side in one row node and shows page i by moving that row to x = -i *
 * width. Touches come either straight through the onTouch handlers or from a child widget through
 * interceptTouchEvent, and both paths feed beginDrag, dragTo and finishDrag. A finished drag hands
 * over to scrollToPage, whose slide update() advances frame by frame. The current index, and with
 * it the callback, changes when a slide starts, not when it ends.
 */
#include "platform/ui/PageView.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/RenderQueue.h"

namespace platform {

namespace {
constexpr float kDragThreshold = 10;
// A drag longer than this fraction of the width turns the page.
constexpr float kTurnFraction = 0.15f;
constexpr float kOverscrollResistance = 0.5f;
float easeOut(float t) { return 1 - (1 - t) * (1 - t) * (1 - t); }
} // namespace

Ref<PageView> PageView::create() { return makeRef<PageView>(); }

bool PageView::init() {
    if (!Widget::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    row = Node::create();
    Node::addChild(row.get());
    setTouchEnabled(true);
    scheduleUpdate();
    return true;
}

// With a width of 400, page 2 lies at x = 800 inside the row, so the row has to stand at -800 to
// show it.
float PageView::offsetFor(int index) const { return -float(index) * getContentSize().width; }

void PageView::layoutPages() {
    const Size s = getContentSize();
    row->setContentSize(Size(s.width * float(pages.size()), s.height));
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i]->setAnchorPoint(Vec2(0, 0));
        pages[i]->setContentSize(s);
        pages[i]->setPosition(s.width * float(i), 0);
    }
    // A row that is being dragged or is sliding keeps its place. The max() covers the index -1 of
    // a view without pages.
    if (!animating && !dragging) row->setPosition(offsetFor(std::max(0, currentIndex)), 0);
}

void PageView::setContentSize(Size size) {
    Widget::setContentSize(size);
    // row is null until init() has created it; a size set before that reaches only the base class.
    if (row) layoutPages();
}

void PageView::addPage(Node* page) { insertPage(page, int(pages.size())); }

void PageView::insertPage(Node* page, int index) {
    if (!page) return;
    index = std::max(0, std::min(index, int(pages.size())));
    pages.insert(pages.begin() + index, Ref<Node>(page));
    row->addChild(page);
    // The first page becomes current here, so the callback runs before layoutPages() has placed
    // it. Later inserts at or before the current page raise the index without a callback, as the
    // same page stays current: with page 1 current, an insert at 0 makes it 2.
    if (currentIndex < 0) setIndex(0);
    else if (index <= currentIndex && pages.size() > 1) currentIndex++;
    layoutPages();
}

void PageView::setIndex(int index) {
    // An unchanged index gives no callback, so a short drag that springs back stays silent.
    if (index == currentIndex) return;
    currentIndex = index;
    if (pageChanged) pageChanged(this);
}

void PageView::setCurrentPageIndex(int index) {
    if (pages.empty()) return;
    index = std::max(0, std::min(index, int(pages.size()) - 1));
    animating = false;
    setIndex(index);
    row->setPosition(offsetFor(index), 0);
}

bool PageView::onWheel(Vec2 delta) {
    // Refusing the turn lets Widget::hearWheel() offer it to the next widget up.
    if (pages.size() < 2) return false;
    const float amount = delta.x != 0 ? delta.x : delta.y;
    if (!dragging && !animating && amount != 0) scrollToPage(currentIndex + (amount > 0 ? 1 : -1));
    return true;
}

void PageView::scrollToPage(int index, float seconds) {
    if (pages.empty()) return;
    index = std::max(0, std::min(index, int(pages.size()) - 1));
    setIndex(index);
    if (seconds <= 0) {
        animating = false;
        row->setPosition(offsetFor(index), 0);
        return;
    }
    animating = true;
    // Starting from where the row stands now lets a slide take over from a drag or another slide
    // without a jump.
    animFrom = row->getPositionX();
    animTo = offsetFor(index);
    animTime = 0;
    animDuration = seconds;
}

void PageView::update(float dt) {
    if (!animating) return;
    animTime += dt;
    float t = std::min(1.0f, animTime / animDuration);
    row->setPosition(animFrom + (animTo - animFrom) * easeOut(t), 0);
    if (t >= 1) animating = false;
}

void PageView::visit(RenderQueue& queue, const AffineTransform& parentWorld) {
    // Returning before pushClip() keeps pushes and pops paired; the subtree is queued between the
    // two.
    if (!isVisible()) return;
    AffineTransform world = parentWorld * getNodeToParentTransform();
    queue.pushClip(this, world.apply(Rect(Vec2(), getContentSize())));
    Widget::visit(queue, parentWorld);
    queue.popClip(this);
}

void PageView::beginDrag(const Touch& touch) {
    touching = true;
    dragging = false;
    touchStart = touch.getLocation();
    rowStartX = row->getPositionX();
}

void PageView::dragTo(const Touch& touch, Widget* sender) {
    if (!touching || pages.empty()) return;
    const float dx = touch.getLocation().x - touchStart.x;
    if (!dragging) {
        if (std::fabs(dx) < kDragThreshold) return;
        dragging = true;
        animating = false;
        // The pressed child loses its touch once the drag begins, so lifting the finger does not
        // click it.
        if (sender && sender != this) sender->cancelTouch();
    }
    float x = rowStartX + dx;
    const float first = offsetFor(0), last = offsetFor(int(pages.size()) - 1);
    // Beyond the first or last page the row follows at half speed: 40 units too far show as 20.
    if (x > first) x = first + (x - first) * kOverscrollResistance;
    if (x < last) x = last - (last - x) * kOverscrollResistance;
    row->setPosition(x, 0);
}

void PageView::finishDrag(const Touch& touch) {
    if (!touching) return;
    touching = false;
    if (!dragging) return;
    dragging = false;
    const float dx = touch.getLocation().x - touchStart.x;
    const float w = getContentSize().width;
    int target = currentIndex;
    // At a width of 400 the limit is 60: a drag of -70 goes to the next page, one of -50 slides
    // back to the current one. scrollToPage() clamps a target before the first or after the last
    // page.
    if (dx < -w * kTurnFraction) target = currentIndex + 1;
    else if (dx > w * kTurnFraction) target = currentIndex - 1;
    scrollToPage(target, 0.3f);
}

bool PageView::onTouchBegan(const Touch& touch) {
    if (!Widget::onTouchBegan(touch)) return false;
    beginDrag(touch);
    return true;
}

void PageView::onTouchMoved(const Touch& touch) {
    Widget::onTouchMoved(touch);
    dragTo(touch, nullptr);
}

void PageView::onTouchEnded(const Touch& touch) {
    Widget::onTouchEnded(touch);
    finishDrag(touch);
}

void PageView::onTouchCancelled(const Touch& touch) {
    Widget::onTouchCancelled(touch);
    finishDrag(touch);
}

// Hears touches that landed on a child widget. They are used here and, unlike in the base version,
// not handed further up.
void PageView::interceptTouchEvent(TouchPhase phase, Widget* sender, const Touch& touch) {
    switch (phase) {
    case TouchPhase::Began: beginDrag(touch); break;
    case TouchPhase::Moved: dragTo(touch, sender); break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: finishDrag(touch); break;
    }
}

} // namespace platform
