// The sprite sheet as the game loads it: every frame the screens ask for is in the frame list,
// lies inside the texture with transparent padding around it, shows a picture, and the board
// shapes have the sizes the board geometry needs.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kAssets = TESSALY_ASSETS_DIR;
constexpr double kPixelsPerUnit = 2.0;

struct FrameRect {
    int x = 0, y = 0, w = 0, h = 0;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The frame list, the decoded texture (RGBA bytes), and the avatar catalogue's frame names.
class GameSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pugi::xml_document doc;
        const std::string plist = kAssets + "/pListFiles/game-assets-1.plist";
        ASSERT_TRUE(doc.load_file(plist.c_str())) << plist;
        pugi::xml_node root = doc.child("plist").child("dict");
        ASSERT_TRUE(root);
        for (pugi::xml_node key = root.child("key"); key; key = key.next_sibling("key")) {
            pugi::xml_node value = key.next_sibling();
            if (std::string(key.text().get()) == "texture") textureName = value.text().get();
            if (std::string(key.text().get()) != "frames") continue;
            for (pugi::xml_node name = value.child("key"); name; name = name.next_sibling("key")) {
                FrameRect r;
                pugi::xml_node fields = name.next_sibling("dict");
                for (pugi::xml_node f = fields.child("key"); f; f = f.next_sibling("key")) {
                    const std::string k = f.text().get();
                    const int v = f.next_sibling().text().as_int();
                    if (k == "x") r.x = v;
                    if (k == "y") r.y = v;
                    if (k == "w") r.w = v;
                    if (k == "h") r.h = v;
                }
                frames[name.text().get()] = r;
            }
        }
        ASSERT_FALSE(textureName.empty());

        const std::string png = kAssets + "/pListFiles/" + textureName;
        SDL_Surface* loaded = IMG_Load(png.c_str());
        ASSERT_NE(loaded, nullptr) << png << ": " << IMG_GetError();
        texture = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(texture, nullptr);

        rapidjson::Document avatars;
        avatars.Parse(readFile(kAssets + "/levelFiles/avatars.json").c_str());
        ASSERT_TRUE(avatars.IsArray());
        for (const auto& a : avatars.GetArray()) avatarFrames.push_back(a["icon"].GetString());
    }

    static void TearDownTestSuite() {
        SDL_FreeSurface(texture);
        texture = nullptr;
        frames.clear();
        avatarFrames.clear();
    }

    static const uint8_t* pixel(int x, int y) {
        return static_cast<const uint8_t*>(texture->pixels) + y * texture->pitch + x * 4;
    }
    static int alpha(int x, int y) { return pixel(x, y)[3]; }

    // Bounding box of the pixels at least half opaque, in pixels relative to the frame.
    static FrameRect opaqueBox(const FrameRect& r) {
        int x0 = r.w, y0 = r.h, x1 = -1, y1 = -1;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                if (alpha(r.x + x, r.y + y) >= 128) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        if (x1 < 0) return {};
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    static std::string textureName;
    static std::map<std::string, FrameRect> frames;
    static SDL_Surface* texture;
    static std::vector<std::string> avatarFrames;
};

std::string GameSheetTest::textureName;
std::map<std::string, FrameRect> GameSheetTest::frames;
SDL_Surface* GameSheetTest::texture = nullptr;
std::vector<std::string> GameSheetTest::avatarFrames;

// Every frame a screen of the game asks for by name.
const std::vector<std::string> kGameFrames = {
    "hexa.png", "dot.png", "dot_line.png", "connecting_line.png", "square.png",
    "round_small.png", "round_big.png", "ellipse.png", "round_rect_1.png", "round_rect_2.png",
    "round_rect_3.png", "bot_0.png", "bot_1.png", "bot_2.png", "emoji_face.png",
    "down_arrow.png", "hand.png", "hand_halo.png", "back.png", "menu.png", "close.png",
    "play.png", "battle.png", "pvp.png", "trophy.png", "rate_app.png", "help.png",
    "more_apps.png", "invite.png", "light_on.png", "light_off.png", "right_arrow.png",
    "slider_track.png", "lock.png", "list_divider.png", "message.png", "info.png",
    "stats_ring.png", "quit.png", "time_out.png", "alert.png", "into.png",
};

TEST_F(GameSheetTest, EveryFrameTheGameNamesIsInTheSheetWithAPicture) {
    std::vector<std::string> wanted = kGameFrames;
    wanted.insert(wanted.end(), avatarFrames.begin(), avatarFrames.end());
    for (const std::string& name : wanted) {
        auto it = frames.find(name);
        ASSERT_NE(it, frames.end()) << name << " is missing from the frame list";
        const FrameRect& r = it->second;
        ASSERT_GT(r.w, 0) << name;
        ASSERT_GT(r.h, 0) << name;
        ASSERT_LE(r.x + r.w, texture->w) << name;
        ASSERT_LE(r.y + r.h, texture->h) << name;
        ASSERT_GE(r.x, 0) << name;
        ASSERT_GE(r.y, 0) << name;
        EXPECT_GT(opaqueBox(r).w, 0) << name << " is empty";
    }
}

