#include "player/render/gl/styles/MorphMeshes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/render/gl/mesh/MorphMesh.h"

namespace player {

namespace {

constexpr uint32_t kMorphMove = 0x01, kMorphFill0 = 0x02, kMorphFill1 = 0x04, kMorphLine = 0x08,
                   kMorphNewStyles = 0x10;

int32_t morphMoved(int32_t from, int32_t by) {
    return int32_t(std::clamp<int64_t>(int64_t(from) + by, INT32_MIN, INT32_MAX));
}

class MorphReplay {
public:
    MorphReplay(const MorphMeshSource& source, MorphMeshRecorder& recorder)
        : source_(source), recorder_(recorder) {}

    MorphMeshGroup* run() {
        start_.attach(source_.data, 0, source_.length);
        const uint32_t offset = start_.readU32();
        const int64_t endEdges = int64_t(start_.position()) + offset;
        if (start_.overflow() || endEdges > source_.length) return nullptr;
        end_.attach(source_.data, int32_t(endEdges), source_.length);
        if (!readStyles(int32_t(endEdges))) return nullptr;

        std::unique_ptr<MorphMesh> mesh(walk());
        if (!mesh) return nullptr;
        for (size_t i = 0; i < fills_.size(); ++i)
            if (mesh->setFillStyle(uint32_t(i + 1), fills_[i].get())) fills_[i].release();
        for (size_t i = 0; i < lines_.size(); ++i)
            if (mesh->setLineStyle(uint32_t(i + 1), lines_[i].get())) lines_[i].release();
        auto* group = new MorphMeshGroup;
        group->add(mesh.release());
        return group;
    }

private:
    int32_t readCount(int32_t extendedMinimum) {
        int32_t count = start_.readU8();
        if (count == 0xFF) count = std::max<int32_t>(start_.readU16(), extendedMinimum);
        return count;
    }

    // The morph fill and line tables, which must end before the end edges.
    bool readStyles(int32_t endEdges) {
        const int32_t fills = readCount(255);
        for (int32_t i = 0; i < fills; ++i) {
            if (start_.position() >= endEdges) return false;
            GPUFill* fill = readMorphFillStyle(start_, source_.styles);
            if (!fill) return false;
            fills_.emplace_back(fill);
        }
        const int32_t lines = readCount(128);
        for (int32_t i = 0; i < lines; ++i) {
            if (start_.position() >= endEdges) return false;
            GPULineStyle* style = readMorphLineStyle(start_, source_.styles, source_.extendedLines);
            if (!style) return false;
            lines_.emplace_back(style);
        }
        return !start_.overflow();
    }

    // A non-edge record of a stream (its is-edge bit read): false when it
    // ends the walk. A move sets point and makes a move pending.
    bool styleChange(TagReader& reader, int32_t fillBits, int32_t lineBits, bool apply, int32_t point[2],
                     bool& failed) {
        const uint32_t flags = reader.readBits(5);
        if (flags == 0 || (flags & kMorphNewStyles)) return false;
        if (flags & kMorphMove) {
            const int n = int(reader.readBits(5));
            point[0] = reader.readSBits(n);
            point[1] = reader.readSBits(n);
            movePending_ = true;
        }
        const uint32_t fill0 = (flags & kMorphFill0) ? reader.readBits(fillBits) : 0;
        const uint32_t fill1 = (flags & kMorphFill1) ? reader.readBits(fillBits) : 0;
        const uint32_t line = (flags & kMorphLine) ? reader.readBits(lineBits) : 0;
        if (!apply) return true;
        if (fill0 > fills_.size() || fill1 > fills_.size() || line > lines_.size()) {
            failed = true;
            return false;
        }
        if (flags & kMorphFill0) recorder_.setFill0(fill0);
        if (flags & kMorphFill1) recorder_.setFill1(fill1);
        if (flags & kMorphLine) recorder_.setLine(line);
        return true;
    }

