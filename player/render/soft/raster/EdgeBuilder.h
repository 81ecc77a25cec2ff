// The stroker in front of REdge::add: turns every segment of a stroked path
// into the closed outline of the stroke (offset curves on both sides, joins,
// caps, pixel hinting, thin-line bands, dots), filled by winding with the
// line style's fill. Coordinates are device subpixels.
#pragma once

#include <cstdint>

#include "player/geometry/CurveSegment.h"
#include "player/render/soft/raster/REdge.h"

namespace player {

// How a straight line along an axis is placed at the given width in
// subpixels (f a pixel, unhinted): 1 centred on a pixel, 2 on a pixel edge,
// 0 left where it lies. Widths of an odd count of pixels are centred, of two
// pixels put on an edge, at two and four subpixels a pixel.
inline int32_t axisLineSnap(int32_t f, int64_t width) {
    if (f == 2) return width == 6 ? 1 : width == 4 ? 2 : 0;
    if (f == 4) return width == 4 || width == 12 ? 1 : width == 8 ? 2 : 0;
    return 0;
}

class EdgeBuilder : public EdgeSink {
public:
    static constexpr uint16_t kPixelHinting = 0x1;
    static constexpr uint16_t kJoinMask = 0x30;
    static constexpr uint16_t kJoinRound = 0x00;
    static constexpr uint16_t kJoinBevel = 0x10;
    static constexpr uint16_t kJoinMiter = 0x20;
    static constexpr uint16_t kStartCapMask = 0xC0;
    static constexpr uint16_t kStartCapNone = 0x40;
    static constexpr uint16_t kStartCapSquare = 0x80;
    static constexpr uint16_t kEndCapMask = 0x300;
    static constexpr uint16_t kEndCapNone = 0x100;
    static constexpr uint16_t kEndCapSquare = 0x200;
    static constexpr uint16_t kNeverClose = 0x400;
    static constexpr SPOINT kNoPoint{INT32_MIN, INT32_MIN};

    EdgeBuilder(RenderHost* player, EdgeDisplayList* displayList, REdge** listHead, uint16_t styleFlags,
                uint16_t miterLimit);

    void setLineStyle(int32_t width, RColor* fill);
    void addSegment(const SCURVE& segment);
    void finishPath();

    int32_t minWidth = 1;
    uint16_t styleFlags = 0;
    uint16_t miterLimit = 0;
    int32_t width = 0;
    uint8_t thick = 0;
    RColor* strokeFill = nullptr;
    uint8_t hasSegment = 0;
    SPOINT startLeft, startPoint, startRight;
    SPOINT endLeft, endPoint, endRight;
    SPOINT lastPoint = kNoPoint;
    // Offset curves, each running from its start offsets to its end offsets.
    SCURVE currentLeft, currentRight, previousLeft, previousRight, firstLeft, firstRight;
    int32_t splitDepth = 0;
    // The current path is stroked by the thin band stroker.
    uint8_t thinPath = 0;
    // Set while strokes go to the GPU unstroked, with their width.
    uint8_t gpuStroke = 0;
    int32_t gpuStrokeWidth = 0;

private:
    void line(SPOINT p, SPOINT q);
    void curve(const SCURVE& c);
    // A round arc from p to q around centre. A join's arc is drawn only on
    // the outer side of the turn (a sweep up to 180°); a cap's or a dot's
    // half circle whatever its offsets' rounding makes of its 180°.
    void arc(SPOINT p, SPOINT q, SPOINT centre, bool halfCircle = false);
    void miterSide(const SCURVE& a, const SCURVE& b, SPOINT centre, bool reversed);
    void squareCap(SPOINT p, SPOINT q);
    void cap(SPOINT p, SPOINT q, SPOINT centre, uint16_t style);
    void join(SPOINT at, const SCURVE* aLeft, const SCURVE* aRight, const SCURVE* bLeft, const SCURVE* bRight,
              uint16_t joinStyle);
    void strokeThick(const SCURVE& segment);
    void strokeThin(const SCURVE& segment, int32_t depth);
    void bandPiece(const SCURVE& piece);
    void connect(SPOINT sLeft, SPOINT sRight, SPOINT start);
    int32_t snap(int32_t v, bool odd) const;
    bool widthCountsOdd() const;
    void dot();
};

} // namespace player
