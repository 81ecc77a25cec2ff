// The reader of shape records (shape and morph-shape definitions, glyph
// outlines): style arrays turned into rasterizer fill records linked onto
// the node being built, the device matrices of bitmap and gradient fills,
// and one device-space segment per edge record. The parser keeps no shape
// data of its own: it walks the character's bytes each time a node's edges
// are built.
#pragma once

#include <cstdint>
#include <vector>

#include "player/display/CharacterRecord.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/CurveSegment.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/TagReader.h"

namespace player {

struct CharacterRecord;
class DisplayHost;
class PointMapper;
class RColor;
class RasterContext;
class SObject;

// One line style; entry 0 is empty.
struct ShapeLineEntry {
    // The fill that paints the stroke; null for no stroke.
    RColor* fill = nullptr;
    // Device units.
    uint16_t width = 0;
    // 8.8 fixed point.
    uint16_t miterLimit = 768;
    // The bits of an extended line style; 0 for plain ones.
    uint16_t flags = 0;
};

class ShapeParser {
public:
    // Results of readRecord besides the style-change flags.
    static constexpr int32_t kEdge = 0;
    static constexpr int32_t kEndOfShape = 128;
    // Style-change flags.
    static constexpr int32_t kMoveTo = 0x01;
    static constexpr int32_t kFill0 = 0x02;
    static constexpr int32_t kFill1 = 0x04;
    static constexpr int32_t kLine = 0x08;
    static constexpr int32_t kNewStyles = 0x10;
    // Extended line-style bits.
    static constexpr uint16_t kLineHasFill = 0x08;
    static constexpr uint16_t kNoHScale = 0x04;
    static constexpr uint16_t kNoVScale = 0x02;
    static constexpr int32_t kInlineFills = 256;
    static constexpr int32_t kInlineLines = 128;
    // The unset marker of the scale-9 point.
    static constexpr int32_t kNoPoint = 0x7FFFFFF;

    // A parser over data[start, end) mapping shape space by matrix. A start
    // outside the data raises the host's content error.
    ShapeParser(DisplayHost* host, ShapeMovie* movie, SObject* node, const uint8_t* data, int32_t start,
                int32_t end, const MATRIX& matrix);
    ~ShapeParser();
    ShapeParser(const ShapeParser&) = delete;
    ShapeParser& operator=(const ShapeParser&) = delete;

    // A fill-style array, a line-style array and the two index widths;
    // false when a record ran past the data.
    bool readStyles();
    // One fill-style record into fill; false when the parse fails.
    bool readFillStyle(RColor& fill);
    // One shape record: kEdge with segment (and scale9Segment under a
    // mapper) filled, kEndOfShape, or the style-change flags.
    int32_t readRecord(SCURVE& segment, SCURVE* scale9Segment);
    // The morph form of readStyles: every record must begin before
    // startEdgesEnd, where the end shape's edges begin.
    bool readMorphStyles(int32_t startEdgesEnd);
    bool readMorphFillStyle(RColor& fill);
    void readMorphSolidColor(RColor& fill);
    // The device matrices of a bitmap or gradient fill, with extra appended
    // to the fill matrix (mode 0) or to the composed matrix (mode 1);
    // prepareNow also sets the fill up for the raster context.
    void prepareFill(RColor& fill, bool prepareNow, const MATRIX* extra, int32_t mode);

    // The parse has failed (a read ran past the data or a record was bad).
    bool failed() const { return reader.overflow(); }
    void fail() { reader.setOverflow(); }
    // The raster anti-alias factor the widths and fills are scaled by.
    int32_t antiAliasFactor() const { return aaFactor; }
    RColor* fill(int32_t index) const { return index > 0 && index <= fillCount ? fills_[index] : nullptr; }
    const ShapeLineEntry& line(int32_t index) const {
        return index > 0 && index <= lineCount ? lines_[index] : lines_[0];
    }
    int32_t contentVersion() const;
    // Fill slot index (1 to fillCount) shows fill; for glyph outlines and
    // clip masks, which bring their own fills.
    void setFill(int32_t index, RColor* fill) {
        if (index > 0 && index <= fillCount) fills_[index] = fill;
    }
    // Glyph outlines: count fill slots, all empty.
    void useFillSlots(int32_t count) {
        sizeFills(count);
        fillCount = count;
    }
    // Every line entry loses its fill: no strokes.
    void dropLineFills() {
        for (int32_t j = 1; j <= lineCount; ++j) lines_[j].fill = nullptr;
    }

    TagReader reader;
    DisplayHost* host = nullptr;
    ShapeMovie* movie = nullptr;
    // The list new fill records are linked at the head of.
    RColor** fillListSlot = nullptr;
    MATRIX matrix;
    ColorTransform colorTransform;
    int32_t ratio = 0;
    RasterContext* rasterContext = nullptr;
    // 4 without a display list.
    int32_t aaFactor = 4;
    int32_t lineCount = 0;
    int32_t fillCount = 0;
    int32_t styleBase = 0;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    uint8_t hasAlpha = 0;
    uint8_t forceSmoothing = 0;
    uint8_t prepareFills = 1;
    uint8_t lenient = 0;
    uint8_t lineStyleForm = 0;
    uint8_t isMorph = 0;
    const PointMapper* scale9 = nullptr;
    int32_t lineIndex = 0;
    int32_t fill0Index = 0;
    int32_t fill1Index = 0;
    SPOINT point{0, 0};
    SPOINT devicePoint{0, 0};
    SPOINT scale9Point{kNoPoint, kNoPoint};
    uint8_t windingRule = 0;
    SObject* node = nullptr;

private:
    RColor* newStyleFill(int32_t order);
    void sizeFills(int32_t count);
    void sizeLines(int32_t count);
    int32_t readCount(int32_t extendedMinimum);
    void readColor(RColor& fill, bool withAlpha);
    void setColor(RColor& fill, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    int32_t mapWidth(int32_t width, uint16_t flags);
    void afterStyle(RColor& fill);
    void moveDevicePoint();
    int32_t blend(int32_t start, int32_t end) const;

    // Entries past the counts are never read, so only entry 0 and those a
    // sizing reaches are set: a glyph's parse uses one fill slot and no line.
    RColor* inlineFills_[kInlineFills];
    union InlineLines {
        InlineLines() {}
        ShapeLineEntry entries[kInlineLines];
    } inlineLines_;
    std::vector<RColor*> heapFills_;
    // Fills read while no list takes them (a morph's end shape, a parse for
    // its extent only): this parser frees them.
    std::vector<RColor*> ownFills_;
    std::vector<ShapeLineEntry> heapLines_;
    RColor** fills_ = inlineFills_;
    ShapeLineEntry* lines_ = inlineLines_.entries;
    int32_t dataEnd_ = 0;
};

// The device-to-bitmap inverse (16.16) of a bitmap fill under the shape
// matrix, the fill matrix and the anti-alias factor. True when it is final
// (float matrices); in fixed mode it writes a fixed-point inverse and
// returns false, and the caller computes its own.
bool computeBitmapFillInverse(const MATRIX& shape, const MATRIX& fill, int32_t aaFactor, MATRIX& inverse,
                              bool floatMatrices);

} // namespace player