// Linear filtering samples one pixel beyond a frame's edge: that pixel must be transparent,
// never a neighbour's colour.
TEST_F(GameSheetTest, FramesAreSeparatedByTwoTransparentPixels) {
    for (const auto& [name, r] : frames) {
        int opaqueInRing = 0;
        for (int y = r.y - 2; y < r.y + r.h + 2; ++y)
            for (int x = r.x - 2; x < r.x + r.w + 2; ++x) {
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                if (inside) continue;
                ASSERT_TRUE(x >= 0 && y >= 0 && x < texture->w && y < texture->h)
                    << name << " has no padding at the texture's edge";
                if (alpha(x, y) != 0) ++opaqueInRing;
            }
        EXPECT_EQ(opaqueInRing, 0) << name;
        for (const auto& [other, o] : frames) {
            if (other <= name) continue;
            const bool apart = r.x + r.w + 2 <= o.x || o.x + o.w + 2 <= r.x ||
                               r.y + r.h + 2 <= o.y || o.y + o.h + 2 <= r.y;
            EXPECT_TRUE(apart) << name << " and " << other << " overlap or touch";
        }
    }
}

// The screens tint these frames, so they must be white: a tint multiplies the colour. So must
// the clear pixels touching a frame's picture: filtering mixes them into its rim, and a dark
// one there outlines the frame.
TEST_F(GameSheetTest, TintedFramesAreWhiteUpToTheirClearRims) {
    for (const std::string& name : kGameFrames) {
        if (name == "pvp.png") continue; // the badge is drawn untinted, in its own colours
        const FrameRect& r = frames.at(name);
        int coloured = 0, darkRim = 0;
        for (int y = -1; y <= r.h; ++y)
            for (int x = -1; x <= r.w; ++x) {
                const uint8_t* p = pixel(r.x + x, r.y + y);
                const bool white = std::min({p[0], p[1], p[2]}) >= 245;
                const bool inside = x >= 0 && y >= 0 && x < r.w && y < r.h;
                if (inside && p[3] >= 16 && !white) ++coloured;
                if (p[3] != 0 || white) continue;
                bool touchesPicture = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < r.w && ny < r.h && alpha(r.x + nx, r.y + ny) > 0)
                            touchesPicture = true;
                    }
                darkRim += touchesPicture;
            }
        EXPECT_EQ(coloured, 0) << name;
        EXPECT_EQ(darkRim, 0) << name << ": clear pixels beside the picture are not white";
    }
}

struct ShapeSize {
    const char* frame;
    double width, height; // of the opaque picture, in design units at scale 1
    double tolerance;
    const char* why;
};

TEST_F(GameSheetTest, BoardShapesFitTheBoardGeometry) {
    const double pitch = 155.88457; // a cell's width across its sides, 2 * 90 * cos 30
    const ShapeSize table[] = {
        {"hexa.png", 145.5, 166, 1.5, "a hexagon of circumradius 84 with rounded corners"},
        {"connecting_line.png", 90, 10, 1.0, "a drawn side spans corner to corner, 10 thick"},
        {"dot.png", 24, 24, 1.0, "a corner dot is 24 across"},
        {"ellipse.png", 110, 110, 1.0, "the avatar disc is 110 across"},
        {"round_big.png", 120, 120, 1.0, "the seat ring holds an avatar at scale 1.3"},
    };
    for (const ShapeSize& s : table) {
        const FrameRect box = opaqueBox(frames.at(s.frame));
        EXPECT_NEAR(box.w / kPixelsPerUnit, s.width, s.tolerance) << s.frame << ": " << s.why;
        EXPECT_NEAR(box.h / kPixelsPerUnit, s.height, s.tolerance) << s.frame << ": " << s.why;
    }
    // A won hexagon (scale 0.9) leaves at least 5 units between its sides and the inner edges of
    // the drawn sides (10 thick, centred on the cell's sides); the award's overshoot to 1.0 does
    // not cover them.
    const FrameRect hex = opaqueBox(frames.at("hexa.png"));
    const double sideInnerEdge = pitch / 2 - 5, hexApothem = hex.w / kPixelsPerUnit / 2;
    EXPECT_LE(0.9 * hexApothem, sideInnerEdge - 5);
    EXPECT_LE(1.0 * hexApothem, sideInnerEdge + 0.5);
    // at scale 0.7 the hexagon stays inside the ring of dots (dots at radius 90, 24 * 0.7 wide)
    EXPECT_LT(0.7 * hex.h / kPixelsPerUnit / 2, 90 - 0.7 * 12);
    // the drawn side's frame is much thicker than its stroke, so it is easy to tap
    EXPECT_GE(frames.at("connecting_line.png").h / kPixelsPerUnit, 30);
    // the tutorial hand hangs from its top middle, 18 above its target, at scale 0.5: its
    // fingertip is 36 below the frame's top, in the middle, where the halo (a centred child
    // of the same size) draws its rings
    const FrameRect hand = frames.at("hand.png"), halo = frames.at("hand_halo.png");
    EXPECT_EQ(hand.w, halo.w);
    EXPECT_EQ(hand.h, halo.h);
    const FrameRect finger = opaqueBox(hand);
    EXPECT_NEAR(finger.y / kPixelsPerUnit, 36, 1.5);
    int tipLeft = hand.w, tipRight = -1;
    for (int x = 0; x < hand.w; ++x)
        if (alpha(hand.x + x, hand.y + finger.y + 4) >= 128) {
            tipLeft = std::min(tipLeft, x);
            tipRight = std::max(tipRight, x);
        }
    EXPECT_NEAR((tipLeft + tipRight) / 2.0, hand.w / 2.0, 4) << "the fingertip is off centre";
    // every avatar picture has the same size, about a disc's
    for (const std::string& a : avatarFrames) {
        EXPECT_EQ(frames.at(a).w, frames.at(avatarFrames[0]).w) << a;
        EXPECT_NEAR(frames.at(a).w / kPixelsPerUnit, 80, 10) << a;
    }
}

