#include "player/core/UrlEncoded.h"

#include <cstdint>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/VantelString.h"

namespace player {

namespace {

int utf8LeadLength(uint8_t c) {
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    if (c < 0xFC) return 5;
    return 6;
}

bool isSpecialDecodedByte(uint8_t v) {
    return v == '%' || v == '&' || v == '+' || v == '=';
}

// What an invalid escape at p (p[0] is '%', not the end) consumes.
const char* skipInvalidEscape(const char* p) {
    uint8_t ignored = 0;
    if (!p[1]) return p + 1;
    if (!p[2]) return isHexDigit(uint8_t(p[1])) ? p + 2 : p + 1; // h + 1: the text ends after the first
    const int h = parseHexByte(uint8_t(p[1]), uint8_t(p[2]), &ignored);
    return p + h + 2;
}

// A valid escape at p: its value; false for an invalid one.
bool validEscapeAt(const char* p, uint8_t* value) {
    return p[0] == '%' && p[1] && p[2] && parseHexByte(uint8_t(p[1]), uint8_t(p[2]), value) == 2;
}

} // namespace

const char* decodeUrlEncodedChar(const char* text, VantelString& out, int contentVersion, bool useCodepage,
                                 bool keepEscapedNul, bool keepSpecials, bool codepageRuns) {
    const uint8_t c = uint8_t(*text);
    if (!c) return text;
    const int lead = utf8LeadLength(c);
    if (contentVersion >= contentversion::kUnicodeText && !useCodepage && lead > 1) {
        int n = 0;
        while (n < lead && text[n]) ++n;
        out.appendRange(text, n);
        return text + n;
    }
    if (c == '+') {
        out.appendChar(keepSpecials ? '+' : ' ');
        return text + 1;
    }
    if (c != '%') {
        out.appendChar(c);
        return text + 1;
    }
    if (!text[1]) return text + 1;
    uint8_t v = 0;
    if (!validEscapeAt(text, &v)) return skipInvalidEscape(text);
    const char* p = text + 3;
    if (v == 0 && (contentVersion >= contentversion::kUrlEncodedNul || keepEscapedNul)) {
        out.appendRange(text, 3);
        return p;
    }
    if (keepSpecials && isSpecialDecodedByte(v)) {
        out.appendRange(text, 3);
        return p;
    }
    if (codepageRuns) {
        std::string run(1, char(v));
        while (*p == '%') {
            uint8_t next = 0;
            if (!validEscapeAt(p, &next)) return p[1] ? skipInvalidEscape(p) : p + 1;
            run.push_back(char(next));
            p += 3;
        }
        // A NUL byte ends the run's text, as it ends a decoded value.
        char* utf8 = convertToUtf8(run.c_str(), kEncodingNativeCodePage, 0);
        if (utf8) {
            out.append(utf8);
            HXgc::systemFree(utf8);
        }
        return p;
    }
    out.appendChar(v);
    return p;
}

std::string decodeUrlEncodedText(std::string_view text, int contentVersion, bool keepEscapedNul) {
    const std::string copy(text);
    VantelString out = VantelString::withCapacity(int(copy.size()) + 1);
    const char* p = copy.c_str();
    while (*p) p = decodeUrlEncodedChar(p, out, contentVersion, false, keepEscapedNul, false, false);
    return std::string(out.text() ? out.text() : "", size_t(out.length()));
}

} // namespace player
