// The headless frame against SDL's own software renderer: the same scenes drawn by our rasteriser
// and by SDL_RenderGeometry on a surface (the calls a window makes) must agree pixel by pixel.
// SDL's software renderer snaps triangle corners to whole pixels and samples triangles nearest,
// so scenes whose corners all lie on whole pixels (axis-aligned sprites at whole positions and
// sizes) are compared pixel for pixel; the others may move an edge by one pixel.
// Set TESSALY_FIDELITY_DIR to a folder to get, per scene, ours | SDL's | difference as a PNG.
#include "RenderFixture.h"

#include <cmath>
#include <cstdio>

#include "platform/render/Label.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"
#include "platform/ui/ScrollView.h"

using namespace platform;

namespace {

constexpr int kWidth = 800, kHeight = 480;  // one pixel per design unit
// Linear filtering and blending round differently in the two renderers: 1 to 3 levels.
constexpr int kTolerance = 4;

struct Image {
    std::vector<uint32_t> px;  // 0x00RRGGBB, row by row from the top
    int channel(int x, int y, int c) const { return int((px[size_t(y) * kWidth + size_t(x)] >> (16 - 8 * c)) & 255); }
};

struct Difference {
    int maxDiff = 0;
    double meanDiff = 0;
    int overTolerance = 0;
    int worstX = -1, worstY = -1, worstExcess = 0;
    std::vector<bool> over;  // per pixel
};

// A channel is over tolerance when it lies outside [min - tolerance, max + tolerance] of the
// other image's channel over the (2 slack + 1)^2 pixels around it, both ways round (so an edge
// may move by `slack` pixels, but a thin line may not vanish).
Difference compare(const Image& ours, const Image& ref, int slack) {
    Difference d;
    d.over.assign(size_t(kWidth) * kHeight, false);
    long long sum = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int excess = 0;
            for (int c = 0; c < 3; ++c) {
                const int o = ours.channel(x, y, c), r = ref.channel(x, y, c);
                d.maxDiff = std::max(d.maxDiff, std::abs(o - r));
                sum += std::abs(o - r);
                int refLo = 255, refHi = 0, ourLo = 255, ourHi = 0;
                for (int ny = std::max(0, y - slack); ny <= std::min(kHeight - 1, y + slack); ++ny)
                    for (int nx = std::max(0, x - slack); nx <= std::min(kWidth - 1, x + slack); ++nx) {
                        refLo = std::min(refLo, ref.channel(nx, ny, c)), refHi = std::max(refHi, ref.channel(nx, ny, c));
                        ourLo = std::min(ourLo, ours.channel(nx, ny, c)), ourHi = std::max(ourHi, ours.channel(nx, ny, c));
                    }
                excess = std::max({excess, refLo - o, o - refHi, ourLo - r, r - ourHi});
            }
            if (excess > kTolerance) ++d.overTolerance, d.over[size_t(y) * kWidth + size_t(x)] = true;
            if (excess > d.worstExcess) d.worstExcess = excess, d.worstX = x, d.worstY = y;
        }
    }
    d.meanDiff = double(sum) / (3.0 * kWidth * kHeight);
    return d;
}

std::string describe(const Image& img, int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%d, %d, %d)", img.channel(x, y, 0), img.channel(x, y, 1), img.channel(x, y, 2));
    return buf;
}

// ours | SDL's | difference (eight times, red where over tolerance), for a person to look at.
void writeSideBySide(const std::string& file, const Image& ours, const Image& ref, const Difference& d) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3 * kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    for (int y = 0; y < kHeight; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < kWidth; ++x) {
            row[x] = 0xff000000u | ours.px[size_t(y) * kWidth + size_t(x)];
            row[kWidth + x] = 0xff000000u | ref.px[size_t(y) * kWidth + size_t(x)];
            int diff = 0;
            for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(ours.channel(x, y, c) - ref.channel(x, y, c)));
            const Uint32 g = Uint32(std::min(255, diff * 8));
            row[2 * kWidth + x] = d.over[size_t(y) * kWidth + size_t(x)] ? 0xffff0000u : 0xff000000u | (g << 16) | (g << 8) | g;
        }
    }
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
}

