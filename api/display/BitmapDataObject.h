// The native half of vantel.display:BitmapData: a script object that owns
// one pixel store of the renderer (BitmapDataCore) and the natives that
// make it, check it, and read and write its pixels one by one and in
// blocks. Pixels are 32-bit words, alpha in the top byte; a transparent
// bitmap stores them premultiplied, and scripts always see them
// unpremultiplied.
#pragma once

#include <cstdint>

#include "api/system/shared/BitmapArgument.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class BitmapDataCore;
class PlayerTelemetry;
class RenderHost;
struct SRECT;
} // namespace player

namespace qvmplus {

class BitmapFilterObject;
class ByteArrayObject;
class RectangleObject;
class Toplevel;
class UIntVectorObject;

// MERGE: derives from EventDispatcherObject once the events classes are in
// the player library.
class BitmapDataObject : public ScriptObject, public player::BitmapArgument {
public:
    static constexpr int32_t kInvalidBitmapDataError = 2015;

    BitmapDataObject(VTable* ivtable, ScriptObject* prototype) : ScriptObject(ivtable, prototype) {}
    ~BitmapDataObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    uint64_t memorySize() override;
    void visitStorage(HXgc::IMemorySampler* sampler) override;

    // ---- For other natives
    // A new plain BitmapData holding one more reference to core.
    static BitmapDataObject* wrapCore(Toplevel* toplevel, player::BitmapDataCore* core);
    // Takes over the caller's reference to core; the previous core (if any)
    // is released.
    void attachCore(player::BitmapDataCore* core);
    player::BitmapDataCore* core() const { return core_; }
    // ArgumentError 2015 without a core or without pixels; a store still
    // sharing an embedded image gets pixels of its own when needsPixels.
    void checkValid(bool needsPixels);
    // The host the player's bitmaps are made over.
    static player::RenderHost* hostFor(Toplevel* toplevel);

    // ---- player::BitmapArgument
    ScriptObject* bitmapDataOfBitmap() override { return nullptr; }
    player::BitmapDataCore* bitmapDataStore() override { return core_; }

    // ---- Natives
    void ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    BitmapDataObject* clone();
    int32_t get_width();
    int32_t get_height();
    bool get_transparent();
    uint32_t getPixel(int32_t x, int32_t y);
    uint32_t getPixel32(int32_t x, int32_t y);
    void setPixel(int32_t x, int32_t y, uint32_t color);
    void setPixel32(int32_t x, int32_t y, uint32_t color);
    void fillRect(RectangleObject* rect, uint32_t color);
    void lock();
    void unlock(RectangleObject* changeRect);
    void scroll(int32_t x, int32_t y);
    void dispose();
    ByteArrayObject* getPixels(RectangleObject* rect);
    void copyPixelsToByteArray(RectangleObject* rect, ByteArrayObject* data);
    void setPixels(RectangleObject* rect, ByteArrayObject* inputByteArray);
    // Vector.<uint> results and arguments travel as their atoms.
    UIntVectorObject* getVector(RectangleObject* rect);
    void setVector(RectangleObject* rect, Atom inputVector);
    // Filters a rectangle of source into this bitmap at destPoint, moved by
    // the filter's own growth (BitmapDataFilters.cpp).
    void applyFilter(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, ScriptObject* destPoint,
                     BitmapFilterObject* filterObject);
    // The rectangle the filter would cover for sourceRect, inside the bounds.
    ScriptObject* generateFilterRect(RectangleObject* sourceRect, BitmapFilterObject* filterObject);

    // ---- Copying and drawing (BitmapDataCopy.cpp)
    void copyPixels(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, ScriptObject* destPoint,
                    BitmapDataObject* alphaBitmapData, ScriptObject* alphaPoint, bool mergeAlpha);
    void copyChannel(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, ScriptObject* destPoint,
                     uint32_t sourceChannel, uint32_t destChannel);
    void merge(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, ScriptObject* destPoint,
               uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
               uint32_t alphaMultiplier);
    void colorTransform(RectangleObject* rect, ScriptObject* colorTransform);
    void draw(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform, String* blendMode,
              RectangleObject* clipRect, bool smoothing);
    void drawWithQuality(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform,
                         String* blendMode, RectangleObject* clipRect, bool smoothing, String* quality);

    // ---- Effects and queries (BitmapDataEffects.cpp)
    void noise(int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions, bool grayScale);
    void perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed, bool stitch,
                     bool fractalNoise, uint32_t channelOptions, bool grayScale, ScriptObject* offsets);
    int32_t pixelDissolve(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                          ScriptObject* destPoint, int32_t randomSeed, int32_t numPixels, uint32_t fillColor);
    uint32_t threshold(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                       ScriptObject* destPoint, String* operation, uint32_t threshold, uint32_t color,
                       uint32_t mask, bool copySource);
    void paletteMap(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, ScriptObject* destPoint,
                    ScriptObject* redArray, ScriptObject* greenArray, ScriptObject* blueArray,
                    ScriptObject* alphaArray);
    void floodFill(int32_t x, int32_t y, uint32_t color);
    ScriptObject* getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor);
    Atom compare(BitmapDataObject* otherBitmapData);
    bool hitTest(ScriptObject* firstPoint, uint32_t firstAlphaThreshold, Atom secondObject,
                 ScriptObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold);
    // A Vector of four Vector.<Number>, as its atom.
    Atom histogram(RectangleObject* hRect);

    // ---- Encoding (BitmapDataEncode.cpp)
    ByteArrayObject* encode(RectangleObject* rect, Atom compressor, ByteArrayObject* byteArray);

private:
    [[noreturn]] void raiseInvalid();
    // The rounded rectangle clipped to the bounds; false when nothing is left.
    bool clippedRect(RectangleObject* rect, player::SRECT& out);
    // Writes the pixels of the clipped rectangle at the byte array's position.
    void writePixels(const player::SRECT& area, ByteArrayObject* data);
    void releaseCore();
    // The player's telemetry, null without a session.
    player::PlayerTelemetry* playerTelemetry();
    // The checks every copy from another bitmap starts with: the receiver
    // (with pixels), the three required arguments by name, then the source.
    void checkCopyArguments(BitmapDataObject* source, RectangleObject* sourceRect, ScriptObject* destPoint);
    void drawRoutine(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform,
                     String* blendMode, RectangleObject* clipRect, bool smoothing, String* quality,
                     const char* operation);

    player::BitmapDataCore* core_ = nullptr;
    // The bitmap's identity in the telemetry stream; 0 while telemetry is off.
    uint32_t telemetryId_ = 0;
};

class BitmapDataClass : public ClassClosure {
public:
    explicit BitmapDataClass(VTable* cvtable) : ClassClosure(cvtable, BitmapDataObject::createFor) {}
};

// The premultiplied form of a script colour for a transparent bitmap, the
// opaque form for an opaque one.
uint32_t storedBitmapColour(uint32_t colour, bool transparent);

} // namespace qvmplus
