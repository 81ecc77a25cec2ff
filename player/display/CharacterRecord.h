// The dictionary record of one character and the record of one placement,
// as the display nodes read them; the font characters' glyph operations
// against the font engine, and the release of any character's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class EdgeDisplayList;
class RColor;
class RenderHost;
struct REdge;

// What a glyph's mesh was built for: the glyph, the linear part of the
// matrix its points were placed by on the device (the bits of either form)
// and the move it was given there, or form 0 for a mesh in the outline's own
// units.
struct GlyphMeshKey {
    uint32_t glyph = 0;
    uint32_t form = 0;
    int32_t linear[4] = {};
    int32_t shift = 0;

    static GlyphMeshKey outlineUnits(uint32_t glyph) { return {glyph, 0, {}, 0}; }
    static GlyphMeshKey placed(uint32_t glyph, const MATRIX& m, int32_t shift) {
        return {glyph, m.floatForm() ? 2u : 1u, {m._fixed.a, m._fixed.b, m._fixed.c, m._fixed.d}, shift};
    }
    bool operator==(const GlyphMeshKey&) const = default;
    struct Hash {
        size_t operator()(const GlyphMeshKey& k) const {
            uint64_t h = uint64_t(k.glyph) * 0x9E3779B97F4A7C15ull ^ k.form;
            for (int32_t v : k.linear) h = (h ^ uint32_t(v)) * 0x100000001B3ull;
            h = (h ^ uint32_t(k.shift)) * 0x100000001B3ull;
            return size_t(h ^ (h >> 29));
        }
    };
};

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
    kBinaryDataChar = 13,
    kTextLineChar = 14,
    kPlaceholderChar = 96,
    kMovieRootChar = 97,
    kTimelineRootChar = 98,
};

// A glyph's coverage as the font engine rendered it: one byte a pixel, top
// row first; left and top place its top-left pixel from the glyph origin
// (device pixels, y down).
struct EngineGlyphImage {
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0;
    std::vector<uint8_t> coverage;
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
    // Copies the image the scaler's last renderGlyph made; false without one.
    virtual bool copyRenderedImage(void* scaler, EngineGlyphImage& out) {
        (void)scaler;
        (void)out;
        return false;
    }
    // True when the font's face slants its glyphs itself: italic was asked
    // of a family that has no italic face.
    virtual bool syntheticItalic(void* font) {
        (void)font;
        return false;
    }
    virtual void destroyScaler(void* scaler) = 0;
    virtual void destroyFont(void* font) = 0;
    virtual void releaseSource(void* source) = 0;
    // The engine's busy lock, shared by every user of the engine.
    virtual void lockBusy() = 0;
    virtual void unlockBusy() = 0;
};

struct CharacterRecord;

// The content file that defined a shape, as the shape parser needs it.
class ShapeMovie {
public:
    virtual ~ShapeMovie() = default;
    virtual int32_t contentVersion() const = 0;
    // The character with id, placeholder records skipped; null for none.
    virtual CharacterRecord* findCharacter(uint16_t id) = 0;
};

// What a character needs of its content file and the player: releasing
// it, and what its shapes read of the file.
class CharacterContent : public ShapeMovie {
public:
    virtual ~CharacterContent() = default;
    virtual bool contentError() const = 0;
    // Removes the record's symbol-class binding both ways; false without a table.
    virtual bool unbindSymbolClass(CharacterRecord* record) = 0;
    virtual void deleteMesh(void* mesh) = 0;
    virtual void releaseBitmapSurface(void* bitmap) = 0;
    virtual void releaseScriptBitmap(void* bitmap) = 0;
    // The record of a bitmap character is being freed: its store goes with
    // it when the content made it (by default it made none).
    virtual void releaseBitmapStore(CharacterRecord* record) { (void)record; }
    // Marks every channel playing the record stopped (when a mixer exists).
    virtual void stopSoundChannels(CharacterRecord* record) = 0;
    // The version of the content file that defined the character.
    int32_t contentVersion() const override { return 0; }
    CharacterRecord* findCharacter(uint16_t id) override {
        (void)id;
        return nullptr;
    }
    // True when the content file runs QL3 scripts.
    virtual bool usesQl3() const { return false; }
    // The frame rectangle (twips) of the content file; empty when unknown.
    virtual SRECT frameRect() const { return SRECT{}; }
    // True when the content file was loaded into a display-list loader.
    virtual bool loadedIntoLoader() const { return false; }
};

// One piece of a glyph outline in twips; a line carries its midpoint.
struct GlyphSegment {
    int32_t startX = 0, startY = 0, controlX = 0, controlY = 0, endX = 0, endY = 0;
    uint8_t straight = 0;
};

class ScriptPlayer;

