#include "player/display/ShapeEdges.h"

#include <algorithm>

#include "player/display/DisplayHost.h"
#include "player/display/ShapeParser.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {

namespace {

// The plain and the mapped pair of edge sinks and stroke builders of one
// build. Without a mapper only the plain pair works; with one the plain
// pair only measures the paint fills' bounds and the mapped pair adds the
// edges and measures their mapped bounds.
struct ShapeEdgePairs {
    ShapeEdgePairs(const ShapeEdgeTarget& t, const ShapeParser& parser)
        : plain(t.player, t.displayList, t.edges), mapped(t.player, t.displayList, t.edges),
          plainStroke(t.player, t.displayList, t.edges, 0, 0),
          mappedStroke(t.player, t.displayList, t.edges, 0, 0), withMapper(parser.scale9 != nullptr) {
        // Strokes are at least one pixel wide.
        if (t.raster) plainStroke.minWidth = mappedStroke.minWidth = std::max(t.raster->aaFactor, 1);
        if (!withMapper) return;
        for (EdgeSink* s : {static_cast<EdgeSink*>(&plain), static_cast<EdgeSink*>(&plainStroke)})
            s->boundsFlags = EdgeSink::kMeasureOnly | EdgeSink::kPaintFillBounds;
        for (EdgeSink* s : {static_cast<EdgeSink*>(&mapped), static_cast<EdgeSink*>(&mappedStroke)})
            s->boundsFlags = EdgeSink::kStrokeBounds;
        if (!parser.matrix.isUprightScale()) {
            // The bounds are taken in shape space.
            MATRIX inverse;
            parser.matrix.invert(inverse, t.player && t.player->usesFloatMatrices());
            for (EdgeSink* s : {static_cast<EdgeSink*>(&plain), static_cast<EdgeSink*>(&plainStroke),
                                static_cast<EdgeSink*>(&mapped), static_cast<EdgeSink*>(&mappedStroke)}) {
                s->boundsMatrix = inverse;
                s->useBoundsMatrix = 1;
            }
        }
    }
    void setFills(RColor* fill1, RColor* fill2, uint8_t rule) {
        for (EdgeSink* s : {&plain, &mapped}) {
            s->fill1 = fill1;
            s->fill2 = fill2;
            s->rule = rule;
        }
    }
    void addEdge(const SCURVE& segment, const SCURVE& twin) {
        REdge::add(plain, segment);
        if (withMapper) REdge::add(mapped, twin);
    }
    void startStroke(const ShapeLineEntry& line) {
        for (EdgeBuilder* b : {&plainStroke, &mappedStroke}) {
            b->styleFlags = line.flags;
            b->miterLimit = line.miterLimit;
            b->setLineStyle(line.width, line.fill);
        }
        stroking = true;
    }
    void addStroke(const SCURVE& segment, const SCURVE& twin) {
        plainStroke.addSegment(segment);
        if (withMapper) mappedStroke.addSegment(twin);
    }
    void finishStroke() {
        if (!stroking) return;
        plainStroke.finishPath();
        if (withMapper) mappedStroke.finishPath();
        stroking = false;
    }

    EdgeSink plain, mapped;
    EdgeBuilder plainStroke, mappedStroke;
    bool withMapper;
    bool stroking = false;
    bool filling = false;
};

// Bitmap and gradient fills of this build stretch with the scale-9 cells
// they cover: the matrix from their plain to their mapped bounds.
void stretchScale9Fills(ShapeParser& parser, const ShapeEdgeTarget& target, RColor* stop) {
    if (!parser.scale9 || !target.colors) return;
    const bool floatMatrices = target.player && target.player->usesFloatMatrices();
    for (RColor* f = *target.colors; f && f != stop; f = f->next) {
        if ((f->kind == RColor::kBitmap || f->kind == RColor::kGradient) && f->bounds &&
            !f->bounds[RColor::kFillBounds].isEmpty() && !f->bounds[RColor::kStrokeBounds].isEmpty()) {
            MATRIX stretch;
            rectToRectMatrix(f->bounds[RColor::kFillBounds], f->bounds[RColor::kStrokeBounds], stretch,
                             floatMatrices);
            parser.prepareFill(*f, true, &stretch, 1);
        } else if (target.raster && !f->isSetUp()) {
            f->setup(target.raster);
        }
    }
}

void endShapeBuild(ShapeParser& parser) {
    parser.reader.syncBits();
    if (parser.reader.tagEnd() >= 0 && parser.reader.pastTagEnd()) parser.fail();
}

// Rounds down to a multiple of factor (factor > 0).
int64_t shapeFloorDiv(int64_t v, int64_t factor) {
    return v >= 0 ? v / factor : -((-v + factor - 1) / factor);
}

int32_t blendCoordinate(int32_t start, int32_t end, int32_t ratio) {
    return start + int32_t((int64_t(ratio) * (int64_t(end) - start) + 0x8000) >> 16);
}

SPOINT blendPoint(SPOINT s, SPOINT e, int32_t ratio) {
    return {blendCoordinate(s.x, e.x, ratio), blendCoordinate(s.y, e.y, ratio)};
}

SCURVE blendSegment(const SCURVE& s, const SCURVE& e, int32_t ratio) {
    SCURVE out;
    out.anchor1 = blendPoint(s.anchor1, e.anchor1, ratio);
    out.control = blendPoint(s.control, e.control, ratio);
    out.anchor2 = blendPoint(s.anchor2, e.anchor2, ratio);
    out.isLine = s.isLine && e.isLine;
    return out;
}

} // namespace

