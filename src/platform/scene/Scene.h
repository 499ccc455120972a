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
    // A node of this screen that dims the whole screen (a popup's veil): while it shows, the
    // side bars take its colour at its displayed opacity too, as the design space under it does.
    void setSideBarVeil(Node* veil) { sideBarVeil = veil; }
    // The side bars' colour as drawn this frame: the bar colour under the veil, if any shows.
    Color3B getShownSideBarColor() const;

private:
    Color3B sideBarColor{0, 0, 0};
    Ref<Node> sideBarVeil;
};

} // namespace platform