// Flat bands behind every scene, so blending has something other than black to mix with.
void addBackdrop(Scene& scene) {
    const Color4B bands[] = {{30, 40, 60, 255}, {200, 190, 170, 255}, {90, 160, 80, 255}, {240, 240, 250, 255}};
    for (int i = 0; i < 4; ++i) {
        auto band = ColorLayer::create(bands[i], 200, float(kHeight));
        band->setPosition(float(200 * i), 0);
        scene.addChild(band.get());
    }
}

Ref<Sprite> place(Node& parent, const std::string& file, Vec2 at, float scale = 1, float rotation = 0,
                  Color3B tint = Color3B(255, 255, 255), uint8_t opacity = 255) {
    auto s = Sprite::create(file);
    s->setPosition(at);
    s->setScale(scale);
    s->setRotation(rotation);
    s->setColor(tint);
    s->setOpacity(opacity);
    parent.addChild(s.get());
    return s;
}

// Bottom-left corner at a whole position: with whole sizes every corner lands on a pixel corner.
Ref<Sprite> placeCorner(Node& parent, const std::string& file, Vec2 at, float scale = 1,
                        Color3B tint = Color3B(255, 255, 255), uint8_t opacity = 255) {
    auto s = place(parent, file, at, scale, 0, tint, opacity);
    s->setAnchorPoint(Vec2(0, 0));
    return s;
}

void rotatedSprites(Scene& scene) {
    place(scene, "soft.png", Vec2(120, 300), 1.5f, 30, Color3B(255, 128, 64));
    place(scene, "soft.png", Vec2(300, 330), 1.0f, 135, Color3B(255, 255, 255), 128);
    place(scene, "card.png", Vec2(330, 150), 1.0f, 200, Color3B(100, 200, 255), 170);
    place(scene, "card.png", Vec2(520, 260), 1.25f, 75);
    place(scene, "soft.png", Vec2(540, 250), 1.2f, 300, Color3B(200, 255, 120), 90);
    place(scene, "card.png", Vec2(700, 380), 0.8f, 45, Color3B(255, 60, 60), 220);
    place(scene, "soft.png", Vec2(690, 120), 2.0f, 10);
}

void nineSlices(Scene& scene) {
    struct Panel {
        float x, y, w, h;
        Color3B tint;
        uint8_t opacity;
    };
    const Panel panels[] = {
        {20, 400, 48, 48, {255, 255, 255}, 255},   {100, 360, 200, 80, {255, 255, 255}, 255},
        {20, 40, 96, 300, {255, 255, 255}, 255},   {140, 300, 30, 30, {255, 255, 255}, 255},
        {340, 420, 400, 40, {255, 255, 255}, 255}, {180, 60, 160, 120, {120, 220, 255}, 200},
        {420, 100, 340, 260, {255, 255, 255}, 140},
    };
    for (const Panel& p : panels) {
        auto s = placeCorner(scene, "panel.png", Vec2(p.x, p.y), 1, p.tint, p.opacity);
        s->setCenterRectNormalized(Rect(1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3));
        s->setContentSize(Size(p.w, p.h));
    }
}

void smallScales(Scene& scene) {
    // 160 x 160 waves: at 0.2 .. 0.5 the rasteriser samples its half- and quarter-size copies.
    const float scales[] = {0.2f, 0.25f, 0.3f, 0.4f, 0.5f};
    float x = 10;
    for (float s : scales) {
        placeCorner(scene, "waves.png", Vec2(x, 300), s);
        placeCorner(scene, "waves.png", Vec2(x, 150), s, Color3B(255, 180, 90), 160);
        x += 160 * s + 12;
    }
    placeCorner(scene, "soft.png", Vec2(500, 300), 0.25f);
    placeCorner(scene, "soft.png", Vec2(540, 300), 0.5f, Color3B(90, 200, 255));
    placeCorner(scene, "card.png", Vec2(600, 150), 0.25f);
    placeCorner(scene, "card.png", Vec2(640, 150), 0.5f, Color3B(255, 255, 255), 128);
}

