// The sprite-sheet frame list: any list registers only frames that a sprite can draw: finite,
// inside the texture, offsets and untrimmed sizes in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>


#include "FuzzCheck.h"
#include "platform/render/SpriteFrameCache.h"
#include "platform/render/TextureImpl.h"

using namespace platform;

namespace {

// Width and height of the square test texture, and so the limit for each frame's edges.
constexpr int kSide = 256;

bool finiteWithin(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once and shared by all inputs, since only the frame list varies.
    static Ref<Texture> texture = Texture::Impl::createWithSurface(
        SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ABGR8888), "fuzz.png");
    FUZZ_CHECK(texture);
    SpriteFrameCache& cache = SpriteFrameCache::getInstance();
    // The length is passed along because the input may contain NULs and has no terminator.
    cache.addSpriteFramesWithData(std::string(reinterpret_cast<const char*>(data), size), texture.get(),
                                  "fuzz.plist");
    // A refused list simply leaves no names to check.
    for (const std::string& name : cache.getSpriteFrameNames()) {
        const SpriteFrame* frame = cache.getSpriteFrameByName(name);
        FUZZ_CHECK(frame != nullptr);
        const Rect& r = frame->getRectInPixels();
        FUZZ_CHECK(finiteWithin(r.origin.x, kSide) && finiteWithin(r.origin.y, kSide));
        FUZZ_CHECK(finiteWithin(r.size.width, kSide) && finiteWithin(r.size.height, kSide));
        FUZZ_CHECK(r.origin.x >= 0 && r.origin.y >= 0 && r.size.width > 0 && r.size.height > 0);
        // The far edges need their own check: an origin of 200 and a width of 100 each fit in 256,
        // but together reach 300.
        FUZZ_CHECK(r.getMaxX() <= kSide && r.getMaxY() <= kSide);
        const Vec2 offset = frame->getOffsetInPixels();
        FUZZ_CHECK(finiteWithin(offset.x, 16384) && finiteWithin(offset.y, 16384));
        const Size original = frame->getOriginalSizeInPixels();
        FUZZ_CHECK(finiteWithin(original.width, 16384) && finiteWithin(original.height, 16384));
        // Unlike the frame's rectangle, the untrimmed size may be zero.
        FUZZ_CHECK(original.width >= 0 && original.height >= 0);
    }
    // The cache is global, so frames left here would be checked again with the next input.
    cache.removeSpriteFrames();
    return 0;
}
