#include "platform/render/TextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "platform/base/Utf8.h"
#include "platform/render/AssetPath.h"
#include "platform/render/TextureImpl.h"

namespace platform {

namespace {

// Open fonts by file, pixel size and style; opening a font is the slow part of a first render.
class FontCache {
public:
    // Fonts have to be closed before TTF_Quit() shuts the library down.
    ~FontCache() {
        for (auto& kv : fonts) TTF_CloseFont(kv.second);
        if (initialised) TTF_Quit();
    }
    TTF_Font* get(const std::string& path, int px, int style) {
        if (!initialised) {
            // The engine starts at the first request. If that fails, the flag stays false, so the
            // next request tries again and the destructor does not call TTF_Quit().
            if (TTF_Init() != 0) {
                std::fprintf(stderr, "text: cannot start the font engine: %s\n", TTF_GetError());
                return nullptr;
            }
            initialised = true;
        }
        // The style belongs to the key because TTF_SetFontStyle changes the font object itself; a
        // shared one would switch style under its other users.
        auto key = std::make_tuple(path, px, style);
        auto it = fonts.find(key);
        if (it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(path.c_str(), px);
        if (!f) {
            // The message comes once per file, whatever sizes are asked for, while the opening is
            // tried again at each request.
            if (failed.insert(path).second)
                std::fprintf(stderr, "text: cannot open font '%s': %s\n", path.c_str(), TTF_GetError());
            return nullptr;
        }
        TTF_SetFontStyle(f, style);
        fonts.emplace(key, f);
        return f;
    }

private:
    bool initialised = false;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts;
    std::set<std::string> failed;
};

FontCache& fontCache() {
    static FontCache cache;
    return cache;
}

// One code point of the text and where its bytes sit in the (cleaned) UTF-8 string.
struct Glyph {
    uint32_t cp;
    size_t begin, end;
};

// Malformed bytes become U+FFFD, so text from anywhere (a player name from the network)
// renders instead of failing.
std::vector<Glyph> decode(const std::string& in, std::string* clean) {
    std::vector<Glyph> out;
    clean->clear();
    for (size_t i = 0; i < in.size();) {
        // nextCodePoint moves i forward. The recorded offsets refer to the cleaned string, since a
        // bad byte replaced by U+FFFD takes three bytes there and shifts what follows.
        const uint32_t cp = nextCodePoint(in, i);
        const size_t begin = clean->size();
        appendUtf8(*clean, cp);
        out.push_back({cp, begin, clean->size()});
    }
    return out;
}

// Fonts tried, in order, for a character the text's own font lacks: names come from players
// anywhere. SDL2_ttf has no fallback of its own, so a line is cut into runs by the font that
// has their glyphs. A bold text takes the bold cut where there is one.
const std::vector<std::string>& fallbackFonts(bool bold) {
    static const auto pick = [](bool b) {
        const char* dir = "/usr/share/fonts/truetype/noto/";
        const char* families[] = {"NotoSans",          "NotoSansArabic",  "NotoSansHebrew", "NotoSansDevanagari",
                                  "NotoSansBengali",   "NotoSansTamil",   "NotoSansThai",   "NotoSansArmenian",
                                  "NotoSansGeorgian",  "NotoSansEthiopic", "NotoSansSymbols", "NotoSansSymbols2"};
        std::vector<std::string> found;
        const auto exists = [](const std::string& f) {
            SDL_RWops* rw = SDL_RWFromFile(f.c_str(), "rb");
            if (rw) SDL_RWclose(rw);
            return rw != nullptr;
        };
        for (const char* family : families) {
            const std::string base = std::string(dir) + family;
            if (b && exists(base + "-Bold.ttf")) found.push_back(base + "-Bold.ttf");
            else if (exists(base + "-Regular.ttf")) found.push_back(base + "-Regular.ttf");
        }
        if (exists(std::string(dir) + "NotoColorEmoji.ttf")) found.push_back(std::string(dir) + "NotoColorEmoji.ttf");
        return found;
    };
    static const std::vector<std::string> regular = pick(false), boldCuts = pick(true);
    return bold ? boldCuts : regular;
}

bool isRightToLeft(uint32_t cp) {
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
           (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF);
}

// Characters that belong to whichever run they stand in (spaces, ASCII punctuation and digits),
// so that "سلام عليكم" stays one run shaped right to left.
bool isNeutral(uint32_t cp) { return cp < 0x80 && !std::isalpha(int(cp)); }

// The script HarfBuzz shapes a run as (ISO 15924), from its first character of a known one.
const char* scriptOf(uint32_t cp) {
    struct Range {
        uint32_t first, last;
        const char* script;
    };
    static const Range ranges[] = {
        {0x0590, 0x05FF, "Hebr"}, {0x0600, 0x08FF, "Arab"}, {0x0900, 0x097F, "Deva"}, {0x0980, 0x09FF, "Beng"},
        {0x0B80, 0x0BFF, "Taml"}, {0x0E00, 0x0E7F, "Thai"}, {0x0530, 0x058F, "Armn"}, {0x10A0, 0x10FF, "Geor"},
        {0x1200, 0x139F, "Ethi"}, {0x0370, 0x03FF, "Grek"}, {0x0400, 0x052F, "Cyrl"}, {0xFB1D, 0xFB4F, "Hebr"},
        {0xFB50, 0xFEFF, "Arab"},
    };
    for (const Range& r : ranges)
        if (cp >= r.first && cp <= r.last) return r.script;
    return nullptr;
}

// One font of a text's chain. A bitmap font (the colour emoji) has a single size, so it is
// drawn scaled to the text's own height.
struct Face {
    TTF_Font* font = nullptr;
    float scale = 1;
    float ascent = 0;  // scaled, pixels
};

class FontChain {
public:
    FontChain(TTF_Font* primary, int px, int ttfStyle, bool bold) : px(px), style(ttfStyle) {
        faces.push_back({primary, 1, float(TTF_FontAscent(primary))});
        paths = &fallbackFonts(bold);
    }
    const Face& face(size_t i) const { return faces[i]; }

