// The drawings whose GPU call streams have golden files: a translucent
// rectangle, curves under a gradient with a stroke, paths under both
// windings, a stroked path and triangles with a line. The software tests
// compare their streams with the files; the GL tests draw them through the
// mesh sink against the streams' replay.
#pragma once

#include <cstdint>
#include <vector>

#include "player/geometry/MATRIX.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

inline void rect(GraphicsCommandList& l, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    l.moveTo(nullptr, x0, y0);
    l.lineTo(nullptr, x1, y0);
    l.lineTo(nullptr, x1, y1);
    l.lineTo(nullptr, x0, y1);
    l.lineTo(nullptr, x0, y0);
}

inline MATRIX gradientBox() {
    return MATRIX::fixed(65536 / 2, 0, 0, 65536 / 2, 400, 400);
}

inline void gradient(GraphicsCommandList& l, int32_t type, uint32_t flags) {
    const uint32_t colours[2] = {0xFF0000, 0x0000FF};
    float alphas[2] = {100, 50};
    const int32_t ratios[2] = {0, 255};
    l.beginGradientFill(nullptr, type, 2, colours, alphas, ratios, gradientBox(), false, flags, false);
}

// Path commands with their data in pixels.
struct PathData {
    std::vector<int32_t> commands;
    std::vector<double> data;
};

inline void drawPath(GraphicsCommandList& l, const PathData& p, int32_t winding) {
    l.drawPath(nullptr, p.commands.data(), int32_t(p.commands.size()), p.data.data(), int32_t(p.data.size()),
               winding);
}

// Two overlapping squares drawn the same way round, and a curved subpath.
inline const PathData kTwoSquares{{1, 2, 2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 3},
                                  {2,  2,  40, 2,  40, 40, 2,  40, 2,  2,  20, 20, 60, 20, 60,
                                   60, 20, 60, 20, 20, 10, 50, 30, 62, 50, 50, 30, 30, 10, 50}};

struct GoldenScene {
    const char* name;
    void (*draw)(GraphicsCommandList&);
};

inline std::vector<GoldenScene> goldenScenes() {
    return {
        {"rect_solid",
         [](GraphicsCommandList& l) {
             l.beginFill(nullptr, 0x336699, 50, false);
             rect(l, 0, 0, 2000, 1000);
             l.endFill(nullptr);
         }},
        {"curves_stroked",
         [](GraphicsCommandList& l) {
             l.lineStyle(nullptr, 2, 0xFF0000, 100, false, 0x20 | 0x140 | 2, 768);
             gradient(l, 0, 0x800 | 0x200 | 64);
             l.moveTo(nullptr, 100, 100);
             l.curveTo(nullptr, 600, 0, 1000, 400);
             l.cubicCurveTo(nullptr, 1400, 800, 200, 1200, 100, 600);
             l.endFill(nullptr);
             l.lineStyle(nullptr, 0, 0, 0, true, 0, 0);
             l.lineTo(nullptr, 0, 0);
         }},
        {"path_windings",
         [](GraphicsCommandList& l) {
             l.beginFill(nullptr, 0x00FF00, 100, false);
             drawPath(l, kTwoSquares, 1);
             drawPath(l, kTwoSquares, 1);
             drawPath(l, kTwoSquares, 2);
         }},
        {"path_stroked",
         [](GraphicsCommandList& l) {
             l.beginFill(nullptr, 0x00FF00, 100, false);
             l.lineStyle(nullptr, 1, 0x000000, 100, false, 0, 0);
             drawPath(l, PathData{{1, 2, 2, 1, 2}, {0, 0, 10, 0, 10, 10, 20, 20, 30, 20}}, 2);
         }},
        {"triangles",
         [](GraphicsCommandList& l) {
             const double v[] = {0, 0, 10, 0, 0, 10, 10, 10};
             const int32_t idx[] = {0, 1, 2, 1, 3, 2};
             const double uvt[] = {0, 0, 1, 0, 0, 1, 1, 1};
             auto* ref = new BitmapFillRef();
             l.beginBitmapFill(nullptr, ref, MATRIX::fixed(65536 * 2, 0, 0, 65536 * 2, 20, 40), false, true,
                               false);
             l.drawTriangles(nullptr, v, 8, idx, 6, uvt, 8, 0);
             l.lineStyle(nullptr, 1, 0x0000FF, 100, false, 0, 0);
             l.drawTriangles(nullptr, v, 8, idx, 6, uvt, 8, -1);
         }},
    };
}

} // namespace player
