// UTF-8 of the text floors' UTF-16 units: a surrogate pair as its code
// point, every other unit (a lone surrogate too) encoded as it is.
#pragma once

#include <cstdint>
#include <string>

namespace player {

inline void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The code point at units[i], joining a surrogate pair (i then points at its
// low half).
template <typename Unit>
inline uint32_t codePointAt(const Unit* units, size_t count, size_t& i) {
    uint32_t c = uint32_t(units[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && uint32_t(units[i + 1]) >= 0xDC00 &&
        uint32_t(units[i + 1]) < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(units[++i]) - 0xDC00);
    return c;
}

inline std::string utf8Of(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) appendUtf8(out, codePointAt(text.data(), text.size(), i));
    return out;
}

} // namespace player
