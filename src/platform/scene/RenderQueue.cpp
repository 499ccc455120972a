/*
 * Collects a frame's draw and clip commands in one flat list and orders them by global z. Opacity,
 * colour and transform are copied when a command is added, but the node is kept as a raw pointer,
 * so it has to outlive the use of the queue.
 */
#include "platform/scene/RenderQueue.h"

#include <algorithm>

#include "platform/scene/Node.h"

namespace platform {

void RenderQueue::addDraw(Node* node, const AffineTransform& world) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Draw;
    c.node = node;
    c.world = world;
    c.opacity = node->getDisplayedOpacity();
    c.color = node->getDisplayedColor();
    c.globalZ = node->getGlobalZOrder();
    items.push_back(c);
}

void RenderQueue::pushClip(Node* node, const Rect& worldRect) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::PushClip;
    c.node = node;
    // Gives the marker the same sort key as its node's draw command.
    c.globalZ = node ? node->getGlobalZOrder() : 0;
    c.clipRect = worldRect;
    items.push_back(c);
}

void RenderQueue::popClip(Node* node) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::PopClip;
    c.node = node;
    c.globalZ = node ? node->getGlobalZOrder() : 0;
    items.push_back(c);
}

void RenderQueue::sortByGlobalZ() {
    std::stable_sort(items.begin(), items.end(),
                     [](const DrawCommand& a, const DrawCommand& b) { return a.globalZ < b.globalZ; });
}

} // namespace platform