    // The first face that has the character; the text's own font when none has.
    size_t faceFor(uint32_t cp) {
        if (TTF_GlyphIsProvided32(faces[0].font, cp)) return 0;
        for (size_t k = 0; k < paths->size(); ++k) {
            const size_t i = opened(k);
            if (i != 0 && TTF_GlyphIsProvided32(faces[i].font, cp)) return i;
        }
        return 0;
    }
    bool provides(size_t i, uint32_t cp) const { return TTF_GlyphIsProvided32(faces[i].font, cp) != 0; }

private:
    size_t opened(size_t k) {
        if (slots.size() <= k) slots.resize(paths->size(), size_t(-1));
        if (slots[k] != size_t(-1)) return slots[k];
        slots[k] = 0;
        TTF_Font* f = fontCache().get((*paths)[k], px, style & ~TTF_STYLE_BOLD);
        if (f) {
            // The colour emoji come in one bitmap size only, whatever size is asked for.
            const bool bitmap = (*paths)[k].find("ColorEmoji") != std::string::npos;
            const float scale = bitmap ? float(TTF_FontHeight(faces[0].font)) / float(TTF_FontHeight(f)) : 1;
            faces.push_back({f, scale, float(TTF_FontAscent(f)) * scale});
            slots[k] = faces.size() - 1;
        }
        return slots[k];
    }
    int px, style;
    const std::vector<std::string>* paths;
    std::vector<Face> faces;
    std::vector<size_t> slots;  // face index of each fallback path once tried; 0 = unusable
};

// A stretch of one line in one face and one direction.
struct Run {
    size_t first, last;  // glyph range [first, last)
    size_t face;
    bool rtl;
    const char* script;
    float x = 0, width = 0;
};

struct Line {
    size_t first = 0, last = 0;  // glyph range [first, last)
    std::vector<float> x;        // left edge of each glyph, pixels from the line start
    std::vector<float> w;
    std::vector<Run> runs;
    float width = 0;
};

// Lays text out in time linear in its length: every glyph's advance is read once, and each run
// is measured (shaped) once; positions inside a run come from the advances, fitted to the
// run's shaped width.
class Measurer {
public:
    Measurer(FontChain& chain, const std::string& s, const std::vector<Glyph>& g, float spacing)
        : chain(chain), text(s), glyphs(g), spacing(spacing) {
        faceOf.resize(g.size());
        advance.resize(g.size());
        size_t previous = 0;
        for (size_t i = 0; i < g.size(); ++i) {
            const uint32_t cp = g[i].cp;
            // Spaces stay with the text's own font beside an emoji: the emoji font's are as
            // wide as its pictures.
            const bool joins = isNeutral(cp) && chain.face(previous).scale == 1 && chain.provides(previous, cp);
            faceOf[i] = joins ? previous : chain.faceFor(cp);
            previous = faceOf[i];
            const Face& f = chain.face(faceOf[i]);
            int minx, maxx, miny, maxy, adv = 0;
            if (TTF_GlyphMetrics32(f.font, cp, &minx, &maxx, &miny, &maxy, &adv) != 0) adv = 0;
            advance[i] = float(adv) * f.scale;
        }
    }
    // Width of glyphs [first, last) from their advances, as wrapping needs it.
    float advanceOf(size_t i) const { return advance[i]; }
    float letterSpacing() const { return spacing; }

