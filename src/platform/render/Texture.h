#pragma once
// A decoded image, ready to draw. The pixels stay in memory; the GPU texture is made on the game
// thread the first time a renderer draws it (and again if the renderer changes), so sprites can
// be built and measured before any window exists. The platform's own drawing code reaches the
// pixels and the GPU texture through TextureImpl.h.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/Ref.h"
#include "platform/render/SoftwareRasterizer.h"

namespace platform {

class Texture : public RefCounted {
public:
    // Decodes an image file (PNG and whatever else SDL_image reads); null when it cannot.
    static Ref<Texture> createWithFile(const std::string& path);

    ~Texture() override;

    int getPixelsWide() const { return width; }
    int getPixelsHigh() const { return height; }
    const std::string& getKey() const { return key; }

    // Nearest-neighbour sampling instead of linear (pixel-exact art and tests). Such a texture
    // is always drawn from its stored pixels.
    void setNearestFilter(bool nearest);
    bool isNearestFilter() const { return nearest; }

    // A rectangle of pixels drawn on its own (a sprite frame); its index. The same rectangle
    // gives the same index. A texture with regions can be drawn from a smaller copy.
    int addRegion(const Rect& pixels);
    int getRegionCount() const { return int(regions.size()); }

    // Draw from a copy filtered down to scale times the stored size (see Resample.h), made now
    // if the scale changed; 1, or a texture without regions, draws the stored pixels. Game
    // thread only; the renderer sets it before each use.
    void setDrawingScale(float scale);
    float getDrawingScale() const { return drawnScale; }
    // Texture coordinates (0 to 1 over the stored picture) inside a region, mapped to the
    // pixels being drawn.
    Vec2 toDrawnUV(int region, Vec2 uv) const;
    // The drawn pixels as straight-alpha 0xAARRGGBB words, row by row, for the software rasteriser,
    // with a chain of half-size copies (level 0 is full size) so shrunken sprites sample a small
    // copy: sharper and far kinder to the cache. Made on first use; game thread only.
    using Level = SoftwareRasterizer::Level;
    const std::vector<Level>& rasterLevels();

    // The stored pixels, the drawn copy and the GPU texture (TextureImpl.h).
    struct Impl;
    Impl& impl() const { return *native; }

private:
    Texture();
    void dropDrawnPixels();

    std::unique_ptr<Impl> native;
    int width = 0, height = 0;
    bool nearest = false;
    std::string key;
    std::vector<std::vector<uint32_t>> levelPixels;
    std::vector<Level> levels;

    std::vector<Rect> regions;
    // The scale of the drawn copy (1: the stored pixels are drawn) and, per region, the linear
    // map from stored texture coordinates to the copy's: u' = u * scale.x + offset.x.
    float drawnScale = 1;
    struct UVMap {
        Vec2 scale{1, 1}, offset;
    };
    std::vector<UVMap> uvMaps;
};

} // namespace platform
