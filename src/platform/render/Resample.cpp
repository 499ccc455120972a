#include "platform/render/Resample.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace platform {

namespace {

// The cubic of Mitchell and Netravali with B = C = 1/3: sharp without visible ringing.
float cubic(float x) {
    x = std::fabs(x);
    if (x < 1) return (7 * x * x * x - 12 * x * x + 16.0f / 3) / 6;
    if (x < 2) return (-7.0f / 3 * x * x * x + 12 * x * x - 20 * x + 32.0f / 3) / 6;
    return 0;
}

// For each output texel along one side, the source texels it reads and their weights.
struct Taps {
    std::vector<int> first, count;
    std::vector<float> weights;  // count[j] of them for texel j, one after another
    std::vector<int> offset;
    std::vector<int> nearest;    // the source texel under the output texel's centre
};

// A side of `length` source texels starting at `start` (fractional; the texels read are clamped
// to [lo, hi)), filtered down to `out` texels.
Taps makeTaps(float start, float length, int lo, int hi, int out) {
    Taps t;
    const float step = length / float(out);
    const float reach = 2 * std::max(1.0f, step);  // the cubic's support, in source texels
    const float squeeze = 1 / std::max(1.0f, step);
    for (int j = 0; j < out; ++j) {
        const float centre = start + (float(j) + 0.5f) * step;
        const int i0 = int(std::floor(centre - reach - 0.5f)), i1 = int(std::ceil(centre + reach - 0.5f));
        const int first = std::clamp(i0, lo, hi - 1), last = std::clamp(i1, lo, hi - 1);
        t.first.push_back(first);
        t.count.push_back(last - first + 1);
        t.offset.push_back(int(t.weights.size()));
        t.weights.resize(t.weights.size() + size_t(last - first + 1), 0.0f);
        float* w = t.weights.data() + t.offset.back();
        float sum = 0;
        for (int i = i0; i <= i1; ++i) {
            const float k = cubic((float(i) + 0.5f - centre) * squeeze);
            w[std::clamp(i, lo, hi - 1) - first] += k;  // beyond the region: its edge texel again
            sum += k;
        }
        if (sum != 0)
            for (int k = 0; k <= last - first; ++k) w[k] /= sum;
        t.nearest.push_back(std::clamp(int(std::floor(centre)), lo, hi - 1));
    }
    return t;
}

struct Filtered {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

Filtered filterRegion(const uint8_t* src, int width, int height, int pitch, const Rect& r, float scale) {
    const float x0 = std::clamp(r.getMinX(), 0.0f, float(width)), x1 = std::clamp(r.getMaxX(), 0.0f, float(width));
    const float y0 = std::clamp(r.getMinY(), 0.0f, float(height)), y1 = std::clamp(r.getMaxY(), 0.0f, float(height));
    Filtered f;
    f.w = std::max(1, int(std::lround((x1 - x0) * scale)));
    f.h = std::max(1, int(std::lround((y1 - y0) * scale)));
    f.rgba.assign(size_t(f.w) * size_t(f.h) * 4, 0);
    const int lx = int(std::floor(x0)), hx = int(std::ceil(x1)), ly = int(std::floor(y0)), hy = int(std::ceil(y1));
    if (lx >= hx || ly >= hy) return f;  // nothing of the picture: one clear texel

    const Taps across = makeTaps(x0, x1 - x0, lx, hx, f.w), down = makeTaps(y0, y1 - y0, ly, hy, f.h);
    // Across first, alpha-weighted: each source row of the region becomes f.w texels.
    const int rows = hy - ly;
    std::vector<float> mid(size_t(rows) * size_t(f.w) * 4);
    for (int y = ly; y < hy; ++y) {
        const uint8_t* row = src + size_t(y) * size_t(pitch);
        float* out = mid.data() + size_t(y - ly) * size_t(f.w) * 4;
        for (int j = 0; j < f.w; ++j, out += 4) {
            const float* w = across.weights.data() + across.offset[size_t(j)];
            float sr = 0, sg = 0, sb = 0, sa = 0;
            for (int k = 0; k < across.count[size_t(j)]; ++k) {
                const uint8_t* p = row + size_t(across.first[size_t(j)] + k) * 4;
                const float a = w[k] * float(p[3]);
                sr += a * float(p[0]), sg += a * float(p[1]), sb += a * float(p[2]), sa += a;
            }
            out[0] = sr, out[1] = sg, out[2] = sb, out[3] = sa;
        }
    }
    // Then down, and back to straight alpha.
    for (int i = 0; i < f.h; ++i) {
        const float* w = down.weights.data() + down.offset[size_t(i)];
        for (int j = 0; j < f.w; ++j) {
            float s[4] = {0, 0, 0, 0};
            for (int k = 0; k < down.count[size_t(i)]; ++k) {
                const float* m = mid.data() + (size_t(down.first[size_t(i)] + k - ly) * size_t(f.w) + size_t(j)) * 4;
                for (int c = 0; c < 4; ++c) s[c] += w[k] * m[c];
            }
            uint8_t* out = f.rgba.data() + (size_t(i) * size_t(f.w) + size_t(j)) * 4;
            const float alpha = std::clamp(s[3], 0.0f, 255.0f);
            out[3] = uint8_t(std::lround(alpha));
            if (out[3] == 0) {
                // Clear: the colour of the source texel beneath, which the sheet's own bleeding set.
                const uint8_t* p = src + size_t(down.nearest[size_t(i)]) * size_t(pitch) + size_t(across.nearest[size_t(j)]) * 4;
                out[0] = p[0], out[1] = p[1], out[2] = p[2];
                continue;
            }
            for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::lround(std::clamp(s[c] / s[3], 0.0f, 255.0f)));
        }
    }
    return f;
}

} // namespace

