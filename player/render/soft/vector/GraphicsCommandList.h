// The vector drawing commands issued to one display node, kept as a compact
// list of variable-length records (whole 32-bit words: opcode, length in
// words, fields) with two bounding rectangles kept up to date as records are
// appended, and the path and triangle data in a side store. Nothing is
// rasterized when a command is recorded: the renderer, the GPU converter and
// the exact bounds read the list later. Coordinates are twips; alphas of
// fills and line styles are on a 0 to 25500 scale.
#pragma once

#include <cstdint>
#include <cstring>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

class CommandListOwner;
struct BitmapFillRef;
struct GradientRecord;
struct GraphicsPathData;
struct GraphicsEdgeTarget;
struct ColorTransform;
class PointMapper;

// A GPU tessellation of a list, cached by the GPU converter.
class CachedGpuShape {
public:
    virtual void release() = 0;

protected:
    virtual ~CachedGpuShape() = default;
};

// The counted shader object of a shader fill record.
class GraphicsShader {
public:
    virtual void retain() = 0;
    // Destroys the shader when its count reaches 0.
    virtual void release() = 0;

protected:
    virtual ~GraphicsShader() = default;
};

// The parameter block of a shader fill record.
class ShaderParameters {
public:
    virtual ~ShaderParameters() = default;
};

// One record in place: opcode, length and fields at byte offsets. Pointer
// fields are pointer-sized and only 32-bit aligned.
class GraphicsRecord {
public:
    enum Opcode : uint8_t {
        kSolidFill = 0,
        kGradientFill = 1,
        kMoveTo = 2,
        kLineTo = 3,
        kCurveTo = 4,
        kCubicTo = 5,
        kLineStyle = 6,
        kEndFill = 7,
        kBitmapFill = 8,
        kShaderFill = 9,
        kPath = 10,
        kTriangles = 11,
        kNoOp = 12,
    };
    static constexpr int32_t kOpcodes = 13;
    static constexpr int32_t kPointerWords = int32_t(sizeof(void*) / 4);
    // Length in words by opcode.
    static const int8_t kLengths[kOpcodes];
    // Byte offsets of the pointer fields.
    static constexpr int32_t kFirstPointer = 8;
    static constexpr int32_t kSecondPointer = 8 + int32_t(sizeof(void*));
    static constexpr int32_t kThirdPointer = 8 + 2 * int32_t(sizeof(void*));

    explicit GraphicsRecord(uint32_t* words) : words_(words) {}

    uint8_t opcode() const { return bytes()[0]; }
    int32_t length() const { return int8_t(bytes()[1]); }
    GraphicsRecord next() const { return GraphicsRecord(words_ + length()); }
    uint32_t* words() const { return words_; }

    uint8_t u8(int32_t offset) const { return bytes()[offset]; }
    uint16_t u16(int32_t offset) const { return read<uint16_t>(offset); }
    int32_t i32(int32_t offset) const { return read<int32_t>(offset); }
    uint32_t u32(int32_t offset) const { return read<uint32_t>(offset); }
    template <typename T>
    T* pointer(int32_t offset) const {
        return read<T*>(offset);
    }

    void setU8(int32_t offset, uint8_t v) { bytes()[offset] = v; }
    template <typename T>
    void write(int32_t offset, T v) {
        std::memcpy(bytes() + offset, &v, sizeof v);
    }

private:
    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(words_); }
    template <typename T>
    T read(int32_t offset) const {
        T v;
        std::memcpy(&v, bytes() + offset, sizeof v);
        return v;
    }
    uint32_t* words_;
};

class GraphicsCommandList {
public:
    static constexpr uint32_t kInitialWords = 280;
    static constexpr int32_t kMaxAlpha = 25500;
    static constexpr int32_t kMaxThickness = 5100;
    // Path commands.
    enum PathCommand : int32_t {
        kNoOpCommand = 0,
        kMoveToCommand = 1,
        kLineToCommand = 2,
        kCurveToCommand = 3,
        kWideMoveToCommand = 4,
        kWideLineToCommand = 5,
        kCubicCurveToCommand = 6,
    };
    // Points each command needs, by command.
    static const int32_t kCommandPoints[7];

