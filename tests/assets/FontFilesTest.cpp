// Every font the labels name opens in SDL2_ttf, is the face its name promises and has the
// characters the game's texts use.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

namespace {

struct FontFile {
    const char* file;
    const char* family;
    const char* style;
};

TEST(FontFilesTest, EveryFontOpensIsTheRightFaceAndMeasuresText) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    const FontFile fonts[] = {
        {"fonts/Dosis-ExtraBold.ttf", "Dosis", "ExtraBold"},
        {"fonts/Dosis-Bold.ttf", "Dosis", "Bold"},
        {"fonts/Dosis-Regular.ttf", "Dosis", "Book"}, // Dosis names its regular weight Book
        {"fonts/Roboto-Bold.ttf", "Roboto", "Bold"},
    };
    // letters, digits and the punctuation of the game's texts ("Win Ratio", "%d%%", "[FR]", ...)
    const std::string used = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 %:[]!?'.,-";
    for (const FontFile& f : fonts) {
        const std::string path = std::string(TESSALY_ASSETS_DIR) + "/" + f.file;
        TTF_Font* font = TTF_OpenFont(path.c_str(), 40);
        ASSERT_NE(font, nullptr) << f.file << ": " << TTF_GetError();
        EXPECT_STREQ(TTF_FontFaceFamilyName(font), f.family) << f.file;
        EXPECT_STREQ(TTF_FontFaceStyleName(font), f.style) << f.file;
        for (char c : used) EXPECT_TRUE(TTF_GlyphIsProvided32(font, Uint32(c))) << f.file << " lacks '" << c << "'";

        int shortW = 0, longW = 0, h = 0;
        ASSERT_EQ(TTF_SizeUTF8(font, "PLAY", &shortW, &h), 0) << f.file;
        ASSERT_EQ(TTF_SizeUTF8(font, "HOW TO PLAY", &longW, &h), 0) << f.file;
        EXPECT_GT(shortW, 0) << f.file;
        EXPECT_GT(longW, shortW) << f.file;
        EXPECT_GE(h, 30) << f.file << ": a 40-point line is shorter than 30 pixels";
        EXPECT_LE(h, 80) << f.file;
        TTF_CloseFont(font);
    }
    TTF_Quit();
}

} // namespace
