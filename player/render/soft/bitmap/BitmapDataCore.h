// The native half of a script bitmap data object: a bitmap store whose
// pixels live in a surface that stays locked for the object's whole life or
// that, until it is first written, shares the decoded pixels of a library
// image (copy on write). It keeps what every bitmap operation relies on: its
// size, the changed-rectangle notification to mip levels, textures and the
// display nodes that show it, the collector's accounting of its memory, a
// scaled copy for filters, a GPU copy, and dispose. Main thread only.
#pragma once

#include <cstdint>

#include "player/foundation/HashTable.h"
#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

class BitmapObserver;
class BitmapSurface;
class DrawableSubtree;
class RenderHost;
class SecurityContext;
struct BitmapTagRecord;
struct DrawAccessError;
struct DrawRecord;

class BitmapDataCore : public SBitmapCore {
public:
    // Frames an unshared library store stays decoded after its last sharer.
    static constexpr uint32_t kMaxAge = 300;

    // An empty object: no surface, no shared source.
    explicit BitmapDataCore(RenderHost* player);
    // A new bitmap of width × height, filled with fillColour (ARGB: forced
    // opaque for an opaque bitmap, premultiplied for a transparent one).
    // Without a surface when the size is refused or cannot be had.
    BitmapDataCore(RenderHost* player, int32_t width, int32_t height, bool transparent, uint32_t fillColour,
                   bool flag);
    ~BitmapDataCore() override;

    // Shares libraryStore, the store of a bitmap character, without
    // decoding it: only its header is built. An empty object for any other
    // kind of character.
    static BitmapDataCore* fromSymbol(RenderHost* player, const BitmapTagRecord& record,
                                      SBitmapCore& libraryStore);
    // A copy of other's pixels, or a second sharer of the store other shares;
    // empty when other has no pixels.
    static BitmapDataCore* clone(RenderHost* player, BitmapDataCore& other, bool flag);

    int32_t width() const override;
    int32_t height() const override;

    // Materialises shared pixels into a surface of its own before a write.
    void ensureOwnPixels();
    // Gives an object without a surface one of store's size holding store's
    // pixels (drawn with the identity, opaque stores forced opaque); false
    // when the store has no pixels or no surface can be had.
    bool materialise(SBitmapCore& store);
    // rect in pixels, half-open. Drops the copies, tells the textures (with
    // notifyTextures) and, unless the script holds the bitmap locked, the
    // mip levels and the nodes that show it.
    void markDirty(const SRECT& rect, bool notifyTextures);
    bool hasPixels() const;
    // Charges the bytes of the surfaces to the collector (or returns them
    // when accounting is off) and tells the memory hook.
    void updateAccounting();
    // A copy resized to width × height for the filters, made or reused;
    // null when it cannot be had.
    BitmapSurface* scaledCopy(int32_t width, int32_t height, int32_t quality);
    // One more holder; a node becomes an observer.
    void addRef(BitmapObserver* node);
    // One holder less (the node is no observer any more): the remaining
    // count. At 0 the object is deleted.
    int32_t release(BitmapObserver* node);
    // Lets go of every pixel; the object stays, 0 wide and 0 high.
    void dispose();

    // ---- Pixels (pixel operations)
    // Moves the pixels by (dx, dy); the uncovered strip keeps its pixels.
    void scroll(int32_t dx, int32_t dy);
    void setPixel32(int32_t x, int32_t y, uint32_t argb);
    // Keeps the pixel's alpha.
    void setPixel(int32_t x, int32_t y, uint32_t rgb);
    // Unpremultiplied; 0 outside the bitmap or without pixels.
    uint32_t getPixel32(int32_t x, int32_t y) const;

    // ---- Colour, channel, bounds and hit tests. Rectangles are clipped as
    // copies clip them; nothing happens without pixels or locks.
    // Sets colour where (pixel & mask) compares with threshold & mask by
    // operation (0 <, 1 >, 2 ==, 3 !=, 4 <=, 5 >=); the others take the
    // source pixel with copySource. Answers the count set.
    static uint32_t threshold(BitmapDataCore& source, BitmapSurface* destination, const SRECT& sourceRect,
                              SPOINT destPoint, uint32_t threshold, uint32_t colour, uint32_t mask,
                              int32_t operation, bool copySource);
    // Each array is 256 words or null (the channel is kept); the four
    // entries are added.
    static void paletteMap(BitmapDataCore& source, BitmapSurface* destination, const SRECT& sourceRect,
                           SPOINT destPoint, const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                           const uint32_t* alpha);
    // Channel mixes of source into destination with multipliers out of 256.
    static void merge(BitmapDataCore& destination, BitmapSurface* source, const SRECT& sourceRect,
                      SPOINT destPoint, uint32_t redMultiplier, uint32_t greenMultiplier,
                      uint32_t blueMultiplier, uint32_t alphaMultiplier);
    // Channel codes 1 red, 2 green, 4 blue, 8 alpha.
    static void copyChannel(BitmapDataCore& destination, BitmapSurface* source, const SRECT& sourceRect,
                            SPOINT destPoint, int32_t sourceChannel, int32_t destChannel);
    // The bounds of the pixels whose (pixel & mask) == colour (or !=
    // without findColor) over the whole bitmap; {0, 0, 0, 0} for none.
    // False when the pixels cannot be locked.
    bool getColorBoundsRect(uint32_t mask, uint32_t colour, bool findColor, SRECT& out);
    // The bitmap placed at firstPoint against a point, a rectangle and
    // another bitmap at secondPoint, with alpha thresholds.
    bool hitTestPoint(uint32_t alphaThreshold, SPOINT firstPoint, SPOINT point) const;
    bool hitTestRect(uint32_t alphaThreshold, SPOINT firstPoint, const SRECT& rect) const;
    bool hitTestBitmap(uint32_t alphaThreshold, SPOINT firstPoint, const BitmapDataCore& other,
                       uint32_t secondAlphaThreshold, SPOINT secondPoint) const;
    // A new transparent bitmap of the differences from other, or null
    // (different sizes, no pixels, or no difference).
    BitmapDataCore* compare(const BitmapDataCore& other) const;