struct CharacterRecord {
    // Ids of records the system makes without a tag.
    static constexpr uint16_t kRetiredId = 0xFFF3;
    static constexpr uint16_t kBitmapWrapperId = 0xFFF4;
    static constexpr uint16_t kLoadedClipId = 0xFFFB;
    static constexpr uint16_t kUnloadedClipId = 0xFFFC;
    // The movie root of a legacy file loaded by a script loader.
    static constexpr uint16_t kLoaderMovieId = 0xFFFD;
    static constexpr uint16_t kTimelineRootId = 0xFFFE;
    // The definition code of wrappers made by placement.
    static constexpr uint16_t kWrapperCode = 255;
    // flags bit 0: a private record, owned and freed by one node.
    static constexpr uint8_t kPrivateRecord = 0x1;
    // Of a video: the hidden node of a stage-video plane (left out of child
    // arrays above content version 12 and of hit tests, never drawn).
    static constexpr uint8_t kStageVideo = 0x40;
    // The id of a plane's video character.
    static constexpr uint16_t kStageVideoId = 0xFFF7;
    static constexpr int32_t kNoLength = 0x7FFFFFFF;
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

    // ---- the dictionary's part
    // The content file that defined the record (null for system records).
    ScriptPlayer* owner = nullptr;
    // The definition's bytes in the owner's buffer (of a placeholder: the
    // record it stands for), their length and file offset.
    const void* data = nullptr;
    int32_t dataLength = kNoLength;
    int32_t dataOffset = 0;
    uint16_t definitionCode = 0;
    // The scale-9 grid rectangle in the buffer and the bytes to its tag end.
    const uint8_t* scale9Data = nullptr;
    int32_t scale9Length = 0;
    const char* exportName = nullptr;

    // Shapes and morph shapes: the flags byte of codes 83 and 84.
    uint8_t shapeFlags = 0;
    // Morph shapes: the end bounds with and without strokes.
    SRECT endBounds;
    SRECT endEdgeBounds;
    // Buttons: the sound and colour-transform tags' bodies after the id,
    // and the menu-flags byte.
    const uint8_t* buttonSounds = nullptr;
    int32_t buttonSoundsLength = 0;
    const uint8_t* buttonColorTransform = nullptr;
    int32_t buttonColorTransformLength = 0;
    uint8_t menuFlags = 0;
    // Static and edit text: the text-settings body after the id.
    const uint8_t* textSettings = nullptr;
    int32_t textSettingsLength = 0;
    // Counts the changes of the text settings data: a text node's render
    // settings are rebuilt when it differs from theirs.
    int32_t textSettingsStamp = 0;
    // Sprites.
    int32_t frameCount = 0;
    int32_t tagStreamLength = 0;
    uint8_t initDone = 0;
    // Videos: frame count, last frame shown, codec and flags bytes; the two
    // heap blocks below hold the frames' addresses and lengths.
    uint16_t videoFrames = 0;
    int16_t lastVideoFrame = -1;
    uint8_t videoCodec = 0;
    uint8_t videoFlags = 0;
    const uint8_t** videoFrameData() const { return reinterpret_cast<const uint8_t**>(videoBlocks[0]); }
    int32_t* videoFrameLengths() const { return reinterpret_cast<int32_t*>(videoBlocks[1]); }

    // Back to a fresh record of owner: every per-kind field zero, both
    // rectangles empty, no data (length 0x7FFFFFFF), flags bits 0 and 1
    // cleared.
    void init(ScriptPlayer* ownerFile, uint16_t recordId, int32_t recordKind, uint16_t code);
    // Makes this record a private copy of source for one node: the same
    // definition (the data it points into stays the owner file's), out of
    // the dictionary, marked private and bound to no class. What the source
    // owns is not shared: the video blocks are copied, renderer meshes and
    // font objects are made again on demand, and a bitmap's store or fill
    // stays with the source. False when a copied block cannot be allocated
    // (the record then holds no blocks).
    bool copyFrom(const CharacterRecord& source);

    // Shapes and morph shapes: two cached GPU meshes.
    void* meshes[2] = {};
    // Fonts: a GPU renderer's glyph meshes by glyph index and placement
    // (its cached GPU shapes, released through the content with the record).
    std::unordered_map<GlyphMeshKey, void*, GlyphMeshKey::Hash> glyphMeshes;
    void* findGlyphMesh(const GlyphMeshKey& key) const {
        auto it = glyphMeshes.find(key);
        return it == glyphMeshes.end() ? nullptr : it->second;
    }
    // Keeps mesh for the key; false when the key has one already.
    bool cacheGlyphMesh(const GlyphMeshKey& key, void* mesh) {
        return mesh && glyphMeshes.emplace(key, mesh).second;
    }
    // Forgets mesh (which the renderer frees) wherever it is kept.
    void forgetGlyphMesh(const void* mesh) {
        for (auto it = glyphMeshes.begin(); it != glyphMeshes.end(); ++it)
            if (it->second == mesh) {
                glyphMeshes.erase(it);
                return;
            }
    }
    // Bitmaps: their store; script bitmap nodes: their BitmapFillRef.
    void* bitmap = nullptr;
    // Videos: two heap blocks.
    uint8_t* videoBlocks[2] = {};

