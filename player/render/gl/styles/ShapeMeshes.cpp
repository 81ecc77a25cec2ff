#include "player/render/gl/styles/ShapeMeshes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"

namespace player {

namespace {

constexpr uint32_t kMoveTo = 0x01, kFill0 = 0x02, kFill1 = 0x04, kLine = 0x08, kNewStyles = 0x10;

// The style arrays of one segment, owned until its mesh takes them.
struct SegmentStyles {
    std::vector<std::unique_ptr<GPUFill>> fills;
    std::vector<std::unique_ptr<GPULineStyle>> lines;
    int32_t fillBits = 0, lineBits = 0;
};

class ShapeReplay {
public:
    ShapeReplay(const ShapeMeshSource& source, ShapeMeshBuilder& builder, bool outline = false)
        : source_(source), builder_(builder), outline_(outline) {
        reader_.attach(source.data, 0, source.length);
    }

    ShapeMeshGroup* run() {
        auto group = std::make_unique<ShapeMeshGroup>();
        if (!readStyles()) return nullptr;
        builder_.setWideSplit(source_.wideSplit);
        builder_.begin(fillCount_, lineCount_);
        const bool evenOdd = !source_.winding;
        int32_t x = 0, y = 0;
        for (;;) {
            if (reader_.overflow()) return abandon();
            if (reader_.readBit()) {
                const bool straight = reader_.readBit() != 0;
                const int n = int(reader_.readBits(4)) + 2;
                if (straight) {
                    int32_t dx = 0, dy = 0;
                    if (reader_.readBit()) {
                        dx = reader_.readSBits(n);
                        dy = reader_.readSBits(n);
                    } else if (reader_.readBit()) {
                        dy = reader_.readSBits(n);
                    } else {
                        dx = reader_.readSBits(n);
                    }
                    x = int32_t(int64_t(x) + dx);
                    y = int32_t(int64_t(y) + dy);
                    if (edgesOn()) {
                        const SPOINT to = placed(x, y);
                        builder_.lineTo(to.x, to.y);
                    }
                } else {
                    const int32_t cx = int32_t(int64_t(x) + reader_.readSBits(n));
                    const int32_t cy = int32_t(int64_t(y) + reader_.readSBits(n));
                    x = int32_t(int64_t(cx) + reader_.readSBits(n));
                    y = int32_t(int64_t(cy) + reader_.readSBits(n));
                    if (edgesOn()) {
                        const SPOINT control = placed(cx, cy), to = placed(x, y);
                        builder_.curveTo(control.x, control.y, to.x, to.y);
                    }
                }
                continue;
            }
            const uint32_t flags = reader_.readBits(5);
            if (flags == 0) break;
            int32_t mx = x, my = y;
            if (flags & kMoveTo) {
                const int m = int(reader_.readBits(5));
                mx = reader_.readSBits(m);
                my = reader_.readSBits(m);
            }
            const int32_t fill0 = (flags & kFill0) ? int32_t(reader_.readBits(styles_.fillBits)) : -1;
            const int32_t fill1 = (flags & kFill1) ? int32_t(reader_.readBits(styles_.fillBits)) : -1;
            const int32_t line = (flags & kLine) ? int32_t(reader_.readBits(styles_.lineBits)) : -1;
            // An outline has no style arrays: new ones end it.
            if ((flags & kNewStyles) && outline_) break;
            if (flags & kNewStyles) {
                if (!source_.extendedCounts) return abandon();
                finishSegment(*group);
                if (!readStyles()) return abandon();
                builder_.begin(fillCount_, lineCount_);
            }
            if (fill0 > fillCount_ || fill1 > fillCount_ || line > lineCount_) return abandon();
            if (fill0 >= 0) builder_.setFill0(fill0, evenOdd);
            if (fill1 >= 0) builder_.setFill1(fill1, evenOdd);
            if (line >= 0) builder_.setLine(line);
            if (flags & kMoveTo) {
                x = mx;
                y = my;
                const SPOINT at = placed(x, y);
                builder_.moveTo(at.x, at.y);
            }
        }
        if (reader_.overflow()) return abandon();
        finishSegment(*group);
        builder_.setWideSplit(false);
        return group.release();
    }

private:
    // A point of the records as the builder takes it.
    SPOINT placed(int32_t x, int32_t y) const {
        if (!source_.placement) return {x, y};
        const OutlinePlacement& p = *source_.placement;
        SPOINT out;
        p.matrix.transformPoint({x, y}, out);
        auto held = [](int64_t v) {
            return int32_t(std::clamp<int64_t>(v, -ShapeMeshBuilder::kCoordinateLimit,
                                               ShapeMeshBuilder::kCoordinateLimit));
        };
        return {held(int64_t(out.x) * OutlinePlacement::kUnits),
                held(int64_t(out.y) * OutlinePlacement::kUnits + p.shiftY)};
    }

