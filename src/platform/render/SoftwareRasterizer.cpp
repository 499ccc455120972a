#include "platform/render/SoftwareRasterizer.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// a * b / 255, rounded to the nearest level, as a GPU and SDL's own blitters round.
inline uint32_t mul255(uint32_t a, uint32_t b) {
    const uint32_t x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}

// Each channel of a pixel times k / 255 (k in 0..255), rounded; two channels per multiply.
inline uint32_t scalePixel(uint32_t p, uint32_t k) {
    uint32_t rb = (p & 0x00ff00ffu) * k + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    uint32_t ag = ((p >> 8) & 0x00ff00ffu) * k + 0x00800080u;
    ag = ((ag + ((ag >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}

// A premultiplied 0xAARRGGBB word from a straight colour.
inline uint32_t premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (a << 24) | (mul255(r, a) << 16) | (mul255(g, a) << 8) | mul255(b, a);
}

// A premultiplied source over the pixel.
inline uint32_t over(uint32_t dst, uint32_t s) {
    const uint32_t sa = s >> 24;
    if (sa == 255) return s;
    return s + scalePixel(dst, 255 - sa);
}

// One premultiplied colour over row[x0, x1): an opaque one is a plain fill.
void fillSpan(uint32_t* row, int x0, int x1, uint32_t s) {
    const uint32_t sa = s >> 24;
    if (sa == 0) return;
    if (sa == 255) {
        std::fill(row + x0, row + x1, s);
        return;
    }
    const uint32_t keep = 255 - sa;
    for (int x = x0; x < x1; ++x) row[x] = s + scalePixel(row[x], keep);
}

// Vector lanes of 16 bits, for two pixels at a time: a pixel's channels in the order the pixel
// word keeps them in memory, so factors are built as pixel words too and the alpha needs no place
// of its own. A sum of two channel products (at most 255 x 256) fits a lane, so the lanes round
// exactly as the word-wide helpers above do.
using Lanes = uint16_t __attribute__((vector_size(16)));
using LaneBytes = uint8_t __attribute__((vector_size(8)));

inline Lanes lanes(uint32_t low, uint32_t high) {
    uint32_t words[2] = {low, high};
    LaneBytes b;
    std::memcpy(&b, words, sizeof b);
    return __builtin_convertvector(b, Lanes);
}
inline Lanes lanes(uint32_t both) { return lanes(both, both); }
// Both pixels of the lanes, each channel cut to 8 bits.
inline void words(Lanes v, uint32_t out[2]) {
    const LaneBytes b = __builtin_convertvector(v, LaneBytes);
    std::memcpy(out, &b, sizeof b);
}
// mul255 lane by lane.
inline Lanes mul255(Lanes a, Lanes b) {
    const Lanes x = a * b + uint16_t(128);
    return (x + (x >> 8)) >> 8;
}
// Each pixel's alpha in all four of its lanes.
inline Lanes alphas(Lanes v) { return __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7); }
// Each pixel's alpha in its colour lanes and 255 in its alpha lane: the factors that premultiply.
inline Lanes premultipliers(Lanes v) {
    const Lanes colours = {0xffff, 0xffff, 0xffff, 0, 0xffff, 0xffff, 0xffff, 0};
    const Lanes opaque = {0, 0, 0, 255, 0, 0, 0, 255};
    return (alphas(v) & colours) | opaque;
}

// Plain: the texel as it is. Flat: one colour times the texel. Gradient: colours from the corners.
enum class Tint { Plain, Flat, Gradient };

// The vertex colour over a span: one colour, or the value at the span's first pixel and the
// change from one pixel to the next.
struct Shade {
    uint32_t r, g, b, a;
    float start[4], step[4];
};

// The gradient's colour at the next pixel, as a straight 0xAARRGGBB word; steps on.
inline uint32_t nextColour(float col[4], const float step[4]) {
    uint32_t c[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = uint32_t(std::clamp(col[k], 0.0f, 255.0f));
        col[k] += step[k];
    }
    return c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
}

// A gradient with no texture over row[xl, xr).
void gradientSpan(uint32_t* row, int xl, int xr, const Shade& shade) {
    float col[4] = {shade.start[0], shade.start[1], shade.start[2], shade.start[3]};
    for (int px = xl; px < xr; ++px) {
        const uint32_t c = nextColour(col, shade.step);
        const uint32_t s = premultiplied((c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24);
        if (s >> 24) row[px] = over(row[px], s);
    }
}

// Where a span starts in a texture, and its steps per pixel, in 16.16 texels.
struct TexSpan {
    const uint32_t* texels;
    int width, height;
    int64_t u, v, du, dv;
};

// Pixels from u (16.16) on, one step du each, before the whole texel changes; at most `left`.
inline int sameTexel(int64_t u, int64_t du, int left) {
    const int64_t ix = u >> 16;
    int64_t n = left;
    if (du > 0) n = ((ix + 1) * 65536 - u + du - 1) / du;
    else if (du < 0) n = (u - ix * 65536) / -du + 1;
    return int(std::min<int64_t>(n, left));
}

// Given that the pixel at u mixes only clear texels, from columns up to `reach` past its own
// (1 filtered, 0 nearest), how many pixels from it on (one step du >= 0 each, along the texture
// rows r0 and r1) do too; at most `left`. The rows are read, not the pixels worked out: the clear
// margins of text and round sprites cost a glance.
inline int clearAhead(const uint32_t* r0, const uint32_t* r1, int tw, int reach, int64_t u, int64_t du, int left) {
    if (du == 0) return left;
    const int64_t last = std::min<int64_t>(tw - 1, ((u + (left - 1) * du) >> 16) + reach);  // the span goes no further
    int64_t c = std::max<int64_t>((u >> 16) + reach, 0) + 1;
    while (c <= last && ((r0[c] | r1[c]) >> 24) == 0) ++c;
    if (c > last) return left;
    // Pixels reaching no further than column c - 1.
    return int(std::min<int64_t>(left, ((c - reach) * 65536 - u + du - 1) / du));
}

// The four texels a pixel mixes (upper left, upper right, lower left, lower right) and its
// weights towards the right and the lower ones (0..255). Nearest: one texel four times.
struct Taps {
    uint32_t t00, t10, t01, t11;
    uint16_t wx, wy;
    bool clear() const { return ((t00 | t10 | t01 | t11) >> 24) == 0; }
    // The pixels up to the next whole texel along a texture row get this very colour.
    bool sameAcross() const { return t00 == t10 && t01 == t11; }
};

// Fills row[xl, xr) with the texture times the shade, blended over what is there, two pixels at
// a time. Filtered straight, as a window's GPU filters SDL's straight-alpha textures (a clear
// black texel darkens the rim it is mixed into), then premultiplied.
// A span along a texture row that is stretched (a plate's middle, a bar) reads one texel pair
// over many pixels: while the two columns it mixes are the same, every pixel gets the same
// colour, so the run is filled at once.
template <bool Nearest, Tint T>
void texturedSpan(uint32_t* row, int xl, int xr, TexSpan t, const Shade& shade) {
    const int tw = t.width, th = t.height;
    float col[4] = {shade.start[0], shade.start[1], shade.start[2], shade.start[3]};
    // A flat colour's factors: its r, g, b times its alpha.
    const Lanes flatTint = lanes(premultiplied(shade.r, shade.g, shade.b, shade.a));
    const uint32_t* r0 = nullptr;
    const uint32_t* r1 = nullptr;
    uint16_t wy = 0;
    auto rowsAt = [&](int64_t v) {
        const int iy = int(v >> 16);
        r0 = t.texels + std::clamp(iy, 0, th - 1) * tw;
        r1 = Nearest ? r0 : t.texels + std::clamp(iy + 1, 0, th - 1) * tw;
        wy = uint16_t((v >> 8) & 255);
    };
    if (t.dv == 0) rowsAt(t.v);
    auto taps = [&](int64_t u, int64_t v) {
        if (t.dv != 0) rowsAt(v);
        const int ix = int(u >> 16);
        if (Nearest) {
            const uint32_t texel = r0[std::clamp(ix, 0, tw - 1)];
            return Taps{texel, texel, texel, texel, 0, 0};
        }
        const int x0 = std::clamp(ix, 0, tw - 1), x1 = std::clamp(ix + 1, 0, tw - 1);
        return Taps{r0[x0], r0[x1], r1[x0], r1[x1], uint16_t((u >> 8) & 255), wy};
    };
    // The filtered, premultiplied, shaded colours of two pixels (a in the low lanes).
    auto shaded = [&](const Taps& a, const Taps& b, uint32_t colourA, uint32_t colourB) {
        const Lanes right = lanes(uint32_t(a.wx) * 0x01010101u, uint32_t(b.wx) * 0x01010101u);
        const Lanes lower = lanes(uint32_t(a.wy) * 0x01010101u, uint32_t(b.wy) * 0x01010101u);
        const Lanes all = Lanes{} + uint16_t(256);
        const Lanes upper = (lanes(a.t00, b.t00) * (all - right) + lanes(a.t10, b.t10) * right) >> 8;
        const Lanes under = (lanes(a.t01, b.t01) * (all - right) + lanes(a.t11, b.t11) * right) >> 8;
        Lanes s = (upper * (all - lower) + under * lower) >> 8;
        s = mul255(s, premultipliers(s));
        if (T == Tint::Flat) s = mul255(s, flatTint);
        if (T == Tint::Gradient) {
            // Colour times the premultiplied texel; the vertex alpha scales everything.
            s = mul255(s, lanes(colourA | 0xff000000u, colourB | 0xff000000u));
            s = mul255(s, lanes((colourA >> 24) * 0x01010101u, (colourB >> 24) * 0x01010101u));
        }
        return s;
    };
    // Lanes s over row[px] and row[px + count - 1] (count 1 or 2).
    auto blend = [&](Lanes s, int px, int count) {
        uint32_t w[2];
        const Lanes keep = uint16_t(255) - alphas(s);
        words(s + mul255(lanes(row[px], row[px + count - 1]), keep), w);
        row[px] = w[0];
        if (count == 2) row[px + 1] = w[1];
    };
    // Runs only pay along a texture row stretched at least twice, with no colour change.
    const bool runs = T != Tint::Gradient && t.dv == 0 && t.du < 32768 && t.du > -32768;
    const bool skips = t.dv == 0 && t.du >= 0;

    int64_t u = t.u, v = t.v;
    for (int px = xl; px < xr;) {
        const Taps a = taps(u, v);
        if (skips && a.clear()) {
            const int n = clearAhead(r0, r1, tw, Nearest ? 0 : 1, u, t.du, xr - px);
            if (T == Tint::Gradient)
                for (int i = 0; i < n; ++i)
                    for (int k = 0; k < 4; ++k) col[k] += shade.step[k];
            px += n;
            u += n * t.du;
            continue;
        }
        if (runs && a.sameAcross()) {
            const int n = sameTexel(u, t.du, xr - px);
            if (!a.clear()) {
                uint32_t w[2];
                words(shaded(a, a, 0, 0), w);
                fillSpan(row, px, px + n, w[0]);
            }
            px += n;
            u += n * t.du;
            continue;
        }
        const uint32_t colourA = T == Tint::Gradient ? nextColour(col, shade.step) : 0;
        if (px + 1 == xr) {
            if (!a.clear()) blend(shaded(a, a, colourA, colourA), px, 1);
            break;
        }
        const Taps b = taps(u + t.du, v + t.dv);
        const uint32_t colourB = T == Tint::Gradient ? nextColour(col, shade.step) : 0;
        if (!a.clear() || !b.clear()) blend(shaded(a, b, colourA, colourB), px, 2);
        px += 2;
        u += 2 * t.du;
        v += 2 * t.dv;
    }
}

// The CPUs this process may run on (taskset, a container's cpuset), not the machine's: threads
// beyond them only take turns on the same cores and make each frame wait for the slowest.
unsigned usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

} // namespace

SoftwareRasterizer::SoftwareRasterizer(const RasterTarget& t)
    : target(t), clip{0, 0, t.width, t.height}, stripCount((t.height + kStripHeight - 1) / kStripHeight) {
    bands = int(std::clamp(usableCpus(), 1u, 8u));
    for (int i = 1; i < bands; ++i) workers.emplace_back([this, i] { workerMain(i); });
}

SoftwareRasterizer::~SoftwareRasterizer() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (auto& w : workers) w.join();
}

void SoftwareRasterizer::clear(uint8_t r, uint8_t g, uint8_t b) {
    Command c{};
    c.isClear = true;
    c.clearValue = 0xff000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    c.clip = Box{0, 0, target.width, target.height};
    covers.push_back({commands.size(), 0, 0, target.height});
    commands.push_back(c);
}

void SoftwareRasterizer::setClip(int x, int y, int w, int h) {
    clip = Box{std::max(0, x), std::max(0, y), std::min(target.width, x + w), std::min(target.height, y + h)};
}

void SoftwareRasterizer::clearClip() { clip = Box{0, 0, target.width, target.height}; }

void SoftwareRasterizer::drawTriangles(const Source& texture, const RasterVertex* v, int vertexCount,
                                       const int* idx, int count) {
    if (count < 3 || clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;
    const int base = int(vertices.size());
    vertices.insert(vertices.end(), v, v + vertexCount);
    Command c{};
    c.source = texture;
    c.firstIndex = int(indices.size());
    c.indexCount = count - count % 3;
    c.clip = clip;
    for (int i = 0; i < c.indexCount; ++i) indices.push_back(base + idx[i]);
    if (!texture.levels && clip.x0 == 0 && clip.x1 == target.width) findCovers(v, idx, c.indexCount);
    commands.push_back(c);
}

// Pairs of triangles that make one rectangle in one opaque colour (a screen's background) as wide
// as the frame. The rows counted are those whose pixel centres lie at least half a pixel inside
// it, where every pixel of the row falls in one of the two triangles whatever the rounding.
void SoftwareRasterizer::findCovers(const RasterVertex* v, const int* idx, int count) {
    for (int i = 0; i + 6 <= count; i += 3) {
        const RasterVertex* p[6];
        for (int k = 0; k < 6; ++k) p[k] = &v[idx[i + k]];
        const RasterVertex& first = *p[0];
        float x0 = first.x, x1 = first.x, y0 = first.y, y1 = first.y;
        bool sameColour = true;
        for (const RasterVertex* q : p) {
            sameColour = sameColour && q->r == first.r && q->g == first.g && q->b == first.b && q->a == 255;
            x0 = std::min(x0, q->x), x1 = std::max(x1, q->x), y0 = std::min(y0, q->y), y1 = std::max(y1, q->y);
        }
        if (!sameColour || x0 > 0 || x1 < float(target.width) || y1 - y0 < 1) continue;
        // Each corner as two bits (right, lower). The two triangles fill the rectangle when each
        // has three distinct corners and the corners they leave out are opposite ones.
        int seen[2] = {0, 0};
        bool corners = true;
        for (int k = 0; k < 6 && corners; ++k) {
            const bool right = p[k]->x == x1, lower = p[k]->y == y1;
            corners = (right || p[k]->x == x0) && (lower || p[k]->y == y0);
            seen[k / 3] |= 1 << (int(right) | int(lower) << 1);
        }
        const int left0 = 15 ^ seen[0], left1 = 15 ^ seen[1];
        auto oneCorner = [](int m) { return m == 1 || m == 2 || m == 4 || m == 8; };
        if (!corners || !oneCorner(left0) || !oneCorner(left1) || ((left0 | left1) != 9 && (left0 | left1) != 6))
            continue;
        const int rowsFrom = std::max(clip.y0, int(std::ceil(y0))), rowsTo = std::min(clip.y1, int(std::floor(y1)));
        if (rowsFrom < rowsTo) covers.push_back({commands.size(), i, rowsFrom, rowsTo});
    }
}

void SoftwareRasterizer::execute() {
    if (commands.empty()) return;
    // The count is reset before the strips are handed out again: a thread still leaving the
    // last frame's loop may take a strip of this one as soon as nextStrip is back at 0.
    stripsDone = 0;
    nextStrip = 0;
    if (bands > 1) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++generation;
        }
        wake.notify_all();
    }
    paintStrips();
    if (bands > 1) {
        // The frame is done when every strip is, not when every worker has reported in: a
        // worker the system wakes late finds no strip left, and the frame need not wait for it.
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return stripsDone == stripCount; });
    }
    commands.clear();
    covers.clear();
    vertices.clear();
    indices.clear();
}

