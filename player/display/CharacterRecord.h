// The dictionary record of one character and the record of one placement,
// as the display nodes read them.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"

namespace player {

// Character kinds as the nodes use them.
enum CharacterKind : int32_t {
    kShapeChar = 0,
    kBitmapChar = 1,
    kButtonChar = 2,
    kStaticTextChar = 4,
    kSpriteChar = 6,
    kMorphShapeChar = 7,
    kEditTextChar = 9,
    kVideoChar = 10,
    kScriptBitmapChar = 12,
    kTextLineChar = 14,
    kMovieRootChar = 97,
    kTimelineRootChar = 98,
};

struct CharacterRecord {
    uint16_t id = 0;
    CharacterRecord* next = nullptr;
    int32_t kind = kShapeChar;
    // Bit 0x40 of a video character: left out of a child array above
    // content version 12.
    uint8_t flags = 0;
};

struct PlacementRecord {
    uint32_t flags = 0;
    uint16_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    MATRIX matrix;
    CharacterRecord* character = nullptr;
};

} // namespace player
