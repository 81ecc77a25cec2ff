// Case rules of ASCII letters only, for protocol and format names (schemes,
// header names, tags, keywords): "A" to "Z" and "a" to "z" pair up, every
// other unit (bytes past 127, UTF-16 units) is its own case. Unlike the C
// library's, these never depend on the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace bytes {

template <class C>
constexpr C asciiLower(C c) {
    return c >= C('A') && c <= C('Z') ? C(c + ('a' - 'A')) : c;
}
template <class C>
constexpr C asciiUpper(C c) {
    return c >= C('a') && c <= C('z') ? C(c - ('a' - 'A')) : c;
}

// The text with each unit put through asciiLower or asciiUpper.
template <class C>
std::basic_string<C> asciiLowered(std::basic_string_view<C> text) {
    std::basic_string<C> out(text);
    for (C& c : out) c = asciiLower(c);
    return out;
}
template <class C>
std::basic_string<C> asciiUppered(std::basic_string_view<C> text) {
    std::basic_string<C> out(text);
    for (C& c : out) c = asciiUpper(c);
    return out;
}
inline std::string asciiLowered(std::string_view text) {
    return asciiLowered<char>(text);
}
inline std::string asciiUppered(std::string_view text) {
    return asciiUppered<char>(text);
}

// Compares as the lower-cased texts would, unit by unit (char as unsigned):
// below 0, 0 or above 0.
template <class C>
int asciiCompareIgnoringCase(std::basic_string_view<C> a, std::basic_string_view<C> b) {
    using U = std::make_unsigned_t<C>;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const U x = asciiLower(U(a[i])), y = asciiLower(U(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
inline int asciiCompareIgnoringCase(std::string_view a, std::string_view b) {
    return asciiCompareIgnoringCase<char>(a, b);
}

template <class C>
bool asciiEqualIgnoringCase(std::basic_string_view<C> a, std::basic_string_view<C> b) {
    return a.size() == b.size() && asciiCompareIgnoringCase(a, b) == 0;
}
inline bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    return asciiEqualIgnoringCase<char>(a, b);
}
inline bool asciiEqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return asciiEqualIgnoringCase<char16_t>(a, b);
}

// The letter in the other case; any other unit as it is.
template <class C>
constexpr C asciiOtherCase(C c) {
    const C lower = asciiLower(c);
    return lower != c ? lower : asciiUpper(c);
}

// Whether text begins with prefix, letters of either case.
template <class C>
bool asciiStartsIgnoringCase(std::basic_string_view<C> text, std::basic_string_view<C> prefix) {
    return text.size() >= prefix.size() && asciiEqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}
inline bool asciiStartsIgnoringCase(std::string_view text, std::string_view prefix) {
    return asciiStartsIgnoringCase<char>(text, prefix);
}

// A 16-bit text against an ASCII literal, letters of either case.
inline bool asciiEqualIgnoringCase(std::u16string_view text, std::string_view literal) {
    if (text.size() != literal.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (asciiLower(text[i]) != char16_t(asciiLower(static_cast<unsigned char>(literal[i])))) return false;
    return true;
}

} // namespace bytes
