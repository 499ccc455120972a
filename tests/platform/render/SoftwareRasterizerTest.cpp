// The rasteriser's fast paths (a stretched texture row filled a texel at a time, two pixels
// mixed per step, a flat colour filled at once) must give the very pixels of the plain per-pixel
// arithmetic: each case below is pinned to the hash of the frame that arithmetic drew.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/render/SoftwareRasterizer.h"

using platform::RasterVertex;
using platform::SoftwareRasterizer;

namespace {

constexpr int kWidth = 97, kHeight = 61;  // odd, so spans end on odd pixels and strips are uneven

// 10 x 4 straight-alpha texels: clear columns at both ends and between, runs of equal columns,
// opaque and half-clear ones; the last row is clear but for one column.
std::vector<uint32_t> texels() {
    std::vector<uint32_t> t(10 * 4);
    const uint32_t columns[10] = {0x00000000u, 0xffd04020u, 0xffd04020u, 0x00000000u, 0xfff0f0f0u,
                                  0x8030ff60u, 0xc0602080u, 0xc0602080u, 0x00000000u, 0x00000000u};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            t[size_t(y * 10 + x)] = y == 3 && x != 4 ? 0 : columns[x] ^ (y == 2 ? 0x00301010u : 0);
    return t;
}

// 32 x 24 opaque texels with detail in both directions, for a picture drawn near its own size.
std::vector<uint32_t> picture() {
    std::vector<uint32_t> t(32 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            t[size_t(y * 32 + x)] = 0xff000000u | uint32_t(x * 8) << 16 | uint32_t(y * 10) << 8 | uint32_t((x ^ y) * 8);
    return t;
}

// A box in target pixels and the part of the texture it shows.
struct Quad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};
using Colours = uint8_t[4][4];  // r, g, b, a per corner: top left, top right, bottom right, bottom left

uint64_t frameHash(SDL_Surface* s) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

// The box, or with `turned` the diamond with a corner at the middle of each of its sides.
void draw(SoftwareRasterizer& r, const SoftwareRasterizer::Source& source, const Quad& q, const Colours& colours,
          bool turned = false) {
    RasterVertex v[4] = {
        {q.x0, q.y0, 0, 0, 0, 0, q.u0, q.v0},
        {q.x1, q.y0, 0, 0, 0, 0, q.u1, q.v0},
        {q.x1, q.y1, 0, 0, 0, 0, q.u1, q.v1},
        {q.x0, q.y1, 0, 0, 0, 0, q.u0, q.v1},
    };
    if (turned) {
        const float cx = (q.x0 + q.x1) / 2, cy = (q.y0 + q.y1) / 2;
        v[0].x = cx, v[0].y = q.y0;
        v[1].x = q.x1, v[1].y = cy;
        v[2].x = cx, v[2].y = q.y1;
        v[3].x = q.x0, v[3].y = cy;
    }
    for (int i = 0; i < 4; ++i) {
        v[i].r = colours[i][0], v[i].g = colours[i][1], v[i].b = colours[i][2], v[i].a = colours[i][3];
    }
    static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
    r.drawTriangles(source, v, 4, kQuad, 6);
}

TEST(SoftwareRasterizerTest, FastPathsDrawWhatThePlainArithmeticDraws) {
    const std::vector<uint32_t> small = texels(), big = picture();
    const SoftwareRasterizer::Level smallLevel{small.data(), 10, 4}, bigLevel{big.data(), 32, 24};
    SoftwareRasterizer::Source linear{&smallLevel, 1, false}, nearest{&smallLevel, 1, true}, photo{&bigLevel, 1, false},
        flat{};
    const Colours white = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    const Colours tint = {{200, 120, 255, 180}, {200, 120, 255, 180}, {200, 120, 255, 180}, {200, 120, 255, 180}};
    const Colours corners = {{255, 0, 0, 255}, {0, 255, 0, 200}, {0, 0, 255, 120}, {255, 255, 0, 40}};

    struct Case {
        const char* name;
        const SoftwareRasterizer::Source* source;
        Quad quad;
        const Colours& colours;
        bool turned, oddClip;
        uint64_t golden;
    };
    const Case cases[] = {
        {"stretched along its rows, tinted half clear", &linear, {3.25f, 5, 93.75f, 40, 0, 0, 1, 1}, tint, false, false,
         0x0f659d96f01b1da2ull},
        {"the same, mirrored", &linear, {3.25f, 5, 93.75f, 40, 1, 0, 0, 1}, tint, false, false,
         0x60cb5c1df99f550eull},
        {"stretched, plain", &linear, {0, 2.5f, 97, 58.5f, 0, 0, 1, 1}, white, false, false,
         0xa88ced68331d2becull},
        {"stretched, nearest", &nearest, {1.5f, 3, 90.5f, 50, 0, 0, 1, 1}, tint, false, false,
         0x995dd906093144aaull},
        {"stretched, nearest, texel edges on pixel centres", &nearest, {0.5f, 10, 64.5f, 30, 0, 0, 1, 1}, tint, false,
         false, 0x3e1579c8ce922b06ull},
        {"near its own size, plain", &photo, {10.3f, 7.6f, 41.7f, 31.2f, 0, 0, 1, 1}, white, false, false,
         0x1677d30c3d807066ull},
        {"near its own size, mirrored, tinted", &photo, {50.1f, 20.4f, 83.9f, 44.9f, 1, 0, 0, 1}, tint, false, false,
         0x602b561f4b2ae8a9ull},
        {"stretched, a colour per corner", &linear, {2, 4, 95, 57, 0, 0, 1, 1}, corners, false, false,
         0x883819542497a063ull},
        {"turned, a colour per corner", &photo, {5, 3, 90, 59, 0, 0, 1, 1}, corners, true, false,
         0xfa70a95dd885f730ull},
        {"turned, tinted", &linear, {8, 1, 96, 60, 0, 0, 1, 1}, tint, true, false,
         0x61a85fa99109a5f7ull},
        {"flat colour, half clear", &flat, {4.5f, 6.5f, 77.25f, 49, 0, 0, 1, 1}, tint, false, false,
         0x4cba0820018b5df2ull},
        {"no texture, a colour per corner", &flat, {1, 1, 96, 60, 0, 0, 1, 1}, corners, false, false,
         0x0870679eb39b216cull},
        {"stretched, clipped to an odd width", &linear, {0, 0, 97, 61, 0, 0, 1, 1}, tint, false, true,
         0x6b0f9c1cdfce3f7eull},
    };
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr);
    for (const Case& c : cases) {
        SoftwareRasterizer r(platform::RasterTarget{target->pixels, target->w, target->h, target->pitch});
        r.clear(20, 40, 60);
        // A light band to blend over as well as the dark ground.
        const Colours band = {{230, 220, 200, 255}, {230, 220, 200, 255}, {230, 220, 200, 255}, {230, 220, 200, 255}};
        draw(r, flat, {0, 20, 97, 35, 0, 0, 1, 1}, band);
        if (c.oddClip) r.setClip(7, 3, 51, 40);
        draw(r, *c.source, c.quad, c.colours, c.turned);
        r.execute();
        const uint64_t hash = frameHash(target);
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(hash));
        EXPECT_EQ(hash, c.golden) << c.name << ": the frame now hashes to " << hex;
    }
    SDL_FreeSurface(target);
}

