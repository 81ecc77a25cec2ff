// The character references and entities that XML writers put in place of
// characters: one table with a column per kind of text, which the XML
// printers, the legacy XML nodes and the shell's descriptors all read, so
// that no two of them can disagree on what a kind escapes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qvmplus {

enum class XmlEscapeKind : uint8_t {
    // Element content: NUL, '&', '<' and '>'.
    kElement,
    // A double-quoted attribute value: NUL, tab, line feed, carriage return,
    // '"', '&' and '<' ('>' is kept).
    kAttribute,
    // The five special characters '"', '&', '\'', '<' and '>', wherever the
    // text stands.
    kSpecial,
};

struct XmlEscape {
    char unit;
    const char* reference;
    bool element;
    bool attribute;
    bool special;
};

// clang-format off
inline constexpr XmlEscape kXmlEscapes[] = {
    // unit  reference  element attribute special
    {'\0',  "&#x0;",   true,   true,     false},
    {'\t',  "&#x9;",   false,  true,     false},
    {'\n',  "&#xA;",   false,  true,     false},
    {'\r',  "&#xD;",   false,  true,     false},
    {'"',   "&quot;",  false,  true,     true},
    {'&',   "&amp;",   true,   true,     true},
    {'\'',  "&apos;",  false,  false,    true},
    {'<',   "&lt;",    true,   true,     true},
    {'>',   "&gt;",    true,   false,    true},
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
                                                            : e.special;
        if (in) column[uint8_t(e.unit)] = e.reference;
    }
    return column;
}

inline constexpr Column kColumns[] = {columnOf(XmlEscapeKind::kElement), columnOf(XmlEscapeKind::kAttribute),
                                      columnOf(XmlEscapeKind::kSpecial)};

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

} // namespace qvmplus
