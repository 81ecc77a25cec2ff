// The paragraph format of a text field (alignment, margins, indents,
// leading, bullet, tab stops and the per-line margins that embedded images
// force) and the entries of the HTML reader's format stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/text/device/ECharFormat.h"

namespace player::richtext {

class EParaFormat {
public:
    enum Align : int32_t { kLeft = 0, kRight = 1, kCenter = 2, kJustify = 3 };

    EParaFormat() { reset(); }
    EParaFormat(const EParaFormat& other) { copy(other); }
    EParaFormat& operator=(const EParaFormat& other) {
        if (this != &other) copy(other);
        return *this;
    }

    // All numbers 0, no bullet, no tab stops, one float entry of 0 a side.
    void reset();
    // Everything but the spare text.
    void copy(const EParaFormat& other);
    bool equals(const EParaFormat& other) const;
    // Reallocates both float arrays to n entries when the count differs;
    // both are zero-filled in every case.
    void resizeFloats(uint32_t n);
    // Grows both float arrays so that index fits, by max(10, index -
    // floatCount + 10) entries; old entries stay, new ones are 0.
    void growFloats(uint32_t index);
    // No floats, margins, indents, leading or tab stops (alignment and
    // bullet are not block attributes).
    bool hasNoBlockAttributes() const;

    // A null list or a count <= 0 gives no tab stops.
    void setTabStops(const int32_t* values, int32_t count);
    void copyTabStops(const EParaFormat& other) { tabStops = other.tabStops; }
    bool tabStopsEqual(const EParaFormat& other) const { return tabStops == other.tabStops; }
    // One stop per comma-separated field, each the decimal digits of its
    // field (other characters ignored); the empty text gives none.
    void parseTabStops(const std::string& text);
    // Appends the stops in decimal separated by ",".
    void formatTabStops(std::string& out) const;
    int32_t tabStopCount() const { return int32_t(tabStops.size()); }
    uint32_t floatCount() const { return uint32_t(leftFloat.size()); }

    std::vector<int32_t> tabStops;
    int32_t align = kLeft;
    // Per line index: the margin (twips) that a left or right embedded
    // image forces on the line; 0 for none.
    std::vector<uint16_t> leftFloat;
    std::vector<uint16_t> rightFloat;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t leading = 0;
    int32_t blockIndent = 0;
    bool bullet = false;
};

// One entry of the HTML reader's format stack: the tag that pushed it and
// the formats in force before it.
struct FormatState {
    FormatState* previous = nullptr;
    std::unique_ptr<std::string> tagName;
    ECharFormat charFormat;
    EParaFormat paraFormat;
    int32_t display = 0;
};

// Pushes a copy of both formats under tagName (null for none) onto *top.
void pushFormatState(FormatState** top, const char* tagName, const ECharFormat& charFormat,
                     const EParaFormat& paraFormat);
// Removes and deletes the top entry; false on an empty stack.
bool popFormatState(FormatState** top);

} // namespace player::richtext