RColor* makeClipFill(RasterContext* raster, RColor** list) {
    auto* fill = new RColor();
    fill->setType(RColor::kMask);
    fill->orderKey = 0;
    fill->blend = 1;
    fill->raster = raster;
    if (list) {
        fill->next = *list;
        *list = fill;
    }
    if (raster) fill->setup(raster);
    return fill;
}

void useClipFill(ShapeParser& parser, RasterContext* raster, bool replaceFills) {
    if (replaceFills) {
        RColor* clip = makeClipFill(raster, parser.fillListSlot);
        for (int32_t i = 1; i <= parser.fillCount; ++i) parser.setFill(i, clip);
    }
    parser.dropLineFills();
}

bool buildShapeEdges(ShapeParser& parser, const ShapeEdgeTarget& target, bool readStyles, bool fillsOnly) {
    ShapeEdgePairs pairs(target, parser);
    parser.rasterContext = target.raster;
    parser.fillListSlot = target.colors;
    RColor* const stop = target.colors ? *target.colors : nullptr;
    if (readStyles) {
        if (!parser.readStyles()) return false;
        if (fillsOnly) {
            parser.dropLineFills();
        } else if (target.clipMask) {
            useClipFill(parser, target.raster, true);
        }
    } else {
        parser.reader.resetBits();
        parser.fillBits = int32_t(parser.reader.readBits(4));
        parser.lineBits = int32_t(parser.reader.readBits(4));
    }
    const uint8_t oneSided = parser.windingRule ? REdge::kRuleWinding : REdge::kRuleEvenOdd;
    SCURVE segment, twin;
    for (;;) {
        const int32_t result = parser.readRecord(segment, &twin);
        if (parser.failed() || result == ShapeParser::kEndOfShape) break;
        if (result == ShapeParser::kEdge) {
            if (pairs.filling) pairs.addEdge(segment, twin);
            if (pairs.stroking) pairs.addStroke(segment, twin);
            continue;
        }
        if (result & (ShapeParser::kFill0 | ShapeParser::kFill1)) {
            RColor* fill0 = parser.fill(parser.fill0Index);
            RColor* fill1 = parser.fill(parser.fill1Index);
            if (fill0 && fill1) {
                pairs.setFills(fill0, fill1, REdge::kRuleTwoFills);
            } else if (fill0 || fill1) {
                pairs.setFills(fill0 ? fill0 : fill1, nullptr, oneSided);
            }
            pairs.filling = fill0 || fill1;
        }
        if (result & (ShapeParser::kMoveTo | ShapeParser::kLine)) {
            pairs.finishStroke();
            const ShapeLineEntry& line = parser.line(parser.lineIndex);
            if (line.fill && !fillsOnly) pairs.startStroke(line);
        }
    }
    pairs.finishStroke();
    stretchScale9Fills(parser, target, stop);
    endShapeBuild(parser);
    return !parser.failed();
}