// Every screen draws an avatar at scale 1.3 centred in the ring of "round_big.png": no visible
// pixel of any picture may reach the ring's inner edge (nor, so, its own frame's edge).
TEST_F(GameSheetTest, EveryAvatarSitsInsideItsRing) {
    constexpr double kAvatarScale = 1.3, kClearance = 2;  // design units between picture and ring
    const FrameRect ring = frames.at("round_big.png");
    int innerPixels = 0;  // from the ring's centre to its first half-opaque pixel on the right
    while (innerPixels < ring.w / 2 && alpha(ring.x + ring.w / 2 + innerPixels, ring.y + ring.h / 2) < 128)
        ++innerPixels;
    const double innerRadius = innerPixels / kPixelsPerUnit;
    EXPECT_NEAR(innerRadius, 53, 1.5) << "a 120-unit ring with a 7-unit stroke";
    for (const std::string& a : avatarFrames) {
        const FrameRect r = frames.at(a);
        double farthest = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                if (alpha(r.x + x, r.y + y) > 0)
                    farthest = std::max(farthest, std::hypot(x + 0.5 - r.w / 2.0, y + 0.5 - r.h / 2.0));
        EXPECT_LE(farthest / kPixelsPerUnit * kAvatarScale, innerRadius - kClearance)
            << a << " reaches the ring";
    }
}

// A nine-slice stretches the middle third of a panel: the rows (and columns) there must all
// be alike, so that every rounded corner lies in the outer part and stays whole. Checked for
// the band from 0.32 to 0.68, which covers the game's centre rectangle (0.4, 0.4, 0.2, 0.2)
// and an even thirds split.
TEST_F(GameSheetTest, PanelsStretchWithoutDistortingCorners) {
    for (const char* name : {"square.png", "round_rect_1.png", "round_rect_2.png", "round_rect_3.png"}) {
        const FrameRect& r = frames.at(name);
        const int midY = r.h / 2, midX = r.w / 2;
        int differentColumns = 0, differentRows = 0;
        for (int x = int(r.w * 0.32); x <= int(r.w * 0.68); ++x)
            for (int y = 0; y < r.h; ++y)
                if (std::abs(alpha(r.x + x, r.y + y) - alpha(r.x + midX, r.y + y)) > 2) {
                    ++differentColumns;
                    break;
                }
        for (int y = int(r.h * 0.32); y <= int(r.h * 0.68); ++y)
            for (int x = 0; x < r.w; ++x)
                if (std::abs(alpha(r.x + x, r.y + y) - alpha(r.x + x, r.y + midY)) > 2) {
                    ++differentRows;
                    break;
                }
        EXPECT_EQ(differentColumns, 0) << name;
        EXPECT_EQ(differentRows, 0) << name;
        EXPECT_EQ(alpha(r.x + midX, r.y + midY), 255) << name << " is not solid in the middle";
    }
    // the button face leaves a lip at its bottom for the shadow; the pressed face fills it
    const FrameRect face = frames.at("round_rect_2.png"), pressed = frames.at("round_rect_3.png");
    EXPECT_EQ(alpha(face.x + face.w / 2, face.y + face.h - 3), 0);
    EXPECT_EQ(alpha(pressed.x + pressed.w / 2, pressed.y + pressed.h - 3), 255);
}

} // namespace
