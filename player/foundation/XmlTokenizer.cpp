#include "player/foundation/XmlTokenizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/XmlTokenParts.h"

namespace player {

int32_t xmlEntityExact(const XmlEntity* table, const char16_t* name, size_t length) {
    const XmlEntity* e = xmlscan::entityNamed(table, name, length, xmlscan::EntityCase::kExact);
    return e ? uint8_t(e->replacement) : -1;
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

// Stores [from, from + n) as the token's text, inline when it fits.
bool setTokenText(XmlToken* token, const char* from, size_t n) {
    if (n < size_t(XmlToken::kInlineBytes)) {
        std::memcpy(token->inlineText, from, n);
        token->inlineText[n] = 0;
        token->text = token->inlineText;
        return true;
    }
    token->text = xmltoken::copyUnits(from, from + n);
    return token->text != nullptr;
}

void condense(char* text) {
    char* out = text;
    for (const char* in = text; *in;) {
        if (xmltoken::isWhite(*in)) {
            *out++ = ' ';
            while (xmltoken::isWhite(*in)) ++in;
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
        while (p < end && xmltoken::isWhite(*p)) ++p;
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
    while (xmltoken::isWhite(*value)) ++value;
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
    if (input) text = copy == 1 ? xmltoken::copyUnits<char>(input, input + std::strlen(input)) : input;
    cur = text;
    contentVersion = version;
    entitiesFromCodePage = fromCodePage != 0;
    ignoreWhite = ignore != 0;
}

namespace {

// The 8-bit rule for "&#...;": byte text (older content, or references read
// through the code page) takes the value's bytes and leaves a value they
// can't stand for as written; Unicode text takes the code point in UTF-8.
struct ByteReference {
    int contentVersion;
    bool entitiesFromCodePage;

    int operator()(const char* body, const char* end, char* replacement) const {
        long v;
        if (!parseXmlCharReference(body, end, &v)) return -1;
        if (contentVersion < contentversion::kUnicodeText || entitiesFromCodePage) {
            char raw[3] = {};
            const int rawLen = xmlReferenceBytes(v, raw);
            if (rawLen <= 0) return -1;
            if (contentVersion < contentversion::kUnicodeText) {
                std::memcpy(replacement, raw, size_t(rawLen));
                return rawLen;
            }
            char* utf8 = convertToUtf8(raw, kEncodingNativeCodePage, 1);
            const size_t n = utf8 ? std::strlen(utf8) : 0;
            int count = -1;
            if (utf8 && n > 0 && n <= 8) {
                std::memcpy(replacement, utf8, n);
                count = int(n);
            }
            HXgc::systemFreeIfSet(utf8);
            return count;
        }
        char16_t units[2];
        const int count = xmlReferenceUnits(xmlReferenceCodePoint(v), units);
        return encodeCodePointUtf8(units[0], count == 2 ? units[1] : char16_t(0), replacement,
                                   replacement + 4);
    }
};

// Copies each token part out of the text and decodes it there.
struct ByteTokenSink {
    XmlToken* token;
    const XmlTokenizer& tokenizer;
    const XmlEntity* table;

    bool markup(xmlscan::Markup kind, const char* from, const char* to) {
        const uint32_t type = xmltoken::typeOf(kind);
        if (!setTokenText(token, from, size_t(to - from))) return false;
        if (type == kXmlText) {
            if (tokenizer.condenseWhite) condense(token->text);
            tokenizer.decodeEntities(token->text, table);
        }
        token->type = type;
        return true;
    }
    bool element(const char* name, const char* end) {
        if (!setTokenText(token, name, size_t(end - name))) return false;
        tokenizer.decodeEntities(token->text, table);
        token->type = kXmlElement;
        return true;
    }
    bool attribute(const char* name, const char* nameEnd, const char* value, const char* valueEnd) {
        if (!xmltoken::pushAttribute(token->attributes, name, nameEnd, value, valueEnd)) return false;
        tokenizer.decodeEntities(token->attributes->name, table);
        tokenizer.decodeEntities(token->attributes->value, table);
        return true;
    }
    void emptyElement() { token->emptyElement = true; }
};

} // namespace

void XmlTokenizer::decodeEntities(char* s, const XmlEntity* table) const {
    xmltoken::decodeInPlace(s, table, xmlscan::EntityCase::kIgnoreAscii,
                            ByteReference{contentVersion, entitiesFromCodePage});
}

int XmlTokenizer::nextToken(XmlToken* token, const XmlEntity* table) {
    token->clear();
    ByteTokenSink sink{token, *this, table};
    return xmltoken::codeOf(xmlscan::nextToken(xmlscan::NulEnded<char>{}, cur,
                                               xmltoken::rulesFor(ignoreWhite, contentVersion), sink));
}

} // namespace player
