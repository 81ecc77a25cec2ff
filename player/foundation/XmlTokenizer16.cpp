#include "player/foundation/XmlTokenizer16.h"

#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/XmlTokenParts.h"

namespace player {

namespace {

// The UTF-16 rule for "&#...;": the code point as one or two units, or the
// value's code-page bytes for Unicode content read through the code page
// (where a value those bytes can't stand for stays as written).
struct UnitReference {
    int contentVersion;
    bool entitiesFromCodePage;

    int operator()(const char16_t* body, const char16_t* end, char16_t* replacement) const {
        // The reference as narrow text for the shared number parser.
        char narrow[64];
        const size_t bodyLen = size_t(end - body);
        const size_t n = bodyLen < sizeof narrow ? bodyLen : sizeof narrow - 1;
        for (size_t i = 0; i < n; ++i) narrow[i] = body[i] < 0x80 ? char(body[i]) : '?';
        narrow[n] = 0;
        long v;
        if (!parseXmlCharReference(narrow, narrow + n, &v)) return -1;
        if (contentVersion >= contentversion::kUnicodeText && entitiesFromCodePage) {
            char raw[3] = {};
            char* utf8 =
                xmlReferenceBytes(v, raw) > 0 ? convertToUtf8(raw, kEncodingNativeCodePage, 1) : nullptr;
            if (!utf8) return -1;
            char16_t units[8];
            const int count = utf8ToUtf16(utf8, int(std::strlen(utf8)), units, 8);
            HXgc::systemFree(utf8);
            if (count <= 0 || count > 4) return -1;
            std::memcpy(replacement, units, size_t(count) * sizeof(char16_t));
            return count;
        }
        return xmlReferenceUnits(xmlReferenceCodePoint(v), replacement);
    }
};

// Keeps the token's text as a position in the input; attributes are copied
// and decoded.
struct UnitTokenSink {
    XmlToken16* token;
    const XmlTokenizer16& tokenizer;

    bool markup(xmlscan::Markup kind, const char16_t* from, const char16_t* to) {
        const uint32_t type = xmltoken::typeOf(kind);
        token->offset = int32_t(from - tokenizer.begin);
        token->length = int32_t(to - from);
        if (type == kXmlText)
            for (const char16_t* p = from; p < to; ++p)
                if (*p == '&') token->hasEntity = true;
        token->type = type;
        return true;
    }
    bool element(const char16_t* name, const char16_t* end) {
        token->offset = int32_t(name - tokenizer.begin);
        token->length = int32_t(end - name);
        token->isEndTag = *name == '/';
        token->type = kXmlElement;
        return true;
    }
    bool attribute(const char16_t* name, const char16_t* nameEnd, const char16_t* value,
                   const char16_t* valueEnd) {
        if (!xmltoken::pushAttribute(token->attributes, name, nameEnd, value, valueEnd)) return false;
        tokenizer.decodeEntities(token->attributes->name);
        tokenizer.decodeEntities(token->attributes->value);
        return true;
    }
    void emptyElement() { token->emptyElement = true; }
};

} // namespace

void XmlToken16::clear() {
    while (attributes) {
        XmlAttribute16* next = attributes->next;
        HXgc::systemFreeIfSet(attributes->name);
        HXgc::systemFreeIfSet(attributes->value);
        HXgc::systemFree(attributes);
        attributes = next;
    }
    type = 0;
    emptyElement = hasEntity = isEndTag = false;
    offset = length = 0;
}

const char16_t* XmlToken16::getAttribute(const char16_t* name) const {
    if (!name) return nullptr;
    for (const XmlAttribute16* a = attributes; a; a = a->next) {
        size_t i = 0;
        while (a->name[i] && a->name[i] == name[i]) ++i;
        if (a->name[i] == 0 && name[i] == 0) return a->value;
    }
    return nullptr;
}

XmlTokenizer16::XmlTokenizer16(const char16_t* input, int version, int fromCodePage, int ignore)
    : begin(input), cur(input), ignoreWhite(ignore != 0), contentVersion(version),
      entitiesFromCodePage(fromCodePage != 0) {}

void XmlTokenizer16::decodeEntities(char16_t* s) const {
    xmltoken::decodeInPlace(s, kXmlStandardEntities, xmlscan::EntityCase::kExact,
                            UnitReference{contentVersion, entitiesFromCodePage});
}

int XmlTokenizer16::nextToken(XmlToken16* token) {
    token->clear();
    UnitTokenSink sink{token, *this};
    return xmltoken::codeOf(xmlscan::nextToken(xmlscan::NulEnded<char16_t>{}, cur,
                                               xmltoken::rulesFor(ignoreWhite, contentVersion), sink));
}

} // namespace player
