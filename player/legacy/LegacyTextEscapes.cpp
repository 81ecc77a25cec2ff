#include "player/legacy/LegacyTextEscapes.h"

#include "escapes/XmlEscapes.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/TextEncodings.h"

namespace player {

namespace {

int32_t escapeHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string escapeUrlBytes(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const uint8_t c = uint8_t(ch);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out.push_back(ch);
            continue;
        }
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

size_t unescapeStep(const std::string& text, size_t at, std::string& out) {
    const char c = text[at];
    if (c == '+') {
        out.push_back(' ');
        return at + 1;
    }
    if (c == '%') {
        const int32_t high = at + 1 < text.size() ? escapeHexValue(text[at + 1]) : -1;
        const int32_t low = at + 2 < text.size() ? escapeHexValue(text[at + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out.push_back(char(high * 16 + low));
            return at + 3;
        }
    }
    out.push_back(c);
    return at + 1;
}

void appendEscapedXMLText(std::u16string& out, const char16_t* text, int32_t length) {
    if (length > 0) escapes::appendXmlEscaped(out, escapes::XmlEscapeKind::kSpecial, text, size_t(length));
}

std::u16string escapeXMLText(const char16_t* text, int32_t length) {
    std::u16string out;
    // Room for a few references before the first regrowth.
    out.reserve(length > 0 ? size_t(length) + size_t(length) / 2 : 0);
    appendEscapedXMLText(out, text, length);
    return out;
}

std::string codePageTextAsUtf8(const std::string& text) {
    char* converted = codePageToUtf8(text.c_str(), kEncodingNativeCodePage, 0);
    std::string out = converted ? converted : "";
    HXgc::systemFree(converted);
    return out;
}

} // namespace player
