#pragma once
// What one frame draws: the running scene's visible nodes in drawing order, with their world
// transforms and displayed opacity and colour, plus clip push/pop markers. Node::visit fills it;
// the Director sorts it stably by global z and hands it to the FrameRenderer.
#include <cstdint>
#include <vector>

#include "platform/base/Color.h"
#include "platform/base/Geometry.h"

namespace platform {

class Node;
class Scene;

struct DrawCommand {
    enum class Kind { Draw, PushClip, PopClip };
    Kind kind = Kind::Draw;
    Node* node = nullptr;        // the node to draw (for clips: the clipping node)
    AffineTransform world;       // node space -> design (world) space
    uint8_t opacity = 255;       // displayed opacity (own x cascaded parents)
    Color3B color;               // displayed colour (own x cascaded parents)
    float globalZ = 0;
    Rect clipRect;               // PushClip only: world-space rectangle
};

class RenderQueue {
public:
    void clear() { items.clear(); }
    void addDraw(Node* node, const AffineTransform& world);
    // A clip applies to every command between it and its PopClip.
    void pushClip(Node* node, const Rect& worldRect);
    void popClip(Node* node);
    // Stable sort by global z: equal global z keeps the tree's drawing order.
    void sortByGlobalZ();

    const std::vector<DrawCommand>& commands() const { return items; }
    size_t size() const { return items.size(); }

private:
    std::vector<DrawCommand> items;
};

// Draws a frame. The render library implements it; the Director calls it at the end of each
// frame when one is set (headless tests set none and draw nothing).
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    virtual void renderFrame(Scene& scene, const RenderQueue& queue) = 0;
};

} // namespace platform
