// Advanced anti-aliasing tables: per font name and style, the distance
// cutoffs a glyph is rendered with at each tuned pixel size, for dark and
// for light text. The renderer keeps a set filled with the built-in tables;
// each content file keeps a set that script fills.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/render/soft/glyph/GlyphEntry.h"

namespace player {

class SObject;
class TextRenderSettings;

// One tuned size of a table. Its seven words are the settings record a
// glyph run keeps per distinct entry (GlyphSettings).
struct CsmEntry {
    float fontSize = 16.0f;
    int32_t colorType = 0; // 0 dark text, 1 light text
    float insideCutoff = 0.5f;
    float outsideCutoff = -0.56f;
    float weight = 1.0f;
    float adjustedInside = 0.0f;
    float adjustedOutside = 0.0f;

    // The entry used wherever no table gives one.
    static CsmEntry defaultEntry() { return CsmEntry{}; }

    // This entry from the bracketing entries (lower preferred; either may be
    // null but not both) at size pixels, with the text's sharpness and
    // thickness applied to the adjusted cutoffs.
    void derive(float sharpness, float thickness, float size, const CsmEntry* lower, const CsmEntry* upper);

    GlyphSettings settings() const;
    static CsmEntry fromSettings(const GlyphSettings& s);
};

class CsmTableSet;

class CsmFontTable {
public:
    CsmFontTable(std::string fontName, int32_t fontStyle) : name(std::move(fontName)), style(fontStyle) {}
    virtual ~CsmFontTable() = default;

    // The entries of colorType that bracket size: lower the largest at most
    // size (the last of equal sizes), upper the smallest above it (the
    // first of equal sizes).
    void bracket(float size, int32_t colorType, const CsmEntry*& lower, const CsmEntry*& upper) const;
    // The brackets for a glyph of a text node: with a node whose content
    // file overrides the anti-alias type, only the renderer's own table of
    // this name and style is consulted; otherwise this table, then (for a
    // node) the renderer's own table when this one brackets nothing.
    void bracketForText(const CsmTableSet* rendererSet, bool hasNode, bool contentOverrides, float size,
                        int32_t colorType, const CsmEntry*& lower, const CsmEntry*& upper) const;

    void clear() {
        entries.clear();
        ++generation;
    }
    void add(const CsmEntry& e) {
        entries.push_back(e);
        ++generation;
    }

    std::string name; // compared byte for byte
    std::vector<CsmEntry> entries;
    int32_t style; // 0 regular, 1 bold, 2 italic, 3 bold italic
    // Counts the changes of the entries (for those that keep what they
    // derived from them).
    uint32_t generation = 0;
};

class CsmTableSet {
public:
    virtual ~CsmTableSet() = default;

    // The first table of name and style; else, for a style other than 0,
    // the last table of that name with style 3; else null.
    CsmFontTable* find(const std::string& name, int32_t style) const;
    // The table of name and style (found as find does, its entries
    // emptied), or a new one appended.
    CsmFontTable* reset(const std::string& name, int32_t style);
    // Fills an empty set with the built-in tables; nothing otherwise.
    void addBuiltInTables();

    size_t size() const { return tables_.size(); }
    CsmFontTable* at(size_t i) const { return tables_[i].get(); }

private:
    std::vector<std::unique_ptr<CsmFontTable>> tables_;
};

// Light (1) when 30 R + 59 G + 11 B of the ARGB colour exceeds 20,000.
int32_t csmColorType(uint32_t argb);

} // namespace player