void cascadedOpacity(Scene& scene) {
    auto parent = Sprite::create();
    parent->setOpacity(128);
    parent->setColor(Color3B(255, 160, 160));
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    scene.addChild(parent.get());
    placeCorner(*parent, "soft.png", Vec2(40, 200), 2);
    placeCorner(*parent, "card.png", Vec2(250, 250), 2, Color3B(255, 255, 255), 200);
    auto sheet = ColorLayer::create(Color4B(255, 255, 255, 200), 150, 100);
    sheet->setPosition(330, 60);
    parent->addChild(sheet.get());
    // A middle node that passes opacity on but not colour.
    auto middle = Sprite::create();
    middle->setOpacity(200);
    middle->setCascadeOpacityEnabled(true);
    parent->addChild(middle.get());
    placeCorner(*middle, "soft.png", Vec2(480, 120), 3, Color3B(120, 255, 200));
    placeCorner(*middle, "card.png", Vec2(600, 330), 1, Color3B(255, 255, 255), 100);
}

void clippedScrollView(Scene& scene) {
    auto outer = ScrollView::create();
    outer->setScrollBarEnabled(false);  // its rounded ends sit between pixels
    outer->setContentSize(Size(300, 200));
    outer->setPosition(250, 140);
    outer->setInnerContainerSize(Size(300, 600));
    for (int i = 0; i < 6; ++i) {
        auto row = ColorLayer::create(Color4B(uint8_t(40 * i), 120, uint8_t(250 - 40 * i), 255), 340, 60);
        row->setPosition(-20, float(100 * i));
        outer->addChild(row.get());
        placeCorner(*outer, "card.png", Vec2(float(-30 + 60 * i), float(100 * i + 30)), 1, Color3B(255, 255, 255),
                    uint8_t(255 - 25 * i));
    }
    placeCorner(*outer, "soft.png", Vec2(250, 220), 2);
    // A second view inside the first, partly outside it: drawn only where both clips allow.
    auto inner = ScrollView::create();
    inner->setScrollBarEnabled(false);
    inner->setContentSize(Size(120, 160));
    inner->setPosition(220, 140);
    inner->setInnerContainerSize(Size(120, 400));
    placeCorner(*inner, "soft.png", Vec2(-10, 200), 2, Color3B(255, 230, 120));
    auto bar = ColorLayer::create(Color4B(255, 40, 90, 180), 200, 30);
    bar->setPosition(-40, 330);
    inner->addChild(bar.get());
    outer->addChild(inner.get());
    scene.addChild(outer.get());
    outer->setInnerContainerPosition(Vec2(0, -170));
    inner->setInnerContainerPosition(Vec2(0, -190));
}

void textLabels(Scene& scene) {
    const std::string font = tessaly_test::testFont();
    auto big = Label::createWithTTF("Your turn", font, 48);
    big->setTextColor(Color4B(62, 96, 111, 255));
    big->setPosition(200, 420);
    scene.addChild(big.get());
    auto wrapped = Label::createWithTTF("Draw the sixth side of a hexagon to win it and move again", font, 24,
                                        Size(300, 0), TextHAlignment::Center);
    wrapped->setTextColor(Color4B(250, 250, 240, 255));
    wrapped->setPosition(220, 250);
    scene.addChild(wrapped.get());
    auto faded = Label::createWithTTF("Score 12 : 7", font, 36);
    faded->setTextColor(Color4B(200, 30, 60, 255));
    faded->setOpacity(150);
    faded->setPosition(560, 300);
    scene.addChild(faded.get());
    auto tinted = Label::createWithTTF("Quick match", font, 30);
    tinted->setColor(Color3B(120, 255, 255));
    tinted->setTextColor(Color4B(255, 200, 100, 230));
    tinted->setPosition(600, 140);
    scene.addChild(tinted.get());
    auto small = Label::createWithTTF("waiting for an opponent...", font, 14);
    small->setTextColor(Color4B(20, 20, 20, 255));
    small->setPosition(620, 40);
    scene.addChild(small.get());
}

