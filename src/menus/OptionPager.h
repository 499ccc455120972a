#pragma once
// One choice of a set-up popup: a caption, a 300 x 100 page view with one text per option that
// can be swiped, and a previous and a next arrow either side. The arrows are the popup's buttons
// (bound to its onClick under their names); the popup hands their clicks to step().
#include <string>
#include <vector>

#include "platform/base/Geometry.h"

class CPopup;
namespace platform {
class PageView;
}

class OptionPager {
public:
    struct Layout {
        const char* caption;
        platform::Vec2 captionAt;
        platform::Vec2 pagerAt;
        const char* previousName;
        const char* nextName;
    };

    // Puts the caption, pages and arrows into the popup, in its theme colour, on the given page
    // (clamped to the pages there are).
    OptionPager(CPopup& popup, const Layout& layout, const std::vector<std::string>& pages, int initialPage);

    // An arrow's click: scrolls one page with a click sound; nothing (and no sound) at either
    // end. False when the name is not one of this pager's arrows.
    bool handleArrow(const std::string& buttonName);
    int currentPage() const;
    platform::PageView* view() const { return pager; }

private:
    platform::PageView* pager = nullptr;
    std::string previousName, nextName;
};
