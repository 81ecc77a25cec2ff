// How one text node's glyphs are anti-aliased: the anti-alias type (normal
// or advanced), the grid fit type, and the thickness and sharpness offsets
// of advanced anti-aliasing, read from its character's text settings data
// and rebuilt whenever that data's stamp changes.
#pragma once

#include <cstdint>

#include "player/display/SObjectAuxiliaryData.h"

namespace player {

class SObject;
struct CharacterRecord;

class TextRenderSettings : public NodeTextSettings {
public:
    static constexpr int32_t kNormal = 0;
    static constexpr int32_t kAdvanced = 1;
    static constexpr int32_t kAntiAliasUnset = 3;
    static constexpr int32_t kFitNone = 0;
    static constexpr int32_t kFitPixel = 1;
    static constexpr int32_t kFitSubpixel = 2;
    static constexpr int32_t kFitUnset = 7;
    // The renderer's default grid fit value that means pixel.
    static constexpr int32_t kDefaultFitPixel = 999;

    ~TextRenderSettings() override = default;

    // The record of settings data (null or empty: normal anti-aliasing,
    // grid fit unset). A value whose bytes lie past the end reads 0.
    static TextRenderSettings fromData(const uint8_t* data, int32_t length, int32_t stamp);
    // The node's record, built on first use (text lines of the text engine
    // take unset values and read no data); null without a node.
    static TextRenderSettings* of(SObject* node);
    // Rebuilds the node's record when its character's settings stamp
    // differs from the record's.
    static TextRenderSettings* refresh(SObject* node);

    // The effective types: the content file's override, the record's own
    // value, else advanced above content version 7.
    int32_t effectiveAntiAliasType() const;
    // The record's value, else the default (999 is pixel).
    int32_t effectiveGridFitType(int32_t defaultGridFit) const;

    // Script setters (ranges clamped).
    void setThickness(float v);
    void setSharpness(float v);

    int32_t antiAliasType = kAntiAliasUnset;
    int32_t gridFitType = kFitUnset;
    float thickness = 0;
    float sharpness = 0;
    SObject* node = nullptr;
    int32_t stamp = 0;
    int32_t reserved = 0;
};

} // namespace player
