// The properties a device stage text keeps on its side of the control: the
// flags, codes and colours as script set them (colours with alpha in the
// top byte), read back by the getters.
#pragma once

#include <cstdint>
#include <string>

namespace qvmplus {

struct StageTextCache {
    static constexpr uint32_t kAutoCorrect = 1u << 2;
    static constexpr uint32_t kBorder = 1u << 3;
    static constexpr uint32_t kBackground = 1u << 4;
    static constexpr uint32_t kBold = 1u << 5;
    static constexpr uint32_t kItalic = 1u << 6;
    static constexpr uint32_t kVisible = 1u << 7;

    // The visible flag starts set for code above compatibility level 4.
    explicit StageTextCache(int compatibilityLevel) : flags(compatibilityLevel > 4 ? kVisible : 0) {}

    bool flag(uint32_t bit) const { return (flags & bit) != 0; }
    void setFlag(uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

    uint32_t flags;
    int32_t maxChars = 0;
    int32_t softKeyboardType = 0;
    int32_t autoCapitalize = 0;
    int32_t returnKeyLabel = 0;
    uint32_t backgroundColor = 0xFFFFFFFF;
    uint32_t borderColor = 0xFF000000;
    uint32_t textColor = 0xFF000000;
    uint8_t textAlign = 4;
    // Null (has... false) until set.
    bool hasFontFamily = false, hasLocale = false;
    std::string fontFamily, locale;
    int32_t fontSize = 0;
};

} // namespace qvmplus
