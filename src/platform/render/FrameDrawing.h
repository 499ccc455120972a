#pragma once
// How a sprite frame becomes triangles: a whole picture stretched over a node's content box, or
// a nine-slice whose corners keep their size. Shared by Sprite and the image widget.
#include "platform/base/Geometry.h"
#include "platform/render/SpriteFrame.h"
#include "platform/scene/RenderQueue.h"

namespace platform {

class Renderer;

struct FrameDrawOptions {
    Size contentSize;          // the node's box, design units
    bool nineSlice = false;
    // The stretching centre as fractions of the picture, from its top-left corner.
    Rect centerRect{1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3};
    bool flippedX = false, flippedY = false;
};

// The untrimmed size of a frame in design units (pixels over the content scale factor).
Size frameSizeInUnits(const SpriteFrame& frame);

void drawFrame(Renderer& renderer, const DrawCommand& cmd, const SpriteFrame& frame,
               const FrameDrawOptions& options);

} // namespace platform
