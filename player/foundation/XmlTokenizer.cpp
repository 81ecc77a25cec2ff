#include "player/foundation/XmlTokenizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"

namespace player {

const XmlEntity kXmlStandardEntities[] = {
    {'&', "amp"}, {'"', "quot"}, {'\'', "apos"}, {'<', "lt"}, {'>', "gt"}, {char(0xA0), "nbsp"}, {0, nullptr},
};

int32_t xmlEntityExact(const XmlEntity* table, const char16_t* name, size_t length) {
    for (const XmlEntity* e = table; e && e->replacement; ++e) {
        if (std::strlen(e->name) != length) continue;
        size_t i = 0;
        while (i < length && name[i] == char16_t(uint8_t(e->name[i]))) ++i;
        if (i == length) return uint8_t(e->replacement);
    }
    return -1;
}

namespace {

void* systemTokenAlloc(size_t size) {
    return HXgc::systemMalloc(size, HXgc::kSystemCanFail);
}

XmlAllocFunction tokenAllocator = &systemTokenAlloc;

} // namespace

void setXmlTokenAllocator(XmlAllocFunction allocate) {
    tokenAllocator = allocate ? allocate : &systemTokenAlloc;
}

void* xmlTokenAlloc(size_t size) {
    return tokenAllocator(size);
}

namespace {

bool isXmlWhite(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// A NUL-terminated copy of [from, from + n) on the system heap, or null.
char* copyRange(const char* from, size_t n) {
    char* out = static_cast<char*>(xmlTokenAlloc(n + 1));
    if (!out) return nullptr;
    std::memcpy(out, from, n);
    out[n] = 0;
    return out;
}

// Stores [from, from + n) as the token's text, inline when it fits.
bool setTokenText(XmlToken* token, const char* from, size_t n) {
    if (n < size_t(XmlToken::kInlineBytes)) {
        std::memcpy(token->inlineText, from, n);
        token->inlineText[n] = 0;
        token->text = token->inlineText;
        return true;
    }
    token->text = copyRange(from, n);
    return token->text != nullptr;
}

void condense(char* text) {
    char* out = text;
    for (const char* in = text; *in;) {
        if (isXmlWhite(*in)) {
            *out++ = ' ';
            while (isXmlWhite(*in)) ++in;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
}

} // namespace

bool parseXmlCharReference(const char* body, const char* end, long* value) {
    // body points behind '#'. A value past the last code point stops
    // growing, so that no run of digits wraps round to a small value.
    const char* p = body;
    long v = 0;
    bool any = false;
    if (p < end && (*p == 'x' || *p == 'X')) {
        ++p;
        for (; p < end && hexDigitValue(uint8_t(*p)) >= 0; ++p) {
            v = std::min((v << 4) | hexDigitValue(uint8_t(*p)), kXmlReferenceBeyondRange);
            any = true;
        }
    } else {
        while (p < end && isXmlWhite(*p)) ++p;
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            v = std::min(v * 10 + (*p - '0'), kXmlReferenceBeyondRange);
            any = true;
        }
        if (negative) v = -v;
    }
    if (any) *value = v;
    return any;
}

uint32_t xmlReferenceCodePoint(long value) {
    return value > 0 && value < kXmlReferenceBeyondRange ? uint32_t(value) : 0xFFFD;
}

int xmlReferenceUnits(uint32_t codePoint, char16_t out[2]) {
    if (codePoint < 0x10000) {
        out[0] = char16_t(codePoint);
        return 1;
    }
    out[0] = char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
    out[1] = char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    return 2;
}

int xmlReferenceBytes(long value, char out[2]) {
    if (value <= 0 || value > 0xFFFF) return 0;
    if (value < 256) {
        out[0] = char(value);
        return 1;
    }
    if ((value & 0xFF) == 0) return 0;
    out[0] = char(value >> 8);
    out[1] = char(value & 0xFF);
    return 2;
}

void XmlToken::clear() {
    if (text && text != inlineText) HXgc::systemFree(text);
    text = nullptr;
    inlineText[0] = 0;
    while (attributes) {
        XmlAttribute* next = attributes->next;
        HXgc::systemFreeIfSet(attributes->name);
        HXgc::systemFreeIfSet(attributes->value);
        HXgc::systemFree(attributes);
        attributes = next;
    }
    type = 0;
    emptyElement = false;
}

const char* XmlToken::getAttribute(const char* name) const {
    if (!name) return nullptr;
    for (const XmlAttribute* a = attributes; a; a = a->next)
        if (equalsNoCase(a->name, name)) return a->value;
    return nullptr;
}

bool XmlToken::getAttributeNumber(const char* name, double* out) const {
    const char* value = getAttribute(name);
    if (!value || !out) return false;
    while (isXmlWhite(*value)) ++value;
    char* end = nullptr;
    double v;
    if ((value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) ||
        ((value[0] == '-' || value[0] == '+') && value[1] == '0' && (value[2] == 'x' || value[2] == 'X'))) {
        v = double(std::strtol(value, &end, 16));
    } else {
        v = std::strtod(value, &end);
    }
    if (end == value) v = std::nan("");
    *out = v;
    return true;
}

bool XmlToken::getAttributeInt(const char* name, int* out) const {
    const char* value = getAttribute(name);
    if (!value || !out) return false;
    *out = parseDecimalInt(value);
    return true;
}

XmlTokenizer::~XmlTokenizer() {
    HXgc::systemFreeIfSet(text);
}

void XmlTokenizer::setInput(char* input, int version, int fromCodePage, int copy, int ignore) {
    HXgc::systemFreeIfSet(text);
    text = nullptr;
    if (input) text = copy == 1 ? copyRange(input, std::strlen(input)) : input;
    cur = text;
    contentVersion = version;
    entitiesFromCodePage = fromCodePage != 0;
    ignoreWhite = ignore != 0;
}

void XmlTokenizer::decodeEntities(char* s, const XmlEntity* table) const {
    if (!s) return;
    char* out = s;
    const char* in = s;
    while (*in) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        const char* semi = std::strchr(in + 1, ';');
        if (!semi) {
            *out++ = *in++;
            continue;
        }
        const char* name = in + 1;
        const size_t nameLen = size_t(semi - name);
        char replacement[8];
        int replacementLen = -1;
        if (nameLen > 0 && name[0] == '#') {
            long v;
            if (parseXmlCharReference(name + 1, semi, &v)) {
                if (contentVersion < contentversion::kUnicodeText || entitiesFromCodePage) {
                    // Byte text: a value its bytes can't stand for stays as written.
                    char raw[3] = {};
                    const int rawLen = xmlReferenceBytes(v, raw);
                    if (rawLen > 0 && contentVersion < contentversion::kUnicodeText) {
                        std::memcpy(replacement, raw, size_t(rawLen));
                        replacementLen = rawLen;
                    } else if (rawLen > 0) {
                        char* utf8 = convertToUtf8(raw, kEncodingNativeCodePage, 1);
                        const size_t n = utf8 ? std::strlen(utf8) : 0;
                        if (utf8 && n > 0 && n <= sizeof replacement) {
                            std::memcpy(replacement, utf8, n);
                            replacementLen = int(n);
                        }
                        HXgc::systemFreeIfSet(utf8);
                    }
                } else {
                    char16_t units[2];
                    const int count = xmlReferenceUnits(xmlReferenceCodePoint(v), units);
                    replacementLen = encodeCodePointUtf8(units[0], count == 2 ? units[1] : char16_t(0),
                                                         replacement, replacement + 4);
                }
            }
        } else if (table) {
            for (const XmlEntity* e = table; e->replacement; ++e) {
                if (std::strlen(e->name) == nameLen && compareNoCaseN(e->name, name, int(nameLen)) == 0) {
                    replacement[0] = e->replacement;
                    replacementLen = 1;
                    break;
                }
            }
        }
        // The replacement never outgrows the reference it stands for.
        if (replacementLen < 0 || size_t(replacementLen) > nameLen + 2) {
            *out++ = *in++;
            continue;
        }
        std::memcpy(out, replacement, size_t(replacementLen));
        out += replacementLen;
        in = semi + 1;
    }
    *out = 0;
}

int XmlTokenizer::nextToken(XmlToken* token, const XmlEntity* table) {
    token->clear();
    for (;;) {
        if (!cur || !*cur) return kXmlEnd;
        if (ignoreWhite) {
            const char* p = cur;
            while (isXmlWhite(*p)) ++p;
            if (*p == '<' || *p == 0) cur = p;
            if (*cur == 0 && contentVersion >= contentversion::kXmlEndsAtTrailingSpace) return kXmlEnd;
        }
        if (*cur != '<') {
            const char* end = std::strchr(cur, '<');
            if (!end) end = cur + std::strlen(cur);
            if (!setTokenText(token, cur, size_t(end - cur))) return kXmlOutOfMemory;
            cur = end;
            if (condenseWhite) condense(token->text);
            decodeEntities(token->text, table);
            token->type = kXmlText;
            return kXmlOk;
        }
        if (matchPrefixNoCase(cur, "<?xml")) {
            const char* end = std::strstr(cur, "?>");
            if (!end) return kXmlBadDeclaration;
            end += 2;
            if (!setTokenText(token, cur, size_t(end - cur))) return kXmlOutOfMemory;
            cur = end;
            token->type = kXmlDeclaration;
            return kXmlOk;
        }
        if (const char* p = matchPrefixNoCase(cur, "<!DOCTYPE")) {
            int depth = 1;
            for (; *p; ++p) {
                if (*p == '<') ++depth;
                if (*p == '>' && --depth == 0) break;
            }
            if (!*p) return kXmlBadDocType;
            ++p;
            if (!setTokenText(token, cur, size_t(p - cur))) return kXmlOutOfMemory;
            cur = p;
            token->type = kXmlDocType;
            return kXmlOk;
        }
        if (const char* p = matchPrefixNoCase(cur, "<![CDATA[")) {
            const char* end = std::strstr(p, "]]>");
            if (!end) return kXmlBadCData;
            if (!setTokenText(token, p, size_t(end - p))) return kXmlOutOfMemory;
            cur = end + 3;
            token->type = kXmlCData;
            return kXmlOk;
        }
        if (const char* p = matchPrefix(cur, "<!--")) {
            const char* end = std::strstr(p, "-->");
            if (!end) return kXmlBadComment;
            cur = end + 3;
            continue;
        }
        return readTag(token, table);
    }
}

int XmlTokenizer::readTag(XmlToken* token, const XmlEntity* table) {
    const char* p = cur + 1;
    const char* name = p;
    while (*p && !isXmlWhite(*p) && *p != '>' && !(p[0] == '/' && p[1] == '>')) ++p;
    cur = p;
    if (!*p || p == name) return kXmlBadTag;
    if (!setTokenText(token, name, size_t(p - name))) return kXmlOutOfMemory;
    decodeEntities(token->text, table);
    token->type = kXmlElement;
    for (;;) {
        while (isXmlWhite(*p)) ++p;
        cur = p;
        if (*p == '>') {
            cur = p + 1;
            return kXmlOk;
        }
        if (p[0] == '/' && p[1] == '>') {
            token->emptyElement = true;
            cur = p + 2;
            return kXmlOk;
        }
        if (!*p) return kXmlBadTag;
        const char* attrName = p;
        while (*p && !isXmlWhite(*p) && *p != '=' && *p != '>') ++p;
        cur = p;
        if (!*p || p == attrName) return kXmlBadTag;
        const char* attrNameEnd = p;
        while (isXmlWhite(*p)) ++p;
        cur = p;
        if (*p != '=') return kXmlBadTag;
        ++p;
        while (isXmlWhite(*p)) ++p;
        cur = p;
        if (*p != '"' && *p != '\'') return kXmlBadTag;
        const char quote = *p++;
        const char* value = p;
        for (; *p != quote; ++p) {
            cur = p;
            if (!*p || *p == '<') return kXmlBadAttributeValue;
            if (contentVersion < contentversion::kXmlAttributeLineBreaks && (*p == '\n' || *p == '\r'))
                return kXmlBadAttributeValue;
        }
        auto* node = static_cast<XmlAttribute*>(xmlTokenAlloc(sizeof(XmlAttribute)));
        if (!node) return kXmlOutOfMemory;
        node->name = copyRange(attrName, size_t(attrNameEnd - attrName));
        node->value = copyRange(value, size_t(p - value));
        node->next = token->attributes;
        token->attributes = node;
        if (!node->name || !node->value) return kXmlOutOfMemory;
        decodeEntities(node->name, table);
        decodeEntities(node->value, table);
        ++p;
        cur = p;
    }
}

} // namespace player
