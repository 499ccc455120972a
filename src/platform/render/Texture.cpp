/*
 * Keeps one decoded picture as RGBA bytes in memory and builds from it, on demand, what drawing
 * needs: a copy shrunk region by region, a GPU texture, and a chain of half-size levels for the
 * software rasteriser. These derived forms follow the pixels currently being drawn and are dropped
 * together when the scale, the regions or nearest filtering make them stale. setDrawingScale
 * therefore has to run before toDrawnUV, textureFor and rasterLevels for their answers to agree. A
 * shared set of live textures lets a departing renderer clear the handles that died with it.
 */
#include "platform/render/TextureImpl.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "platform/render/Resample.h"

namespace platform {

namespace {
// Every live texture, so a renderer that goes away can tell them their GPU copy is gone.
std::unordered_set<Texture*>& liveTextures() {
    static std::unordered_set<Texture*> set;
    return set;
}
} // namespace

Texture::Texture() : native(std::make_unique<Impl>()) {}

// Takes ownership of the surface in every case: it is kept, or freed after conversion whether or
// not that worked, so the caller must not free it. Null in gives null out, so a failed decode can
// be passed straight in.
Ref<Texture> Texture::Impl::createWithSurface(SDL_Surface* surface, std::string key) {
    if (!surface) return nullptr;
    SDL_Surface* rgba = surface;
    if (surface->format->format != SDL_PIXELFORMAT_ABGR8888) {
        rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(surface);
        if (!rgba) return nullptr;
    }
    Ref<Texture> t(new Texture());
    t->native->surface = rgba;
    t->width = rgba->w;
    t->height = rgba->h;
    t->key = std::move(key);
    liveTextures().insert(t.get());
    return t;
}

Ref<Texture> Texture::createWithFile(const std::string& path) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) {
        std::fprintf(stderr, "texture: cannot read image '%s': %s\n", path.c_str(), IMG_GetError());
        return nullptr;
    }
    return Impl::createWithSurface(s, path);
}

Texture::~Texture() {
    liveTextures().erase(this);
    if (native->gpuTexture) SDL_DestroyTexture(native->gpuTexture);
    if (native->drawn) SDL_FreeSurface(native->drawn);
    if (native->surface) SDL_FreeSurface(native->surface);
}

void Texture::setNearestFilter(bool n) {
    nearest = n;
    if (nearest) dropDrawnPixels();
    if (native->gpuTexture) SDL_SetTextureScaleMode(native->gpuTexture, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

// Regions are only ever appended, so an index stays valid for the life of the texture.
int Texture::addRegion(const Rect& pixels) {
    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].origin == pixels.origin && regions[i].size == pixels.size) return int(i);
    regions.push_back(pixels);
    if (native->drawn) dropDrawnPixels();  // the copy lacks the new region; the next use makes it again
    return int(regions.size()) - 1;
}

// All of this derives from the old drawn pixels, so it has to go as one: a GPU texture or level
// left behind would be sampled with coordinates meant for another picture.
void Texture::dropDrawnPixels() {
    SDL_Surface*& drawn = native->drawn;
    SDL_Texture*& gpuTexture = native->gpuTexture;
    if (drawn) SDL_FreeSurface(drawn);
    drawn = nullptr;
    drawnScale = 1;
    uvMaps.clear();
    levels.clear();
    levelPixels.clear();
    if (gpuTexture) SDL_DestroyTexture(gpuTexture);
    gpuTexture = nullptr;
}

void Texture::setDrawingScale(float scale) {
    const SDL_Surface* surface = native->surface;
    // Written as !(scale < 1) so that NaN, like any enlargement, becomes 1 before the comparison
    // below.
    if (nearest || regions.empty() || !surface || !(scale < 1)) scale = 1;
    if (scale == drawnScale) return;
    dropDrawnPixels();
    if (scale == 1) return;
    ResampledRegions copy = resampleRegions(static_cast<const uint8_t*>(surface->pixels), width, height,
                                            surface->pitch, regions, scale);
    SDL_Surface*& drawn = native->drawn;
    drawn = SDL_CreateRGBSurfaceWithFormat(0, copy.width, copy.height, 32, SDL_PIXELFORMAT_ABGR8888);
    // drawnScale is still 1 and uvMaps empty at this point, so the stored pixels are drawn with
    // unchanged coordinates, and the next call with a smaller scale tries again.
    if (!drawn) {
        std::fprintf(stderr, "texture: cannot make a %dx%d copy of '%s': %s\n", copy.width, copy.height,
                     key.c_str(), SDL_GetError());
        return;
    }
    drawnScale = scale;
    // Copied row by row because SDL may pad surface rows, making pitch larger than width * 4.
    for (int y = 0; y < copy.height; ++y)
        std::copy_n(copy.rgba.data() + size_t(y) * size_t(copy.width) * 4, size_t(copy.width) * 4,
                    static_cast<uint8_t*>(drawn->pixels) + size_t(y) * size_t(drawn->pitch));
    const float cw = float(copy.width), ch = float(copy.height);
    for (size_t i = 0; i < regions.size(); ++i) {
        const Rect& from = regions[i];
        const Rect& to = copy.rects[i];
        // A point at stored pixel p of the region lands at to.origin + (p - from.origin) * k.
        const float kx = from.size.width > 0 ? to.size.width / from.size.width : 0;
        const float ky = from.size.height > 0 ? to.size.height / from.size.height : 0;
        // Example in x: a 100 wide texture has a region at 20, 40 wide, placed at 2, 20 wide, in a
        // 30 wide copy. Then kx = 0.5, scale = 50 / 30 and offset = (2 - 10) / 30. The region's
        // left edge u = 0.2 maps to 10 / 30 - 8 / 30 = 2 / 30, which is pixel 2 of the copy.
        uvMaps.push_back({Vec2(float(width) * kx / cw, float(height) * ky / ch),
                          Vec2((to.origin.x - from.origin.x * kx) / cw, (to.origin.y - from.origin.y * ky) / ch)});
    }
}

