#include "platform/render/SoftwareRasterizer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace platform {

namespace {

// a * b / 255, rounded to the nearest level, as a GPU and SDL's own blitters round.
inline uint32_t mul255(uint32_t a, uint32_t b) {
    const uint32_t x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}

// Mixes two 0xAARRGGBB words, w in 0..256 towards q, two channels per multiply.
inline uint32_t lerpPixel(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((p & 0x00ff00ffu) * iw + (q & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
    const uint32_t ag = ((((p >> 8) & 0x00ff00ffu) * iw + ((q >> 8) & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}

// Each channel of a pixel times k / 255 (k in 0..255), rounded; two channels per multiply.
inline uint32_t scalePixel(uint32_t p, uint32_t k) {
    uint32_t rb = (p & 0x00ff00ffu) * k + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    uint32_t ag = ((p >> 8) & 0x00ff00ffu) * k + 0x00800080u;
    ag = ((ag + ((ag >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}

} // namespace

SoftwareRasterizer::SoftwareRasterizer(SDL_Surface* t)
    : target(t), clip{0, 0, t->w, t->h}, stripCount((t->h + kStripHeight - 1) / kStripHeight) {
    const unsigned hw = std::thread::hardware_concurrency();
    bands = int(std::clamp(hw, 1u, 8u));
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
    c.clip = Box{0, 0, target->w, target->h};
    commands.push_back(c);
}

void SoftwareRasterizer::setClip(int x, int y, int w, int h) {
    clip = Box{std::max(0, x), std::max(0, y), std::min(target->w, x + w), std::min(target->h, y + h)};
}

void SoftwareRasterizer::clearClip() { clip = Box{0, 0, target->w, target->h}; }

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
    commands.push_back(c);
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
        paintBand(y0, std::min(target->h, y0 + kStripHeight));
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
    for (const Command& c : commands) {
        const Box box{c.clip.x0, std::max(c.clip.y0, y0), c.clip.x1, std::min(c.clip.y1, y1)};
        if (box.y0 >= box.y1 || box.x0 >= box.x1) continue;
        if (c.isClear) {
            for (int y = box.y0; y < box.y1; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + y * target->pitch);
                std::fill(row + box.x0, row + box.x1, c.clearValue);
            }
            continue;
        }
        const int* idx = indices.data() + c.firstIndex;
        for (int i = 0; i + 2 < c.indexCount; i += 3)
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
    float pl[4][3];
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

        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + py * target->pitch);
        const float fx = float(xl) + 0.5f;
        float col[4] = {float(a->r), float(a->g), float(a->b), float(a->a)};
        if (!flat)
            for (int k = 0; k < 4; ++k) col[k] = pl[k][0] * fx + pl[k][1] * fy + pl[k][2];

        if (!texels && flat) {
            // Flat colour: an opaque span is a plain fill.
            const uint32_t sa = a->a;
            if (sa == 0) continue;
            const uint32_t sr = mul255(a->r, sa), sg = mul255(a->g, sa), sb = mul255(a->b, sa);
            if (sa == 255) {
                std::fill(row + xl, row + xr, 0xff000000u | (uint32_t(a->r) << 16) | (uint32_t(a->g) << 8) | a->b);
                continue;
            }
            const uint32_t src = (sa << 24) | (sr << 16) | (sg << 8) | sb, keep = 255 - sa;
            for (int px = xl; px < xr; ++px) row[px] = src + scalePixel(row[px], keep);
            continue;
        }

        int64_t u = int64_t((udx * fx + udy * fy + uk) * us - half), v = int64_t((vdx * fx + vdy * fy + vk) * vs - half);
        const int64_t du = int64_t(udx * us), dv = int64_t(vdx * vs);
        const uint32_t fr = a->r, fg = a->g, fb = a->b, fa = a->a;
        const bool plain = flat && fr == 255 && fg == 255 && fb == 255 && fa == 255;
        // A flat colour's factors once per span: colour times alpha for r, g, b.
        const uint32_t kr = mul255(fr, fa), kg = mul255(fg, fa), kb = mul255(fb, fa);

        for (int px = xl; px < xr; ++px, u += du, v += dv) {
            uint32_t mr = fr, mg = fg, mb = fb, ma = fa;
            if (!flat) {
                mr = uint32_t(std::clamp(col[0], 0.0f, 255.0f));
                mg = uint32_t(std::clamp(col[1], 0.0f, 255.0f));
                mb = uint32_t(std::clamp(col[2], 0.0f, 255.0f));
                ma = uint32_t(std::clamp(col[3], 0.0f, 255.0f));
                for (int k = 0; k < 4; ++k) col[k] += pl[k][0];
            }
            uint32_t s;  // the source, premultiplied
            if (texels) {
                const int ix = int(u >> 16), iy = int(v >> 16);
                if (tex.nearest) {
                    s = texels[std::clamp(iy, 0, th - 1) * tw + std::clamp(ix, 0, tw - 1)];
                } else {
                    const uint32_t wx = uint32_t((u >> 8) & 255), wy = uint32_t((v >> 8) & 255);
                    const int x0 = std::clamp(ix, 0, tw - 1), x1 = std::clamp(ix + 1, 0, tw - 1);
                    const uint32_t* r0 = texels + std::clamp(iy, 0, th - 1) * tw;
                    const uint32_t* r1 = texels + std::clamp(iy + 1, 0, th - 1) * tw;
                    const uint32_t t00 = r0[x0], t10 = r0[x1], t01 = r1[x0], t11 = r1[x1];
                    if (((t00 | t10 | t01 | t11) >> 24) == 0) continue;
                    s = lerpPixel(lerpPixel(t00, t10, wx), lerpPixel(t01, t11, wx), wy);
                }
                // Filtered straight, as a window's GPU filters SDL's straight-alpha textures (a
                // clear black texel darkens the rim it is mixed into), then premultiplied.
                const uint32_t ts = s >> 24;
                s = (s & 0xff000000u) | (scalePixel(s, ts) & 0x00ffffffu);
                if (flat && !plain) {
                    const uint32_t ta = s >> 24, tr = (s >> 16) & 255, tg = (s >> 8) & 255, tb = s & 255;
                    s = (mul255(ta, fa) << 24) | (mul255(tr, kr) << 16) | (mul255(tg, kg) << 8) | mul255(tb, kb);
                } else if (!plain) {
                    // Colour times the premultiplied texel; the vertex alpha scales everything.
                    const uint32_t ta = s >> 24, tr = (s >> 16) & 255, tg = (s >> 8) & 255, tb = s & 255;
                    const uint32_t r = mul255(mul255(tr, mr), ma), g = mul255(mul255(tg, mg), ma),
                                   b = mul255(mul255(tb, mb), ma), al = mul255(ta, ma);
                    s = (al << 24) | (r << 16) | (g << 8) | b;
                }
            } else {
                s = (ma << 24) | (mul255(mr, ma) << 16) | (mul255(mg, ma) << 8) | mul255(mb, ma);
            }
            const uint32_t sa = s >> 24;
            if (sa == 0) continue;
            if (sa == 255) {
                row[px] = s;
                continue;
            }
            row[px] = s + scalePixel(row[px], 255 - sa);
        }
    }
}

} // namespace platform
