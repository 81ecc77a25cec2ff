#include "player/foundation/XmlTokenizer16.h"

#include <cstring>
#include <string>

#include "gc/SystemAlloc.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"

namespace player {

namespace {

bool isWhite16(char16_t c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

const char16_t* find16(const char16_t* s, char16_t c) {
    for (; *s; ++s)
        if (*s == c) return s;
    return nullptr;
}

const char16_t* findText16(const char16_t* s, const char* needle) {
    const size_t n = std::strlen(needle);
    for (; *s; ++s) {
        size_t i = 0;
        while (i < n && s[i] == char16_t(uint8_t(needle[i]))) ++i;
        if (i == n) return s;
    }
    return nullptr;
}

char16_t* copy16(const char16_t* from, size_t n) {
    auto* out = static_cast<char16_t*>(xmlTokenAlloc((n + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    std::memcpy(out, from, n * sizeof(char16_t));
    out[n] = 0;
    return out;
}

bool contains16(const char16_t* s, char16_t c) {
    return find16(s, c) != nullptr;
}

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
    if (!s) return;
    char16_t* out = s;
    const char16_t* in = s;
    // The next ';' is found once and kept while it lies ahead, so that a run
    // of '&' without one stays linear.
    const char16_t* nextSemi = nullptr;
    bool noMoreSemi = false;
    while (*in) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        if (!noMoreSemi && (!nextSemi || nextSemi <= in)) {
            nextSemi = find16(in + 1, ';');
            noMoreSemi = nextSemi == nullptr;
        }
        const char16_t* semi = noMoreSemi ? nullptr : nextSemi;
        if (!semi) {
            *out++ = *in++;
            continue;
        }
        const char16_t* name = in + 1;
        const size_t nameLen = size_t(semi - name);
        char16_t replacement[4];
        int replacementLen = -1;
        if (nameLen > 0 && name[0] == '#') {
            // The reference as narrow text for the shared number parser.
            char narrow[64];
            const size_t n = nameLen - 1 < sizeof narrow ? nameLen - 1 : sizeof narrow - 1;
            for (size_t i = 0; i < n; ++i) narrow[i] = name[1 + i] < 0x80 ? char(name[1 + i]) : '?';
            narrow[n] = 0;
            long v;
            if (parseXmlCharReference(narrow, narrow + n, &v)) {
                if (contentVersion >= contentversion::kUnicodeText && entitiesFromCodePage) {
                    // Code-page bytes: a value its bytes can't stand for stays as written.
                    char raw[3] = {};
                    char* utf8 = xmlReferenceBytes(v, raw) > 0
                                     ? convertToUtf8(raw, kEncodingNativeCodePage, 1)
                                     : nullptr;
                    if (utf8) {
                        char16_t units[8];
                        const int count = utf8ToUtf16(utf8, int(std::strlen(utf8)), units, 8);
                        if (count > 0 && count <= 4) {
                            std::memcpy(replacement, units, size_t(count) * sizeof(char16_t));
                            replacementLen = count;
                        }
                        HXgc::systemFree(utf8);
                    }
                } else {
                    replacementLen = xmlReferenceUnits(xmlReferenceCodePoint(v), replacement);
                }
            }
        } else {
            const int32_t named = xmlEntityExact(kXmlStandardEntities, name, nameLen);
            if (named >= 0) {
                replacement[0] = char16_t(named);
                replacementLen = 1;
            }
        }
        if (replacementLen < 0 || size_t(replacementLen) > nameLen + 2) {
            *out++ = *in++;
            continue;
        }
        std::memcpy(out, replacement, size_t(replacementLen) * sizeof(char16_t));
        out += replacementLen;
        in = semi + 1;
    }
    *out = 0;
}

int XmlTokenizer16::nextToken(XmlToken16* token) {
    token->clear();
    for (;;) {
        if (!cur || !*cur) return kXmlEnd;
        if (ignoreWhite) {
            const char16_t* p = cur;
            while (isWhite16(*p)) ++p;
            if (*p == '<' || *p == 0) cur = p;
            if (*cur == 0 && contentVersion >= contentversion::kXmlEndsAtTrailingSpace) return kXmlEnd;
        }
        if (*cur != '<') {
            const char16_t* end = find16(cur, '<');
            if (!end) end = cur + std::char_traits<char16_t>::length(cur);
            token->offset = int32_t(cur - begin);
            token->length = int32_t(end - cur);
            for (const char16_t* p = cur; p < end; ++p)
                if (*p == '&') token->hasEntity = true;
            cur = end;
            token->type = kXmlText;
            return kXmlOk;
        }
        if (matchPrefixNoCase16(cur, "<?xml")) {
            const char16_t* end = findText16(cur, "?>");
            if (!end) return kXmlBadDeclaration;
            end += 2;
            token->offset = int32_t(cur - begin);
            token->length = int32_t(end - cur);
            cur = end;
            token->type = kXmlDeclaration;
            return kXmlOk;
        }
        if (const char16_t* p = matchPrefixNoCase16(cur, "<!DOCTYPE")) {
            int depth = 1;
            for (; *p; ++p) {
                if (*p == '<') ++depth;
                if (*p == '>' && --depth == 0) break;
            }
            if (!*p) return kXmlBadDocType;
            ++p;
            token->offset = int32_t(cur - begin);
            token->length = int32_t(p - cur);
            cur = p;
            token->type = kXmlDocType;
            return kXmlOk;
        }
        if (const char16_t* p = matchPrefixNoCase16(cur, "<![CDATA[")) {
            const char16_t* end = findText16(p, "]]>");
            if (!end) return kXmlBadCData;
            token->offset = int32_t(p - begin);
            token->length = int32_t(end - p);
            cur = end + 3;
            token->type = kXmlCData;
            return kXmlOk;
        }
        if (const char16_t* p = matchPrefix16(cur, "<!--")) {
            const char16_t* end = findText16(p, "-->");
            if (!end) return kXmlBadComment;
            cur = end + 3;
            continue;
        }
        return readTag(token);
    }
}

int XmlTokenizer16::readTag(XmlToken16* token) {
    const char16_t* p = cur + 1;
    const char16_t* name = p;
    while (*p && !isWhite16(*p) && *p != '>' && !(p[0] == '/' && p[1] == '>')) ++p;
    cur = p;
    if (!*p || p == name) return kXmlBadTag;
    token->offset = int32_t(name - begin);
    token->length = int32_t(p - name);
    token->isEndTag = *name == '/';
    token->type = kXmlElement;
    for (;;) {
        while (isWhite16(*p)) ++p;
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
        const char16_t* attrName = p;
        while (*p && !isWhite16(*p) && *p != '=' && *p != '>') ++p;
        cur = p;
        if (!*p || p == attrName) return kXmlBadTag;
        const char16_t* attrNameEnd = p;
        while (isWhite16(*p)) ++p;
        cur = p;
        if (*p != '=') return kXmlBadTag;
        ++p;
        while (isWhite16(*p)) ++p;
        cur = p;
        if (*p != '"' && *p != '\'') return kXmlBadTag;
        const char16_t quote = *p++;
        const char16_t* value = p;
        for (; *p != quote; ++p) {
            cur = p;
            if (!*p || *p == '<') return kXmlBadAttributeValue;
            if (contentVersion < contentversion::kXmlAttributeLineBreaks && (*p == '\n' || *p == '\r'))
                return kXmlBadAttributeValue;
        }
        auto* node = static_cast<XmlAttribute16*>(xmlTokenAlloc(sizeof(XmlAttribute16)));
        if (!node) return kXmlOutOfMemory;
        node->name = copy16(attrName, size_t(attrNameEnd - attrName));
        node->value = copy16(value, size_t(p - value));
        node->next = token->attributes;
        token->attributes = node;
        if (!node->name || !node->value) return kXmlOutOfMemory;
        if (contains16(node->name, '&')) decodeEntities(node->name);
        if (contains16(node->value, '&')) decodeEntities(node->value);
        ++p;
        cur = p;
    }
}

} // namespace player
