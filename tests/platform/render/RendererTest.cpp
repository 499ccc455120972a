// Pixels of a software frame: where sprites land, how tint, opacity and nine-slices come out.
#include "RenderFixture.h"

#include "platform/render/Sprite.h"
#include "platform/scene/Layer.h"

using namespace platform;
using tessaly_test::colorNear;

namespace {

class RendererTest : public tessaly_test::RenderFixture {
protected:
    Ref<Scene> sceneOn(Color3B background) {
        auto scene = Scene::create();
        scene->addChild(ColorLayer::create(Color4B(background, 255)).get());
        return scene;
    }
    Texture* image(const std::string& name, int w, int h, const std::function<SDL_Color(int, int)>& fn) {
        tessaly_test::writePng(path(name), w, h, fn);
        Texture* t = TextureCache::getInstance().addImage(name);
        if (t) t->setNearestFilter(true);
        return t;
    }
};

TEST_F(RendererTest, TintedRotatedHalfTransparentSpriteLandsWhereItShould) {
    director()->setContentScaleFactor(2);
    // 200 x 100 pixels = 100 x 50 design units: the left half white, the right half clear.
    image("flag.png", 200, 100, [](int x, int) { return x < 100 ? SDL_Color{255, 255, 255, 255} : SDL_Color{0, 0, 0, 0}; });
    auto scene = sceneOn(Color3B(0, 0, 255));
    auto sprite = Sprite::create("flag.png");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->getContentSize(), Size(100, 50));
    sprite->setPosition(400, 400);
    sprite->setRotation(90);  // clockwise: the left half ends up on top
    sprite->setColor(Color3B(255, 0, 0));
    sprite->setOpacity(128);
    scene->addChild(sprite.get());
    show(scene);

    const int r = 128, b = 127;  // red at half over blue
    EXPECT_TRUE(colorNear(pixelAt(400, 430), r, 0, b)) << "white half, turned upwards";
    EXPECT_TRUE(colorNear(pixelAt(410, 445), r, 0, b));
    EXPECT_TRUE(colorNear(pixelAt(400, 370), 0, 0, 255)) << "clear half, below the centre";
    EXPECT_TRUE(colorNear(pixelAt(440, 410), 0, 0, 255)) << "outside the turned sprite";
    EXPECT_TRUE(colorNear(pixelAt(400, 455), 0, 0, 255)) << "beyond its top";
}

