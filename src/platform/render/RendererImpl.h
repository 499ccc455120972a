#pragma once
// The SDL side of the Renderer, for the platform's own code (the runner, the renderer itself)
// and nothing above it.
#include <SDL.h>

#include <memory>

#include "platform/render/Renderer.h"

namespace platform {

struct Renderer::Impl {
    SDL_Renderer* sdl = nullptr;
    SDL_Surface* surface = nullptr;       // software target; null for a window
    SDL_Window* window = nullptr;         // a window on SDL's software renderer, painted by our rasteriser
    SDL_Texture* batchTexture = nullptr;  // the GPU texture of the open batch

    // The window's renderer (accelerated when available), with vsync when asked.
    static std::unique_ptr<Renderer> createForWindow(SDL_Window* window, bool vsync);

    static RasterTarget rasterTarget(SDL_Surface* s) { return RasterTarget{s->pixels, s->w, s->h, s->pitch}; }
};

} // namespace platform