    void place(Line& line) {
        line.x.assign(line.last - line.first, 0);
        line.w.assign(line.last - line.first, 0);
        line.runs.clear();
        bool paragraphRtl = false;
        for (size_t i = line.first; i < line.last; ++i) {
            if (isNeutral(glyphs[i].cp)) continue;
            paragraphRtl = isRightToLeft(glyphs[i].cp);
            break;
        }
        // With letter spacing every glyph stands alone, so each is a run of its own.
        for (size_t i = line.first; i < line.last;) {
            size_t end = i + 1;
            if (spacing == 0) while (end < line.last && faceOf[end] == faceOf[i]) ++end;
            Run r{i, end, faceOf[i], false, nullptr};
            for (size_t k = i; k < end; ++k) {
                if (!r.script) r.script = scriptOf(glyphs[k].cp);
                r.rtl = r.rtl || isRightToLeft(glyphs[k].cp);
            }
            r.width = measure(r);
            line.runs.push_back(r);
            i = end;
        }
        float pen = 0;
        for (size_t k = 0; k < line.runs.size(); ++k) {
            Run& r = line.runs[paragraphRtl ? line.runs.size() - 1 - k : k];
            r.x = pen;
            pen += r.width + (k + 1 < line.runs.size() ? spacing : 0);
            float sum = 0;
            for (size_t i = r.first; i < r.last; ++i) sum += advance[i];
            const float fit = sum > 0 ? r.width / sum : 0;
            float at = 0;
            for (size_t i = r.first; i < r.last; ++i) {
                const float w = advance[i] * fit;
                line.x[i - line.first] = r.rtl ? r.x + r.width - at - w : r.x + at;
                line.w[i - line.first] = w;
                at += w;
            }
        }
        line.width = pen;
    }

    // Sets the face up to shape the run: its direction and script.
    TTF_Font* prepare(const Run& r) const {
        TTF_Font* f = chain.face(r.face).font;
        TTF_SetFontDirection(f, r.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
        TTF_SetFontScriptName(f, r.script ? r.script : "Zyyy");
        return f;
    }
    std::string textOf(const Run& r) const {
        return text.substr(glyphs[r.first].begin, glyphs[r.last - 1].end - glyphs[r.first].begin);
    }

private:
    float measure(const Run& r) const {
        int w = 0, h = 0;
        TTF_SizeUTF8(prepare(r), textOf(r).c_str(), &w, &h);
        return float(w) * chain.face(r.face).scale;
    }

    FontChain& chain;
    const std::string& text;
    const std::vector<Glyph>& glyphs;
    float spacing;
    std::vector<size_t> faceOf;
    std::vector<float> advance;
};

// The rasterised runs of one text, each drawn once however often it recurs (a long name is
// mostly the same few words again).
class RunPictures {
public:
    RunPictures() = default;
    RunPictures(const RunPictures&) = delete;
    RunPictures& operator=(const RunPictures&) = delete;
    ~RunPictures() {
        for (auto& kv : pictures) SDL_FreeSurface(kv.second);
        for (auto& kv : resized) SDL_FreeSurface(kv.second);
    }
    // White on transparent, ready to blend; null when the run cannot be drawn.
    SDL_Surface* get(const Measurer& m, const Run& r) {
        std::string text = m.textOf(r);
        auto key = std::make_tuple(r.face, r.rtl, r.script, std::move(text));
        auto it = pictures.find(key);
        if (it != pictures.end()) return it->second;
        const SDL_Color white{255, 255, 255, 255};
        SDL_Surface* g = TTF_RenderUTF8_Blended(m.prepare(r), std::get<3>(key).c_str(), white);
        if (g) SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
        pictures.emplace(std::move(key), g);
        return g;
    }

