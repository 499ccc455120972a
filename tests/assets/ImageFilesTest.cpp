// The logo image files: they load, show a picture, and fit where the screens put them.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <string>

namespace {

struct Placement {
    const char* file;
    float scale;     // as the screens draw it
    float maxWidth;  // design units available there
    const char* where;
};

TEST(ImageFilesTest, LogosLoadAndFitTheirPlaces) {
    const Placement table[] = {
        {"pngFiles/logo.png", 1.1f, 700, "the home screen, 800 wide"},
        {"pngFiles/logo_small.png", 1.3f, 700, "under the logo on the home screen"},
        // the top bar's back and menu buttons stand at x = 80 and W - 80, about 60 wide
        {"pngFiles/logo_small.png", 1.45f, 800 - 2 * (80 + 40), "between the top bar's buttons"},
    };
    for (const Placement& p : table) {
        const std::string path = std::string(TESSALY_ASSETS_DIR) + "/" + p.file;
        SDL_Surface* loaded = IMG_Load(path.c_str());
        ASSERT_NE(loaded, nullptr) << p.file << ": " << IMG_GetError();
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(s, nullptr);
        int opaque = 0;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                if (static_cast<const Uint8*>(s->pixels)[y * s->pitch + x * 4 + 3] > 128) ++opaque;
        EXPECT_GT(opaque, s->w * s->h / 10) << p.file << " is nearly empty";
        // images are drawn at 2 pixels per design unit, like the sheet
        EXPECT_LE(s->w / 2.0f * p.scale, p.maxWidth) << p.file << " is too wide for " << p.where;
        SDL_FreeSurface(s);
    }
}

} // namespace
