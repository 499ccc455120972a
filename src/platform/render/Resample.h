#pragma once
// Shrinking a sheet for drawing. Sheet art is stored at the content scale (2 pixels per design
// unit); a 450-pixel-wide window shows it some 3.5 times smaller, and a window's linear filter,
// which reads only the four texels nearest each pixel, skips most of them: edges turn to stairs
// and dotted lines to crosses. A copy filtered down to about the size it is shown at draws
// smooth, and the same copy feeds the headless frame, so both show the same pixels.
//
// Each region (a sprite frame's rectangle) is filtered on its own, its edge texels repeated
// beyond it, and the regions are packed afresh with a border round each: a filter as wide as
// this one would otherwise reach through the sheet's narrow gaps into the next frame.
#include <cstdint>
#include <vector>

#include "platform/base/Geometry.h"

namespace platform {

struct ResampledRegions {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, r g b a per texel, rows from the top
    std::vector<Rect> rects;    // where each region landed, texels, in the order given
};

// Texels repeated round each region in the copy: enough for linear filtering at the copy's size
// and at half of it.
constexpr int kResampleBorder = 2;

// Filters each region of a straight-alpha RGBA picture (pitch bytes per row) down to scale times
// its size (0 < scale <= 1, each side at least one texel). Colour is filtered weighted by alpha,
// so clear texels darken nothing; a texel left clear keeps the colour beside it, as the sheet's
// own clear texels do. Regions are clamped to the picture.
ResampledRegions resampleRegions(const uint8_t* rgba, int width, int height, int pitch,
                                 const std::vector<Rect>& regions, float scale);

// The drawing scale for sheet art at this many window pixels per stored pixel: the smallest of
// the steps 1, 2^(-1/8), 2^(-2/8), ... not below it, so the copy is never shown enlarged by
// more than about 9% and a window resized by a few pixels keeps its copy. 1 at and above 1.
float drawingScaleStep(float pixelsPerStoredPixel);

} // namespace platform
