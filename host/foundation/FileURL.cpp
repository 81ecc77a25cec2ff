#include "host/foundation/FileURL.h"

#include "host/foundation/UrlSyntax.h"

#include <cstdint>
#include <cstring>

namespace hostfoundation {

namespace {

bool isAlphaNumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUtf8(const std::string& s) {
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        if (n == 4 || i + n >= s.size()) return false;
        uint32_t cp = n == 0 ? c : c & (0x3Fu >> n);
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

void appendPercentEscaped(std::string* out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out->push_back('%');
    out->push_back(digits[c >> 4]);
    out->push_back(digits[c & 15]);
}

std::string addPercentEscapes(const std::string& text, const char* alsoEscape) {
    static const char legal[] = "-_.!~*'()/;?:@&=+$,#";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool keep = c != 0 && (isAlphaNumeric(c) || std::strchr(legal, c)) && !std::strchr(alsoEscape, c);
        if (keep)
            out.push_back(char(c));
        else
            appendPercentEscaped(&out, c);
    }
    return out;
}

std::string escapeFileSystemPath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c != 0 && (isAlphaNumeric(c) || std::strchr("-_.~/", c)))
            out.push_back(char(c));
        else
            appendPercentEscaped(&out, c);
    }
    return out;
}

bool replacePercentEscapes(const std::string& text, std::string* out) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        if (text[i] == '%' && i + 2 < text.size() && (hi = hexValue(text[i + 1])) >= 0 &&
            (lo = hexValue(text[i + 2])) >= 0) {
            bytes.push_back(char(hi * 16 + lo));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    if (!isUtf8(bytes)) return false;
    *out = std::move(bytes);
    return true;
}

bool urlPath(const std::string& text, std::string* out) {
    return replacePercentEscapes(std::string(parseUrlSyntax(text).path), out);
}

} // namespace hostfoundation
