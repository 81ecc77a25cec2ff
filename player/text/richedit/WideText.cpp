#include "player/text/richedit/WideText.h"

#include "player/foundation/TextEncodings.h"

namespace player::richtext {

WideText::WideText(const std::u16string& text) : length(int32_t(text.size())) {
    if (text.empty()) return;
    units.assign(text.begin(), text.end());
    units.push_back(0);
}

WideText WideText::fromUtf8(const char* bytes, int32_t n) {
    if (!bytes || n <= 0) return WideText();
    const int count = utf8ToUtf16(bytes, n, nullptr, 0);
    if (count <= 0) return WideText();
    std::u16string units(size_t(count), u'\0');
    const int written = utf8ToUtf16(bytes, n, units.data(), count);
    units.resize(size_t(written > 0 ? written : 0));
    return WideText(units);
}

std::u16string WideText::toString() const {
    if (units.empty()) return std::u16string();
    return std::u16string(units.data(), size_t(length));
}

int32_t wideLength(const char16_t* text) {
    int32_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

std::u16string doubleByteToCodes(const std::string& bytes, const LeadByteTest& isLead) {
    std::u16string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        if (isLead && isLead(b)) {
            if (i + 1 >= bytes.size()) break;
            out.push_back(char16_t(b << 8 | uint8_t(bytes[++i])));
        } else {
            out.push_back(char16_t(b));
        }
    }
    return out;
}

std::string codesToDoubleByte(const std::u16string& codes) {
    std::string out;
    for (char16_t c : codes) {
        if (c >= 256) out.push_back(char(c >> 8));
        out.push_back(char(c & 0xFF));
    }
    return out;
}

} // namespace player::richtext