// The frames of the match screen, at the sizes and turns the board uses (content scale 2).
void gameSheet(Scene& scene) {
    auto frame = [&](const char* name, Vec2 at, float scale, float rotation, Color3B tint, uint8_t opacity = 255) {
        auto s = Sprite::createWithSpriteFrameName(name);
        s->setPosition(at);
        s->setScale(scale);
        s->setRotation(rotation);
        s->setColor(tint);
        s->setOpacity(opacity);
        scene.addChild(s.get());
        return s;
    };
    frame("hexa.png", Vec2(110, 330), 0.7f, 0, Color3B(252, 235, 200));
    frame("hexa.png", Vec2(300, 300), 0.9f, 0, Color3B(120, 200, 230));
    for (int k = 0; k < 6; ++k) {
        const float a = float(k) * 3.14159265f / 3;
        frame("dot.png", Vec2(110 + 61 * std::sin(a), 330 + 61 * std::cos(a)), 0.7f, 0, Color3B(62, 96, 111));
    }
    frame("connecting_line.png", Vec2(480, 330), 0.7f, 60, Color3B(230, 80, 60));
    frame("connecting_line.png", Vec2(560, 330), 0.7f, 120, Color3B(60, 120, 230));
    frame("connecting_line.png", Vec2(520, 400), 0.7f, 0, Color3B(255, 255, 255), 160);
    frame("ellipse.png", Vec2(680, 330), 0.5f, 0, Color3B(255, 210, 80));
    frame("ellipse.png", Vec2(700, 130), 0.8f, 0, Color3B(255, 255, 255), 120);
    auto panel = frame("round_rect_2.png", Vec2(300, 90), 1, 0, Color3B(255, 255, 255), 230);
    panel->setCenterRectNormalized(Rect(0.4f, 0.4f, 0.2f, 0.2f));
    panel->setContentSize(Size(400, 120));
}

struct SceneCase {
    const char* name;
    void (*build)(Scene&);
    int slack;  // pixels an edge may move: 0 where every corner lies on a pixel corner
    float contentScale;
    // Rim pixels allowed over tolerance: SDL's triangles sample nearest, so a turned sprite's
    // rim has none of the filtered (straight-alpha, slightly dark) edge a window's GPU draws.
    int rimBudget;
};

class RasterizerFidelityTest : public tessaly_test::RenderFixture {
protected:
    Image drawWith(Renderer::SoftwareDrawing how) {
        director()->setFrameRenderer(nullptr);
        renderer.reset();
        renderer = Renderer::createSoftware(kWidth, kHeight, how);
        director()->setFrameRenderer(renderer.get());
        director()->mainLoop(0);
        Image img;
        img.px.resize(size_t(kWidth) * kHeight);
        SDL_RenderReadPixels(renderer->impl().sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, img.px.data(), kWidth * 4);
        for (uint32_t& p : img.px) p &= 0x00ffffffu;
        return img;
    }

