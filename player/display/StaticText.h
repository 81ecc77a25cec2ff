// Static text: the glyph records of a text character (tags 11 and 33) as
// the walks, the text recovery, the hit test and the run information read
// them, and the selection state a static-text node keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"
#include "player/geometry/TagReader.h"

namespace player {

class SObject;
struct CharacterRecord;

// One glyph as the walk hands it to its callback.
struct TextGlyph {
    SObject* node = nullptr;
    CharacterRecord* font = nullptr;
    // ARGB; alpha 255 for tag 11.
    uint32_t color = 0;
    uint32_t glyphIndex = 0;
    // Within the whole text, and within the run.
    int32_t charIndex = 0;
    int32_t indexInRun = 0;
    // Twips.
    int32_t height = 0;
    int32_t advance = 0;
    // Font units to the walk's space.
    MATRIX matrix;
    uint8_t selected = 0;
};

// 1 goes on; anything else ends the walk with false.
using TextGlyphCallback = int (*)(const TextGlyph& glyph, void* data);

// The selection of a static-text node (its auxiliary record's
// textSelection): a colour word (ARGB), one byte a character, and the
// number of selected characters.
struct TextSelection {
    static constexpr uint32_t kDefaultColor = 0xFFFFFF00;
    uint32_t color = kDefaultColor;
    int32_t count = 0;
    std::vector<uint8_t> bytes;
    int32_t selected = 0;
};

// What a static text's glyph edges were built for: its device matrix, its
// colour transform and the sample factor. Edges built in plain software
// drawing (no selection, glyph renderer, scale-9 grid or mask) stay while
// the text is redrawn with the same three.
struct StaticTextEdgeKey {
    MATRIX matrix;
    ColorTransform colorTransform;
    int32_t aaFactor = 0;
    bool valid = false;

    bool matches(const MATRIX& m, const ColorTransform& c, int32_t factor) const;
};

// The run information of one glyph (pixels where the names say so).
struct TextRunInfo {
    std::string font;
    uint32_t color = 0;
    int32_t indexInRun = 0;
    double height = 0;
    double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
    bool selected = false;
    bool hasCorners = false;
    double corners[4][2] = {};
};

// The reader of a text character's records: the text matrix, the two bit
// counts, then record by record and glyph by glyph.
class TextRecordReader {
public:
    static constexpr uint8_t kHasFont = 0x8;
    static constexpr uint8_t kHasColor = 0x4;
    static constexpr uint8_t kHasY = 0x2;
    static constexpr uint8_t kHasX = 0x1;
    static constexpr int32_t kMaxBits = 32;

    // False without data or with bit counts above 32.
    bool begin(const CharacterRecord* text);
    // 1 with a record's fields read, 0 at the end of the list, -1 when it
    // runs past the data.
    int32_t nextRecord();
    // The next glyph entry of the record; false past the data.
    bool nextGlyph(uint32_t& index, int32_t& advance);
    // True when the position has passed the data end by more than slack bytes.
    bool pastEnd(int32_t slack) const { return reader.position() > length + slack; }

    TagReader reader;
    int32_t length = 0;
    bool alpha = false;
    MATRIX textMatrix;
    int32_t glyphBits = 0, advanceBits = 0;
    // The record.
    uint8_t flags = 0;
    uint16_t fontId = 0;
    uint32_t color = 0;
    int16_t x = 0, y = 0;
    uint16_t height = 0;
    uint8_t count = 0;
};

} // namespace player