    // ---- Generated pixels
    // Random channel values low..high from the seed; channelOptions 1 red,
    // 2 green, 4 blue, 8 alpha.
    void noise(const SRECT& rect, int32_t seed, uint32_t low, uint32_t high, uint32_t channelOptions,
               bool grayScale);
    // Gradient noise of numOctaves octaves; offsets hold numOctaves + 1
    // values (null: all 0). 1 when done, 0 when the pixels cannot be locked.
    int32_t perlinNoise(const SRECT& rect, double baseX, double baseY, int32_t numOctaves, int32_t seed,
                        bool stitch, bool fractalNoise, uint32_t channelOptions, bool grayScale,
                        const double* offsetsX, const double* offsetsY);

    // ---- Drawing into the bitmap
    // Draws source (its surface or its shared store) with record's matrix
    // (twips) and colour transform at quality q (1, 2, 4, 8, 16). 0.
    int32_t drawBitmap(BitmapDataCore& source, const DrawRecord& record, const SRECT& clip, bool smoothing,
                       int32_t quality);
    // Draws a display subtree; −5 (error filled in) when the caller may
    // not read every node of it, else 0. quality −1: the display list's.
    int32_t drawDisplayObject(SecurityContext* caller, DrawableSubtree& node, const MATRIX& matrix,
                              const SRECT& clip, DrawAccessError& error, int32_t quality, bool best,
                              bool linear);

    // ---- Fields
    RenderHost* player() const { return player_; }
    BitmapSurface* surface() const { return surface_; }
    BitmapSurface* existingScaledCopy() const { return scaledCopy_; }
    SBitmapHandle* sharedSource() const { return sharedSource_; }
    SBitmapCore* sharedStore() const;
    uint32_t* topRow() const { return topRow_; }
    int32_t rowStep() const { return rowStep_; }
    int32_t refCount() const { return refCount_; }
    uint32_t accountedBytes() const { return accountedBytes_; }
    bool scaledCopyValid() const { return scaledCopyValid_; }
    // The script's lock and unlock (the unlock then calls markDirty).
    void setScriptLocked(bool locked) { scriptLocked_ = locked; }
    void setAccountingEnabled(bool enabled) { accountingEnabled_ = enabled; }
    int32_t observerCount() const { return observers_ ? observers_->entryCount() : 0; }
    // Calls fn for every observer node.
    void forEachObserver(void (*fn)(BitmapObserver* node, void* data), void* data) const;

private:
    // Locks the new surface for good, gives it its cache item and points
    // topRow and rowStep at it; false (surface released) when it is not valid.
    bool adoptSurface(BitmapSurface* surface, int32_t cacheKind);
    void shareStore(SBitmapCore& store);
    void releaseSharedSource(bool touchAge, bool force);
    static void releaseSurfaceLocked(BitmapSurface*& surface);
    void notifyObservers();

    RenderHost* player_;
    BitmapSurface* surface_ = nullptr;
    BitmapSurface* scaledCopy_ = nullptr;
    bool scaledCopyValid_ = false;
    bool scriptLocked_ = false;
    bool accountingEnabled_ = false;
    uint32_t accountedBytes_ = 0;
    HashTable* observers_ = nullptr;
    int32_t refCount_ = 1;
    SBitmapHandle* sharedSource_ = nullptr;
    uint32_t* topRow_ = nullptr;
    int32_t rowStep_ = 0;
};

// The ARGB colour premultiplied by alpha with the alpha byte kept as
// alpha (alpha 0 gives 0).
uint32_t premultiplyWithAlpha(uint32_t argb, uint32_t alpha);

// getColorBoundsRect over rect of a surface, coordinates relative to rect's
// corner: 1 when done, 0 when the surface could not be locked.
int32_t colorBoundsOfSurface(BitmapSurface* surface, const SRECT& rect, uint32_t mask, uint32_t colour,
                             SRECT& out, bool findColor);

// The Park–Miller minimal standard generator and the seed rule of the
// noise operations.
int32_t parkMillerNext(int32_t s);
int32_t normaliseSeed(int32_t seed);
// Feedback masks of maximal-length shift registers of n bits (0 to 32).
extern const uint32_t dissolveTaps[33];

// Copies (or, within one surface, fills with fillColour) numPixels pixels
// of sourceRect at destPoint in shift-register order, after the corner
// pixel; answers the seed that continues the sequence.
uint32_t pixelDissolveSurface(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                              SPOINT destPoint, uint32_t seed, uint32_t numPixels, uint32_t fillColour);
// Fills the 4-connected region of the colour at (x, y) inside rect with
// colour; changedRect grows over every changed pixel. Whether any changed.
bool floodFillSurface(BitmapSurface* surface, const SRECT& rect, int32_t x, int32_t y, uint32_t colour,
                      SRECT& changedRect);

} // namespace player