bool buildMorphEdges(ShapeParser& parser, const ShapeEdgeTarget& target) {
    ShapeEdgePairs pairs(target, parser);
    parser.rasterContext = target.raster;
    parser.fillListSlot = target.colors;
    RColor* const stop = target.colors ? *target.colors : nullptr;
    DisplayHost* host = parser.host;

    const uint32_t offset = parser.reader.readU32();
    const int32_t base = parser.reader.position();
    const int32_t end = parser.reader.tagEnd();
    if ((offset & 0x80000000u) || parser.failed() || int64_t(base) + offset > end) {
        if (host) host->setContentError(true);
        parser.fail();
        return false;
    }
    const int32_t endEdges = base + int32_t(offset);
    ShapeParser endShape(host, parser.movie, parser.node, parser.reader.data(), endEdges, end, parser.matrix);
    endShape.lenient = 1;
    endShape.scale9 = parser.scale9;
    endShape.isMorph = 1;
    if (!(host && host->contentError())) {
        endShape.reader.resetBits();
        endShape.fillBits = int32_t(endShape.reader.readBits(4));
        endShape.lineBits = int32_t(endShape.reader.readBits(4));
    }
    if (!parser.readMorphStyles(endEdges)) return false;
    if (target.clipMask) useClipFill(parser, target.raster, true);
    parser.reader.resetBits();
    parser.fillBits = int32_t(parser.reader.readBits(4));
    parser.lineBits = int32_t(parser.reader.readBits(4));

    const uint8_t oneSided = parser.windingRule ? REdge::kRuleWinding : REdge::kRuleEvenOdd;
    SCURVE start, startTwin, finish, finishTwin;
    for (;;) {
        const int32_t result = parser.readRecord(start, &startTwin);
        if (parser.failed()) break;
        if (result == ShapeParser::kEndOfShape) break;
        if (result == ShapeParser::kEdge) {
            int32_t other = endShape.readRecord(finish, &finishTwin);
            if (other != ShapeParser::kEdge) other = endShape.readRecord(finish, &finishTwin);
            if (other != ShapeParser::kEdge || endShape.failed()) {
                parser.fail();
                break;
            }
            const SCURVE blended = blendSegment(start, finish, parser.ratio);
            const SCURVE blendedTwin =
                parser.scale9 ? blendSegment(startTwin, finishTwin, parser.ratio) : blended;
            if (pairs.filling) pairs.addEdge(blended, blendedTwin);
            if (pairs.stroking) pairs.addStroke(blended, blendedTwin);
            continue;
        }
        if (result & (ShapeParser::kMoveTo | ShapeParser::kLine)) {
            pairs.finishStroke();
            const ShapeLineEntry& line = parser.line(parser.lineIndex);
            if (line.fill && line.width > 0) pairs.startStroke(line);
        }
        if (result & (ShapeParser::kFill0 | ShapeParser::kFill1)) {
            RColor* fill0 = parser.fill(parser.fill0Index);
            RColor* fill1 = parser.fill(parser.fill1Index);
            if (fill1 == fill0) fill1 = nullptr;
            if (fill1) {
                pairs.setFills(fill0, fill1, REdge::kRuleTwoFills);
            } else {
                pairs.setFills(fill0, nullptr, oneSided);
            }
            pairs.filling = fill0 || fill1;
        }
    }
    pairs.finishStroke();
    stretchScale9Fills(parser, target, stop);
    endShapeBuild(parser);
    return !parser.failed();
}

void addRectEdges(const SRECT& rect, const MATRIX& matrix, RColor* fill, int32_t aaFactor, EdgeSink& sink,
                  EdgeBuilder* builder) {
    SPOINT corners[4];
    matrix.transformPoint({rect.xmin, rect.ymax}, corners[0]);
    matrix.transformPoint({rect.xmax, rect.ymax}, corners[1]);
    matrix.transformPoint({rect.xmax, rect.ymin}, corners[2]);
    matrix.transformPoint({rect.xmin, rect.ymin}, corners[3]);
    if (builder) builder->setLineStyle(1, fill);
    BitmapFillData* b = fill ? fill->bitmapData() : nullptr;
    if (aaFactor > 1 && !matrix.isOffAxis() && b && b->bitmap) {
        const bool smoothed = !(b->style & BitmapFillData::kHardEdges);
        const bool enlarged = b->inverse.getA() > 1.0 && b->inverse.getD() > 1.0;
        if (b->bitmap->transparentBorder() || (smoothed && enlarged && b->bitmap->hasAlpha())) {
            auto down = [aaFactor](int32_t v) {
                return int32_t(shapeFloorDiv(int64_t(v), aaFactor) * aaFactor);
            };
            auto up = [aaFactor](int32_t v) {
                return int32_t(-shapeFloorDiv(-int64_t(v), aaFactor) * aaFactor);
            };
            // Corners 0 and 3 hold xmin, 2 and 3 ymin (in local space).
            corners[0].x = down(corners[0].x);
            corners[3].x = down(corners[3].x);
            corners[1].x = up(corners[1].x);
            corners[2].x = up(corners[2].x);
            corners[2].y = down(corners[2].y);
            corners[3].y = down(corners[3].y);
            corners[0].y = up(corners[0].y);
            corners[1].y = up(corners[1].y);
        }
    }
    const int32_t order[5] = {0, 3, 2, 1, 0};
    sink.fill1 = fill;
    sink.fill2 = nullptr;
    sink.rule = REdge::kRuleWinding;
    for (int32_t i = 0; i < 4; ++i) {
        SCURVE side;
        side.setLine(corners[order[i]], corners[order[i + 1]]);
        if (builder) {
            builder->addSegment(side);
        } else if (side.anchor1.y != side.anchor2.y) {
            REdge::add(sink, side);
        }
    }
    if (builder) builder->finishPath();
}

void snapRectEdges(REdge* list, int32_t aaFactor) {
    if (aaFactor <= 1) return;
    for (REdge* e = list; e; e = e->next) {
        if (!e->isStraight || e->x1 != e->x2) continue;
        const int32_t x = int32_t(shapeFloorDiv(int64_t(e->x1) + aaFactor / 2, aaFactor) * aaFactor);
        e->x1 = e->x2 = e->cx = x;
    }
}

} // namespace player
