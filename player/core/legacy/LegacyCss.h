// The legacy style sheet's three text parsers: CSS rules (selectors and
// their declarations, names rewritten to camel case), font-family lists
// (the generic names to the player's device names) and "#RRGGBB" colours.
// Each runs in one pass over the text, without recursion, and reads
// nothing past it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace player {

struct LegacyCssRule {
    std::vector<std::string> selectors;
    // Rewritten names and values, in the rule's order.
    std::vector<std::pair<std::string, std::string>> declarations;
};

// At most this many selectors share a rule.
constexpr size_t kMaxLegacyCssSelectors = 16;

// The rules of text; false on a syntax error (out then holds what was read
// before it). Comments at a block's start are skipped from version 8 on.
bool parseLegacyCss(std::string_view text, int32_t version, std::vector<LegacyCssRule>& out);
// "font-family" as "fontFamily": a '-' before a character goes and a
// lowercase letter after it is raised.
std::string legacyCssName(std::string_view name);
// The items joined with ',' ("sans-serif" "_sans", "serif" "_serif", "mono"
// "_typewriter"); a quoted item followed by anything but ',' ends the list
// before it.
std::string parseLegacyFontFamily(std::string_view text);
// '#' and exactly six hexadecimal digits; false for anything else.
bool parseLegacyCssColor(std::string_view text, uint32_t* out);

} // namespace player
