#pragma once
// The game's images by name. Synchronous loads decode on the calling (game) thread; an
// asynchronous load decodes on the loader thread and hands the pixels to the game thread through
// Director::post, where the texture is registered and the callback runs. Owned by the process.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/render/Texture.h"

namespace platform {

class TextureCache {
public:
    using Callback = std::function<void(Texture*)>;

    static TextureCache& getInstance();

    // The texture for an image name (resolved through the asset folders), loading it now if needed.
    // Null when the file is missing or unreadable; each such name is reported once.
    Texture* addImage(const std::string& name);

    // Loads on the loader thread; the callback runs later on the game thread with the texture
    // (null when loading failed). An image already loaded still answers on a later frame.
    void addImageAsync(const std::string& name, Callback callback);

    Texture* getTextureForKey(const std::string& name) const;
    void removeAllTextures();

    // Blocks until the loader thread has decoded every queued image and posted its result. The
    // headless runner calls it before each frame so a load takes no virtual time there.
    void waitUntilIdle();

    // Stops the loader thread (pending loads are dropped). Also done at exit.
    void shutdown();

    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

private:
    TextureCache() = default;
    ~TextureCache();

    struct Job {
        std::string name;
        std::string path;
    };
    void loaderMain();
    void finishAsync(const std::string& name, Ref<Texture> texture);

    std::unordered_map<std::string, Ref<Texture>> textures;
    std::unordered_set<std::string> failed;  // names that could not be loaded (reported once)
    std::unordered_map<std::string, std::vector<Callback>> waiting;  // game thread only

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    int inFlight = 0;  // queued or being decoded
    std::thread loader;
    bool stopping = false;
};

} // namespace platform