Vec2 Texture::toDrawnUV(int region, Vec2 uv) const {
    if (region < 0 || size_t(region) >= uvMaps.size()) return uv;
    const UVMap& m = uvMaps[size_t(region)];
    return Vec2(uv.x * m.scale.x + m.offset.x, uv.y * m.scale.y + m.offset.y);
}

SDL_Texture* Texture::Impl::textureFor(Texture& texture, SDL_Renderer* renderer) {
    Impl& t = *texture.native;
    SDL_Texture*& gpuTexture = t.gpuTexture;
    if (t.owner == renderer && gpuTexture) return gpuTexture;
    // A GPU texture belongs to the renderer that made it, so a different renderer, or null,
    // discards it first.
    if (gpuTexture && t.owner != renderer) {
        SDL_DestroyTexture(gpuTexture);
        gpuTexture = nullptr;
    }
    t.owner = renderer;
    if (!renderer || !t.surface) return nullptr;
    gpuTexture = SDL_CreateTextureFromSurface(renderer, t.drawnSurface());
    if (!gpuTexture) {
        std::fprintf(stderr, "texture: cannot upload '%s': %s\n", texture.key.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(gpuTexture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gpuTexture, texture.nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return gpuTexture;
}

// A non-empty levels is the sign that the chain is built; it is reused until dropDrawnPixels
// clears it.
const std::vector<Texture::Level>& Texture::rasterLevels() {
    if (!levels.empty() || !native->surface) return levels;
    const SDL_Surface* source = native->drawnSurface();
    const int width = source->w, height = source->h;
    std::vector<uint32_t> base(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(source->pixels) + y * source->pitch;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + x * 4;  // r, g, b, a
            base[size_t(y) * size_t(width) + size_t(x)] =
                (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    }
    levelPixels.push_back(std::move(base));
    std::vector<std::pair<int, int>> sizes{{width, height}};
    while (sizes.back().first > 1 || sizes.back().second > 1) {
        const auto [pw, ph] = sizes.back();
        // Sides halve rounding down but stop at 1, so 5x3 gives 2x1 and then 1x1.
        const int w = std::max(1, pw / 2), h = std::max(1, ph / 2);
        const std::vector<uint32_t>& prev = levelPixels.back();
        std::vector<uint32_t> next(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The clamp matters once a side is 1: there 2 * x + 1 would be 1, past the end, so
                // pixel 0 is read twice.
                const int x0 = std::min(2 * x, pw - 1), x1 = std::min(2 * x + 1, pw - 1);
                const int y0 = std::min(2 * y, ph - 1), y1 = std::min(2 * y + 1, ph - 1);
                const uint32_t q[4] = {prev[size_t(y0) * size_t(pw) + size_t(x0)], prev[size_t(y0) * size_t(pw) + size_t(x1)],
                                       prev[size_t(y1) * size_t(pw) + size_t(x0)], prev[size_t(y1) * size_t(pw) + size_t(x1)]};
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Starting at 2 rounds to nearest: 10, 10, 11, 11 sum to 44 and give 11. The
                    // largest sum, 1022, still gives 255, so no channel spills into the next.
                    uint32_t sum = 2;
                    for (uint32_t v : q) sum += (v >> shift) & 255;
                    out |= (sum / 4) << shift;
                }
                next[size_t(y) * size_t(w) + size_t(x)] = out;
            }
        }
        levelPixels.push_back(std::move(next));
        sizes.emplace_back(w, h);
    }
    // Levels hold bare pointers into levelPixels, so the two must be filled and cleared together.
    for (size_t i = 0; i < levelPixels.size(); ++i)
        levels.push_back({levelPixels[i].data(), sizes[i].first, sizes[i].second});
    return levels;
}

// Only handles owned by this renderer are cleared; keeping one would make ~Texture destroy it a
// second time.
void Texture::Impl::forgetRenderer(SDL_Renderer* renderer) {
    for (Texture* t : liveTextures()) {
        Impl& p = *t->native;
        if (p.owner == renderer) {
            p.gpuTexture = nullptr;  // destroyed with the renderer
            p.owner = nullptr;
        }
    }
}

} // namespace platform
