#pragma once
// The SDL side of a Texture, for the platform's own drawing code (the renderer, the texture and
// text caches) and nothing above it.
#include <SDL.h>

#include <string>

#include "platform/render/Texture.h"

namespace platform {

struct Texture::Impl {
    SDL_Surface* surface = nullptr;
    SDL_Surface* drawn = nullptr;  // the copy at the drawing scale; null: the stored pixels
    SDL_Texture* gpuTexture = nullptr;
    SDL_Renderer* owner = nullptr;

    // The pixels being drawn: the stored ones or the copy.
    SDL_Surface* drawnSurface() const { return drawn ? drawn : surface; }

    // Takes ownership of the surface (converted to 32-bit RGBA with straight alpha).
    static Ref<Texture> createWithSurface(SDL_Surface* surface, std::string key = {});
    // The texture's GPU copy for this renderer, made on first use. Game thread only.
    static SDL_Texture* textureFor(Texture& texture, SDL_Renderer* renderer);
    // Called when a renderer goes away: its textures died with it.
    static void forgetRenderer(SDL_Renderer* renderer);
};

} // namespace platform