// A window multiplies tint, opacity and texel as fractions and rounds once. The headless frame
// rounds each product to the nearest level (never down), so an opaque tint comes out exact (a
// seat's disc was a level darker than on screen) and a blend within one level.
TEST_F(RendererTest, TintAndOpacityRoundLikeAWindow) {
    image("white.png", 16, 16, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
    struct Case {
        Color3B tint;
        uint8_t opacity;
        Color3B background, expected;  // round(tint * opacity / 255 + background * (255 - opacity) / 255)
        int tolerance;
    };
    const Case cases[] = {
        {{244, 113, 94}, 255, {0, 0, 0}, {244, 113, 94}, 0},
        {{62, 96, 111}, 255, {255, 255, 255}, {62, 96, 111}, 0},
        {{255, 0, 0}, 100, {0, 0, 255}, {100, 0, 155}, 0},
        {{120, 200, 230}, 77, {25, 52, 65}, {54, 97, 115}, 1},
    };
    for (const Case& c : cases) {
        auto scene = sceneOn(c.background);
        auto sprite = Sprite::create("white.png");
        sprite->setPosition(400, 400);
        sprite->setColor(c.tint);
        sprite->setOpacity(c.opacity);
        scene->addChild(sprite.get());
        show(scene);
        const SDL_Color got = pixelAt(400, 400);
        EXPECT_TRUE(colorNear(got, c.expected.r, c.expected.g, c.expected.b, c.tolerance))
            << "tint (" << int(c.tint.r) << ", " << int(c.tint.g) << ", " << int(c.tint.b) << ") at " << int(c.opacity);
    }
}

TEST_F(RendererTest, ScaledChildFollowsParentTransformAndAnchor) {
    image("white.png", 10, 10, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
    auto scene = sceneOn(Color3B(0, 0, 0));
    auto parent = Node::create();
    parent->setPosition(100, 100);
    parent->setScale(2, 3);
    auto sprite = Sprite::create("white.png");
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(10, 10);  // world: (120, 130) to (140, 160)
    parent->addChild(sprite.get());
    scene->addChild(parent.get());
    show(scene);
    EXPECT_TRUE(colorNear(pixelAt(122, 132), 255, 255, 255));
    EXPECT_TRUE(colorNear(pixelAt(138, 158), 255, 255, 255));
    EXPECT_TRUE(colorNear(pixelAt(118, 140), 0, 0, 0));
    EXPECT_TRUE(colorNear(pixelAt(130, 162), 0, 0, 0));
}

TEST_F(RendererTest, NineSliceKeepsItsCorners) {
    // 30 x 30: red 10 x 10 corners, green edges, blue centre.
    image("panel.png", 30, 30, [](int x, int y) {
        bool edgeX = x < 10 || x >= 20, edgeY = y < 10 || y >= 20;
        if (edgeX && edgeY) return SDL_Color{255, 0, 0, 255};
        if (edgeX || edgeY) return SDL_Color{0, 255, 0, 255};
        return SDL_Color{0, 0, 255, 255};
    });
    auto scene = sceneOn(Color3B(0, 0, 0));
    auto sprite = Sprite::create("panel.png");
    sprite->setCenterRectNormalized(Rect(1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3));
    sprite->setContentSize(Size(300, 100));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(100, 100);
    scene->addChild(sprite.get());
    show(scene);

    struct Probe { float x, y; int r, g, b; const char* what; };
    const Probe probes[] = {
        {105, 105, 255, 0, 0, "bottom-left corner"},   {395, 195, 255, 0, 0, "top-right corner"},
        {395, 105, 255, 0, 0, "bottom-right corner"},  {105, 195, 255, 0, 0, "top-left corner"},
        {250, 105, 0, 255, 0, "bottom edge, stretched"}, {105, 150, 0, 255, 0, "left edge"},
        {115, 115, 0, 0, 255, "just inside the corner"}, {250, 150, 0, 0, 255, "centre"},
    };
    for (const Probe& p : probes) EXPECT_TRUE(colorNear(pixelAt(p.x, p.y), p.r, p.g, p.b)) << p.what;
}

TEST_F(RendererTest, OpacityAndColourCascadeOnlyWhenAsked) {
    image("white.png", 10, 10, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
    struct Case { bool cascadeOpacity, cascadeColor; int expectR, expectG; };
    const Case cases[] = {{false, false, 255, 255}, {true, false, 128, 128}, {false, true, 255, 0}, {true, true, 128, 0}};
    for (const Case& c : cases) {
        director()->resetInstance();
        startFrame(800, 800);
        auto scene = sceneOn(Color3B(0, 0, 0));
        auto parent = Sprite::create();  // draws nothing itself
        parent->setOpacity(128);
        parent->setColor(Color3B(255, 0, 0));
        parent->setCascadeOpacityEnabled(c.cascadeOpacity);
        parent->setCascadeColorEnabled(c.cascadeColor);
        auto child = Sprite::create("white.png");
        child->setScale(10);
        child->setPosition(400, 400);
        parent->addChild(child.get());
        scene->addChild(parent.get());
        show(scene);
        EXPECT_TRUE(colorNear(pixelAt(400, 400), c.expectR, c.expectG, c.expectG))
            << "cascade opacity " << c.cascadeOpacity << ", colour " << c.cascadeColor;
    }
}

TEST_F(RendererTest, SpritesOfOneTextureGoOutInOneCallAndGlobalZDecidesOrder) {
    image("white.png", 10, 10, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
    auto scene = Scene::create();
    for (int i = 0; i < 50; ++i) {
        auto s = Sprite::create("white.png");
        s->setPosition(float(10 + i * 15), 100);
        scene->addChild(s.get());
    }
    show(scene);
    EXPECT_EQ(renderer->getDrawCallCount(), 1);
    EXPECT_EQ(renderer->getTriangleCount(), 100);

    // A later sibling normally covers an earlier one; a higher global z wins instead.
    auto red = Sprite::create("white.png");
    red->setColor(Color3B(255, 0, 0));
    red->setScale(5);
    red->setPosition(600, 600);
    red->setGlobalZOrder(1);
    auto green = Sprite::create("white.png");
    green->setColor(Color3B(0, 255, 0));
    green->setScale(5);
    green->setPosition(600, 600);
    scene->addChild(red.get());
    scene->addChild(green.get());
    redraw();
    EXPECT_TRUE(colorNear(pixelAt(600, 600), 255, 0, 0));
}

TEST_F(RendererTest, HalfTransparentQuadsHaveNoSeamsAndShrunkenSpritesKeepTheirColour) {
    // A quad is two triangles: the shared diagonal must be painted once, not twice or never.
    image("white.png", 4, 4, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
    // A 64 x 64 fine checker of red and blue: shrunk to a few pixels it must average to purple.
    image("checker.png", 64, 64, [](int x, int y) {
        return (x + y) % 2 ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 0, 255, 255};
    })->setNearestFilter(false);
    auto scene = sceneOn(Color3B(0, 0, 0));
    auto quad = Sprite::create("white.png");
    quad->setScale(50.3f, 25.1f);  // 201.2 x 100.4 units, edges off the pixel grid
    quad->setPosition(400.3f, 400.6f);
    quad->setOpacity(128);
    scene->addChild(quad.get());
    auto small = Sprite::create("checker.png");
    small->setScale(0.25f);
    small->setPosition(650, 650);
    scene->addChild(small.get());
    show(scene);
    // Along the diagonal from the top-left corner to the bottom-right one, and just beside it.
    for (int i = 2; i < 98; ++i) {
        const float t = float(i) / 100;
        for (float off : {-0.5f, 0.0f, 0.5f}) {
            const float x = 299.7f + 201.2f * t + off, y = 450.8f - 100.4f * t;
            EXPECT_TRUE(colorNear(pixelAt(x, y), 128, 128, 128, 2)) << "at " << x << ", " << y;
        }
    }
    EXPECT_TRUE(colorNear(pixelAt(650, 650), 128, 0, 128, 12)) << "a shrunken checker averages out";
}

TEST_F(RendererTest, ScreenshotWritesTheFrameAsOpaquePng) {
    auto scene = sceneOn(Color3B(10, 200, 30));
    show(scene);
    bool done = false, ok = false;
    renderer->requestScreenshot(path("shot.png"), [&](bool success, const std::string&) { done = true, ok = success; });
    redraw();
    ASSERT_TRUE(done);
    ASSERT_TRUE(ok);
    SDL_Surface* s = IMG_Load(path("shot.png").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 800);
    EXPECT_EQ(s->h, 800);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    Uint32 v = static_cast<Uint32*>(rgba->pixels)[400 * (rgba->pitch / 4) + 400];
    EXPECT_EQ(v, 0xff0ac81eu);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);

    EXPECT_FALSE(renderer->saveCurrentPixels(path("no-such-folder/shot.png")));
}

TEST_F(RendererTest, AWindowOnSdlsSoftwareRendererIsPaintedLikeTheHeadlessFrameAfterAResize) {
    // SDL's own software triangles take the nearest texel: a shrunken red and blue checker would
    // show red or blue. Painted by our rasteriser it averages to purple, also on the new
    // surface a resized window gets.
    image("checker.png", 64, 64, [](int x, int y) {
        return (x + y) % 2 ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 0, 255, 255};
    })->setNearestFilter(false);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 400, 400, SDL_WINDOW_RESIZABLE);
    ASSERT_TRUE(window) << SDL_GetError();
    director()->setFrameRenderer(nullptr);
    renderer = Renderer::Impl::createForWindow(window, false);
    ASSERT_TRUE(renderer);
    director()->setFrameSize(400, 400);
    director()->setFrameRenderer(renderer.get());
    auto scene = sceneOn(Color3B(0, 0, 0));
    auto small = Sprite::create("checker.png");
    small->setScale(0.25f);
    small->setRotation(30);  // upright, SDL would stretch it as a rectangle, with filtering
    small->setPosition(400, 400);
    scene->addChild(small.get());
    show(scene);
    auto purpleAround = [&](float cx, float cy) {
        for (float x = cx - 4; x <= cx + 4; x += 2)
            for (float y = cy - 4; y <= cy + 4; y += 2) EXPECT_TRUE(colorNear(pixelAt(x, y), 128, 0, 128, 16)) << x << ", " << y;
    };
    purpleAround(400, 400);

    SDL_SetWindowSize(window, 600, 500);
    SDL_PumpEvents();
    renderer->refreshOutputSize();
    EXPECT_EQ(renderer->getOutputSizeInPixels(), Size(600, 500));
    director()->setFrameSize(600, 500);
    redraw();
    purpleAround(400, 400);  // after the resize

    director()->setFrameRenderer(nullptr);
    renderer.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
