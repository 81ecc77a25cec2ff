// The one XML scanner of the tree, header-only and below every floor, over
// either code unit (8-bit text or UTF-16) and either end (a NUL or a bound).
// It finds the next token's bounds and its attributes and hands them to the
// caller's sink, which keeps them in its own form; the rules where the
// readers above differ (how white space is skipped, whether comments and
// processing instructions are tokens, what a declaration opens with, line
// breaks in attribute values) are the caller's to choose. References are
// decoded by the one decoder here, over the escapes' entity table.
//
// White space here is exactly space, tab, line feed and carriage return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/AsciiCase.h"
#include "escapes/XmlEscapes.h"

namespace xmlscan {

using escapes::XmlEntity;

enum class Result {
    kOk,
    kEnd,
    kBadTag,            // a tag without its name, its '>' or an attribute's '=' and quote
    kBadAttributeValue, // an attribute value that meets '<' (or a line break the rules refuse) or the end
    kBadDeclaration,    // "<?xml" without "?>"
    kBadDocType,        // "<!DOCTYPE" without its closing '>'
    kBadCData,          // "<![CDATA[" without "]]>"
    kBadComment,        // "<!--" without "-->"
    kBadInstruction,    // "<?" without "?>"
    kRefused,           // the sink refused a token; the reason is the sink's
};

// What a sink's markup() is handed: text, the declaration and the document
// type as the whole token (markers included); CDATA, comments and
// processing instructions as their content between the markers.
enum class Markup { kText, kDeclaration, kDocType, kCData, kComment, kInstruction };

enum class White {
    kKeep,         // white space is text
    kBeforeMarkup, // a run is skipped when markup or the end follows it
    kAll,          // every run before a token is skipped
};

struct Rules {
    White white = White::kKeep;
    // With White::kBeforeMarkup: white space at the end is the end (else it
    // is read as one empty text token).
    bool endsAtTrailingSpace = false;
    // The declaration opens with "<?xml " (a space), else with "<?xml".
    bool declarationNeedsSpace = false;
    // "<?...?>" other than the declaration is a token of its own, else it
    // is read as a tag.
    bool instructions = false;
    // Comments are tokens, else they are skipped.
    bool comments = false;
    // Attribute values may hold line feeds and carriage returns.
    bool lineBreaksInValues = true;
};

// Text that ends at its first NUL.
template <class U>
struct NulEnded {
    using Unit = U;
    bool done(const U* p) const { return *p == 0; }
};

// Text that ends at a bound (NUL units are text).
template <class U>
struct Bounded {
    using Unit = U;
    const U* end;
    bool done(const U* p) const { return p == end; }
};

template <class Unit>
constexpr bool isWhite(Unit c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

namespace detail {

template <class Text, class Unit>
const Unit* find(const Text& t, const Unit* s, Unit c) {
    for (; !t.done(s); ++s)
        if (*s == c) return s;
    return nullptr;
}

template <class Text, class Unit>
const Unit* endOf(const Text& t, const Unit* s) {
    while (!t.done(s)) ++s;
    return s;
}

// The first place at or after s where the ASCII needle begins, or null.
template <class Text, class Unit>
const Unit* findText(const Text& t, const Unit* s, const char* needle) {
    const size_t n = std::strlen(needle);
    for (; !t.done(s); ++s) {
        size_t i = 0;
        while (i < n && !t.done(s + i) && s[i] == Unit(uint8_t(needle[i]))) ++i;
        if (i == n) return s;
    }
    return nullptr;
}

// Behind the ASCII prefix p when s begins with it, else null.
template <class Text, class Unit>
const Unit* prefix(const Text& t, const Unit* s, const char* p, bool noCase) {
    for (; *p; ++s, ++p) {
        if (t.done(s)) return nullptr;
        Unit u = *s;
        Unit want = Unit(uint8_t(*p));
        if (noCase) {
            u = bytes::asciiUpper(u);
            want = bytes::asciiUpper(want);
        }
        if (u != want) return nullptr;
    }
    return s;
}

template <class Text, class Unit>
bool closesEmpty(const Text& t, const Unit* p) {
    return !t.done(p) && p[0] == '/' && !t.done(p + 1) && p[1] == '>';
}

} // namespace detail

// One tag from cur, which stands at its '<'. The sink answers
//   bool element(const Unit* name, const Unit* nameEnd)
//   bool attribute(const Unit* name, const Unit* nameEnd, const Unit* value, const Unit* valueEnd)
//   void emptyElement()
// (false: refused). On a failure cur is where the scan stopped.
template <class Text, class Sink>
Result readTag(const Text& t, const typename Text::Unit*& cur, const Rules& rules, Sink& sink) {
    using Unit = typename Text::Unit;
    const Unit* p = cur + 1;
    const Unit* name = p;
    // The name ends at '>', white space or "/>"; any other '/' is part of it.
    while (!t.done(p) && !isWhite(*p) && *p != '>' && !detail::closesEmpty(t, p)) ++p;
    cur = p;
    if (t.done(p) || p == name) return Result::kBadTag;
    if (!sink.element(name, p)) return Result::kRefused;
    for (;;) {
        while (!t.done(p) && isWhite(*p)) ++p;
        cur = p;
        if (t.done(p)) return Result::kBadTag;
        if (*p == '>') {
            cur = p + 1;
            return Result::kOk;
        }
        if (detail::closesEmpty(t, p)) {
            sink.emptyElement();
            cur = p + 2;
            return Result::kOk;
        }
        const Unit* attrName = p;
        while (!t.done(p) && !isWhite(*p) && *p != '=' && *p != '>') ++p;
        cur = p;
        if (t.done(p) || p == attrName) return Result::kBadTag;
        const Unit* attrNameEnd = p;
        while (!t.done(p) && isWhite(*p)) ++p;
        cur = p;
        if (t.done(p) || *p != '=') return Result::kBadTag;
        ++p;
        while (!t.done(p) && isWhite(*p)) ++p;
        cur = p;
        if (t.done(p) || (*p != '"' && *p != '\'')) return Result::kBadTag;
        const Unit quote = *p++;
        const Unit* value = p;
        for (;; ++p) {
            if (!t.done(p) && *p == quote) break;
            cur = p;
            if (t.done(p) || *p == '<') return Result::kBadAttributeValue;
            if (!rules.lineBreaksInValues && (*p == '\n' || *p == '\r')) return Result::kBadAttributeValue;
        }
        if (!sink.attribute(attrName, attrNameEnd, value, p)) return Result::kRefused;
        ++p;
        cur = p;
    }
}

// One token from cur (which it moves on; a null cur is at the end). Besides
// readTag's answers the sink answers
//   bool markup(Markup kind, const Unit* from, const Unit* to)
// On a failure before a tag, cur stands at the token's '<'.
template <class Text, class Sink>
Result nextToken(const Text& t, const typename Text::Unit*& cur, const Rules& rules, Sink& sink) {
    using Unit = typename Text::Unit;
    for (;;) {
        if (!cur || t.done(cur)) return Result::kEnd;
        if (rules.white == White::kBeforeMarkup) {
            const Unit* p = cur;
            while (!t.done(p) && isWhite(*p)) ++p;
            if (t.done(p) || *p == '<') cur = p;
            if (t.done(cur) && rules.endsAtTrailingSpace) return Result::kEnd;
        } else if (rules.white == White::kAll) {
            while (!t.done(cur) && isWhite(*cur)) ++cur;
            if (t.done(cur)) return Result::kEnd;
        }
        if (t.done(cur) || *cur != '<') {
            const Unit* end = detail::find(t, cur, Unit('<'));
            if (!end) end = detail::endOf(t, cur);
            if (!sink.markup(Markup::kText, cur, end)) return Result::kRefused;
            cur = end;
            return Result::kOk;
        }
        if (detail::prefix(t, cur, rules.declarationNeedsSpace ? "<?xml " : "<?xml", true)) {
            const Unit* end = detail::findText(t, cur + 2, "?>");
            if (!end) return Result::kBadDeclaration;
            end += 2;
            if (!sink.markup(Markup::kDeclaration, cur, end)) return Result::kRefused;
            cur = end;
            return Result::kOk;
        }
        if (const Unit* p = detail::prefix(t, cur, "<!DOCTYPE", true)) {
            // Markup declarations of an internal subset nest inside it.
            int depth = 1;
            for (; !t.done(p); ++p) {
                if (*p == '<') ++depth;
                if (*p == '>' && --depth == 0) break;
            }
            if (t.done(p)) return Result::kBadDocType;
            ++p;
            if (!sink.markup(Markup::kDocType, cur, p)) return Result::kRefused;
            cur = p;
            return Result::kOk;
        }
        if (const Unit* p = detail::prefix(t, cur, "<![CDATA[", true)) {
            const Unit* end = detail::findText(t, p, "]]>");
            if (!end) return Result::kBadCData;
            if (!sink.markup(Markup::kCData, p, end)) return Result::kRefused;
            cur = end + 3;
            return Result::kOk;
        }
        if (rules.instructions) {
            if (const Unit* p = detail::prefix(t, cur, "<?", false)) {
                const Unit* end = detail::findText(t, p, "?>");
                if (!end) return Result::kBadInstruction;
                if (!sink.markup(Markup::kInstruction, p, end)) return Result::kRefused;
                cur = end + 2;
                return Result::kOk;
            }
        }
        if (const Unit* p = detail::prefix(t, cur, "<!--", false)) {
            const Unit* end = detail::findText(t, p, "-->");
            if (!end) return Result::kBadComment;
            if (rules.comments) {
                if (!sink.markup(Markup::kComment, p, end)) return Result::kRefused;
                cur = end + 3;
                return Result::kOk;
            }
            cur = end + 3;
            continue;
        }
        return readTag(t, cur, rules, sink);
    }
}

// How an entity name is matched against the table.
enum class EntityCase {
    kIgnoreAscii, // "&AMP;" is '&'
    kExact,       // only "&amp;" is
};

// Where decoding goes on after a reference it leaves as written.
enum class Kept {
    kFromItsAmpersand, // behind its '&': "&a&amp;" reads "&a&"
    kWhole,            // at its ';': "&a&amp;" stays "&a&amp;"
};

template <class Unit>
bool entityNameIs(const char* entry, const Unit* name, size_t length, EntityCase rule) {
    if (std::strlen(entry) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        Unit u = name[i];
        if (rule == EntityCase::kIgnoreAscii) u = bytes::asciiLower(u);
        if (u != Unit(uint8_t(entry[i]))) return false;
    }
    return true;
}

// The table entry of a name, or null (a null table has none).
template <class Unit>
const XmlEntity* entityNamed(const XmlEntity* table, const Unit* name, size_t length, EntityCase rule) {
    for (const XmlEntity* e = table; e && e->replacement; ++e)
        if (entityNameIs(e->name, name, length, rule)) return e;
    return nullptr;
}

// Decodes the references of [s, end) in place and answers the new end; the
// text never grows. numeric(body, bodyEnd, out) is the reader's rule for a
// "&#...;" reference (body behind '#'): it writes at most 8 units and
// returns their count, or -1 to leave the reference as written. A null
// table leaves named entities as written.
template <class Unit, class Numeric>
Unit* decodeReferences(Unit* s, Unit* end, const XmlEntity* table, EntityCase rule, Kept kept,
                       Numeric numeric) {
    Unit* out = s;
    const Unit* in = s;
    const Bounded<Unit> text{end};
    // The next ';' is found once and kept while it lies ahead, so that a run
    // of '&' without one stays linear.
    const Unit* nextSemi = nullptr;
    bool noMoreSemi = false;
    while (in != end) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        if (!noMoreSemi && (!nextSemi || nextSemi <= in)) {
            nextSemi = detail::find(text, in + 1, Unit(';'));
            noMoreSemi = nextSemi == nullptr;
        }
        const Unit* semi = noMoreSemi ? nullptr : nextSemi;
        if (!semi) {
            while (in != end) *out++ = *in++;
            break;
        }
        const Unit* name = in + 1;
        const size_t nameLen = size_t(semi - name);
        Unit replacement[8];
        int replacementLen = -1;
        if (nameLen > 0 && name[0] == '#') {
            replacementLen = numeric(name + 1, semi, replacement);
        } else if (const XmlEntity* e = entityNamed(table, name, nameLen, rule)) {
            replacement[0] = Unit(uint8_t(e->replacement));
            replacementLen = 1;
        }
        // The replacement never outgrows the reference it stands for.
        if (replacementLen < 0 || size_t(replacementLen) > nameLen + 2) {
            if (kept == Kept::kWhole) {
                while (in != semi) *out++ = *in++;
            } else {
                *out++ = *in++;
            }
            continue;
        }
        std::memcpy(out, replacement, size_t(replacementLen) * sizeof(Unit));
        out += replacementLen;
        in = semi + 1;
    }
    return out;
}

} // namespace xmlscan
