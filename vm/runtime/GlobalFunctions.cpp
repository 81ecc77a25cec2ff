#include "vm/runtime/GlobalFunctions.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "vm/core/NumberUtils.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/UnicodeUtils.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

bool inUnreserved(uint32_t u) {
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
    switch (u) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
        return true;
    }
    return false;
}

bool inReserved(uint32_t u) {
    switch (u) {
    case ';':
    case '/':
    case '?':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
    case '#':
        return true;
    }
    return false;
}

bool inEscapeSafe(uint32_t u) {
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
    switch (u) {
    case '@':
    case '*':
    case '_':
    case '+':
    case '-':
    case '.':
    case '/':
        return true;
    }
    return false;
}

int32_t hexValue(uint32_t u) {
    if (u >= '0' && u <= '9') return int32_t(u - '0');
    if (u >= 'A' && u <= 'F') return int32_t(u - 'A' + 10);
    if (u >= 'a' && u <= 'f') return int32_t(u - 'a' + 10);
    return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The text a null String argument stands for.
String* argumentText(StringCore* core, String* s) {
    return s ? s : String::fromLatin1(core, "null", 4, String::k8, true);
}

// The two hex digits at s[at], s[at + 1] as a byte, or -1.
int32_t hexByteAt(const String* s, int32_t at) {
    int32_t hi = hexValue(s->codeUnitAt(at));
    int32_t lo = hexValue(s->codeUnitAt(at + 1));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

String* asciiString(StringCore* core, const std::vector<char>& text) {
    return String::fromLatin1(core, text.data(), int32_t(text.size()), String::k8, false);
}

template <typename Units>
double parseIntOf(Units units, int32_t radix) {
    return NumberUtils::parseIntegral(units, radix, false);
}

} // namespace

String* GlobalFunctions::decodeUriText(StringCore* core, String* s, bool component, bool currentForms) {
    s = argumentText(core, s);
    const int32_t length = s->length();
    std::vector<char16_t> out;
    out.reserve(size_t(length) + 1);
    for (int32_t k = 0; k < length; ++k) {
        char16_t c = s->codeUnitAt(k);
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        const int32_t start = k;
        if (k + 2 >= length) return nullptr;
        int32_t b = hexByteAt(s, k + 1);
        if (b < 0) return nullptr;
        k += 2;
        uint32_t codePoint;
        if (b < 0x80) {
            codePoint = uint32_t(b);
        } else {
            if (!(b & 0x40)) return nullptr; // a continuation byte cannot start a sequence
            int32_t n = 0;
            while (n < 8 && (b & (0x80 >> n))) ++n;
            if (n > 4) return nullptr;
            if (start + 3 * n - 1 >= length) return nullptr;
            uint8_t bytes[4] = {uint8_t(b)};
            for (int32_t j = 1; j < n; ++j) {
                int32_t at = start + 3 * j;
                if (s->codeUnitAt(at) != '%') return nullptr;
                int32_t next = hexByteAt(s, at + 1);
                if (next < 0 || (next & 0xC0) != 0x80) return nullptr;
                bytes[j] = uint8_t(next);
            }
            if (utf8DecodeOne(bytes, n, &codePoint, currentForms) != n) return nullptr;
            k = start + 3 * n - 1;
        }
        if (codePoint < 0x10000) {
            if (!component && codePoint < 128 && inReserved(codePoint)) {
                for (int32_t i = start; i <= k; ++i) out.push_back(s->codeUnitAt(i));
            } else {
                out.push_back(char16_t(codePoint));
            }
        } else if (codePoint > 0x10FFFF) {
            return nullptr;
        } else {
            out.push_back(char16_t(0xD800 + ((codePoint - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + (codePoint & 0x3FF)));
        }
    }
    return String::fromUTF16(core, out.data(), int32_t(out.size()), String::kAuto, false, false);
}

String* GlobalFunctions::encodeUriText(StringCore* core, String* s, bool component, bool currentForms) {
    s = argumentText(core, s);
    const int32_t length = s->length();
    std::vector<char> out;
    out.reserve(size_t(length) * 3);
    for (int32_t k = 0; k < length; ++k) {
        uint32_t u = s->codeUnitAt(k);
        if (u < 128 && (inUnreserved(u) || (!component && inReserved(u)))) {
            out.push_back(char(u));
            continue;
        }
        uint32_t codePoint = u;
        if (u >= 0xDC00 && u <= 0xDFFF) return nullptr;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The unit after the last is the terminating zero, which is no low surrogate.
            uint32_t next = k + 1 < length ? s->codeUnitAt(k + 1) : 0;
            if (next < 0xDC00 || next > 0xDFFF) return nullptr;
            ++k;
            codePoint = currentForms ? (u - 0xD800) * 0x400 + (next - 0xDC00) + 0x10000
                                     : (next << 16) + u * 0x400 + 0x20A00000u;
        }
        uint8_t bytes[6];
        int32_t n = utf8EncodeOne(codePoint, bytes);
        if (n == 0) return nullptr;
        for (int32_t i = 0; i < n; ++i) {
            out.push_back('%');
            out.push_back(kHexDigits[bytes[i] >> 4]);
            out.push_back(kHexDigits[bytes[i] & 15]);
        }
    }
    return asciiString(core, out);
}

namespace {

// URIError 1052 naming the script function when the coding failed.
String* checkedCoding(Toplevel* toplevel, String* result, const char* functionName) {
    if (!result)
        toplevel->raiseOfClassIndex(Toplevel::kClassURIError, kInvalidUriError,
                                    toplevel->core()->stringFromStaticLatin1(functionName));
    return result;
}

} // namespace

String* GlobalFunctions::decodeURI(Toplevel* toplevel, StringCore* core, String* s, bool currentForms) {
    return checkedCoding(toplevel, decodeUriText(core, s, false, currentForms), "decodeURI");
}

String* GlobalFunctions::decodeURIComponent(Toplevel* toplevel, StringCore* core, String* s,
                                            bool currentForms) {
    return checkedCoding(toplevel, decodeUriText(core, s, true, currentForms), "decodeURIComponent");
}

String* GlobalFunctions::encodeURI(Toplevel* toplevel, StringCore* core, String* s, bool currentForms) {
    return checkedCoding(toplevel, encodeUriText(core, s, false, currentForms), "encodeURI");
}

String* GlobalFunctions::encodeURIComponent(Toplevel* toplevel, StringCore* core, String* s,
                                            bool currentForms) {
    return checkedCoding(toplevel, encodeUriText(core, s, true, currentForms), "encodeURIComponent");
}

String* GlobalFunctions::escape(StringCore* core, String* s) {
    s = argumentText(core, s);
    std::vector<char> out;
    out.reserve(size_t(s->length()) * 3);
    for (int32_t k = 0; k < s->length(); ++k) {
        uint32_t u = s->codeUnitAt(k);
        if (u < 128 && inEscapeSafe(u)) {
            out.push_back(char(u));
            continue;
        }
        out.push_back('%');
        if (u > 255) {
            out.push_back('u');
            out.push_back(kHexDigits[(u >> 12) & 15]);
            out.push_back(kHexDigits[(u >> 8) & 15]);
        }
        out.push_back(kHexDigits[(u >> 4) & 15]);
        out.push_back(kHexDigits[u & 15]);
    }
    return asciiString(core, out);
}

String* GlobalFunctions::unescape(StringCore* core, String* s) {
    s = argumentText(core, s);
    const int32_t length = s->length();
    std::vector<char16_t> out;
    out.reserve(size_t(length));
    int32_t i = 0;
    while (i < length) {
        char16_t c = s->codeUnitAt(i);
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        int32_t first, digits;
        if (i + 6 <= length && s->codeUnitAt(i + 1) == 'u') {
            first = i + 2, digits = 4;
        } else {
            first = i + 1, digits = 2;
            if (i + 3 > length) {
                out.push_back('%');
                ++i;
                continue;
            }
        }
        uint32_t value = 0;
        bool valid = true;
        for (int32_t d = 0; d < digits && valid; ++d) {
            int32_t h = hexValue(s->codeUnitAt(first + d));
            valid = h >= 0;
            value = value * 16 + uint32_t(h);
        }
        if (valid) {
            out.push_back(char16_t(value));
            i = first + digits;
        } else {
            out.push_back('%');
            ++i;
        }
    }
    return String::fromUTF16(core, out.data(), int32_t(out.size()), String::kAuto, false, false);
}

String* GlobalFunctions::escapeBytes(StringCore* core, String* s) {
    s = argumentText(core, s);
    std::vector<char16_t> units(size_t(s->length()));
    for (int32_t k = 0; k < s->length(); ++k) units[size_t(k)] = s->codeUnitAt(k);
    // A high surrogate at the end is as unpaired as any other: U+FFFD.
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.back() = 0xFFFD;
    int32_t byteCount = utf16ToUtf8(units.data(), int32_t(units.size()), nullptr, 0);
    std::vector<uint8_t> bytes(size_t(byteCount > 0 ? byteCount : 0));
    if (byteCount > 0) utf16ToUtf8(units.data(), int32_t(units.size()), bytes.data(), byteCount);
    std::vector<char> out;
    out.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        if (b < 128 && inEscapeSafe(b)) {
            out.push_back(char(b));
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[b >> 4]);
            out.push_back(kHexDigits[b & 15]);
        }
    }
    return asciiString(core, out);
}

double GlobalFunctions::parseInt(String* s, int32_t radix) {
    if (!s) return parseIntOf(std::string_view("null"), radix);
    if (s->is8Bit())
        return parseIntOf(std::string_view(reinterpret_cast<const char*>(s->text8()), size_t(s->length())),
                          radix);
    return parseIntOf(std::u16string_view(s->text16(), size_t(s->length())), radix);
}

double GlobalFunctions::parseFloat(String* s) {
    double result;
    bool found;
    if (!s) {
        found = NumberUtils::stringToDouble(std::string_view("null"), &result, false);
    } else if (s->is8Bit()) {
        found = NumberUtils::stringToDouble(
            std::string_view(reinterpret_cast<const char*>(s->text8()), size_t(s->length())), &result, false);
    } else {
        found = NumberUtils::stringToDouble(std::u16string_view(s->text16(), size_t(s->length())), &result,
                                            false);
    }
    return found ? result : std::nan("");
}

bool GlobalFunctions::compatibilityFix(int32_t n, uint32_t switchBits) {
    for (int i = 0; i < 3; ++i)
        if (n == kFixNumbers[i]) return (switchBits >> kFixSwitches[i]) & 1;
    return false;
}

} // namespace qvmplus
