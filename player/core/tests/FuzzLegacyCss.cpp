// Any bytes through the legacy style sheet's three parsers, for content of
// versions 7 and 8: CSS rules, font-family lists and colours. The text is
// an exact-size copy, so a read past its end is an address error. Checks:
// no crash, no hang; a rule never holds more selectors than allowed, a
// colour is only ever read from seven bytes, and the names are rewritten
// without growing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "player/core/legacy/LegacyCss.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    for (size_t i = 0; i < size; ++i) copy[i] = char(data[i]);
    const std::string_view text(copy.get(), size);
    for (int32_t version : {7, 8}) {
        std::vector<player::LegacyCssRule> rules;
        (void)player::parseLegacyCss(text, version, rules);
        for (const player::LegacyCssRule& rule : rules) {
            check(rule.selectors.size() <= player::kMaxLegacyCssSelectors);
            for (const auto& declaration : rule.declarations) check(declaration.first.size() <= size);
        }
    }
    (void)player::parseLegacyFontFamily(text);
    uint32_t colour = 0;
    if (player::parseLegacyCssColor(text, &colour)) check(size == 7 && colour <= 0xFFFFFF);
    check(player::legacyCssName(text).size() <= size);
    return 0;
}
