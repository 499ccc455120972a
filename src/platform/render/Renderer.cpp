/*
 * Collects the triangles that nodes draw into batches of pixel-space vertices and sends each batch
 * to the software rasteriser if there is one, otherwise to SDL. renderFrame() first fixes the
 * frame's mapping from design units to pixels, then walks the queue, and at the end flushes,
 * serves screenshots and presents. A batch shares one texture and one clip, so a change of either
 * calls flush() first. The clip stack holds rectangles already cut to their parents, and an empty
 * one makes drawing stop early.
 */
#include "platform/render/RendererImpl.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/render/Resample.h"
#include "platform/render/TextureImpl.h"
#include "platform/scene/Director.h"
#include "platform/scene/Layer.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace platform {

namespace {

// Set by both factory functions and cleared by the destructor of the renderer it points to; it
// does not own it.
Renderer*& currentRenderer() {
    static Renderer* r = nullptr;
    return r;
}

void drawColorLayer(Renderer& renderer, const ColorLayer& layer, const DrawCommand& cmd) {
    Color3B c = cmd.color;
    renderer.drawSolidRect(cmd.world, Rect(Vec2(), layer.getContentSize()), Color4B(c, cmd.opacity));
}

} // namespace

Renderer::Renderer() : native(std::make_unique<Impl>()) {}

