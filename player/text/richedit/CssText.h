// The small CSS of text style sheets: rules of selectors and declarations
// (names made camel-case, values kept as text), font-family lists and
// "#" colours. Each reader is one pass over its text (no recursion).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace player::richtext {

// One style: its declarations as (property, value) in first-set order.
struct CssStyle {
    std::vector<std::pair<std::string, std::string>> properties;
};

// Selector names lower-cased (ASCII) in first-seen order; a selector seen
// again in a later rule gets that rule's style only.
struct CssSheet {
    std::vector<std::pair<std::string, CssStyle>> styles;
};

// False (out left empty) when the text does not parse; no part of such a
// text is kept.
bool parseCssText(const std::string& text, CssSheet& out);
// The names joined by "," with the generic names mapped to the player's
// ("_sans", "_serif", "_typewriter"); false when there is no name.
bool parseCssFontFamily(const std::string& text, std::string& out);
// "#" and up to six hex digits, then only white space; 0 otherwise.
uint32_t parseCssColor(const std::string& text);

} // namespace player::richtext