    // A picture blended onto a layer (cleared to transparent white) at another size. Scaling is
    // the slow part, so each picture is scaled once per size, onto a clear surface of its own,
    // and copied wherever the layer is still clear: the very pixels blending it there would give.
    void blitScaled(SDL_Surface* g, SDL_Surface* layer, SDL_Rect at) {
        const bool inside = at.x >= 0 && at.y >= 0 && at.x + at.w <= layer->w && at.y + at.h <= layer->h;
        if (!inside || !isClear(layer, at)) {
            SDL_BlitScaled(g, nullptr, layer, &at);
            return;
        }
        auto key = std::make_tuple(g, at.w, at.h);
        auto it = resized.find(key);
        if (it == resized.end()) {
            SDL_Surface* r = SDL_CreateRGBSurfaceWithFormat(0, at.w, at.h, 32, layer->format->format);
            if (r) {
                SDL_FillRect(r, nullptr, kClear);
                SDL_BlitScaled(g, nullptr, r, nullptr);
                SDL_SetSurfaceBlendMode(r, SDL_BLENDMODE_NONE);
            }
            it = resized.emplace(key, r).first;
        }
        if (it->second) SDL_BlitSurface(it->second, nullptr, layer, &at);
        else SDL_BlitScaled(g, nullptr, layer, &at);
    }

private:
    // Transparent white in the layers' pixel format (ABGR8888).
    static constexpr uint32_t kClear = 0x00FFFFFF;
    static bool isClear(const SDL_Surface* layer, const SDL_Rect& r) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(layer->pixels) +
                                                                size_t(y) * size_t(layer->pitch));
            for (int x = r.x; x < r.x + r.w; ++x)
                if (row[x] != kClear) return false;
        }
        return true;
    }

    std::map<std::tuple<size_t, bool, const char*, std::string>, SDL_Surface*> pictures;
    std::map<std::tuple<SDL_Surface*, int, int>, SDL_Surface*> resized;
};

// The glyphs of a run that can show in a texture `width` wide, the line starting at `left`: a
// line wider than the texture (centred or right-aligned, it is cut on both sides) is drawn only
// where it shows. Two hidden glyphs stay on each cut side, so that the visible ones keep the
// shapes and kerning their neighbours give them.
Run visiblePart(const Run& r, const Line& l, float left, float width) {
    constexpr size_t kMargin = 2;
    const auto leftEdge = [&](size_t i) { return left + l.x[i - l.first]; };
    const auto rightEdge = [&](size_t i) { return leftEdge(i) + l.w[i - l.first]; };
    // In visual order from the left: first..last for a left-to-right run, last..first otherwise.
    size_t hiddenLeft = 0, hiddenRight = 0;
    const size_t n = r.last - r.first;
    const auto visual = [&](size_t k) { return r.rtl ? r.last - 1 - k : r.first + k; };
    while (hiddenLeft < n && rightEdge(visual(hiddenLeft)) <= 0) ++hiddenLeft;
    while (hiddenRight < n && leftEdge(visual(n - 1 - hiddenRight)) >= width) ++hiddenRight;
    const size_t cutLeft = hiddenLeft > kMargin ? hiddenLeft - kMargin : 0;
    size_t cutRight = hiddenRight > kMargin ? hiddenRight - kMargin : 0;
    if (cutLeft + cutRight >= n) cutRight = n - cutLeft - 1;
    Run shown = r;
    if (r.rtl) {
        shown.last -= cutLeft;
        shown.first += cutRight;
    } else {
        shown.first += cutLeft;
        shown.last -= cutRight;
    }
    return shown;
}

bool isSpace(uint32_t cp) { return cp == ' ' || cp == '\t'; }

// Greedy word wrap: a word goes to the next line when it would pass the width; a word wider
// than the whole width is broken between letters. Widths are summed as the scan goes, so each
// glyph is looked at about once.
std::vector<Line> breakLines(const std::vector<Glyph>& glyphs, const Measurer& m, float wrapPx) {
    std::vector<Line> lines;
    size_t start = 0;
    const size_t n = glyphs.size();
    const auto line = [](size_t first, size_t last) {
        Line l;
        l.first = first;
        l.last = last;
        return l;
    };
    while (start <= n) {
        size_t paraEnd = start;
        while (paraEnd < n && glyphs[paraEnd].cp != '\n') ++paraEnd;
        if (wrapPx <= 0) {
            lines.push_back(line(start, paraEnd));
        } else {
            size_t lineStart = start;
            while (true) {
                // Longest run from lineStart that fits, preferring to end at a space.
                size_t end = lineStart, lastBreak = lineStart;
                bool fitsAll = true;
                float width = 0;
                for (size_t i = lineStart; i < paraEnd; ++i) {
                    width += m.advanceOf(i) + (i > lineStart ? m.letterSpacing() : 0);
                    if (width > wrapPx && !isSpace(glyphs[i].cp)) {
                        fitsAll = false;
                        break;
                    }
                    end = i + 1;
                    if (isSpace(glyphs[i].cp)) lastBreak = i;
                }
                if (fitsAll) {
                    lines.push_back(line(lineStart, paraEnd));
                    break;
                }
                size_t cut = lastBreak > lineStart ? lastBreak : std::max(end, lineStart + 1);
                size_t trimmed = cut;
                while (trimmed > lineStart && isSpace(glyphs[trimmed - 1].cp)) --trimmed;
                lines.push_back(line(lineStart, trimmed));
                lineStart = cut;
                while (lineStart < paraEnd && isSpace(glyphs[lineStart].cp)) ++lineStart;
                if (lineStart >= paraEnd) break;
            }
        }
        if (paraEnd >= n) break;
        start = paraEnd + 1;
    }
    return lines;
}

} // namespace