    // Binary data: its bytes and the managed object that keeps them.
    const uint8_t* binaryData = nullptr;
    uint32_t binaryLength = 0;
    void* binaryOwner = nullptr;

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
    // What the glyph renderer keeps with a font: the advanced anti-aliasing
    // table it resolved (not owned; null until resolved) and the hash of
    // its glyph data (0 until computed).
    void* csmTable = nullptr;
    uint32_t shapeHash = 0;
    int32_t currentX = 0, currentY = 0;

    // Font definitions of the content tags. fontData is the glyph offset
    // table of forms 1 to 3 (the font bytes of form 4) and data the body
    // after the id (from the flags byte of forms 2 to 4).
    static constexpr uint8_t kFontLayout = 0x80;
    static constexpr uint8_t kFontEncoding = 0x40;
    static constexpr uint8_t kWideOffsets = 0x08;
    // The body of the font-information tag after the id, and its code (13, 62).
    const uint8_t* fontInfo = nullptr;
    int32_t fontInfoLength = 0;
    uint16_t infoCode = 0;
    // Forms 2 and 3: bytes from the name-length byte to the offset table.
    int32_t nameOffset = 0;
    uint8_t language = 0;
    // 1 at definition; the alignment-zone tag's top two flag bits.
    uint8_t csmHint = 0;
    // Form 4: the name in the buffer (bounded by the tag) and the marker.
    std::string form4Name;
    uint8_t form4 = 0;
    // Forms 2 and 3 with layout: one rectangle a glyph and the kerning
    // table (first code << 16 | second code to an adjustment).
    std::vector<SRECT> glyphBounds;
    std::unordered_map<uint32_t, int16_t> kerning;
    // The alignment zones of the glyphs by code: four compact values (the
    // first two zones) and the mask byte.
    struct FontZone {
        uint16_t values[4] = {};
        uint8_t mask = 0;
    };
    std::unordered_map<uint16_t, FontZone> zones;
    uint8_t hasZones = 0;

    // The code table's offset from the offset table (the entry after the
    // last offset, 32-bit with wide offsets); -1 when the data is too short.
    int32_t codeTableOffset() const;
    // The code of glyph index from the code table; false when it lies
    // outside the font data.
    bool glyphCode(uint16_t glyph, uint16_t& code) const;
    // The font's name: of the font-information body for form 1, of the
    // definition for forms 2 and 3, the engine name for form 4 (empty
    // without one). False when the name runs past its data.
    bool fontName(std::string& out) const;

    // A font character over an engine font it does not own.
    CharacterRecord* initEngineFont(FontEngine* context, void* engineFont);
    void* engineFont();
    // The engine's font, scaler and source made for the record go back to
    // the engine (a font given at initEngineFont stays its owner's).
    void releaseEngineFont();
    void* scaler();
    uint16_t glyphForChar(uint32_t code);
    uint16_t charForGlyph(uint16_t glyph);
    // False when there is no scaler or the engine fails.
    bool beginGlyphOutline(uint16_t glyph, const MATRIX& matrix);
    int32_t nextOutlineSegment(const MATRIX* matrix, GlyphSegment& segment);
    bool renderGlyphImage(uint16_t glyph, const MATRIX& matrix, bool firstFlag, bool secondFlag);
    // The glyph's grey coverage under matrix (pixels an em, y down) with its
    // origin (fracX, fracY) 16.16 pixels right of and below a whole pixel;
    // pixelSnap hints it. False when the engine renders none.
    bool engineGlyphBitmap(uint16_t glyph, const MATRIX& matrix, int32_t fracX, int32_t fracY, bool pixelSnap,
                           bool colorSample, EngineGlyphImage& out);
    // Adds the edges of the glyph's outline (at 1024 pixels an em, mapped
    // by matrix) to *head, filled by fill under the winding rule. False
    // when the font has no outline for it.
    bool glyphEdges(RenderHost* player, EdgeDisplayList* displayList, RColor* fill, REdge** head,
                    uint16_t glyph, const MATRIX& matrix);
    CharacterRecord* releaseContent();
    // The rectangle record at the start of the stored data; empty without
    // data, when the length is unknown or the record runs past it.
    void storedRect(SRECT& out) const;
    // The scale-9 grid rectangle its grid tag stored; empty without one or
    // when the record runs past the tag.
    void scale9Rect(SRECT& out) const;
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
    // The replaced node's "script touched" and clip stand-in flags, which a
    // replacement placed over it keeps.
    uint8_t scriptTouched = 0;
    uint8_t clipStandIn = 0;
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
