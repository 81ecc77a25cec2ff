// The game's frame (GameFrameScene.h) painted by the software renderer:
// one edge list and one fill a piece, the board as a mask clipping the
// tiles, bitmaps unsmoothed as at low quality.
#pragma once

#include <memory>
#include <vector>

#include "bench/render/BenchRenderHost.h"
#include "bench/render/GameFrameScene.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {
namespace gameframe {

struct OursFrame {
    BenchRenderHost host;
    CpuBitmapSurface surface{&host, kWidth, kHeight, 2};
    SBitmapCore pattern, picture;
    std::vector<std::unique_ptr<RColor>> fills;
    std::vector<REdge*> edges;
    std::vector<Piece::Kind> kinds;
    RColor* mask = nullptr;
    std::unique_ptr<RasterContext> context;

    OursFrame(const std::vector<Piece>& frame, int32_t factor) {
        initRasterTables(host);
        fillBitmap(pattern, kPatternSide, patternColour);
        fillBitmap(picture, kPictureSide, pictureColour);
        context = std::make_unique<RasterContext>(host.globals(), &host);
        context->bitmapFlags = 0; // low quality: unsmoothed
        surface.lock(nullptr, 0);
        context->setup(&surface, nullptr, factor);
        for (const Piece& p : frame) {
            auto fill = std::make_unique<RColor>();
            switch (p.kind) {
            case Piece::kPattern:
                fill->setBitmap(nullptr, &pattern, BitmapFillData::kHardEdges, MATRIX(), MATRIX());
                break;
            case Piece::kBoardMask:
                fill->setType(RColor::kMask);
                mask = fill.get();
                break;
            case Piece::kTile: {
                // Device to picture: the tile's corner lands on its part.
                const MATRIX inverse =
                    MATRIX::fixed(0x10000, 0, 0, 0x10000, int32_t((p.sourceX - p.x0) * 65536),
                                  int32_t((p.sourceY - p.y0) * 65536));
                fill->setBitmap(nullptr, &picture, BitmapFillData::kClamp | BitmapFillData::kHardEdges,
                                MATRIX(), inverse);
                break;
            }
            case Piece::kButton: {
                GradientRecord record;
                record.count = 2;
                record.colors[0] = p.colour;
                record.colors[1] = 0xFF000000u | ~p.colour;
                record.ratios[1] = 255;
                fill->setGradient(nullptr, true, 0, 0, MATRIX(), record);
                fill->gradient()->inverse = MATRIX::fixed(1 << 24, 0, 0, 1 << 24, -4194304, -4194304);
                break;
            }
            case Piece::kDigit:
                fill->setSolid(nullptr, uint8_t(p.colour >> 16), uint8_t(p.colour >> 8), uint8_t(p.colour),
                               uint8_t(p.colour >> 24));
                break;
            }
            REdge* head = nullptr;
            EdgeSink sink(&host, nullptr, &head);
            sink.fill1 = fill.get();
            sink.rule = REdge::kRuleWinding;
            const int32_t x0 = int32_t(p.x0 * factor), y0 = int32_t(p.y0 * factor),
                          x1 = int32_t(p.x1 * factor), y1 = int32_t(p.y1 * factor);
            const SPOINT corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (int k = 0; k < 4; ++k) {
                SCURVE c;
                c.setLine(corners[k], corners[(k + 1) % 4]);
                REdge::add(sink, c);
            }
            edges.push_back(head);
            kinds.push_back(p.kind);
            fills.push_back(std::move(fill));
        }
    }
    ~OursFrame() {
        context.reset();
        fills.clear();
        for (REdge* e : edges) REdge::freeList(e);
        surface.unlock(0);
    }
    void paint(int32_t bands) {
        context->reset();
        context->setBackground(0x000000, false, nullptr, 0);
        for (size_t i = 0; i < fills.size(); ++i) {
            fills[i]->setup(context.get());
            RColor* clipper = kinds[i] == Piece::kBoardMask ? RColor::chainEnd()
                              : kinds[i] == Piece::kTile    ? mask
                                                            : nullptr;
            context->addShape(edges[i], fills[i].get(), clipper, nullptr);
        }
        context->forcedBands = bands;
        paintBits(*context);
    }
};

} // namespace gameframe
} // namespace player