std::unique_ptr<Renderer> Renderer::Impl::createForWindow(SDL_Window* window, bool vsync) {
    if (!window) return nullptr;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, flags);
    // The second attempt drops the accelerated flag, which lets SDL fall back to its software
    // renderer.
    if (!sdl) sdl = SDL_CreateRenderer(window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (!sdl) {
        std::fprintf(stderr, "renderer: cannot create a renderer for the window: %s\n", SDL_GetError());
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<Renderer> r(new Renderer());
    r->native->sdl = sdl;
    SDL_RendererInfo info{};
    // SDL's software renderer fills triangles with the nearest texel and whole-pixel corners: a
    // turned or shrunken sprite breaks up. Our rasteriser paints that window's surface instead,
    // as it paints the headless frame.
    if (SDL_GetRendererInfo(sdl, &info) == 0 && info.name && std::string(info.name) == "software")
        r->native->window = window;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    // Must follow the assignment of native->window, because this call also creates the rasteriser
    // for such a window.
    r->refreshOutputSize();
    currentRenderer() = r.get();
    ColorLayer::setDrawFunction(&drawColorLayer);
    return r;
}

std::unique_ptr<Renderer> Renderer::createSoftware(int w, int h, SoftwareDrawing drawing) {
    if (w <= 0 || h <= 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        std::fprintf(stderr, "renderer: cannot make a %dx%d surface: %s\n", w, h, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(s);
    if (!sdl) {
        std::fprintf(stderr, "renderer: cannot create the software renderer: %s\n", SDL_GetError());
        // No Renderer owns the surface yet, so it is freed by hand on this path.
        SDL_FreeSurface(s);
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    r->native->sdl = sdl;
    r->native->surface = s;
    // Without the rasteriser every path below falls through to the window's SDL calls.
    if (drawing == SoftwareDrawing::Rasterizer) r->raster = std::make_unique<SoftwareRasterizer>(Impl::rasterTarget(s));
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    r->refreshOutputSize();
    currentRenderer() = r.get();
    ColorLayer::setDrawFunction(&drawColorLayer);
    return r;
}

// Screenshots still waiting are reported as failed, so their callbacks run even if no further
// frame is drawn.
Renderer::~Renderer() {
    for (auto& shot : pendingShots)
        if (shot.done) shot.done(false, shot.path);
    // If a newer renderer has taken over, its registration and the layer draw function are left
    // alone.
    if (currentRenderer() == this) {
        currentRenderer() = nullptr;
        ColorLayer::setDrawFunction(nullptr);
    }
    // SDL_DestroyRenderer also frees the textures made with that renderer, so Texture::Impl is
    // told beforehand. The surface goes last because the software renderer draws into it.
    Texture::Impl::forgetRenderer(native->sdl);
    if (native->sdl) SDL_DestroyRenderer(native->sdl);
    if (native->surface) SDL_FreeSurface(native->surface);
}

Renderer* Renderer::getCurrent() { return currentRenderer(); }

void Renderer::refreshOutputSize() {
    if (SDL_GetRendererOutputSize(native->sdl, &outW, &outH) != 0 && native->surface) {
        outW = native->surface->w;
        outH = native->surface->h;
    }
    if (!native->window) return;
    // A resized window has a new surface (the old one is gone): paint the new one.
    raster.reset();
    // Without a window surface, or with one in another pixel format, raster stays null and drawing
    // goes through SDL.
    SDL_Surface* target = SDL_GetWindowSurface(native->window);
    const Uint32 format = target ? target->format->format : 0;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        raster = std::make_unique<SoftwareRasterizer>(Impl::rasterTarget(target));
        outW = target->w;
        outH = target->h;
    }
}

// Fits by width unless the height would then overflow by more than half a pixel. For a 1920x1080
// output and a visible size of 960x640, the width gives 2, but 640 * 2 = 1280 is too tall, so the
// result is 1080 / 640 = 1.6875.
float Renderer::getPixelsPerUnit() const {
    const Size visible = Director::getInstance()->getVisibleSize();
    if (visible.width <= 0 || visible.height <= 0) return 1.0f;
    const float byWidth = float(outW) / visible.width;
    // Side bars show when the design space at full width would be taller than the output.
    return visible.height * byWidth > float(outH) + 0.5f ? float(outH) / visible.height : byWidth;
}

// In that example the design space is 960 * 1.6875 = 1620 pixels wide, leaving (1920 - 1620) / 2 =
// 150 on the left. When the width decides the scale, this is about 0.
float Renderer::getViewportLeft() const {
    return (float(outW) - Director::getInstance()->getVisibleSize().width * getPixelsPerUnit()) / 2;
}

float Renderer::getSheetScale() const {
    const float content = Director::getInstance()->getContentScaleFactor();
    return drawingScaleStep(content > 0 ? getPixelsPerUnit() / content : 1);
}

Size Renderer::getOutputSizeInPixels() const { return Size(float(outW), float(outH)); }

// Flips y, since design space points up and pixels point down. It reads the mapping renderFrame()
// stored, not the current sizes: with left 150, scale 1.6875 and height 1080, (100, 40) becomes
// (318.75, 1012.5).
Vec2 Renderer::toPixels(Vec2 p) const {
    return Vec2(viewportLeft + p.x * pixelsPerUnit, float(outH) - p.y * pixelsPerUnit);
}

void Renderer::renderFrame(Scene& scene, const RenderQueue& queue) {
    drawCalls = triangles = 0;
    // These three are read once per frame and must be set before the first clip or triangle is
    // converted.
    sheetScale = getSheetScale();
    pixelsPerUnit = getPixelsPerUnit();
    viewportLeft = getViewportLeft();
    clips.clear();
    clipEmpty = false;
    SDL_RenderSetClipRect(native->sdl, nullptr);
    // Everything outside the design space is side bar, in the screen's colour (under its veil).
    const Color3B bars = scene.getShownSideBarColor();
    if (raster) {
        raster->clearClip();
        raster->clear(bars.r, bars.g, bars.b);
    } else {
        SDL_SetRenderDrawColor(native->sdl, bars.r, bars.g, bars.b, 255);
        SDL_RenderClear(native->sdl);
    }
    if (viewportLeft >= 0.5f) {
        // Nothing the screen draws (a slide-in from off screen) spills onto the bars.
        const int left = int(std::lround(viewportLeft));
        // This base clip stays at the bottom of the stack, so clips pushed by nodes are cut to it.
        // With bars of 150 pixels in 1920 it is 1620 wide.
        clips.push_back({left, 0, outW - 2 * left, outH});
        applyClip();
    }

    for (const DrawCommand& cmd : queue.commands()) {
        switch (cmd.kind) {
        case DrawCommand::Kind::PushClip:
            pushClip(cmd.clipRect);
            break;
        case DrawCommand::Kind::PopClip:
            popClip();
            break;
        case DrawCommand::Kind::Draw:
            if (!clipEmpty && cmd.node) cmd.node->draw(*this, cmd);
            break;
        }
    }
    // The last batch has no later texture or clip change to push it out, so it is sent here,
    // before execute() and before any screenshot reads the pixels.
    flush();
    if (raster) raster->execute();
    else if (native->surface) SDL_RenderFlush(native->sdl);  // SDL batches; the surface must hold the frame now
    SDL_RenderSetClipRect(native->sdl, nullptr);
    lastDrawCalls = drawCalls;
    lastTriangles = triangles;

    if (!pendingShots.empty()) {
        // The list is moved out first, so a callback may request another screenshot without
        // disturbing this loop; that one waits for the next frame. Saving comes before the present
        // because SDL does not keep the back buffer's contents after it.
        auto shots = std::move(pendingShots);
        pendingShots.clear();
        for (auto& shot : shots) {
            bool ok = saveCurrentPixels(shot.path);
            if (shot.done) shot.done(ok, shot.path);
        }
    }
    if (!native->surface) SDL_RenderPresent(native->sdl);
}

void Renderer::drawQuad(Texture* texture, const Vertex corners[4]) {
    static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
    drawTriangles(texture, corners, 4, kQuad, 6);
}

void Renderer::drawTriangles(Texture* texture, const Vertex* in, int count, const int* idx, int indexCount,
                             int region) {
    if (clipEmpty || count <= 0 || indexCount <= 0) return;
    SDL_Texture* tex = nullptr;
    // A texture drawn from a copy is drawn through its regions only; drawn whole, it gets one.
    if (texture && region < 0 && texture->getRegionCount() > 0)
        region = texture->addRegion(Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())));
    if (texture && region >= 0) {
        const float scale = sheetScale;
        // flush() looks up the texture's pixels only when the batch is sent, so triangles already
        // queued must go out before the scale changes.
        if (texture == batchSource && texture->getDrawingScale() != scale) flush();  // its pixels change
        texture->setDrawingScale(scale);
    }
    if (texture) {
        if (raster) {
            // A texture with no pixels to draw from is skipped without touching the open batch.
            if (!texture->impl().surface) return;
        } else {
            tex = Texture::Impl::textureFor(*texture, native->sdl);
            if (!tex) return;
        }
    }
    // With the rasteriser tex is null for all textures, so comparing batchSource is what separates
    // the batches there.
    if (batchOpen && (tex != native->batchTexture || texture != batchSource)) flush();
    native->batchTexture = tex;
    batchSource = texture;
    batchOpen = true;
    // Indices are relative to the caller's vertices and are shifted to their place in the batch: a
    // second quad after a first starts at 4, turning 0,1,2,0,2,3 into 4,5,6,4,6,7.
    const int base = int(vertices.size());
    for (int i = 0; i < count; ++i) {
        Vec2 p = toPixels(in[i].position);
        Vec2 uv = texture ? texture->toDrawnUV(region, in[i].uv) : in[i].uv;
        vertices.push_back({p.x, p.y, in[i].color.r, in[i].color.g, in[i].color.b, in[i].color.a, uv.x, uv.y});
    }
    for (int i = 0; i < indexCount; ++i) indices.push_back(base + idx[i]);
}

void Renderer::drawSolidRect(const AffineTransform& world, const Rect& r, Color4B color) {
    if (color.a == 0) return;
    Vertex v[4] = {
        {world.apply(Vec2(r.getMinX(), r.getMaxY())), {0, 0}, color},
        {world.apply(Vec2(r.getMaxX(), r.getMaxY())), {1, 0}, color},
        {world.apply(Vec2(r.getMaxX(), r.getMinY())), {1, 1}, color},
        {world.apply(Vec2(r.getMinX(), r.getMinY())), {0, 1}, color},
    };
    drawQuad(nullptr, v);
}

void Renderer::flush() {
    // Leaves an empty, closed batch in either case, so calling flush() with nothing queued is
    // harmless and adds no draw call to the statistics.
    if (!batchOpen || indices.empty()) {
        batchOpen = false;
        vertices.clear();
        indices.clear();
        return;
    }
    if (raster) {
        SoftwareRasterizer::Source src;
        if (batchSource) {
            const auto& levels = batchSource->rasterLevels();
            src.levels = levels.data();
            src.levelCount = int(levels.size());
            src.nearest = batchSource->isNearestFilter();
        }
        raster->drawTriangles(src, vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
    } else {
        const RasterVertex* v = vertices.data();
        // Position, colour and texture coordinates are interleaved in one array, so the three
        // pointers start at different fields and share the stride of a whole RasterVertex.
        SDL_RenderGeometryRaw(native->sdl, native->batchTexture, &v->x, sizeof(RasterVertex),
                              reinterpret_cast<const SDL_Color*>(&v->r), sizeof(RasterVertex), &v->u,
                              sizeof(RasterVertex), int(vertices.size()), indices.data(), int(indices.size()),
                              sizeof(int));
    }
    ++drawCalls;
    triangles += int(indices.size()) / 3;
    vertices.clear();
    indices.clear();
    batchOpen = false;
}

void Renderer::pushClip(const Rect& worldRect) {
    // Triangles already queued belong to the old clip and must be sent before it changes.
    flush();
    Vec2 a = toPixels(Vec2(worldRect.getMinX(), worldRect.getMaxY()));
    Vec2 b = toPixels(Vec2(worldRect.getMaxX(), worldRect.getMinY()));
    // Edges round outwards so partly covered pixels stay visible: 318.75 to 400.2 becomes 318 to
    // 401.
    int x0 = int(std::floor(a.x)), y0 = int(std::floor(a.y));
    int x1 = int(std::ceil(b.x)), y1 = int(std::ceil(b.y));
    // Cutting to the top entry is enough, since that one was already cut to those below it.
    // Rectangles that do not overlap give a size of 0, never a negative one.
    if (!clips.empty()) {
        const PixelRect& p = clips.back();
        x0 = std::max(x0, p.x);
        y0 = std::max(y0, p.y);
        x1 = std::min(x1, p.x + p.w);
        y1 = std::min(y1, p.y + p.h);
    }
    clips.push_back({x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
    applyClip();
}

void Renderer::popClip() {
    flush();
    if (!clips.empty()) clips.pop_back();
    applyClip();
}

void Renderer::applyClip() {
    if (clips.empty()) {
        clipEmpty = false;
        if (raster) raster->clearClip();
        else SDL_RenderSetClipRect(native->sdl, nullptr);
        return;
    }
    const PixelRect& p = clips.back();
    // An empty clip is not passed on: the previous rectangle stays set, and clipEmpty keeps
    // drawTriangles() from queuing anything until the clip changes.
    clipEmpty = p.w <= 0 || p.h <= 0;
    if (!clipEmpty) {
        SDL_Rect r{p.x, p.y, p.w, p.h};
        if (raster) raster->setClip(p.x, p.y, p.w, p.h);
        else SDL_RenderSetClipRect(native->sdl, &r);
    }
}

// Only queues the request; renderFrame() serves it at the end of the next frame, headless or not.
void Renderer::requestScreenshot(const std::string& path, ScreenshotCallback done) {
    pendingShots.push_back({path, std::move(done)});
}

// Clears SDL's clip and does not restore it, and does not send the open batch, so it belongs after
// a frame's drawing, where renderFrame() calls it.
bool Renderer::saveCurrentPixels(const std::string& path) {
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, outW, outH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot) return false;
    SDL_RenderSetClipRect(native->sdl, nullptr);
    bool ok = SDL_RenderReadPixels(native->sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
    if (ok) {
        // The frame is opaque: force alpha so the PNG has no holes where blending left it low.
        Uint32* px = static_cast<Uint32*>(shot->pixels);
        // Rows are stepped by the surface's pitch, in bytes and so divided by 4, because a row may
        // be padded beyond outW pixels.
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) px[y * (shot->pitch / 4) + x] |= 0xff000000u;
        ok = IMG_SavePNG(shot, path.c_str()) == 0;
    }
    if (!ok) std::fprintf(stderr, "screenshot: cannot write '%s': %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(shot);
    return ok;
}

} // namespace platform
