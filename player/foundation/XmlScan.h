// The one scanner under the player's XML tokenizers, over either code unit
// (8-bit text or UTF-16): it finds the next token's bounds and its
// attributes and hands them to the caller's sink, which stores them in its
// own token form. The entity decoder is shared the same way; each width
// brings its own rule for entity-name case and for numeric references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/XmlTokenizer.h"

namespace player::xmlscan {

// How a named entity's name is matched against the table.
enum class EntityCase {
    IgnoreAscii, // "&AMP;" is '&'
    Exact,       // only "&amp;" is
};

template <class Unit>
bool isWhite(Unit c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

template <class Unit>
const Unit* findUnit(const Unit* s, Unit c) {
    for (; *s; ++s)
        if (*s == c) return s;
    return nullptr;
}

// The first place where the ASCII needle begins in s, or null.
template <class Unit>
const Unit* findText(const Unit* s, const char* needle) {
    const size_t n = std::strlen(needle);
    for (; *s; ++s) {
        size_t i = 0;
        while (i < n && s[i] == Unit(uint8_t(needle[i]))) ++i;
        if (i == n) return s;
    }
    return nullptr;
}

inline const char* prefix(const char* s, const char* p) {
    return matchPrefix(s, p);
}
inline const char16_t* prefix(const char16_t* s, const char* p) {
    return matchPrefix16(s, p);
}
inline const char* prefixNoCase(const char* s, const char* p) {
    return matchPrefixNoCase(s, p);
}
inline const char16_t* prefixNoCase(const char16_t* s, const char* p) {
    return matchPrefixNoCase16(s, p);
}

template <class Unit, EntityCase rule>
bool entityNameIs(const char* entry, const Unit* name, size_t length) {
    if (std::strlen(entry) != length) return false;
    if constexpr (rule == EntityCase::IgnoreAscii && sizeof(Unit) == 1) {
        return compareNoCaseN(entry, name, int(length)) == 0;
    } else {
        for (size_t i = 0; i < length; ++i) {
            Unit u = name[i];
            if constexpr (rule == EntityCase::IgnoreAscii)
                if (u >= 'A' && u <= 'Z') u = Unit(u - 'A' + 'a');
            if (u != Unit(uint8_t(entry[i]))) return false;
        }
        return true;
    }
}

// A NUL-terminated copy of [from, to) from the token allocator, or null.
template <class Unit>
Unit* copyUnits(const Unit* from, const Unit* to) {
    const size_t n = size_t(to - from);
    auto* out = static_cast<Unit*>(xmlTokenAlloc((n + 1) * sizeof(Unit)));
    if (!out) return nullptr;
    std::memcpy(out, from, n * sizeof(Unit));
    out[n] = 0;
    return out;
}

// Puts an attribute with copies of its name and value at the head of list
// (so the last of a tag comes first). kXmlOutOfMemory when an allocation
// fails; a node already linked is freed with its token.
template <class Node, class Unit>
int pushAttribute(Node*& list, const Unit* name, const Unit* nameEnd, const Unit* value,
                  const Unit* valueEnd) {
    auto* node = static_cast<Node*>(xmlTokenAlloc(sizeof(Node)));
    if (!node) return kXmlOutOfMemory;
    node->name = copyUnits(name, nameEnd);
    node->value = copyUnits(value, valueEnd);
    node->next = list;
    list = node;
    return node->name && node->value ? kXmlOk : kXmlOutOfMemory;
}

// Decodes the references of s in place; the text never grows. numeric(body,
// end, out) is the width's rule for a "&#...;" reference (body behind '#'):
// it writes at most 8 units and returns their count, or -1 to leave the
// reference as written. A null table leaves named entities as written.
template <class Unit, EntityCase rule, class Numeric>
void decodeEntities(Unit* s, const XmlEntity* table, Numeric numeric) {
    if (!s) return;
    Unit* out = s;
    const Unit* in = s;
    // The next ';' is found once and kept while it lies ahead, so that a run
    // of '&' without one stays linear.
    const Unit* nextSemi = nullptr;
    bool noMoreSemi = false;
    while (*in) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        if (!noMoreSemi && (!nextSemi || nextSemi <= in)) {
            nextSemi = findUnit(in + 1, Unit(';'));
            noMoreSemi = nextSemi == nullptr;
        }
        const Unit* semi = noMoreSemi ? nullptr : nextSemi;
        if (!semi) {
            *out++ = *in++;
            continue;
        }
        const Unit* name = in + 1;
        const size_t nameLen = size_t(semi - name);
        Unit replacement[8];
        int replacementLen = -1;
        if (nameLen > 0 && name[0] == '#') {
            replacementLen = numeric(name + 1, semi, replacement);
        } else if (table) {
            for (const XmlEntity* e = table; e->replacement; ++e) {
                if (entityNameIs<Unit, rule>(e->name, name, nameLen)) {
                    replacement[0] = Unit(uint8_t(e->replacement));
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
        std::memcpy(out, replacement, size_t(replacementLen) * sizeof(Unit));
        out += replacementLen;
        in = semi + 1;
    }
    *out = 0;
}

// One token from cur (which it moves on). The sink answers
//   int markup(uint32_t type, const Unit* from, const Unit* to)  text, declaration, document type, CDATA;
//   int element(const Unit* name, const Unit* nameEnd)
//   int attribute(const Unit* name, const Unit* nameEnd, const Unit* value, const Unit* valueEnd)
//   void emptyElement()
// each returning kXmlOk or kXmlOutOfMemory. Comments are skipped.
template <class Unit, class Sink>
int nextToken(const Unit*& cur, bool ignoreWhite, int contentVersion, Sink& sink);

template <class Unit, class Sink>
int readTag(const Unit*& cur, int contentVersion, Sink& sink) {
    const Unit* p = cur + 1;
    const Unit* name = p;
    while (*p && !isWhite(*p) && *p != '>' && !(p[0] == '/' && p[1] == '>')) ++p;
    cur = p;
    if (!*p || p == name) return kXmlBadTag;
    if (int r = sink.element(name, p); r != kXmlOk) return r;
    for (;;) {
        while (isWhite(*p)) ++p;
        cur = p;
        if (*p == '>') {
            cur = p + 1;
            return kXmlOk;
        }
        if (p[0] == '/' && p[1] == '>') {
            sink.emptyElement();
            cur = p + 2;
            return kXmlOk;
        }
        if (!*p) return kXmlBadTag;
        const Unit* attrName = p;
        while (*p && !isWhite(*p) && *p != '=' && *p != '>') ++p;
        cur = p;
        if (!*p || p == attrName) return kXmlBadTag;
        const Unit* attrNameEnd = p;
        while (isWhite(*p)) ++p;
        cur = p;
        if (*p != '=') return kXmlBadTag;
        ++p;
        while (isWhite(*p)) ++p;
        cur = p;
        if (*p != '"' && *p != '\'') return kXmlBadTag;
        const Unit quote = *p++;
        const Unit* value = p;
        for (; *p != quote; ++p) {
            cur = p;
            if (!*p || *p == '<') return kXmlBadAttributeValue;
            if (contentVersion < contentversion::kXmlAttributeLineBreaks && (*p == '\n' || *p == '\r'))
                return kXmlBadAttributeValue;
        }
        if (int r = sink.attribute(attrName, attrNameEnd, value, p); r != kXmlOk) return r;
        ++p;
        cur = p;
    }
}

template <class Unit, class Sink>
int nextToken(const Unit*& cur, bool ignoreWhite, int contentVersion, Sink& sink) {
    for (;;) {
        if (!cur || !*cur) return kXmlEnd;
        if (ignoreWhite) {
            const Unit* p = cur;
            while (isWhite(*p)) ++p;
            if (*p == '<' || *p == 0) cur = p;
            if (*cur == 0 && contentVersion >= contentversion::kXmlEndsAtTrailingSpace) return kXmlEnd;
        }
        if (*cur != '<') {
            const Unit* end = findUnit(cur, Unit('<'));
            if (!end) end = cur + std::char_traits<Unit>::length(cur);
            if (int r = sink.markup(kXmlText, cur, end); r != kXmlOk) return r;
            cur = end;
            return kXmlOk;
        }
        if (prefixNoCase(cur, "<?xml")) {
            const Unit* end = findText(cur, "?>");
            if (!end) return kXmlBadDeclaration;
            end += 2;
            if (int r = sink.markup(kXmlDeclaration, cur, end); r != kXmlOk) return r;
            cur = end;
            return kXmlOk;
        }
        if (const Unit* p = prefixNoCase(cur, "<!DOCTYPE")) {
            int depth = 1;
            for (; *p; ++p) {
                if (*p == '<') ++depth;
                if (*p == '>' && --depth == 0) break;
            }
            if (!*p) return kXmlBadDocType;
            ++p;
            if (int r = sink.markup(kXmlDocType, cur, p); r != kXmlOk) return r;
            cur = p;
            return kXmlOk;
        }
        if (const Unit* p = prefixNoCase(cur, "<![CDATA[")) {
            const Unit* end = findText(p, "]]>");
            if (!end) return kXmlBadCData;
            if (int r = sink.markup(kXmlCData, p, end); r != kXmlOk) return r;
            cur = end + 3;
            return kXmlOk;
        }
        if (const Unit* p = prefix(cur, "<!--")) {
            const Unit* end = findText(p, "-->");
            if (!end) return kXmlBadComment;
            cur = end + 3;
            continue;
        }
        return readTag(cur, contentVersion, sink);
    }
}

} // namespace player::xmlscan
