/*
 * Builds one row of swipeable text pages with an arrow on either side inside a popup, and moves it
 * a page at a time on arrow clicks. The constructor hands all its nodes to the popup and keeps
 * only a raw pointer to the page view, so the object must not be used once the popup's children
 * are gone. The popup offers clicked button names to handleArrow and reads the choice with
 * currentPage. A page-changed callback keeps the arrows' faintness in step with the page.
 */
#include "menus/OptionPager.h"

#include <algorithm>

#include "app/services/SoundManager.h"
#include "platform/ui/PageView.h"
#include "ui/CButton.h"
#include "ui/CLabel.h"
#include "ui/CPopup.h"
#include "ui/Fonts.h"

using namespace platform;

namespace {

const Size kPagerSize(300, 100);
// An arrow with no page beyond it, on the first or the last page, is drawn faint.
constexpr unsigned char kSpentArrowOpacity = 70;

// With a single page both tests hold and both arrows are faint; with three pages, page 1 leaves
// both at full opacity. An arrow is null when its button could not be created.
void showSpentArrows(const PageView& view, Node* previous, Node* next) {
    const int page = view.getCurrentPageIndex(), last = static_cast<int>(view.getPageCount()) - 1;
    if (previous) previous->setOpacity(page <= 0 ? kSpentArrowOpacity : 255);
    if (next) next->setOpacity(page >= last ? kSpentArrowOpacity : 255);
}

} // namespace

OptionPager::OptionPager(CPopup& popup, const Layout& layout, const std::vector<std::string>& pages, int initialPage)
    : previousName(layout.previousName), nextName(layout.nextName) {
    const uint32_t color = popup.themeTextColor(GameManager::getInstance()->getColorTheme());

    Ref<CLabel> caption = CLabel::create(layout.caption, 30, fonts::kRegular);
    caption->setColor(color);
    caption->setPosition(layout.captionAt);
    popup.addChild(caption);

    Ref<PageView> view = PageView::create();
    // Five characters are cut off unchecked, so nextName needs a prefix of that length; substr
    // throws on a shorter name.
    view->setName(std::string(layout.nextName).substr(5));  // "next_grid_size" -> "grid_size"
    view->setContentSize(kPagerSize);
    view->setAnchorPoint(Vec2(0.5f, 0.5f));
    view->setPosition(layout.pagerAt);
    for (const std::string& text : pages) {
        Ref<Node> page = Node::create();
        page->setContentSize(kPagerSize);
        Ref<CLabel> label = CLabel::create(text, 50, fonts::kBold);
        label->setColor(color);
        // The middle of the page, written as numbers: it has to follow kPagerSize.
        label->setPosition(150, 50);
        page->addChild(label);
        view->addPage(page);
    }
    // std::clamp needs an upper bound of at least 0, so an empty list skips this. With three
    // pages, 7 becomes 2 and -1 becomes 0.
    if (!pages.empty()) view->setCurrentPageIndex(std::clamp(initialPage, 0, static_cast<int>(pages.size()) - 1));
    popup.addChild(view);
    pager = view;

    const Rect box = view->getBoundingBox();
    Node* arrows[2] = {nullptr, nullptr};
    for (bool next : {false, true}) {
        Ref<CButton> arrow = CButton::create("right_arrow.png", color);
        if (!arrow) continue;
        arrow->setOverStateScale(1.1f);
        arrow->setCascadeOpacityEnabled(true);
        if (!next) arrow->setRotation(180);
        arrow->setPosition(next ? box.getMaxX() + 20 : box.getMinX() - 20, layout.pagerAt.y);
        popup.bindButton(arrow, next ? nextName : previousName);
        popup.addChild(arrow);
        arrows[next] = arrow;
    }
    // The arrows are the popup's children, as the pager is: they live as long as it does.
    showSpentArrows(*view, arrows[0], arrows[1]);
    // Captures the two arrows rather than this, so the callback does not depend on where the
    // OptionPager lives.
    view->setPageChangedCallback([previous = arrows[0], next = arrows[1]](PageView* changed) {
        showSpentArrows(*changed, previous, next);
    });
}

int OptionPager::currentPage() const { return pager->getCurrentPageIndex(); }

bool OptionPager::handleArrow(const std::string& buttonName) {
    int step = 0;
    if (buttonName == previousName) step = -1;
    else if (buttonName == nextName) step = 1;
    else return false;
    const int target = currentPage() + step;
    // Still true at either end: the name belongs to this pager, so the popup need not ask its
    // others.
    if (target < 0 || target >= static_cast<int>(pager->getPageCount())) return true;
    SoundManager::getInstance()->playSound("click.mp3");
    pager->scrollToPage(target);
    return true;
}
