// The dictionary record of one character and the record of one placement,
// as the display nodes read them; the font characters' glyph operations
// against the font engine, and the release of any character's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

// Character kinds as the nodes use them.
enum CharacterKind : int32_t {
    kShapeChar = 0,
    kBitmapChar = 1,
    kButtonChar = 2,
    kFontChar = 3,
    kStaticTextChar = 4,
    kSoundChar = 5,
    kSpriteChar = 6,
    kMorphShapeChar = 7,
    kEditTextChar = 9,
    kVideoChar = 10,
    kScriptBitmapChar = 12,
    kTextLineChar = 14,
    kMovieRootChar = 97,
    kTimelineRootChar = 98,
};

// The font engine as the font characters use it. Calls that can fail
// return an engine error, 0 for none.
class FontEngine {
public:
    virtual ~FontEngine() = default;
    // A font source over font data; null when the data does not open.
    virtual void* openFontData(const uint8_t* data, size_t length) = 0;
    virtual void* createFont(void* source) = 0;
    virtual void* createScaler(void* font, uint16_t& glyphCount) = 0;
    virtual void setScalerMode(void* scaler, int32_t mode) = 0;
    virtual int32_t glyphForCode(void* font, uint32_t code, uint16_t& glyph) = 0;
    // The glyph's outline as command words (1 move, 2 line, 3 quadratic)
    // each followed by its points, coordinates in 16.16 pixels.
    virtual int32_t glyphOutline(void* scaler, uint16_t glyph, const int32_t matrix[6],
                                 std::vector<int32_t>& out) = 0;
    virtual void setScalerOptions(void* scaler, int32_t first, int32_t second) = 0;
    virtual int32_t renderGlyph(void* scaler, uint16_t glyph, const int32_t matrix[6]) = 0;
    virtual void destroyScaler(void* scaler) = 0;
    virtual void destroyFont(void* font) = 0;
    virtual void releaseSource(void* source) = 0;
    // The engine's busy lock, shared by every user of the engine.
    virtual void lockBusy() = 0;
    virtual void unlockBusy() = 0;
};

struct CharacterRecord;
class ShapeMovie;

// What releasing a character needs of its content file and the player.
class CharacterContent {
public:
    virtual ~CharacterContent() = default;
    virtual bool contentError() const = 0;
    // Removes the record's symbol-class binding both ways; false without a table.
    virtual bool unbindSymbolClass(CharacterRecord* record) = 0;
    virtual void deleteMesh(void* mesh) = 0;
    virtual void releaseBitmapSurface(void* bitmap) = 0;
    virtual void releaseScriptBitmap(void* bitmap) = 0;
    // Marks every channel playing the record stopped (when a mixer exists).
    virtual void stopSoundChannels(CharacterRecord* record) = 0;
    // The version of the content file that defined the character.
    virtual int32_t contentVersion() const { return 0; }
    // True when the content file runs QL3 scripts.
    virtual bool usesQl3() const { return false; }
    // True when the content file was loaded into a display-list loader.
    virtual bool loadedIntoLoader() const { return false; }
};

// One piece of a glyph outline in twips; a line carries its midpoint.
struct GlyphSegment {
    int32_t startX = 0, startY = 0, controlX = 0, controlY = 0, endX = 0, endY = 0;
    uint8_t straight = 0;
};

struct CharacterRecord {
    static constexpr uint16_t kNoGlyph = 0xFFFF;
    static constexpr uint16_t kCompactFontTag = 91;
    static constexpr uint8_t kWideCodes = 0x4;
    static constexpr uint8_t kBoundToClass = 0x2;
    static constexpr int32_t kSegment = 0;
    static constexpr int32_t kMove = 1;
    static constexpr int32_t kOutlineEnd = 128;

    uint16_t id = 0;
    CharacterRecord* next = nullptr;
    int32_t kind = kShapeChar;
    // The character's bounds in twips with strokes, and without them (the
    // same for characters that define one rectangle).
    SRECT shapeBounds;
    SRECT edgeBounds;
    // Bit 0x2: bound to a script class; of a video, bit 0x40 leaves it out
    // of a child array above content version 12.
    uint8_t flags = 0;
    CharacterContent* content = nullptr;

