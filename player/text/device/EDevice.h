// The text device: what a text field measures and draws its text through.
// A drawing pass opens with beginDraw and closes with endDraw; nested
// passes only count. The outermost open chooses the kind: embedded fonts
// (glyph outlines of the content) when the field asks for them, device
// fonts otherwise. The base class measures and draws device-font runs as
// nothing; the platform device overrides those operations.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"
#include "player/text/device/EChar.h"
#include "player/text/device/ECharFormat.h"

namespace hostcg {
class BitmapContext;
}

namespace player {
class DisplayHost;
class EdgeDisplayList;
class SObject;
class IGPUCompositing;
class RColor;
class RasterContext;
class RenderHost;
class ScriptPlayer;
class TextGlyphRenderer;
struct CharacterRecord;
struct REdge;
} // namespace player

namespace player::richtext {

// An edge list with its fills, as embedded-font drawing fills it.
struct EEdgeList {
    REdge* edges = nullptr;
    RColor* colors = nullptr;
    bool empty() const { return !edges && !colors; }
    // Every edge and fill freed.
    void clear();
};

// Where the software drawing of one edge list goes.
struct EdgeTarget {
    RenderHost* player = nullptr;
    EdgeDisplayList* displayList = nullptr;
    REdge** edges = nullptr;
    RColor** colors = nullptr;
    // The raster context, when it is ready for painting.
    RasterContext* raster = nullptr;
    int32_t aaFactor = 1;
};

// The field a device serves, as far as the device asks about it.
class TextDeviceOwner {
public:
    // Bit 8 of a field's flags: the field draws with embedded fonts.
    static constexpr uint32_t kEmbeddedFonts = 0x100;

    virtual ~TextDeviceOwner() = default;
    virtual uint32_t fieldFlags() const = 0;
    virtual int32_t contentVersion() = 0;
    // The movie whose fonts the field uses; null for none.
    virtual ScriptPlayer* fontMovie() const { return nullptr; }
    // The language of the field's font (1 Latin, 2 Japanese, 3 Korean,
    // 4 simplified and 5 traditional Chinese).
    virtual int32_t languageCode() { return 1; }
    // Sets the player's content-error flag.
    virtual void flagContentError() {}
    virtual int32_t toDeviceUnits(int32_t value, bool vertical) {
        (void)vertical;
        return value;
    }
    virtual const ColorTransform& fieldColorTransform() const = 0;
    virtual const MATRIX& fieldDeviceMatrix() const = 0;
    // The field's node draws as a mask (a non-zero clip depth).
    virtual bool drawsAsMask() const { return false; }
    // The GPU interface the field's node draws through; null in software.
    virtual IGPUCompositing* gpuInterface() const { return nullptr; }
    // The sample factor of the node's raster context (1 without one).
    virtual int32_t sampleFactor() const { return 1; }
    // The pixel size of what the field's node is drawn into; false when
    // unknown.
    virtual bool targetPixelSize(int32_t& width, int32_t& height) const {
        (void)width, (void)height;
        return false;
    }
    // The display node the field draws for; null without one.
    virtual SObject* ownerNode() const { return nullptr; }
    // The field's own edge list (field true) or its node's; false when
    // there is none to draw into.
    virtual bool edgeTarget(bool field, EdgeTarget& out) {
        (void)field;
        (void)out;
        return false;
    }
};

// The target of one drawing pass: a surface and the clip rectangle on it.
// Made over a bitmap context, the scope saves the context's graphics state
// and clips it to the rectangle (the context's whole area when none is
// given) until it ends.
class DeviceClipScope {
public:
    DeviceClipScope(void* target, const SRECT& rect) : surface(target), clip(rect) {}
    explicit DeviceClipScope(hostcg::BitmapContext* context);
    DeviceClipScope(hostcg::BitmapContext* context, const SRECT& rect);
    ~DeviceClipScope();
    DeviceClipScope(const DeviceClipScope&) = delete;
    DeviceClipScope& operator=(const DeviceClipScope&) = delete;

    void* surface = nullptr;
    SRECT clip;

private:
    hostcg::BitmapContext* context_ = nullptr;
};

class EDevice {
public:
    enum Kind : int32_t { kNone = 0, kDeviceFonts = 1, kEmbeddedFonts = 2 };
    // The clip of a device outside any pass.
    static constexpr int32_t kUnboundedMin = -4194304;
    static constexpr int32_t kUnboundedMax = 4194303;
    // The version a device without a field measures for.
    static constexpr int32_t kOwnerlessVersion = 12;