    void makeTextures() {
        using tessaly_test::writePng;
        auto clamp255 = [](float v) { return Uint8(std::clamp(v, 0.0f, 255.0f)); };
        // A soft disc whose colour runs across it: its rim is half-transparent colour.
        writePng(path("soft.png"), 64, 64, [&](int x, int y) {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f);
            return SDL_Color{clamp255(255.0f * float(x) / 63), clamp255(255.0f * float(y) / 63), 160,
                             clamp255(255.0f * (32 - d) / 12)};
        });
        // A card: opaque face, dark frame, a clear margin.
        writePng(path("card.png"), 64, 40, [](int x, int y) {
            if (x < 2 || y < 2 || x >= 62 || y >= 38) return SDL_Color{0, 0, 0, 0};
            if (x < 6 || y < 6 || x >= 58 || y >= 34) return SDL_Color{40, 50, 90, 255};
            return SDL_Color{Uint8(150 + x), 220, Uint8(100 + 3 * y), 255};
        });
        // A panel: rounded corners with soft rims and a border, the slices cut through straight parts.
        writePng(path("panel.png"), 48, 48, [&](int x, int y) {
            const float cx = std::clamp(float(x) + 0.5f, 12.0f, 36.0f), cy = std::clamp(float(y) + 0.5f, 12.0f, 36.0f);
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);  // beyond the straight part
            const float inset = std::min({float(x) + 0.5f, 47.5f - float(x), float(y) + 0.5f, 47.5f - float(y)});
            const bool border = d > 8.5f || (d == 0 && inset < 3.5f);
            const SDL_Color fill{230, Uint8(200 - y), 120, 255}, edge{40, 60, 140, 255};
            SDL_Color c = border ? edge : fill;
            c.a = clamp255(255.0f * (12 - d));
            return c;
        });
        // Waves four to five texels long: a wrong copy size blurs them, a shifted copy moves them.
        writePng(path("waves.png"), 160, 160, [&](int x, int y) {
            const float k = 2 * 3.14159265f / 64;
            return SDL_Color{clamp255(128 + 120 * std::sin(k * (float(x) + 0.5f))),
                             clamp255(128 + 120 * std::sin(k * (float(y) + 0.5f))), 90, 255};
        });
    }
};

TEST_F(RasterizerFidelityTest, HeadlessFramesMatchSdlsOwnSoftwareRenderer) {
    makeTextures();
    setAssetSearchPaths({dir, TESSALY_ASSETS_DIR});
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("pListFiles/game-assets-1.plist"));
    ASSERT_FALSE(tessaly_test::testFont().empty());

    const SceneCase cases[] = {
        {"tinted, rotated, half-transparent sprites", rotatedSprites, 3, 1, 400},
        {"nine-slice panels", nineSlices, 0, 1, 0},
        {"sprites at 0.2 to 0.5", smallScales, 0, 1, 0},
        {"cascaded opacity", cascadedOpacity, 0, 1, 0},
        {"clipped scroll views", clippedScrollView, 0, 1, 0},
        {"text labels", textLabels, 0, 1, 0},
        {"match screen frames", gameSheet, 3, 2, 600},
    };
    const char* outDir = std::getenv("TESSALY_FIDELITY_DIR");
    std::printf("%-44s %5s %6s %6s\n", "scene", "max", "mean", "over");
    int index = 0;
    for (const SceneCase& c : cases) {
        Director::resetInstance();
        director()->setContentScaleFactor(c.contentScale);
        director()->setFrameSize(kWidth, kHeight);
        auto scene = Scene::create();
        addBackdrop(*scene);
        c.build(*scene);
        director()->runWithScene(scene.get());
        const Image ours = drawWith(Renderer::SoftwareDrawing::Rasterizer);
        const Image ref = drawWith(Renderer::SoftwareDrawing::SDLRenderer);
        const Difference d = compare(ours, ref, c.slack);
        std::printf("%-44s %5d %6.3f %6d\n", c.name, d.maxDiff, d.meanDiff, d.overTolerance);
        if (outDir) writeSideBySide(std::string(outDir) + "/fidelity-" + std::to_string(index) + ".png", ours, ref, d);
        ++index;
        EXPECT_LE(d.overTolerance, c.rimBudget) << c.name << ": " << d.overTolerance << " pixels differ by more than "
                                      << kTolerance << "; the worst at pixel (" << d.worstX << ", " << d.worstY
                                      << ") is " << (d.worstX >= 0 ? describe(ours, d.worstX, d.worstY) : "")
                                      << " here and " << (d.worstX >= 0 ? describe(ref, d.worstX, d.worstY) : "")
                                      << " in SDL's renderer";
    }
}

} // namespace
