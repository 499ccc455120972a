/*
 * Works out the corners, texture coordinates and indices that put one sprite frame into a content
 * box, then hands them to the renderer in a single drawTriangles call. Positions start in the
 * node's own space with y up and go through the command's world transform, while texture
 * coordinates start as fractions of the upright picture with v down. A plain frame becomes one
 * quad that respects trimmed margins; a nine-slice becomes a grid of up to nine quads.
 */
#include "platform/render/FrameDrawing.h"

#include "platform/render/Renderer.h"
#include "platform/scene/Director.h"

namespace platform {

namespace {

// A factor of zero or less counts as 1, because the callers divide by the result.
float contentScale() {
    float f = Director::getInstance()->getContentScaleFactor();
    return f > 0 ? f : 1.0f;
}

// Texture coordinates of a point of the picture given as fractions (u right, v down).
Vec2 pictureToUV(const SpriteFrame& f, float pu, float pv) {
    const Rect& r = f.getRectInPixels();
    const float tw = float(f.getTexture()->getPixelsWide()), th = float(f.getTexture()->getPixelsHigh());
    if (!f.isRotated()) return Vec2((r.origin.x + pu * r.size.width) / tw, (r.origin.y + pv * r.size.height) / th);
    // Stored turned 90 degrees clockwise: the picture's left column is the stored top row.
    return Vec2((r.origin.x + (1 - pv) * r.size.width) / tw, (r.origin.y + pu * r.size.height) / th);
}

} // namespace

Size frameSizeInUnits(const SpriteFrame& frame) {
    float s = contentScale();
    Size o = frame.getOriginalSizeInPixels();
    return Size(o.width / s, o.height / s);
}

void drawFrame(Renderer& renderer, const DrawCommand& cmd, const SpriteFrame& frame,
               const FrameDrawOptions& opt) {
    if (!frame.getTexture() || cmd.opacity == 0) return;
    const float W = opt.contentSize.width, H = opt.contentSize.height;
    if (W <= 0 || H <= 0) return;
    const Color4B color(cmd.color, cmd.opacity);
    const float s = contentScale();
    const Rect& r = frame.getRectInPixels();
    // A rotated frame is stored with its sides swapped: a stored rectangle of 40 by 100 is a
    // picture 100 wide and 40 high.
    const float picW = frame.isRotated() ? r.size.height : r.size.width;  // trimmed, pixels
    const float picH = frame.isRotated() ? r.size.width : r.size.height;

    Vertex v[16];
    int idx[54];
    int nv = 0, ni = 0;
    // Flipping mirrors the position within the box and leaves the texture coordinates alone, so a
    // trimmed margin changes sides along with the picture.
    auto place = [&](float x, float y, float pu, float pv) {
        if (opt.flippedX) x = W - x;
        if (opt.flippedY) y = H - y;
        v[nv++] = {cmd.world.apply(Vec2(x, y)), pictureToUV(frame, pu, pv), color};
    };

    if (!opt.nineSlice) {
        const Size orig = frame.getOriginalSizeInPixels();
        const Vec2 off = frame.getOffsetInPixels();
        const float sx = W / orig.width, sy = H / orig.height;
        // The offset moves the trimmed picture's centre away from the original's centre. With an
        // original width of 100, a trimmed width of 60, an offset of 5 and W = 200, sx is 2, left
        // is (20 + 5) * 2 = 50 and right is 170.
        const float left = ((orig.width - picW) / 2 + off.x) * sx;
        const float bottom = ((orig.height - picH) / 2 + off.y) * sy;
        const float right = left + picW * sx, top = bottom + picH * sy;
        place(left, top, 0, 0);
        place(right, top, 1, 0);
        place(right, bottom, 1, 1);
        place(left, bottom, 0, 1);
        const int q[6] = {0, 1, 2, 0, 2, 3};
        renderer.drawTriangles(frame.getTexture(), v, 4, q, 6, frame.getRegion());
        return;
    }

    const Rect& c = opt.centerRect;
    const float pw = picW / s, ph = picH / s;
    float L = c.origin.x * pw, R = (1 - c.origin.x - c.size.width) * pw;
    float T = c.origin.y * ph, B = (1 - c.origin.y - c.size.height) * ph;
    // A box smaller than its corners shrinks the corners rather than overlapping them.
    if (L + R > W && L + R > 0) {
        // With L = R = 30 and W = 40, k is 2/3 and both corners become 20, which leaves no width
        // for the middle column.
        float k = W / (L + R);
        L *= k, R *= k;
    }
    if (T + B > H && T + B > 0) {
        float k = H / (T + B);
        T *= k, B *= k;
    }
    const float xs[4] = {0, L, W - R, W};
    // Runs from the top down to match vs, so ys[j] - ys[j + 1] below is a row's height.
    const float ys[4] = {H, H - T, B, 0};
    const float us[4] = {0, c.origin.x, c.origin.x + c.size.width, 1};
    const float vs[4] = {0, c.origin.y, c.origin.y + c.size.height, 1};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) place(xs[i], ys[j], us[i], vs[j]);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (xs[i + 1] - xs[i] <= 0 || ys[j] - ys[j + 1] <= 0) continue;
            int a = j * 4 + i, b = a + 1, d = a + 4, e = d + 1;
            idx[ni++] = a, idx[ni++] = b, idx[ni++] = e;
            idx[ni++] = a, idx[ni++] = e, idx[ni++] = d;
        }
    }
    renderer.drawTriangles(frame.getTexture(), v, nv, idx, ni, frame.getRegion());
}

} // namespace platform