    EDevice();
    virtual ~EDevice() = default;
    EDevice(const EDevice&) = delete;
    EDevice& operator=(const EDevice&) = delete;

    void release() { delete this; }
    // Integer quotient, truncating; 0 for a zero divisor.
    virtual int32_t divide(int32_t a, int32_t b) const;
    virtual bool kerningEnabled() const { return kerningFlag(); }

    // ---- Device-font operations (the platform device draws them)
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb, bool intoField) {
        (void)x1, (void)y1, (void)x2, (void)y2, (void)argb, (void)intoField;
    }
    virtual double measureDeviceRun(const EChar* run, int32_t count, int32_t version) {
        (void)run, (void)count, (void)version;
        return 0;
    }
    virtual void drawDeviceRun(const EChar* run, int32_t count, int32_t x, int32_t y, uint32_t argb) {
        (void)run, (void)count, (void)x, (void)y, (void)argb;
    }
    // A device-font run on the GPU, at integer device pixels.
    virtual void drawDeviceRunOnGpu(IGPUCompositing* gpu, const EChar* run, int32_t count, int32_t x,
                                    int32_t y, uint32_t argb) {
        (void)gpu, (void)run, (void)count, (void)x, (void)y, (void)argb;
    }
    virtual void fillDeviceRect(const SRECT& rect, uint32_t argb) { (void)rect, (void)argb; }
    virtual void deviceMetrics(int32_t& ascent, int32_t& descent, int32_t& mid) {
        ascent = descent = mid = 0;
    }
    virtual void clipDeviceRect(const SRECT& rect) { (void)rect; }
    // Starts a device-font pass on the current surface.
    virtual void beginDevice(DeviceClipScope* target) { (void)target; }
    // Forgets the platform font bound for the current format.
    virtual void resetFontCache() {}

    // ---- The current character format
    virtual void prepareFormat(int32_t version) { current_.ensureMetrics(*this, version); }
    virtual bool kerningFlag() const { return (current_.flags & ECharFormat::kKerning) != 0; }
    virtual int32_t letterSpacing() const { return current_.letterSpacing; }
    // The negated height in twips; callers use its magnitude.
    virtual int32_t fontHeight() const { return current_.size; }
    virtual void selectFormat(const ECharFormat& format, int32_t version) { setCharFormat(format, version); }
    virtual void setCharFormat(const ECharFormat& format, int32_t version);
    const ECharFormat& currentFormat() const { return current_; }

    // ---- Passes
    // target null or the surface and clip of the pass.
    void beginDraw(DeviceClipScope* target);
    // Closes one beginDraw. The outermost close of a device-font pass
    // finishes the platform's drawing and clears the target and kind.
    virtual void endDraw();
    // False when no pass is open; otherwise one level less, true at 0.
    bool leaveNesting();
    void resetTarget();

    // Metrics of the current font in layout units.
    void fontMetrics(int32_t& ascent, int32_t& descent, int32_t& mid);

    // ---- Embedded fonts
    // The embedded font of the current format and its code-table offset;
    // looked up once a format.
    virtual CharacterRecord* embeddedFont(int32_t& codeTableOffset);
    virtual const uint16_t* glyphIndices(const EChar* run, int32_t count) {
        return mapGlyphs(currentFormat(), run, count);
    }
    virtual const std::unordered_map<uint32_t, int16_t>* kerningTable() {
        return kerningTableOf(currentFormat());
    }
    // The font of format among the movie's fonts (a reference followed to
    // its definition), with its code-table offset; null when the movie has
    // none with layout or the font is damaged (the content is flagged).
    CharacterRecord* findEmbeddedFont(const ECharFormat& format, int32_t& codeTableOffset);
    // The glyph of code by the sorted code table; 0xFFFF for none.
    static uint16_t glyphIndexOf(const CharacterRecord* font, int32_t codeTableOffset, uint16_t code);
    // The glyph index of each character of run, in an array the device
    // keeps until the next call; null for an empty run.
    const uint16_t* mapGlyphs(const ECharFormat& format, const EChar* run, int32_t count);
    const std::unordered_map<uint32_t, int16_t>* kerningTableOf(const ECharFormat& format);
    // The advance of count characters of run in layout units; nextCode is
    // the code after the run (null: none). kerningOut receives minus the
    // kerning of the last character with the next one. With a glyph
    // context the advances are summed unrounded in floats, and under
    // advanced anti-aliasing each glyph but the spaces is measured by the
    // renderer at its pen position (startX plus the width so far) and its
    // advance corrected as the drawn glyph will advance.
    double measureRun(const EChar* run, const uint16_t* nextCode, int32_t count, int32_t* kerningOut,
                      TextGlyphRenderer* glyphContext, double startX);
    // The spaces whose advance is never corrected by the glyph renderer:
    // they have no outline to fit.
    static bool isUnmeasuredSpace(uint16_t code) {
        return code == 0x20 || code == 0xA0 || (code >= 0x2000 && code <= 0x200B) || code == 0x202F ||
               code == 0x205F || code == 0x3000 || code == 0xFEFF;
    }

