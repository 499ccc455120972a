#pragma once
// Horizontal pages of the view's size side by side. A swipe past a fraction of the width turns
// to the next or previous page; a shorter drag springs back. Pages outside the view are clipped.
#include <functional>
#include <vector>

#include "platform/ui/Widget.h"

namespace platform {

class PageView : public Widget {
public:
    static Ref<PageView> create();
    bool init() override;

    // A page takes the view's size and its place in the row.
    void addPage(Node* page);
    void insertPage(Node* page, int index);
    const std::vector<Ref<Node>>& getPages() const { return pages; }
    size_t getPageCount() const { return pages.size(); }

    int getCurrentPageIndex() const { return currentIndex; }
    // Shows the page at once.
    void setCurrentPageIndex(int index);
    // Slides to the page over the given time.
    void scrollToPage(int index, float seconds = 0.3f);
    bool isScrolling() const { return dragging || animating; }

    // Called when the current page index changes.
    void setPageChangedCallback(std::function<void(PageView*)> cb) { pageChanged = std::move(cb); }

    bool isClippingEnabled() const override { return true; }
    void setContentSize(Size size) override;
    void visit(RenderQueue& queue, const AffineTransform& parentWorld) override;
    void update(float dt) override;
    void interceptTouchEvent(TouchPhase phase, Widget* sender, const Touch& touch) override;
    // A turn of the wheel (sideways if it has one, else down or up) slides to the next or the
    // previous page; turns during the slide are taken and ignored.
    bool onWheel(Vec2 delta) override;

protected:
    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;

private:
    void layoutPages();
    void beginDrag(const Touch& touch);
    void dragTo(const Touch& touch, Widget* sender);
    void finishDrag(const Touch& touch);
    void setIndex(int index);
    float offsetFor(int index) const;

    Ref<Node> row;
    std::vector<Ref<Node>> pages;
    int currentIndex = -1;
    std::function<void(PageView*)> pageChanged;

    bool touching = false, dragging = false, animating = false;
    Vec2 touchStart;
    float rowStartX = 0;
    float animFrom = 0, animTo = 0, animTime = 0, animDuration = 0;
};

} // namespace platform