    // A segment whose index widths are both 0 can select no style: its
    // edges are skipped and only its moves reach the builder.
    bool edgesOn() const { return styles_.fillBits != 0 || styles_.lineBits != 0; }

    int32_t readCount(int32_t extendedMinimum) {
        int32_t count = reader_.readU8();
        if (count == 0xFF && source_.extendedCounts)
            count = std::max<int32_t>(reader_.readU16(), extendedMinimum);
        return count;
    }

    bool readStyles() {
        reader_.syncBits();
        reader_.resetBits();
        styles_ = SegmentStyles();
        if (outline_) {
            // One fill, attached by the draw; no lines.
            fillCount_ = 1;
            lineCount_ = 0;
            return readIndexWidths();
        }
        const int32_t fills = readCount(255);
        for (int32_t i = 0; i < fills; ++i) {
            GPUFill* fill = readFillStyle(reader_, source_.styles);
            if (!fill) return false;
            styles_.fills.emplace_back(fill);
        }
        const int32_t lines = readCount(128);
        for (int32_t i = 0; i < lines; ++i) {
            GPULineStyle* style = readLineStyle(reader_, source_.styles, source_.extendedLines);
            if (!style) return false;
            styles_.lines.emplace_back(style);
        }
        fillCount_ = int32_t(styles_.fills.size());
        lineCount_ = int32_t(styles_.lines.size());
        return readIndexWidths();
    }

    bool readIndexWidths() {
        reader_.resetBits();
        styles_.fillBits = int32_t(reader_.readBits(4));
        styles_.lineBits = int32_t(reader_.readBits(4));
        return !reader_.overflow();
    }

    void finishSegment(ShapeMeshGroup& group) {
        ShapeMesh* mesh = builder_.end();
        if (!mesh) return;
        for (size_t i = 0; i < styles_.fills.size(); ++i)
            if (mesh->setFillStyle(uint32_t(i + 1), styles_.fills[i].get())) styles_.fills[i].release();
        for (size_t i = 0; i < styles_.lines.size(); ++i)
            if (mesh->setLineStyle(uint32_t(i + 1), styles_.lines[i].get())) styles_.lines[i].release();
        group.add(mesh);
    }

    ShapeMeshGroup* abandon() {
        builder_.setWideSplit(false);
        delete builder_.end();
        return nullptr;
    }

    const ShapeMeshSource& source_;
    ShapeMeshBuilder& builder_;
    const bool outline_;
    TagReader reader_;
    SegmentStyles styles_;
    int32_t fillCount_ = 0, lineCount_ = 0;
};

} // namespace

ShapeMeshGroup* buildShapeMeshes(const ShapeMeshSource& source, ShapeMeshBuilder& builder) {
    if (!source.data || source.length <= 0) return nullptr;
    return ShapeReplay(source, builder).run();
}

ShapeMeshGroup* buildOutlineMesh(const uint8_t* data, int32_t length, ShapeMeshBuilder& builder,
                                 bool wideSplit, const OutlinePlacement* placement) {
    if (!data || length <= 0) return nullptr;
    ShapeMeshSource source;
    source.data = data;
    source.length = length;
    source.winding = true;
    source.wideSplit = wideSplit;
    OutlinePlacement linear;
    if (placement) {
        // The translation is a whole number of subpixels, added after the
        // rounding: the mesh serves every position of the same matrix.
        linear = *placement;
        linear.matrix.tx = linear.matrix.ty = 0;
        source.placement = &linear;
    }
    return ShapeReplay(source, builder, true).run();
}

} // namespace player