    // ---- Fills and drawing
    // A solid fill of argb (through the field's colour transform) from the
    // list: the fill of that colour there, or a new one at its head ordered
    // above the others; null for a mask.
    RColor* solidFill(uint32_t argb, RColor** list, RasterContext* raster);
    void fillRect(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, uint32_t argb);
    void drawBackgroundAndBorder(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, uint32_t border,
                                 uint32_t background, bool drawBorder, bool drawBackground);
    // Embedded-font lines into the field's (intoField) or the node's edges.
    void drawEmbeddedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb, bool intoField);
    void beginGpuClip(IGPUCompositing* gpu, const SRECT& rect);
    void endGpuClip(IGPUCompositing* gpu);
    void drawGpuLine(IGPUCompositing* gpu, int32_t thickness, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     uint32_t argb);

    // ---- Drawing runs
    // Draws count characters of run in the current format and argb with
    // the baseline origin at (x, y) layout units; nextCode is the code
    // after the run (null: none). Embedded-font glyphs go to the glyph
    // renderer (with glyphContext, into its record fillList), as GPU meshes,
    // or as the node's edges; device-font runs go to the platform.
    void drawRun(float x, float y, const EChar* run, const uint16_t* nextCode, int32_t count, uint32_t argb,
                 TextGlyphRenderer* glyphContext, RColor* fillList);
    // Snaps a twip value to a multiple of 20: the nearest for positive
    // values (10 going up), toward zero for negative ones.
    static int32_t snapToPixel(int32_t value);
    // The same snapping to a multiple of factor in device samples.
    static int32_t snapToSamples(int32_t value, int32_t factor);
    // Glyph runs drawn so far (a counter).
    int64_t drawnRuns = 0;

    // ---- Text conversions
    // Below version 6 a byte a code unit under 256 and two (high, low) for
    // the others; from 6 UTF-8.
    static std::string narrowText(const EChar* run, int32_t count, int32_t version);
    static std::u16string wideText(const EChar* run, int32_t count);
    static bool isAsciiRun(const EChar* run, int32_t count);

    bool gpuTransformedClip = false;
    bool gpuRectClip = false;
    SRECT gpuClip;

    TextDeviceOwner* owner = nullptr;
    void* surface = nullptr;
    SRECT clipRect;
    int32_t kind = kNone;
    bool formatSelected = false;
    int32_t nesting = 0;

protected:
    // The platform's end of a device-font pass (flush, restore state).
    virtual void finishDevicePass() {}

private:
    int32_t version() { return owner ? owner->contentVersion() : kOwnerlessVersion; }
    uint32_t loadedMoviesGeneration() const;
    // The matrix of a GPU draw: the sample-factor scale for device fonts,
    // the field's device matrix for embedded ones.
    MATRIX gpuDrawMatrix() const;

    ECharFormat current_;
    // The embedded font found for the current format.
    bool fontLooked_ = false;
    // The generation of the player's loaded movies when it was found: a
    // movie loaded or unloaded since may change the answer.
    uint32_t fontMoviesGeneration_ = 0;
    CharacterRecord* font_ = nullptr;
    int32_t fontCodeTable_ = 0;
    std::vector<uint16_t> glyphs_;
    int32_t fontVersion_ = 0;
};

} // namespace player::richtext