void SoftwareRasterizer::workerMain(int) {
    unsigned long long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
        }
        paintStrips();
    }
}

void SoftwareRasterizer::paintStrips() {
    // Strips are handed out one by one, so a thread that drew an empty strip takes the next.
    for (;;) {
        // Tested against the count, not the surface: a worker woken late may pass through here
        // after the frame (or the surface) is gone, and must find nothing left to do.
        const int strip = nextStrip.fetch_add(1);
        if (strip >= stripCount) return;
        const int y0 = strip * kStripHeight;
        paintBand(y0, std::min(target.height, y0 + kStripHeight));
        if (stripsDone.fetch_add(1) + 1 == stripCount) {
            // The last strip: wake execute() (under the lock, so the wake cannot slip in between
            // its test and its wait).
            std::lock_guard<std::mutex> lock(mutex);
            done.notify_one();
        }
    }
}

void SoftwareRasterizer::paintBand(int y0, int y1) {
    if (y0 >= y1) return;
    // Painting starts at the last cover of the whole band (a frame starts with one, its clear).
    Cover from{0, 0, y0, y1};
    for (auto cover = covers.rbegin(); cover != covers.rend(); ++cover)
        if (cover->y0 <= y0 && cover->y1 >= y1) {
            from = *cover;
            break;
        }
    for (size_t k = from.command; k < commands.size(); ++k) {
        const Command& c = commands[k];
        const Box box{c.clip.x0, std::max(c.clip.y0, y0), c.clip.x1, std::min(c.clip.y1, y1)};
        if (box.y0 >= box.y1 || box.x0 >= box.x1) continue;
        if (c.isClear) {
            for (int y = box.y0; y < box.y1; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target.pixels) + y * target.pitch);
                std::fill(row + box.x0, row + box.x1, c.clearValue);
            }
            continue;
        }
        const int* idx = indices.data() + c.firstIndex;
        for (int i = k == from.command ? from.index : 0; i + 2 < c.indexCount; i += 3)
            triangle(c.source, vertices[size_t(idx[i])], vertices[size_t(idx[i + 1])], vertices[size_t(idx[i + 2])], box);
    }
}

