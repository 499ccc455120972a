#pragma once
// Draws the Director's frames with SDL's renderer: into a window, or into a software surface when
// headless, so a screenshot shows exactly what a window would. Each node's Draw command calls
// the node's draw(), which hands textured triangles to this renderer in design coordinates;
// consecutive triangles of one texture go out in one call (SDL_RenderGeometry in a window, the
// software rasteriser headless, or SDL_RenderGeometry on the surface when asked for SDL's own
// drawing). Clip commands become clip rectangles. Owned by the runner; game thread only. The
// window's renderer is made, and the SDL renderer reached, through RendererImpl.h.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Color.h"
#include "platform/base/Geometry.h"
#include "platform/render/SoftwareRasterizer.h"
#include "platform/scene/RenderQueue.h"

namespace platform {

class Texture;

// One corner of a triangle: a point in design space (y up), texture coordinates in [0, 1]
// (y down, as images are stored) and a straight-alpha colour.
struct Vertex {
    Vec2 position;
    Vec2 uv;
    Color4B color;
};

class Renderer : public FrameRenderer {
public:
    // Who paints a software surface: our rasteriser (fast, samples like the GPU), or SDL's own
    // software renderer through the same SDL_RenderGeometry calls a window makes (slow; the
    // reference the rasteriser is compared against).
    enum class SoftwareDrawing { Rasterizer, SDLRenderer };
    // A software renderer drawing into an ARGB surface of this many pixels.
    static std::unique_ptr<Renderer> createSoftware(int pixelsWide, int pixelsHigh,
                                                    SoftwareDrawing drawing = SoftwareDrawing::Rasterizer);
    ~Renderer() override;

    // The renderer of the running app (the last one created and not yet destroyed).
    static Renderer* getCurrent();

    void renderFrame(Scene& scene, const RenderQueue& queue) override;

    // --- called by nodes from draw() ---
    // Two triangles 0-1-2 and 0-2-3 over four corners; texture null = flat colour.
    void drawQuad(Texture* texture, const Vertex corners[4]);
    // region: the texture region (sprite frame) the texture coordinates lie in, drawn from the
    // texture's copy at getSheetScale(); -1 for a texture drawn at its own size (text).
    void drawTriangles(Texture* texture, const Vertex* vertices, int count, const int* indices,
                       int indexCount, int region = -1);
    // A flat rectangle given in node space and the node's world transform.
    void drawSolidRect(const AffineTransform& world, const Rect& local, Color4B color);

    // Output pixels per design unit (the frame's width over the visible width, or its height
    // over the visible height when side bars show).
    float getPixelsPerUnit() const;
    // Pixels from the output's left edge to the design space's (the width of a side bar).
    float getViewportLeft() const;
    // The scale sprite frames are drawn from: their stored pixels (the content scale per unit)
    // shrunk to about the output's pixels per unit, in steps (see drawingScaleStep).
    float getSheetScale() const;
    Size getOutputSizeInPixels() const;

    // Saves the pixels of the frame last drawn (software surface) or asks the next window frame
    // to save itself before it is shown. The callback runs when the file is written (or failed).
    using ScreenshotCallback = std::function<void(bool ok, const std::string& path)>;
    void requestScreenshot(const std::string& path, ScreenshotCallback done = nullptr);
    // Writes the current target's pixels to a PNG now; false (with a message) on failure.
    bool saveCurrentPixels(const std::string& path);
    bool hasPendingScreenshots() const { return !pendingShots.empty(); }

    // Statistics of the last frame.
    int getDrawCallCount() const { return lastDrawCalls; }
    int getTriangleCount() const { return lastTriangles; }

    // The SDL renderer and its targets (RendererImpl.h).
    struct Impl;
    Impl& impl() const { return *native; }

    // Recomputes the output size (after a window resize).
    void refreshOutputSize();

private:
    Renderer();
    void flush();
    void applyClip();
    void pushClip(const Rect& worldRect);
    void popClip();
    Vec2 toPixels(Vec2 design) const;

    std::unique_ptr<Impl> native;
    int outW = 0, outH = 0;
    float sheetScale = 1;  // this frame's getSheetScale()
    float pixelsPerUnit = 1, viewportLeft = 0;  // this frame's mapping of design space

    // Headless, or a window on SDL's software renderer: draws into the surface itself (null: SDL draws).
    std::unique_ptr<SoftwareRasterizer> raster;
    std::vector<RasterVertex> vertices;
    std::vector<int> indices;
    Texture* batchSource = nullptr;
    bool batchOpen = false;

    struct PixelRect {
        int x, y, w, h;
    };
    std::vector<PixelRect> clips;
    bool clipEmpty = false;

    struct PendingShot {
        std::string path;
        ScreenshotCallback done;
    };
    std::vector<PendingShot> pendingShots;

    int drawCalls = 0, triangles = 0, lastDrawCalls = 0, lastTriangles = 0;
};

} // namespace platform
