// The XML escapes of the whole tree, header-only and below every floor: the
// named entities the readers decode, and the character references and
// entities that writers put in place of characters (one table with a column
// per kind of text), which the tokenizers, the XML printers, the legacy XML
// nodes, the text exports and the shell's descriptors all read, so that no
// two of them can disagree on what a kind escapes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace escapes {

// One named entity the readers decode: its replacement byte and name. Tables
// end with an entry whose replacement is 0.
struct XmlEntity {
    char replacement;
    const char* name;
};

// amp, quot, apos, lt, gt and nbsp (0xA0).
inline constexpr XmlEntity kXmlStandardEntities[] = {
    {'&', "amp"}, {'"', "quot"}, {'\'', "apos"}, {'<', "lt"}, {'>', "gt"}, {char(0xA0), "nbsp"}, {0, nullptr},
};

enum class XmlEscapeKind : uint8_t {
    // Element content: NUL, '&', '<' and '>'.
    kElement,
    // A double-quoted attribute value: NUL, tab, line feed, carriage return,
    // '"', '&' and '<' ('>' is kept).
    kAttribute,
    // The five special characters '"', '&', '\'', '<' and '>', wherever the
    // text stands.
    kSpecial,
    // A quoted value written back for a reader that decodes it again: '"',
    // '&', '<' and '>'.
    kQuoted,
};

struct XmlEscape {
    char unit;
    const char* reference;
    bool element;
    bool attribute;
    bool special;
    bool quoted;
};

// clang-format off
inline constexpr XmlEscape kXmlEscapes[] = {
    // unit  reference  element attribute special quoted
    {'\0',  "&#x0;",   true,   true,     false,  false},
    {'\t',  "&#x9;",   false,  true,     false,  false},
    {'\n',  "&#xA;",   false,  true,     false,  false},
    {'\r',  "&#xD;",   false,  true,     false,  false},
    {'"',   "&quot;",  false,  true,     true,   true},
    {'&',   "&amp;",   true,   true,     true,   true},
    {'\'',  "&apos;",  false,  false,    true,   false},
    {'<',   "&lt;",    true,   true,     true,   true},
    {'>',   "&gt;",    true,   false,    true,   true},
};
// clang-format on

namespace xml_escape_detail {

// Every escaped character is below this one.
inline constexpr uint32_t kUnitLimit = '>' + 1;

using Column = std::array<const char*, kUnitLimit>;

constexpr Column columnOf(XmlEscapeKind kind) {
    Column column{};
    for (const XmlEscape& e : kXmlEscapes) {
        const bool in = kind == XmlEscapeKind::kElement     ? e.element
                        : kind == XmlEscapeKind::kAttribute ? e.attribute
                        : kind == XmlEscapeKind::kSpecial   ? e.special
                                                            : e.quoted;
        if (in) column[uint8_t(e.unit)] = e.reference;
    }
    return column;
}

inline constexpr Column kColumns[] = {columnOf(XmlEscapeKind::kElement), columnOf(XmlEscapeKind::kAttribute),
                                      columnOf(XmlEscapeKind::kSpecial), columnOf(XmlEscapeKind::kQuoted)};

} // namespace xml_escape_detail

// The reference that stands for unit in text of kind, or null when the
// unit stands as itself.
constexpr const char* xmlEscapeOf(XmlEscapeKind kind, uint32_t unit) {
    return unit < xml_escape_detail::kUnitLimit ? xml_escape_detail::kColumns[uint8_t(kind)][unit] : nullptr;
}

// Appends units [0, n) to out (a string of any unit type), each escaped
// character as its reference.
template <class Out, class Unit>
void appendXmlEscaped(Out& out, XmlEscapeKind kind, const Unit* units, size_t n) {
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        const char* reference = xmlEscapeOf(kind, uint32_t(std::make_unsigned_t<Unit>(units[i])));
        if (!reference) continue;
        out.append(units + run, units + i);
        while (*reference) out.push_back(typename Out::value_type(*reference++));
        run = i + 1;
    }
    out.append(units + run, units + n);
}

} // namespace escapes
