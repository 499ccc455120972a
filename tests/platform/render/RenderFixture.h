/*
 * Gives each test its own software renderer attached to the Director, plus an empty scratch folder
 * that is also the only asset search path. A test writes images into that folder through path,
 * loads them by bare name, builds a scene, calls show and reads colours back with pixelAt. The
 * Director and the caches are shared by the whole process, so both SetUp and TearDown reset them.
 */
#pragma once
// Shared set-up for the render, widget and runner tests: a fresh Director on a software frame,
// a scratch folder for generated images and sheets, and pixel reading.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/render/AssetPath.h"
#include "platform/render/RendererImpl.h"
#include "platform/render/SpriteFrameCache.h"
#include "platform/render/TextCache.h"
#include "platform/render/TextureCache.h"
#include "platform/scene/Director.h"
#include "platform/scene/Scene.h"

namespace tessaly_test {

inline std::string makeScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-render-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp overwrites the six X characters in place, so it needs a writable, zero-terminated
    // copy. On failure the result is an empty string, which SetUp asserts against.
    char* made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

// A font for text tests: the game's own when the asset tree has it, else the system's copy.
inline std::string testFont() {
    // TESSALY_ASSETS_DIR must be a string literal, because it is joined to the path at compile
    // time.
    const char* candidates[] = {TESSALY_ASSETS_DIR "/fonts/Dosis-Bold.ttf",
                                "/usr/share/fonts/opentype/dosis/Dosis-Bold.otf",
                                "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"};
    // The first file that opens wins; with none the result is empty, so callers check for that
    // before building labels.
    for (const char* c : candidates)
        if (std::ifstream(c).good()) return c;
    return {};
}

// Writes a w x h PNG whose pixels come from fn(x, y) (y down, as stored).
inline void writePng(const std::string& path, int w, int h, const std::function<SDL_Color(int, int)>& fn) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            SDL_Color c = fn(x, y);
            // Rows are pitch bytes apart, which may exceed w * 4, so the index steps by pitch / 4
            // pixels.
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
        }
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

inline void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Director::resetInstance();
        dir = makeScratchDir();
        ASSERT_FALSE(dir.empty());
        platform::setAssetSearchPaths({dir});
        // Tests reuse names such as white.png for different pictures, so no entry may survive from
        // an earlier test.
        platform::SpriteFrameCache::getInstance().removeSpriteFrames();
        platform::TextureCache::getInstance().removeAllTextures();
        director()->setContentScaleFactor(1);
        startFrame(800, 800);
    }
    void TearDown() override {
        renderer.reset();
        platform::SpriteFrameCache::getInstance().removeSpriteFrames();
        platform::TextureCache::getInstance().removeAllTextures();
        platform::TextCache::getInstance().clear();
        platform::Director::resetInstance();
        platform::setAssetSearchPaths({});
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    platform::Director* director() { return platform::Director::getInstance(); }

    void startFrame(int w, int h) {
        // The Director is given a plain pointer, so it is detached before the old renderer is
        // destroyed and attached again only once the new one exists.
        director()->setFrameRenderer(nullptr);
        renderer.reset();
        director()->setFrameSize(float(w), float(h));
        renderer = platform::Renderer::createSoftware(w, h);
        ASSERT_TRUE(renderer);
        director()->setFrameRenderer(renderer.get());
    }

    // Runs the scene and draws one frame.
    platform::Scene* show(platform::Ref<platform::Scene> scene) {
        director()->runWithScene(scene.get());
        director()->mainLoop(0);
        return scene.get();
    }

    void redraw() { director()->mainLoop(0); }

    // The pixel at design point (x, y) of the last frame.
    SDL_Color pixelAt(float x, float y) {
        platform::Vec2 p = director()->designToScreen(platform::Vec2(x, y));
        Uint32 v = 0;
        SDL_Rect r{int(p.x), int(p.y), 1, 1};
        SDL_RenderReadPixels(renderer->impl().sdl, &r, SDL_PIXELFORMAT_ARGB8888, &v, 4);
        // ARGB8888 puts alpha in the top byte: 0xff0ac81e comes back as red 10, green 200, blue
        // 30, alpha 255.
        return SDL_Color{Uint8((v >> 16) & 255), Uint8((v >> 8) & 255), Uint8(v & 255), Uint8(v >> 24)};
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    std::unique_ptr<platform::Renderer> renderer;
};

// Alpha is not compared, and the tolerance is inclusive: at 3, a channel of 125 matches 128 but
// 124 does not.
inline ::testing::AssertionResult colorNear(SDL_Color got, int r, int g, int b, int tolerance = 3) {
    if (std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance && std::abs(got.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                         << ") is not near (" << r << ", " << g << ", " << b << ")";
}

} // namespace tessaly_test