TextCache& TextCache::getInstance() {
    static TextCache cache;
    return cache;
}

TextCache::~TextCache() = default;

std::string TextCache::resolveFont(const std::string& fontFile) { return resolveAssetPath(fontFile); }

void TextCache::clear() {
    // Layouts already handed out stay valid, because callers share their ownership.
    lru.clear();
    index.clear();
}

std::shared_ptr<const TextLayout> TextCache::layout(const std::string& text, const TextStyle& style,
                                                    float rasterScale) {
    char numbers[160];
    // Every style field that changes the picture must be part of this key, or two different texts
    // would share one entry. The text goes last, so a '|' inside it cannot shift the fields before
    // it.
    std::snprintf(numbers, sizeof numbers, "|%g|%g|%g|%g|%g|%g|%d|%d%d%d%d|", style.fontSize, rasterScale,
                  style.wrapWidth, style.boxWidth, style.lineSpacing, style.letterSpacing,
                  int(style.hAlign), style.bold, style.italic, style.underline, style.strikethrough);
    std::string key = style.fontFile + numbers + text;
    auto it = index.find(key);
    if (it != index.end()) {
        // splice moves the entry to the front without copying it, and the iterator stored in the
        // index stays valid.
        lru.splice(lru.begin(), lru, it->second);
        ++hitCount;
        return it->second->second;
    }
    // A layout without a texture, such as one whose font is missing, is cached like the others.
    auto result = rasterise(text, style, rasterScale);
    lru.emplace_front(key, result);
    index[key] = lru.begin();
    if (lru.size() > kCapacity) {
        // The index entry goes first because its key is read from the list node that pop_back()
        // destroys.
        index.erase(lru.back().first);
        lru.pop_back();
    }
    return result;
}

