#include "player/text/device/EParaFormat.h"

#include <algorithm>
#include <cstdint>

namespace player::richtext {

void EParaFormat::reset() {
    tabStops.clear();
    align = kLeft;
    leftFloat.assign(1, 0);
    rightFloat.assign(1, 0);
    leftMargin = rightMargin = indent = leading = blockIndent = 0;
    bullet = false;
}

void EParaFormat::copy(const EParaFormat& other) {
    align = other.align;
    leftMargin = other.leftMargin;
    rightMargin = other.rightMargin;
    indent = other.indent;
    blockIndent = other.blockIndent;
    bullet = other.bullet;
    leading = other.leading;
    leftFloat = other.leftFloat;
    rightFloat = other.rightFloat;
    tabStops = other.tabStops;
}

bool EParaFormat::equals(const EParaFormat& other) const {
    return leftFloat == other.leftFloat && rightFloat == other.rightFloat && leftMargin == other.leftMargin &&
           rightMargin == other.rightMargin && align == other.align && indent == other.indent &&
           blockIndent == other.blockIndent && bullet == other.bullet && tabStops == other.tabStops &&
           leading == other.leading;
}

void EParaFormat::resizeFloats(uint32_t n) {
    leftFloat.assign(n, 0);
    rightFloat.assign(n, 0);
}

void EParaFormat::growFloats(uint32_t index) {
    const uint32_t count = floatCount();
    if (index < count) return;
    const uint64_t grown = uint64_t(count) + std::max<uint64_t>(10, uint64_t(index) - count + 10);
    leftFloat.resize(size_t(grown), 0);
    rightFloat.resize(size_t(grown), 0);
}

bool EParaFormat::hasNoBlockAttributes() const {
    auto zero = [](uint16_t v) { return v == 0; };
    return std::all_of(leftFloat.begin(), leftFloat.end(), zero) &&
           std::all_of(rightFloat.begin(), rightFloat.end(), zero) && leftMargin == 0 && rightMargin == 0 &&
           indent == 0 && leading == 0 && blockIndent == 0 && tabStops.empty();
}

void EParaFormat::setTabStops(const int32_t* values, int32_t count) {
    if (!values || count <= 0) {
        tabStops.clear();
        return;
    }
    tabStops.assign(values, values + count);
}

void EParaFormat::parseTabStops(const std::string& text) {
    tabStops.clear();
    if (text.empty()) return;
    // Each field accumulates in 64 bits and saturates at the largest stop,
    // so a long run of digits gives the largest position, not a wrapped one.
    int64_t value = 0;
    for (char ch : text) {
        if (ch == ',') {
            tabStops.push_back(int32_t(value));
            value = 0;
        } else if (ch >= '0' && ch <= '9') {
            value = std::min<int64_t>(value * 10 + (ch - '0'), INT32_MAX);
        }
    }
    tabStops.push_back(int32_t(value));
}

void EParaFormat::formatTabStops(std::string& out) const {
    for (size_t i = 0; i < tabStops.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(tabStops[i]);
    }
}

void pushFormatState(FormatState** top, const char* tagName, const ECharFormat& charFormat,
                     const EParaFormat& paraFormat) {
    auto* entry = new FormatState;
    entry->previous = *top;
    if (tagName) entry->tagName = std::make_unique<std::string>(tagName);
    entry->charFormat.assign(charFormat);
    entry->paraFormat.copy(paraFormat);
    *top = entry;
}

bool popFormatState(FormatState** top) {
    FormatState* entry = *top;
    if (!entry) return false;
    *top = entry->previous;
    delete entry;
    return true;
}

} // namespace player::richtext