void SoftwareRasterizer::triangle(const Source& tex, const RasterVertex& a0, const RasterVertex& b0,
                                  const RasterVertex& c0, const Box& box) {
    const RasterVertex* a = &a0;
    const RasterVertex* b = &b0;
    const RasterVertex* c = &c0;
    // Edge function of p against edge (p0 -> p1): positive on the inside once oriented.
    auto edgeArea = [](const RasterVertex* p0, const RasterVertex* p1, const RasterVertex* p) {
        return (p1->x - p0->x) * (p->y - p0->y) - (p1->y - p0->y) * (p->x - p0->x);
    };
    if (std::max({a->y, b->y, c->y}) <= float(box.y0) || std::min({a->y, b->y, c->y}) >= float(box.y1)) return;
    float area = edgeArea(a, b, c);
    if (std::fabs(area) < 1e-6f) return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    // e(p) = A x + B y + C for the edges opposite a (b->c), b (c->a) and c (a->b).
    struct Edge {
        float A, B, C;
    };
    auto makeEdge = [](const RasterVertex* p0, const RasterVertex* p1) {
        Edge e{-(p1->y - p0->y), p1->x - p0->x, 0};
        e.C = -(e.A * p0->x + e.B * p0->y);
        return e;
    };
    const Edge ea = makeEdge(b, c), eb = makeEdge(c, a), ec = makeEdge(a, b);
    const float inv = 1.0f / area;

    const int cx0 = box.x0, cy0 = box.y0, cx1 = box.x1, cy1 = box.y1;
    const int y0 = std::max(cy0, int(std::floor(std::min({a->y, b->y, c->y}))));
    const int y1 = std::min(cy1, int(std::ceil(std::max({a->y, b->y, c->y}))));
    const int bx0 = std::max(cx0, int(std::floor(std::min({a->x, b->x, c->x}))));
    const int bx1 = std::min(cx1, int(std::ceil(std::max({a->x, b->x, c->x}))));
    if (y0 >= y1 || bx0 >= bx1) return;

    // Attribute planes: value(x, y) = (va * ea(p) + vb * eb(p) + vc * ec(p)) / area.
    auto plane = [&](float va, float vb, float vc, float& dx, float& dy, float& k) {
        dx = (va * ea.A + vb * eb.A + vc * ec.A) * inv;
        dy = (va * ea.B + vb * eb.B + vc * ec.B) * inv;
        k = (va * ea.C + vb * eb.C + vc * ec.C) * inv;
    };
    float udx, udy, uk, vdx, vdy, vk;
    plane(a->u, b->u, c->u, udx, udy, uk);
    plane(a->v, b->v, c->v, vdx, vdy, vk);
    const bool flat = a->r == b->r && a->r == c->r && a->g == b->g && a->g == c->g && a->b == b->b &&
                      a->b == c->b && a->a == b->a && a->a == c->a;
    float pl[4][3] = {};
    if (!flat) {
        plane(a->r, b->r, c->r, pl[0][0], pl[0][1], pl[0][2]);
        plane(a->g, b->g, c->g, pl[1][0], pl[1][1], pl[1][2]);
        plane(a->b, b->b, c->b, pl[2][0], pl[2][1], pl[2][2]);
        plane(a->a, b->a, c->a, pl[3][0], pl[3][1], pl[3][2]);
    }

    // Sample the level whose texels are closest to (not smaller than) the screen's pixels along
    // the direction the picture is shrunk least: a panel squashed to half its height keeps full
    // resolution across, as a window (which has no smaller copies) shows it.
    int level = 0;
    if (tex.levels && !tex.nearest) {
        const float w0 = float(tex.levels[0].width), h0 = float(tex.levels[0].height);
        const float ja = udx * w0, jb = udy * w0, jc = vdx * h0, jd = vdy * h0;  // texels per pixel
        const float sum = ja * ja + jb * jb + jc * jc + jd * jd, det = std::fabs(ja * jd - jb * jc);
        const float most = std::sqrt(0.5f * (sum + std::sqrt(std::max(0.0f, sum * sum - 4 * det * det))));
        const float least = most > 0 ? det / most : 0;
        while (level + 1 < tex.levelCount && least >= float(2 << level)) ++level;
    }
    const int tw = tex.levels ? tex.levels[level].width : 0, th = tex.levels ? tex.levels[level].height : 0;
    const uint32_t* texels = tex.levels ? tex.levels[level].pixels : nullptr;
    // Where each sloped edge crosses a row, computed from its endpoints in a fixed order (top
    // first), so two triangles sharing an edge get the very same crossing and split its pixels
    // exactly; from their own edge functions the roundings differ and leave holes on a diagonal.
    struct Crossing {
        float x0, y0, slope;
        bool left;  // the inside lies to the right
    };
    Crossing crossings[3];
    int crossingCount = 0;
    const Edge* flatEdges[3];
    int flatCount = 0;
    const RasterVertex* ends[3][2] = {{b, c}, {c, a}, {a, b}};
    const Edge* edges[3] = {&ea, &eb, &ec};
    for (int i = 0; i < 3; ++i) {
        if (edges[i]->A == 0) {
            flatEdges[flatCount++] = edges[i];
            continue;
        }
        const RasterVertex* p = ends[i][0];
        const RasterVertex* q = ends[i][1];
        if (q->y < p->y) std::swap(p, q);
        crossings[crossingCount++] = {p->x, p->y, (q->x - p->x) / (q->y - p->y), edges[i]->A > 0};
    }
    // Texture coordinates in 16.16 fixed point, in texels (minus half a texel for bilinear).
    const float us = float(tw) * 65536.0f, vs = float(th) * 65536.0f;
    const float half = tex.nearest ? 0.0f : 32768.0f;

    for (int py = y0; py < y1; ++py) {
        const float fy = float(py) + 0.5f;
        // Span of pixel centres inside all three edges. A pixel on an edge shared by two
        // triangles belongs to exactly one of them (left edges inclusive, right exclusive).
        int xl = bx0, xr = bx1;
        bool empty = false;
        for (int i = 0; i < crossingCount; ++i) {
            const Crossing& e = crossings[i];
            const int x = int(std::ceil(e.x0 + (fy - e.y0) * e.slope - 0.5f));
            if (e.left) xl = std::max(xl, x);
            else xr = std::min(xr, x);
        }
        for (int i = 0; i < flatCount; ++i) {
            const float k = flatEdges[i]->B * fy + flatEdges[i]->C;
            if (k < 0 || (k == 0 && flatEdges[i]->B < 0)) empty = true;
        }
        if (empty || xl >= xr) continue;

        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target.pixels) + py * target.pitch);
        const float fx = float(xl) + 0.5f;
        Shade shade{};
        if (flat) {
            shade.r = a->r, shade.g = a->g, shade.b = a->b, shade.a = a->a;
        } else {
            for (int k = 0; k < 4; ++k) {
                shade.start[k] = pl[k][0] * fx + pl[k][1] * fy + pl[k][2];
                shade.step[k] = pl[k][0];
            }
        }
        if (!texels) {
            if (flat) fillSpan(row, xl, xr, premultiplied(a->r, a->g, a->b, a->a));
            else gradientSpan(row, xl, xr, shade);
            continue;
        }
        TexSpan ts{texels, tw, th,
                   int64_t((udx * fx + udy * fy + uk) * us - half), int64_t((vdx * fx + vdy * fy + vk) * vs - half),
                   int64_t(udx * us), int64_t(vdx * vs)};
        const Tint tint = !flat ? Tint::Gradient
                          : (a->r & a->g & a->b & a->a) == 255 ? Tint::Plain
                                                                : Tint::Flat;
        if (tex.nearest) {
            if (tint == Tint::Plain) texturedSpan<true, Tint::Plain>(row, xl, xr, ts, shade);
            else if (tint == Tint::Flat) texturedSpan<true, Tint::Flat>(row, xl, xr, ts, shade);
            else texturedSpan<true, Tint::Gradient>(row, xl, xr, ts, shade);
        } else {
            if (tint == Tint::Plain) texturedSpan<false, Tint::Plain>(row, xl, xr, ts, shade);
            else if (tint == Tint::Flat) texturedSpan<false, Tint::Flat>(row, xl, xr, ts, shade);
            else texturedSpan<false, Tint::Gradient>(row, xl, xr, ts, shade);
        }
    }
}

} // namespace platform
