#include "platform/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <unordered_set>

namespace platform {

namespace {
// Every live texture, so a renderer that goes away can tell them their GPU copy is gone.
std::unordered_set<Texture*>& liveTextures() {
    static std::unordered_set<Texture*> set;
    return set;
}
} // namespace

Ref<Texture> Texture::createWithSurface(SDL_Surface* surface, std::string key) {
    if (!surface) return nullptr;
    SDL_Surface* rgba = surface;
    if (surface->format->format != SDL_PIXELFORMAT_ABGR8888) {
        rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(surface);
        if (!rgba) return nullptr;
    }
    Ref<Texture> t(new Texture());
    t->surface = rgba;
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
    return createWithSurface(s, path);
}

Texture::~Texture() {
    liveTextures().erase(this);
    if (gpuTexture) SDL_DestroyTexture(gpuTexture);
    if (surface) SDL_FreeSurface(surface);
}

void Texture::setNearestFilter(bool n) {
    nearest = n;
    if (gpuTexture) SDL_SetTextureScaleMode(gpuTexture, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

SDL_Texture* Texture::textureFor(SDL_Renderer* renderer) {
    if (owner == renderer && gpuTexture) return gpuTexture;
    if (gpuTexture && owner != renderer) {
        SDL_DestroyTexture(gpuTexture);
        gpuTexture = nullptr;
    }
    owner = renderer;
    if (!renderer || !surface) return nullptr;
    gpuTexture = SDL_CreateTextureFromSurface(renderer, surface);
    if (!gpuTexture) {
        std::fprintf(stderr, "texture: cannot upload '%s': %s\n", key.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(gpuTexture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gpuTexture, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return gpuTexture;
}

void Texture::forgetRenderer(SDL_Renderer* renderer) {
    for (Texture* t : liveTextures()) {
        if (t->owner == renderer) {
            t->gpuTexture = nullptr;  // destroyed with the renderer
            t->owner = nullptr;
        }
    }
}

} // namespace platform
