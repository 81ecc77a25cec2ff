// Text buffers handed between script, the keyboard and a text field: UTF-16
// code units with a NUL after the last; and the double-byte form of text
// of old content (bytes of the system code page joined into 16-bit codes).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace player::richtext {

struct WideText {
    WideText() = default;
    explicit WideText(const std::u16string& text);
    // From UTF-8 bytes; an empty result holds no array.
    static WideText fromUtf8(const char* bytes, int32_t length);
    // The text; an absent array reads as the empty text.
    std::u16string toString() const;
    bool empty() const { return length == 0; }

    int32_t length = 0;
    // length code units and a NUL; empty when there is no text.
    std::vector<char16_t> units;
};

// Length of a NUL-terminated 16-bit text.
int32_t wideLength(const char16_t* text);

// Whether byte leads a two-byte character of the system code page.
using LeadByteTest = std::function<bool(uint8_t byte)>;
// Bytes to 16-bit codes: a lead byte joined with the next as lead * 256 +
// trail, any other byte alone; a lead byte at the very end is dropped.
std::u16string doubleByteToCodes(const std::string& bytes, const LeadByteTest& isLead);
// Codes back to bytes: 256 and above as high byte then low byte.
std::string codesToDoubleByte(const std::u16string& codes);

} // namespace player::richtext
