// Laying out one long text: the cost of a 10,000-character player name (the goal: under 20 ms
// whether it stands on one line or is wrapped into a box), and a mixed Latin, Arabic, Hebrew
// and emoji name of the same length through the fallback fonts. Each iteration lays the text
// out afresh (the cache is cleared), rasterising included.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/render/TextCache.h"
#include "platform/render/AssetPath.h"

using namespace platform;

namespace {

std::string repeated(const std::string& piece, size_t characters, size_t piecesCharacters) {
    std::string s;
    for (size_t n = 0; n < characters; n += piecesCharacters) s += piece;
    return s;
}

void layOut(benchmark::State& state, const std::string& text, float wrapWidth,
            TextHAlignment align = TextHAlignment::Left) {
    setAssetSearchPaths({TESSALY_ASSETS_DIR});
    TextStyle style;
    style.fontFile = "fonts/Dosis-Bold.ttf";
    style.fontSize = 30;
    style.wrapWidth = wrapWidth;
    style.hAlign = align;
    for (auto _ : state) {
        TextCache::getInstance().clear();
        auto layout = TextCache::getInstance().layout(text, style, 1);
        benchmark::DoNotOptimize(layout);
        if (!layout->texture) state.SkipWithError("nothing drawn (is the font there?)");
    }
}

const std::string kLatin = repeated("QuietOtter", 10000, 10);
// "Ali سلام שלום 🦊 " is 16 characters.
const std::string kMixed =
    repeated("Ali \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\xA6\x8A ", 10000, 16);

void BM_LongNameOneLine(benchmark::State& state) { layOut(state, kLatin, 0); }
// Wider than the texture limit and centred: only the middle 16,384 pixels show.
void BM_LongNameOneLineCentred(benchmark::State& state) { layOut(state, kLatin, 0, TextHAlignment::Center); }
void BM_LongNameWrapped(benchmark::State& state) { layOut(state, kLatin, 600); }
void BM_LongMixedNameOneLineCentred(benchmark::State& state) { layOut(state, kMixed, 0, TextHAlignment::Center); }
void BM_LongMixedNameWrapped(benchmark::State& state) { layOut(state, kMixed, 600); }

}  // namespace

BENCHMARK(BM_LongNameOneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongNameOneLineCentred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongNameWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongMixedNameOneLineCentred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongMixedNameWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