    // Shapes and morph shapes: two cached GPU meshes.
    void* meshes[2] = {};
    // Bitmaps and script bitmaps.
    void* bitmap = nullptr;
    // Videos: two heap blocks.
    uint8_t* videoBlocks[2] = {};

    // Fonts.
    uint16_t tagCode = 0;
    uint8_t fontFlags = 0;
    uint16_t glyphCount = 0;
    const uint8_t* fontData = nullptr;
    size_t fontDataLength = 0;
    FontEngine* engine = nullptr;
    void* fontSource = nullptr;
    void* font = nullptr;
    uint8_t ownsFont = 0;
    void* fontScaler = nullptr;
    std::vector<uint16_t> glyphToChar;
    std::vector<int32_t> outline;
    size_t outlineCursor = 0;
    int32_t currentX = 0, currentY = 0;

    // A font character over an engine font it does not own.
    CharacterRecord* initEngineFont(FontEngine* context, void* engineFont);
    void* engineFont();
    void* scaler();
    uint16_t glyphForChar(uint32_t code);
    uint16_t charForGlyph(uint16_t glyph);
    // False when there is no scaler or the engine fails.
    bool beginGlyphOutline(uint16_t glyph, const MATRIX& matrix);
    int32_t nextOutlineSegment(const MATRIX* matrix, GlyphSegment& segment);
    bool renderGlyphImage(uint16_t glyph, const MATRIX& matrix, bool firstFlag, bool secondFlag);
    CharacterRecord* releaseContent();

    // ---- shape and morph-shape definitions
    // The definition's data in the owner's buffer: the style and shape
    // records of a shape, from the end-edges offset of a morph shape.
    const uint8_t* data = nullptr;
    int32_t dataLength = 0;
    uint16_t definitionCode = 0;
    // The flags byte of the extended shape and morph-shape tags.
    uint8_t shapeFlags = 0;
    ShapeMovie* owner = nullptr;
    // Morph shapes: the end shape's bounds with and without strokes.
    SRECT endBounds;
    SRECT endEdgeBounds;
};

class DisplayTimeline;
class FilterList;

struct PlacementRecord {
    // Flag bits of a placement.
    static constexpr uint32_t kHasCharacter = 0x2;
    static constexpr uint32_t kHasMatrix = 0x4;
    static constexpr uint32_t kHasColorTransform = 0x8;
    static constexpr uint32_t kHasRatio = 0x10;
    static constexpr uint32_t kHasClipDepth = 0x40;
    static constexpr uint32_t kHasFilters = 0x100;
    static constexpr uint32_t kHasBlendMode = 0x200;
    static constexpr uint32_t kHasCacheAsBitmap = 0x400;
    static constexpr uint32_t kHasVisible = 0x2000;
    static constexpr uint32_t kHasBackground = 0x4000;
    static constexpr uint32_t kCopyMovieRoot = 0x10000;
    static constexpr uint32_t kMadeByScript = 0x20000;

    uint32_t flags = 0;
    int32_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    MATRIX matrix;
    ColorTransform colorTransform;
    CharacterRecord* character = nullptr;
    // The timeline that placed the record (the tag's), or null.
    DisplayTimeline* thread = nullptr;
    // A legacy name atom; 2 (undefined) for none.
    uintptr_t name = 2;
    uint8_t nodeFlag4 = 0;
    uint8_t nodeFlag80 = 0;
    uint8_t cacheAsBitmap = 0;
    uint8_t visible = 1;
    uint32_t backgroundColor = 0;
    // The filters of flag 0x100; null for none.
    const FilterList* filters = nullptr;
    void* scriptObject = nullptr;
    void* metadata = nullptr;
    // Clip actions and the initialisation object, read by the timeline.
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
    int32_t clipActionsOffset = 0;
    int32_t clipActionsVersion = 0;
    uint32_t clipActionsExtra = 0;
    void* initObject = nullptr;
};

} // namespace player
