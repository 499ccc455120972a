#pragma once
// A full screen: the root of a tree the Director runs. Its content size is the visible size.
#include "platform/scene/Node.h"

namespace platform {

class Scene : public Node {
public:
    static Ref<Scene> create();
    bool init() override;
    // The visible size changed (a resized window) while this screen was running, or before it
    // came back uncovered; its content size is already the new one. Lay the content out again
    // here, keeping the screen's state. The base does nothing.
    virtual void onVisibleSizeChanged() {}
    // The colour of the side bars beside the design space on a frame wider than it.
    void setSideBarColor(Color3B c) { sideBarColor = c; }
    Color3B getSideBarColor() const { return sideBarColor; }

private:
    Color3B sideBarColor{0, 0, 0};
};

} // namespace platform
