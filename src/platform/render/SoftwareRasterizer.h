#pragma once
// Draws textured, coloured triangles straight into 32-bit ARGB pixels: the headless frame.
// SDL's own software triangle filler is several times too slow for a full board at 720 x 1280,
// so the headless renderer uses this one. It samples like the window's GPU path (bilinear over
// straight-alpha texels, or nearest for textures that ask for it), multiplies by the vertex colour
// and blends with straight alpha, so a headless screenshot matches a window's within a level or
// two per channel; RasterizerFidelityTest holds it to SDL's own software renderer.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The pixels painted: 32-bit ARGB words, rows pitch bytes apart.
struct RasterTarget {
    void* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
};

// A corner in target pixels (y down) with its colour and texture coordinates.
struct RasterVertex {
    float x, y;
    uint8_t r, g, b, a;
    float u, v;
};

class SoftwareRasterizer {
public:
    // A texture to sample: straight-alpha 0xAARRGGBB words, row by row, as a chain of levels
    // each half the size of the one before (level 0 = full size).
    struct Level {
        const uint32_t* pixels;
        int width, height;
    };
    struct Source {
        const Level* levels = nullptr;  // null = flat colour
        int levelCount = 0;
        bool nearest = false;
    };

    explicit SoftwareRasterizer(const RasterTarget& target);
    ~SoftwareRasterizer();
    SoftwareRasterizer(const SoftwareRasterizer&) = delete;
    SoftwareRasterizer& operator=(const SoftwareRasterizer&) = delete;

    // Drawing is recorded, then execute() paints the frame in horizontal bands on several
    // threads; each pixel is painted by one thread in recorded order, so the result is the same
    // as painting on one thread. The texture pixels must stay alive until execute() returns.
    void clear(uint8_t r, uint8_t g, uint8_t b);
    // Only pixels inside the clip are touched by what is recorded next.
    void setClip(int x, int y, int w, int h);
    void clearClip();
    void drawTriangles(const Source& texture, const RasterVertex* vertices, int vertexCount, const int* indices,
                       int indexCount);
    void execute();

private:
    struct Box {
        int x0, y0, x1, y1;  // exclusive ends
    };
    struct Command {
        Source source;
        int firstIndex, indexCount;
        Box clip;
        bool isClear;
        uint32_t clearValue;
    };
    // Rows [y0, y1) that command `command`, from its index `index` on, paints over with one opaque
    // colour from edge to edge: what was recorded before it cannot show there.
    struct Cover {
        size_t command;
        int index;
        int y0, y1;
    };
    void findCovers(const RasterVertex* v, const int* idx, int count);
    void paintBand(int y0, int y1);
    void paintStrips();
    void triangle(const Source& texture, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                  const Box& box);
    void workerMain(int worker);

    const RasterTarget target;
    Box clip;
    std::vector<RasterVertex> vertices;
    std::vector<int> indices;
    std::vector<Command> commands;
    std::vector<Cover> covers;

    int bands = 1;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake, done;
    unsigned long long generation = 0;
    static constexpr int kStripHeight = 32;
    const int stripCount;  // strips in a frame
    std::atomic<int> nextStrip{0};
    std::atomic<int> stripsDone{0};  // strips of this frame painted so far
    bool stopping = false;
};

} // namespace platform
