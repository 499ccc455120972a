#include "platform/render/TextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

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
    ~FontCache() {
        for (auto& kv : fonts) TTF_CloseFont(kv.second);
        if (initialised) TTF_Quit();
    }
    TTF_Font* get(const std::string& path, int px, int style) {
        if (!initialised) {
            if (TTF_Init() != 0) {
                std::fprintf(stderr, "text: cannot start the font engine: %s\n", TTF_GetError());
                return nullptr;
            }
            initialised = true;
        }
        auto key = std::make_tuple(path, px, style);
        auto it = fonts.find(key);
        if (it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(path.c_str(), px);
        if (!f) {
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
        const uint32_t cp = nextCodePoint(in, i);
        const size_t begin = clean->size();
        appendUtf8(*clean, cp);
        out.push_back({cp, begin, clean->size()});
    }
    return out;
}

struct Line {
    size_t first = 0, last = 0;  // glyph range [first, last)
    std::vector<float> x;        // left edge of each glyph, pixels from the line start
    std::vector<float> w;
    float width = 0;
};

class Measurer {
public:
    Measurer(TTF_Font* f, const std::string& s, const std::vector<Glyph>& g, float spacing)
        : font(f), text(s), glyphs(g), spacing(spacing) {}

    int widthOf(size_t first, size_t last) const {
        if (first >= last) return 0;
        if (spacing == 0) {
            int w = 0, h = 0;
            std::string sub = text.substr(glyphs[first].begin, glyphs[last - 1].end - glyphs[first].begin);
            TTF_SizeUTF8(font, sub.c_str(), &w, &h);
            return w;
        }
        float total = 0;
        for (size_t i = first; i < last; ++i) total += glyphWidth(i) + (i + 1 < last ? spacing : 0);
        return int(std::lround(total));
    }
    int glyphWidth(size_t i) const {
        int w = 0, h = 0;
        std::string one = text.substr(glyphs[i].begin, glyphs[i].end - glyphs[i].begin);
        TTF_SizeUTF8(font, one.c_str(), &w, &h);
        return w;
    }
    void place(Line& line) const {
        line.x.clear();
        line.w.clear();
        float pen = 0;
        for (size_t i = line.first; i < line.last; ++i) {
            if (spacing == 0) {
                float x0 = float(widthOf(line.first, i));
                float x1 = float(widthOf(line.first, i + 1));
                line.x.push_back(x0);
                line.w.push_back(std::max(0.0f, x1 - x0));
            } else {
                float w = float(glyphWidth(i));
                line.x.push_back(pen);
                line.w.push_back(w);
                pen += w + spacing;
            }
        }
        line.width = float(widthOf(line.first, line.last));
    }

private:
    TTF_Font* font;
    const std::string& text;
    const std::vector<Glyph>& glyphs;
    float spacing;
};

bool isSpace(uint32_t cp) { return cp == ' ' || cp == '\t'; }

// Greedy word wrap: a word goes to the next line when it would pass the width; a word wider
// than the whole width is broken between letters.
std::vector<Line> breakLines(const std::vector<Glyph>& glyphs, const Measurer& m, float wrapPx) {
    std::vector<Line> lines;
    size_t start = 0;
    const size_t n = glyphs.size();
    while (start <= n) {
        size_t paraEnd = start;
        while (paraEnd < n && glyphs[paraEnd].cp != '\n') ++paraEnd;
        if (wrapPx <= 0) {
            lines.push_back({start, paraEnd, {}, {}, 0});
        } else {
            size_t lineStart = start;
            while (true) {
                // Longest run from lineStart that fits, preferring to end at a space.
                size_t end = lineStart, lastBreak = lineStart;
                bool fitsAll = true;
                for (size_t i = lineStart; i < paraEnd; ++i) {
                    if (m.widthOf(lineStart, i + 1) > wrapPx && !isSpace(glyphs[i].cp)) {
                        fitsAll = false;
                        break;
                    }
                    end = i + 1;
                    if (isSpace(glyphs[i].cp)) lastBreak = i;
                }
                if (fitsAll) {
                    lines.push_back({lineStart, paraEnd, {}, {}, 0});
                    break;
                }
                size_t cut = lastBreak > lineStart ? lastBreak : std::max(end, lineStart + 1);
                size_t trimmed = cut;
                while (trimmed > lineStart && isSpace(glyphs[trimmed - 1].cp)) --trimmed;
                lines.push_back({lineStart, trimmed, {}, {}, 0});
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
    lru.clear();
    index.clear();
}

std::shared_ptr<const TextLayout> TextCache::layout(const std::string& text, const TextStyle& style,
                                                    float rasterScale) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "|%g|%g|%g|%g|%g|%g|%d|%d%d%d%d|", style.fontSize, rasterScale,
                  style.wrapWidth, style.boxWidth, style.lineSpacing, style.letterSpacing,
                  int(style.hAlign), style.bold, style.italic, style.underline, style.strikethrough);
    std::string key = style.fontFile + numbers + text;
    auto it = index.find(key);
    if (it != index.end()) {
        lru.splice(lru.begin(), lru, it->second);
        ++hitCount;
        return it->second->second;
    }
    auto result = rasterise(text, style, rasterScale);
    lru.emplace_front(key, result);
    index[key] = lru.begin();
    if (lru.size() > kCapacity) {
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

    Measurer m(font, clean, glyphs, style.letterSpacing * s);
    std::vector<Line> lines = breakLines(glyphs, m, style.wrapWidth * s);
    float widest = 0;
    for (Line& l : lines) {
        m.place(l);
        widest = std::max(widest, l.width);
    }
    const float fontHeight = float(TTF_FontHeight(font));
    const float lineHeight = std::max(1.0f, float(TTF_FontLineSkip(font)) + style.lineSpacing * s);
    const float boxPx = style.boxWidth > 0 ? style.boxWidth * s : widest;
    const int texW = int(std::ceil(std::max(boxPx, widest)));
    const int texH = int(std::ceil(fontHeight + lineHeight * float(lines.size() - 1)));
    out->lineCount = int(lines.size());
    out->sizeInPixels = Size(float(texW), float(texH));
    if (glyphs.empty() || texW <= 0 || texH <= 0) return out;

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, texW, texH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return out;
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 0));
    const SDL_Color white{255, 255, 255, 255};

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
        if (l.first >= l.last) continue;

        auto blit = [&](const std::string& piece, float x) {
            SDL_Surface* g = TTF_RenderUTF8_Blended(font, piece.c_str(), white);
            if (!g) return;
            SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
            SDL_Rect dst{int(std::lround(x)), int(std::lround(top)), g->w, g->h};
            SDL_BlitSurface(g, nullptr, surface, &dst);
            SDL_FreeSurface(g);
        };
        if (style.letterSpacing == 0) {
            blit(clean.substr(glyphs[l.first].begin, glyphs[l.last - 1].end - glyphs[l.first].begin), left);
        } else {
            for (size_t i = l.first; i < l.last; ++i) {
                if (isSpace(glyphs[i].cp)) continue;
                blit(clean.substr(glyphs[i].begin, glyphs[i].end - glyphs[i].begin), left + l.x[i - l.first]);
            }
        }
    }
    out->texture = Texture::Impl::createWithSurface(surface, "text:" + text);
    return out;
}

} // namespace platform
