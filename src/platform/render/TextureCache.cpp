/*
 * Maps image names to shared textures, loading them either at once or through a single loader
 * thread. That thread only decodes: it takes jobs from a queue guarded by the mutex and posts each
 * result to the game thread, where finishAsync registers the texture and answers the waiting
 * callbacks. The maps of textures, failures and callbacks have no lock, so they must be touched on
 * the game thread alone.
 */
#include "platform/render/TextureCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

#include "platform/render/AssetPath.h"
#include "platform/render/TextureImpl.h"
#include "platform/scene/Director.h"

namespace platform {

TextureCache& TextureCache::getInstance() {
    static TextureCache cache;
    return cache;
}

TextureCache::~TextureCache() { shutdown(); }

void TextureCache::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        // Queued jobs leave the count here, while one being decoded is subtracted by the loader
        // itself: with three queued and one decoding, 4 drops to 1, then 0.
        inFlight -= int(jobs.size());
        jobs.clear();
    }
    wake.notify_all();
    // Joined without holding the mutex, because the loader needs it to finish its job and to see
    // stopping.
    if (loader.joinable()) loader.join();
    std::lock_guard<std::mutex> lock(mutex);
    // With the flag reset and the thread joined, a later addImageAsync can start a new loader.
    stopping = false;
}

void TextureCache::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return inFlight <= 0 || stopping; });
}

Texture* TextureCache::addImage(const std::string& name) {
    if (Texture* t = getTextureForKey(name)) return t;
    if (failed.count(name)) return nullptr;  // reported once already
    std::string path = resolveAssetPath(name);
    if (path.empty()) {
        std::fprintf(stderr, "texture: cannot find image '%s'\n", name.c_str());
        failed.insert(name);
        return nullptr;
    }
    Ref<Texture> t = Texture::createWithFile(path);
    if (!t) {
        failed.insert(name);
        return nullptr;
    }
    textures[name] = t;
    return t.get();
}

void TextureCache::addImageAsync(const std::string& name, Callback callback) {
    if (Texture* t = getTextureForKey(name)) {
        // The reference keeps the texture alive until the callback runs, even if removeAllTextures
        // comes first.
        Ref<Texture> keep(t);
        Director::getInstance()->post([keep, callback] {
            if (callback) callback(keep.get());
        });
        return;
    }
    // Only the first request for a name queues a job; three calls before it finishes make one
    // decode and three callbacks.
    bool alreadyLoading = waiting.count(name) != 0;
    waiting[name].push_back(std::move(callback));
    if (alreadyLoading) return;

    // An empty path is queued as well, so a missing file reaches the callback as null by the usual
    // route.
    std::string path = resolveAssetPath(name);
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back({name, path});
        ++inFlight;
        if (!loader.joinable()) loader = std::thread([this] { loaderMain(); });
    }
    wake.notify_one();
}

void TextureCache::loaderMain() {
    // SDL keeps a per-thread error buffer (an image that fails to decode fills it); a thread SDL
    // did not start must free it itself before it ends.
    struct ThreadCleanup {
        ~ThreadCleanup() { SDL_TLSCleanup(); }
    } cleanup;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Decoding is the slow part; the GPU upload happens later on the game thread.
        SDL_Surface* decoded = nullptr;
        if (job.path.empty()) {
            std::fprintf(stderr, "texture: cannot find image '%s'\n", job.name.c_str());
        } else {
            decoded = IMG_Load(job.path.c_str());
            if (!decoded) {
                std::fprintf(stderr, "texture: cannot read image '%s': %s\n", job.path.c_str(), IMG_GetError());
            } else if (decoded->format->format != SDL_PIXELFORMAT_ABGR8888) {
                // Converted here too, so the game thread only wraps the pixels.
                SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ABGR8888, 0);
                SDL_FreeSurface(decoded);
                decoded = converted;
            }
        }
        std::string name = job.name;
        std::string path = job.path;
        // The texture object is built inside the posted call because creating one changes the
        // unlocked set of live textures.
        Director::getInstance()->post([this, name, path, decoded] {
            finishAsync(name, Texture::Impl::createWithSurface(decoded, path));
        });
        {
            // Counted down only after posting, so when waitUntilIdle sees zero the results are
            // already with the Director.
            std::lock_guard<std::mutex> lock(mutex);
            --inFlight;
        }
        idle.notify_all();
    }
}

void TextureCache::finishAsync(const std::string& name, Ref<Texture> texture) {
    // If addImage loaded the same name meanwhile, that texture stays and this one is released, so
    // pointers already handed out remain good.
    if (texture && !getTextureForKey(name)) textures[name] = texture;
    Texture* t = getTextureForKey(name);
    // The list is taken out before any callback runs, so a callback may request the same name
    // again without disturbing the loop.
    auto node = waiting.extract(name);
    if (node.empty()) return;
    for (auto& cb : node.mapped())
        if (cb) cb(t);
}

Texture* TextureCache::getTextureForKey(const std::string& name) const {
    auto it = textures.find(name);
    return it == textures.end() ? nullptr : it->second.get();
}

// Forgetting the failures lets addImage try those names again.
void TextureCache::removeAllTextures() {
    textures.clear();
    failed.clear();
}

} // namespace platform
