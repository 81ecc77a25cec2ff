// The sliding-tile game's frame at 1024 × 768 as the renderer benchmarks
// draw it: a repeating pattern over the stage, a 4 × 4 board of tiles
// (each a rectangle showing its part of the picture, one of them half-way
// through a slide), three buttons with gradients and the move counter's
// digits as solid segments, in pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {
namespace gameframe {

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kPatternSide = 64, kPictureSide = 640, kTileStep = 160, kTileSide = 156;
constexpr int32_t kBoardX = 192, kBoardY = 64;
inline constexpr double kSlide = 37.5; // the sliding tile's offset, in pixels

// The frame in pixels: what each shape covers and how it is filled.
struct Piece {
    enum Kind { kPattern, kBoardMask, kTile, kButton, kDigit } kind;
    double x0, y0, x1, y1;
    int32_t sourceX = 0, sourceY = 0; // a tile's part of the picture
    uint32_t colour = 0;
};

inline std::vector<Piece> makeFrame() {
    std::vector<Piece> frame;
    frame.push_back({Piece::kPattern, 0, 0, kWidth, kHeight});
    frame.push_back({Piece::kBoardMask, kBoardX, kBoardY, kBoardX + 4 * kTileStep, kBoardY + 4 * kTileStep});
    // A shuffled board; tile 6 is the one sliding.
    const int order[16] = {5, 0, 14, 9, 3, 12, 7, 1, 10, 15, 2, 8, 13, 4, 11, 6};
    for (int i = 0; i < 16; ++i) {
        const double x = kBoardX + (i % 4) * kTileStep + (i == 6 ? kSlide : 0),
                     y = kBoardY + (i / 4) * kTileStep;
        Piece tile{Piece::kTile, x, y, x + kTileSide, y + kTileSide};
        tile.sourceX = (order[i] % 4) * kTileStep;
        tile.sourceY = (order[i] / 4) * kTileStep;
        frame.push_back(tile);
    }
    for (int i = 0; i < 3; ++i) {
        Piece button{Piece::kButton, 16, 96.0 + i * 72, 168, 148.0 + i * 72};
        button.colour = 0xFF2060A0u + uint32_t(i) * 0x302010u;
        frame.push_back(button);
    }
    // Four digits of seven segments, each lit or not by a fixed pattern.
    const uint8_t lit[4] = {0x7F, 0x06, 0x5B, 0x4F};
    for (int d = 0; d < 4; ++d) {
        const double x = 860 + d * 36, y = 80;
        const double segments[7][4] = {{4, 0, 24, 4},  {24, 4, 28, 24}, {24, 28, 28, 48}, {4, 48, 24, 52},
                                       {0, 28, 4, 48}, {0, 4, 4, 24},   {4, 24, 24, 28}};
        for (int s = 0; s < 7; ++s) {
            if (!(lit[d] >> s & 1)) continue;
            Piece seg{Piece::kDigit, x + segments[s][0], y + segments[s][1], x + segments[s][2],
                      y + segments[s][3]};
            seg.colour = 0xFFF0E060u;
            frame.push_back(seg);
        }
    }
    return frame;
}

inline void fillBitmap(SBitmapCore& store, int32_t side, uint32_t (*colour)(int32_t, int32_t)) {
    store.allocateBits(kBitmapArgb32, side, side, nullptr, false, true);
    for (int32_t y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(store.bits() + int64_t(y) * store.rowBytes());
        for (int32_t x = 0; x < side; ++x) row[x] = colour(x, y);
    }
}

inline uint32_t patternColour(int32_t x, int32_t y) {
    return ((x / 8 + y / 8) & 1) ? 0xFF304050u : 0xFF405060u + uint32_t(x & 7) * 0x10000u;
}
inline uint32_t pictureColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 255 / kPictureSide) << 16 | uint32_t(y * 255 / kPictureSide) << 8 |
           uint32_t((x ^ y) & 0xFF);
}

} // namespace gameframe
} // namespace player
