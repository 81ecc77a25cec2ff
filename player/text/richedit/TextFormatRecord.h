// The script-side text format: each character and paragraph property with
// a present bit (an absent property leaves the text's own value alone),
// its conversion to and from the engine's character and paragraph formats,
// and reading and applying it over a range of a field or its defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::richtext {

class ECharFormat;
class EParaFormat;
class RichEdit;

struct TextFormatRecord {
    enum Bit : uint32_t {
        kFont = 0x1,
        kSize = 0x2,
        kColor = 0x4,
        kBold = 0x8,
        kItalic = 0x10,
        kUnderline = 0x20,
        kUrl = 0x40,
        kTarget = 0x80,
        kAlign = 0x100,
        kLeftMargin = 0x200,
        kRightMargin = 0x400,
        kIndent = 0x800,
        kLeading = 0x1000,
        kBlockIndent = 0x2000,
        kTabStops = 0x4000,
        kBullet = 0x8000,
        kKerning = 0x20000,
        kLetterSpacing = 0x40000,
    };
    // The properties a character format carries, and a paragraph format.
    static constexpr uint32_t kCharBits = 0x600FF;
    static constexpr uint32_t kParaBits = 0xFF00;
    enum Display : int32_t { kBlock = 0, kInline = 1, kNone = 2, kDisplayUnset = 3 };
    static constexpr size_t kMaxFontUnits = 64;
    // Sizes above this many twips (other than the largest) become the
    // largest for content of version 12 and below.
    static constexpr int32_t kSizeCapFrom = 2536;
    static constexpr int32_t kLargestSize = 2540;

    bool has(uint32_t bit) const { return (present & bit) != 0; }
    void mark(uint32_t bit) { present |= bit; }
    void unmark(uint32_t bit) { present &= ~bit; }

    // The name cut before the first control character, '"', '<', '>',
    // backslash or DEL, and after 64 units.
    static std::u16string cutFontName(const std::u16string& name);
    // "left" 0, "right" 1, "center" 2, "justify" 3, exactly; -1 otherwise.
    static int32_t alignOfName(const std::u16string& name);
    static const char* nameOfAlign(int32_t align);

    // The present character properties written into format; sizes and
    // spacing in twips. capSizes applies the size limit of old content.
    void toCharFormat(ECharFormat& format, int32_t version, bool capSizes) const;
    void toParaFormat(EParaFormat& format) const;
    // Every character (paragraph) property taken from format, present.
    void fromCharFormat(const ECharFormat& format, int32_t version);
    void fromParaFormat(const EParaFormat& format);

    // The formats of [begin, end) (clamped): a property is present when
    // every character agrees on it.
    void readRange(const RichEdit& field, int32_t begin, int32_t end);
    // The present properties given to [begin, end) (clamped); the changed
    // lines are laid out again.
    void applyToRange(RichEdit& field, int32_t begin, int32_t end, bool capSizes) const;
    void readDefault(const RichEdit& field);
    void applyAsDefault(RichEdit& field, bool capSizes) const;

    std::vector<int32_t> tabStops;
    // UTF-8.
    std::string font;
    std::string url;
    std::string target;
    int32_t size = 0;
    int32_t color = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    int32_t align = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t blockIndent = 0;
    int32_t leading = 0;
    uint8_t bullet = 0;
    uint32_t present = 0;
    int32_t display = kDisplayUnset;
    uint8_t kerning = 0;
    double letterSpacing = 0;

private:
    void mergeChar(const ECharFormat& format, int32_t version, uint32_t& mixed);
    void mergePara(const EParaFormat& format, uint32_t& mixed);
};

} // namespace player::richtext