ResampledRegions resampleRegions(const uint8_t* rgba, int width, int height, int pitch,
                                 const std::vector<Rect>& regions, float scale) {
    scale = std::clamp(scale, 1e-3f, 1.0f);
    std::vector<Filtered> filtered;
    filtered.reserve(regions.size());
    for (const Rect& r : regions) filtered.push_back(filterRegion(rgba, width, height, pitch, r, scale));

    // Shelf packing, tallest first, each region inside a border of its own edge texels.
    constexpr int B = kResampleBorder;
    std::vector<size_t> order(regions.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return filtered[a].h > filtered[b].h; });
    int maxWidth = int(std::ceil(float(width) * scale)) + 2 * B;
    for (const Filtered& f : filtered) maxWidth = std::max(maxWidth, f.w + 2 * B);
    ResampledRegions out;
    out.rects.resize(regions.size());
    std::vector<std::pair<int, int>> at(regions.size());
    int x = 0, y = 0, rowH = 0;
    for (size_t i : order) {
        const int cw = filtered[i].w + 2 * B, ch = filtered[i].h + 2 * B;
        if (x + cw > maxWidth) x = 0, y += rowH, rowH = 0;
        at[i] = {x, y};
        out.rects[i] = Rect(float(x + B), float(y + B), float(filtered[i].w), float(filtered[i].h));
        x += cw;
        rowH = std::max(rowH, ch);
        out.width = std::max(out.width, x);
    }
    out.height = y + rowH;
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    for (size_t i = 0; i < regions.size(); ++i) {
        const Filtered& f = filtered[i];
        for (int cy = 0; cy < f.h + 2 * B; ++cy) {
            const int sy = std::clamp(cy - B, 0, f.h - 1);
            uint8_t* dst = out.rgba.data() + (size_t(at[i].second + cy) * size_t(out.width) + size_t(at[i].first)) * 4;
            for (int cx = 0; cx < f.w + 2 * B; ++cx) {
                const int sx = std::clamp(cx - B, 0, f.w - 1);
                std::copy_n(f.rgba.data() + (size_t(sy) * size_t(f.w) + size_t(sx)) * 4, 4, dst + size_t(cx) * 4);
            }
        }
    }
    return out;
}

float drawingScaleStep(float ratio) {
    if (!(ratio < 1)) return 1;
    // 2^(-k/8) for the largest k that stays at or above the ratio (a hair of slack, so a window
    // exactly half the stored size gets exactly half).
    const float k = std::floor(-8 * std::log2(std::max(ratio, 1e-3f)) + 1e-3f);
    return std::exp2(-k / 8);
}

} // namespace platform