std::shared_ptr<const TextLayout> TextCache::rasterise(const std::string& text, const TextStyle& style,
                                                       float rasterScale) {
    ++rasterCount;
    auto out = std::make_shared<TextLayout>();
    out->scale = rasterScale > 0 ? rasterScale : 1;
    const float s = out->scale;

    std::string clean;
    std::vector<Glyph> glyphs = decode(text, &clean);
    out->letterRects.assign(glyphs.size(), Rect());

    std::string path = resolveFont(style.fontFile);
    int ttfStyle = (style.bold ? TTF_STYLE_BOLD : 0) | (style.italic ? TTF_STYLE_ITALIC : 0) |
                   (style.underline ? TTF_STYLE_UNDERLINE : 0) |
                   (style.strikethrough ? TTF_STYLE_STRIKETHROUGH : 0);
    int px = std::max(1, int(std::lround(style.fontSize * s)));
    TTF_Font* font = path.empty() ? nullptr : fontCache().get(path, px, ttfStyle);
    if (!font) {
        static std::set<std::string> reported;
        if (path.empty() && reported.insert(style.fontFile).second)
            std::fprintf(stderr, "text: font '%s' not found\n", style.fontFile.c_str());
        out->fontMissing = true;
        return out;
    }

    FontChain chain(font, px, ttfStyle, style.bold || style.fontFile.find("Bold") != std::string::npos);
    Measurer m(chain, clean, glyphs, style.letterSpacing * s);
    std::vector<Line> lines = breakLines(glyphs, m, style.wrapWidth * s);
    float widest = 0;
    for (Line& l : lines) {
        m.place(l);
        widest = std::max(widest, l.width);
    }
    const float fontHeight = float(TTF_FontHeight(font));
    const float lineHeight = std::max(1.0f, float(TTF_FontLineSkip(font)) + style.lineSpacing * s);
    const float boxPx = style.boxWidth > 0 ? style.boxWidth * s : widest;
    // No screen shows more than this, and a GPU takes no larger texture: what lies past it
    // is laid out but not drawn.
    constexpr int kMaxTexturePx = 16384;
    const int texW = std::min(kMaxTexturePx, int(std::ceil(std::max(boxPx, widest))));
    const int texH = std::min(kMaxTexturePx, int(std::ceil(fontHeight + lineHeight * float(lines.size() - 1))));
    out->lineCount = int(lines.size());
    out->sizeInPixels = Size(float(texW), float(texH));
    if (glyphs.empty() || texW <= 0 || texH <= 0) return out;

    // In the texture's own format, so that it is not converted once more.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, texW, texH, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return out;
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 0));
    SDL_Surface* colours = nullptr;  // made at the first colour picture
    RunPictures drawn;
    const float ascent = float(TTF_FontAscent(font));

    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float left = 0;
        if (style.hAlign == TextHAlignment::Center) left = (float(texW) - l.width) / 2;
        else if (style.hAlign == TextHAlignment::Right) left = float(texW) - l.width;
        left = std::floor(left);
        const float top = lineHeight * float(li);
        for (size_t i = l.first; i < l.last; ++i) {
            size_t k = i - l.first;
            out->letterRects[i] = Rect(left + l.x[k], top, l.w[k], fontHeight);
        }
        if (l.last < glyphs.size() && glyphs[l.last].cp == '\n')
            out->letterRects[l.last] = Rect(left + l.width, top, 0, fontHeight);

        if (top >= float(texH)) continue;
        for (const Run& r : l.runs) {
            if (r.last - r.first == 1 && isSpace(glyphs[r.first].cp)) continue;
            if (left + r.x >= float(texW) || left + r.x + r.width <= 0) continue;
            const Run shown = visiblePart(r, l, left, float(texW));
            SDL_Surface* g = drawn.get(m, shown);
            if (!g) continue;
            const Face& f = chain.face(r.face);
            // Where the drawn part starts: the run's own left edge, or, with its left cut off,
            // so that it ends where the run ends; cut on both sides, where its first glyph is.
            const bool cutLeft = r.rtl ? shown.last != r.last : shown.first != r.first;
            const bool cutRight = r.rtl ? shown.first != r.first : shown.last != r.last;
            float x = r.x;
            if (cutLeft && cutRight) x = l.x[(r.rtl ? shown.last - 1 : shown.first) - l.first];
            else if (cutLeft) x = r.x + r.width - float(g->w) * f.scale;
            // Baselines meet: a fallback face sits where its ascent puts it.
            SDL_Rect dst{int(std::lround(left + x)), int(std::lround(top + ascent - f.ascent)),
                         int(std::lround(float(g->w) * f.scale)), int(std::lround(float(g->h) * f.scale))};
            if (f.scale == 1) {
                SDL_BlitSurface(g, nullptr, surface, &dst);
            } else {
                // The colour emoji (the one scaled face) keep their colours on a layer of their own.
                if (!colours) {
                    colours = SDL_CreateRGBSurfaceWithFormat(0, texW, texH, 32, SDL_PIXELFORMAT_ABGR8888);
                    if (colours) SDL_FillRect(colours, nullptr, SDL_MapRGBA(colours->format, 255, 255, 255, 0));
                }
                if (colours) drawn.blitScaled(g, colours, dst);
            }
        }
    }
    out->texture = Texture::Impl::createWithSurface(surface, "text:" + text);
    if (colours) out->colourTexture = Texture::Impl::createWithSurface(colours, "text-colours:" + text);
    return out;
}

} // namespace platform