// An opaque flat rectangle as wide as the frame hides what was drawn before it, and the bands it
// covers start painting there. Each frame is checked against the same triangles recorded one call
// each, which paint the very same pixels but are never taken for a rectangle, so nothing is
// skipped. The target starts out in a colour no drawing makes: a row skipped that was not covered
// shows it.
TEST(SoftwareRasterizerTest, WhatAFullWidthFillHidesIsSkippedWithoutChangingTheFrame) {
    const std::vector<uint32_t> big = picture();
    const SoftwareRasterizer::Level bigLevel{big.data(), 32, 24};
    const SoftwareRasterizer::Source photo{&bigLevel, 1, false}, flat{};
    struct Case {
        const char* name;
        struct {
            float x0, y0, x1, y1;
        } box;
        uint8_t alpha = 255;
        bool turned = false;
        bool sharedSide = false;  // the two triangles share a side, not a diagonal
    };
    const Case cases[] = {
        {"the whole frame", {-5, -3, 120, 70}},
        {"the first strip, to the row", {0, 0, kWidth, 32}},
        {"edges a little inside the rows", {0, 0.4f, kWidth, 32.6f}},
        {"edges a little short of them", {0, 0.6f, kWidth, 63.4f}},
        {"the first strip but for most of its last row", {0, -2, kWidth, 31.4f}},
        {"the last strip and past the frame", {0, 31.5f, kWidth, 90}},
        {"almost opaque", {0, -3, kWidth, 70}, 254},
        {"a fraction of a pixel short of the right edge", {0, -3, kWidth - 0.6f, 70}},
        {"a diamond around the frame", {-50, -40, 150, 100}, 255, true},
        {"two halves on one side of the diagonal", {0, -3, kWidth, 70}, 255, false, true},
    };
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr);
    for (const Case& c : cases) {
        uint64_t hashes[2];
        for (int apart = 0; apart < 2; ++apart) {
            SDL_FillRect(target, nullptr, 0xff00ff00u);
            SoftwareRasterizer r(platform::RasterTarget{target->pixels, target->w, target->h, target->pitch});
            r.clear(20, 40, 60);
            const Colours white = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
            draw(r, photo, {3, 2, 90, 58, 0, 0, 1, 1}, white);
            // The shape comes in the middle of a batch of flat triangles, after a translucent one it
            // hides; a translucent stripe goes over it.
            const Colours veil = {{0, 0, 200, 100}, {0, 0, 200, 100}, {0, 0, 200, 100}, {0, 0, 200, 100}};
            const auto& q = c.box;
            const float cx = (q.x0 + q.x1) / 2, cy = (q.y0 + q.y1) / 2;
            RasterVertex v[7] = {
                {10, 10, 0, 0, 200, 100, 0, 0}, {80, 10, 0, 0, 200, 100, 0, 0}, {80, 50, 0, 0, 200, 100, 0, 0},
                {c.turned ? cx : q.x0, q.y0, 240, 200, 10, c.alpha, 0, 0},
                {q.x1, c.turned ? cy : q.y0, 240, 200, 10, c.alpha, 0, 0},
                {c.turned ? cx : q.x1, q.y1, 240, 200, 10, c.alpha, 0, 0},
                {q.x0, c.turned ? cy : q.y1, 240, 200, 10, c.alpha, 0, 0},
            };
            const int shape[9] = {0, 1, 2, 3, 4, 5, 3, c.sharedSide ? 4 : 5, 6};
            if (apart)
                for (int t = 0; t < 3; ++t) r.drawTriangles(flat, v, 7, shape + 3 * t, 3);
            else
                r.drawTriangles(flat, v, 7, shape, 9);
            draw(r, flat, {0, 25, 97, 40, 0, 0, 1, 1}, veil);
            r.execute();
            hashes[apart] = frameHash(target);
        }
        EXPECT_EQ(hashes[0], hashes[1]) << c.name;
    }
    SDL_FreeSurface(target);
}

} // namespace