    // An empty list that does not invalidate its owner.
    GraphicsCommandList() = default;
    // Frees what the records own, the record buffer and the path store.
    ~GraphicsCommandList();
    GraphicsCommandList(const GraphicsCommandList&) = delete;
    GraphicsCommandList& operator=(const GraphicsCommandList&) = delete;

    // ---- Recording (owner: the node; coordinates in twips)
    // alpha: the script alpha times 100.
    void beginFill(CommandListOwner* owner, uint32_t colour, double alpha, bool noFill);
    // Nothing with more than 16 stops or a ratio above 255; alphas (× 100)
    // are clamped in place. matrix: a, b, c, d, tx, ty and the form word.
    void beginGradientFill(CommandListOwner* owner, int32_t type, int32_t count, const uint32_t* colours,
                           float* alphas, const int32_t* ratios, const MATRIX& matrix, bool noFill,
                           uint32_t gradientFlags, bool lineFill);
    // Takes ownership of ref (made with new).
    void beginBitmapFill(CommandListOwner* owner, BitmapFillRef* ref, const MATRIX& matrix, bool clamp,
                         bool smooth, bool lineFill);
    // Takes one count of shader and ownership of parameters.
    void beginShaderFill(CommandListOwner* owner, const MATRIX& matrix, GraphicsShader* shader,
                         ShaderParameters* parameters, bool lineFill);
    // thickness in whole pixels; alpha × 100; miter in 8.8.
    void lineStyle(CommandListOwner* owner, double thickness, uint32_t colour, double alpha, bool noLine,
                   uint16_t lineFlags, int32_t miterLimit);
    void endFill(CommandListOwner* owner);
    void moveTo(CommandListOwner* owner, int32_t x, int32_t y, bool keepPen = false);
    void lineTo(CommandListOwner* owner, int32_t x, int32_t y, bool advance = true);
    void curveTo(CommandListOwner* owner, int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    void cubicCurveTo(CommandListOwner* owner, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax,
                      int32_t ay);
    // data in pixels; winding 1 even-odd, 2 non-zero.
    void drawPath(CommandListOwner* owner, const int32_t* commands, int32_t commandCount, const double* data,
                  int32_t dataCount, int32_t winding);
    // vertices in pixels; culling −1, 0, 1.
    void drawTriangles(CommandListOwner* owner, const double* vertices, int32_t vertexCount,
                       const int32_t* indices, int32_t indexCount, const double* uvt, int32_t uvtCount,
                       int32_t culling);
    // A new list with the same drawing for owner (the bounds rebuilt).
    static GraphicsCommandList* copy(const GraphicsCommandList& source, CommandListOwner* owner);

    // ---- List operations
    // Frees what the records own and returns to the empty state (buffer and
    // path storage kept); with an owner it is invalidated like a record.
    void clear(CommandListOwner* owner);
    // Releases the cached GPU shapes when the cache is valid.
    void dropGpuCache(CommandListOwner* owner);
    // A cached shape destroyed on its own forgets itself here.
    void forgetGpuShape(CachedGpuShape* shape);
    // The same as a shape's destruction callback, list being the list.
    static void forgetGpuShape(void* list, CachedGpuShape* shape);
    void setGpuShape(int32_t mode, CachedGpuShape* shape);
    // The cached shape of a GPU rendering mode (0 or 1), or null.
    CachedGpuShape* gpuShape(int32_t mode) const {
        return mode == 0 || mode == 1 ? gpuShape_[mode] : nullptr;
    }
    // Replaces strokeBounds by the exact bounds when boundsInexact is set.
    void computeExactBounds(CommandListOwner* owner);

    // ---- The append step: a new record of opcode (length by opcode),
    // bytes after the header zeroed; the list's bounds are not touched.
    GraphicsRecord append(uint8_t opcode);

    // ---- Reading
    uint32_t recordCount() const { return recordCount_; }
    // The first record (valid while recordCount > 0).
    GraphicsRecord firstRecord() const { return GraphicsRecord(records_); }
    GraphicsRecord lastRecord() const { return GraphicsRecord(lastRecord_); }
    uint32_t capacityWords() const { return uint32_t(recordsEnd_ - records_); }
    const SRECT& strokeBounds() const { return strokeBounds_; }
    const SRECT& shapeBounds() const { return shapeBounds_; }
    SPOINT pen() const { return pen_; }
    int32_t lineThickness() const { return lineThickness_; }
    int32_t miterLimit() const { return miterLimit_; }
    int32_t maxMiterLimit() const { return maxMiterLimit_; }
    bool boundsInexact() const { return boundsInexact_; }
    bool hasNonScalingStroke() const { return hasNonScalingStroke_; }
    bool hasScalingStroke() const { return hasScalingStroke_; }
    bool gpuCacheValid() const { return gpuCacheValid_; }
    GraphicsPathData* pathData() const { return pathData_; }
    void setInvalidateOnRecord(bool value) { invalidateOnRecord_ = value; }

    // The stroke margin of the current line style.
    int32_t strokeMargin() const;

    // ---- Edges
    // Replays the list under matrix (local twips to subpixels) into the
    // target's edge and fill lists: fills (clip fills for a mask), fill
    // edges and strokes (none with fillsOnly), fills left unprepared for a
    // hit test; with a mapper, the scale-9 twins; with boundsOnly, only the
    // bounds of every fill are measured.
    void buildEdges(CommandListOwner* owner, const MATRIX& matrix, const ColorTransform& transform,
                    const GraphicsEdgeTarget& target, bool forHitTest, bool fillsOnly,
                    const PointMapper* mapper, bool boundsOnly);
    // A fill open at the end of the last replay was closed by it.
    bool implicitlyClosed() const { return implicitlyClosed_; }

private:
    // The state and bounds a written record changes.
    void applyRecord(CommandListOwner* owner, const GraphicsRecord& record);
    // After a record is written: count, owner notification, version rule.
    void finishRecord(CommandListOwner* owner);
    // A copy of source's record (owned blocks duplicated) appended here.
    void copyRecord(CommandListOwner* owner, const GraphicsRecord& source);
    // Unites r into shapeBounds and, inflated by margin, into strokeBounds.
    void addBounds(const SRECT& r, int32_t margin);
    void ensurePathData(CommandListOwner* owner);
    void freeRecordContents();
    void walkPathBounds(CommandListOwner* owner, const GraphicsRecord& path);
    static int32_t versionOf(const CommandListOwner* owner);

    bool implicitlyClosed_ = false;
    bool gpuCacheValid_ = false;
    CachedGpuShape* gpuShape_[2] = {nullptr, nullptr};
    GraphicsPathData* pathData_ = nullptr;
    uint32_t* records_ = nullptr;
    uint32_t* lastRecord_ = nullptr;
    uint32_t* recordsEnd_ = nullptr;
    uint32_t recordCount_ = 0;
    SRECT strokeBounds_;
    SRECT shapeBounds_;
    SPOINT pen_{0, 0};
    int32_t lineThickness_ = 0;
    int32_t miterLimit_ = 0;
    int32_t maxMiterLimit_ = 0;
    bool invalidateOnRecord_ = false;
    bool boundsInexact_ = false;
    bool hasNonScalingStroke_ = false;
    bool hasScalingStroke_ = false;
};

// The tight bounds of the cubic p0..p3 in single precision.
void cubicTightBounds(const FPOINT p[4], float& xmin, float& xmax, float& ymin, float& ymax);

} // namespace player
