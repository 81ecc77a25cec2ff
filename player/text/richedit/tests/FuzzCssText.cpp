// Style sheet text of any bytes through the rule, font-family and colour
// readers: each ends, a refused text leaves nothing, and what a rule
// yields has lower-case selectors.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/text/richedit/CssText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    player::richtext::CssSheet sheet;
    if (!player::richtext::parseCssText(text, sheet) && !sheet.styles.empty()) std::abort();
    for (const auto& [selector, style] : sheet.styles)
        for (char c : selector)
            if (c >= 'A' && c <= 'Z') std::abort();
    std::string names;
    if (!player::richtext::parseCssFontFamily(text, names) && !names.empty()) std::abort();
    if (player::richtext::parseCssColor(text) > 0xFFFFFF) std::abort();
    return 0;
}