    MorphMesh* walk() {
        recorder_.setWideSplit(source_.wideSplit);
        start_.resetBits();
        end_.resetBits();
        const int32_t fillBits = int32_t(start_.readBits(4)), lineBits = int32_t(start_.readBits(4));
        // The end stream's own widths read its (ignored) style changes.
        const int32_t endFillBits = int32_t(end_.readBits(4)), endLineBits = int32_t(end_.readBits(4));
        const bool edgesOn = fillBits != 0 || lineBits != 0;
        recorder_.begin(int32_t(fills_.size()), int32_t(lines_.size()));
        recorder_.moveTo(0, 0, 0, 0);
        int32_t startPen[2] = {0, 0}, endPen[2] = {0, 0};
        bool startEdge = start_.readBit() != 0, endEdge = end_.readBit() != 0;
        bool failed = false;
        for (;;) {
            if (!startEdge) {
                if (!styleChange(start_, fillBits, lineBits, true, startPen, failed)) break;
                startEdge = start_.readBit() != 0;
            } else if (!endEdge) {
                if (!styleChange(end_, endFillBits, endLineBits, false, endPen, failed)) break;
                endEdge = end_.readBit() != 0;
            } else {
                if (movePending_) recorder_.moveTo(startPen[0], startPen[1], endPen[0], endPen[1]);
                movePending_ = false;
                int32_t startCurve[4], endCurve[4];
                const bool curved = readMorphEdge(start_, startPen, startCurve, startCurve + 2);
                const bool endCurved = readMorphEdge(end_, endPen, endCurve, endCurve + 2);
                if (edgesOn) {
                    if (curved || endCurved)
                        recorder_.curveTo(startCurve, endCurve);
                    else
                        recorder_.lineTo(startCurve[2], startCurve[3], endCurve[2], endCurve[3]);
                }
                startEdge = start_.readBit() != 0;
                endEdge = end_.readBit() != 0;
            }
        }
        recorder_.setWideSplit(false);
        MorphMesh* mesh = recorder_.end();
        // A stream that runs past the data ends there and keeps what it
        // recorded; a style no table holds is no shape.
        if (failed) {
            delete mesh;
            return nullptr;
        }
        return mesh;
    }

    const MorphMeshSource& source_;
    MorphMeshRecorder& recorder_;
    TagReader start_, end_;
    std::vector<std::unique_ptr<GPUFill>> fills_;
    std::vector<std::unique_ptr<GPULineStyle>> lines_;
    bool movePending_ = false;
};

} // namespace

bool readMorphEdge(TagReader& reader, int32_t pen[2], int32_t control[2], int32_t anchor[2]) {
    const uint32_t head = reader.readBits(5);
    const int n = int(head & 15) + 2;
    if (!(head & 0x10)) {
        control[0] = morphMoved(pen[0], reader.readSBits(n));
        control[1] = morphMoved(pen[1], reader.readSBits(n));
        anchor[0] = morphMoved(control[0], reader.readSBits(n));
        anchor[1] = morphMoved(control[1], reader.readSBits(n));
        pen[0] = anchor[0];
        pen[1] = anchor[1];
        return true;
    }
    int32_t dx = 0, dy = 0;
    if (reader.readBit()) {
        dx = reader.readSBits(n);
        dy = reader.readSBits(n);
    } else if (reader.readBit()) {
        dy = reader.readSBits(n);
    } else {
        dx = reader.readSBits(n);
    }
    anchor[0] = morphMoved(pen[0], dx);
    anchor[1] = morphMoved(pen[1], dy);
    control[0] = int32_t((int64_t(pen[0]) + anchor[0]) >> 1);
    control[1] = int32_t((int64_t(pen[1]) + anchor[1]) >> 1);
    pen[0] = anchor[0];
    pen[1] = anchor[1];
    return false;
}

MorphMeshGroup* buildMorphMeshes(const MorphMeshSource& source, MorphMeshRecorder& recorder) {
    if (!source.data || source.length <= 0) return nullptr;
    return MorphReplay(source, recorder).run();
}

} // namespace player
