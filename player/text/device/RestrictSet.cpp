#include "player/text/device/RestrictSet.h"

#include <cstring>

namespace player::richtext {

void RestrictSet::clear(bool allSet) {
    std::memset(bits_, allSet ? 0xFF : 0, sizeof bits_);
}

bool RestrictSet::compile(const std::u16string& pattern) {
    clear(false);
    if (pattern.empty()) return false;
    // A leading "^" starts from everything; it is read again below and
    // switches to excluding.
    if (pattern[0] == u'^') clear(true);
    bool include = true;
    bool rangePending = false;
    uint32_t previous = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (c == u'-') {
            rangePending = true;
            continue;
        }
        if (c == u'^') {
            include = !include;
            continue;
        }
        if (c == u'\\') {
            if (++i >= pattern.size()) break;
            c = pattern[i];
        }
        if (rangePending) {
            // A range without a character before it starts at code 0.
            for (uint32_t u = previous; u <= uint32_t(c); ++u) assign(u, include);
            rangePending = false;
            previous = 0;
        } else {
            assign(c, include);
            previous = c;
        }
    }
    return true;
}

int32_t RestrictSet::admit(char16_t unit) const {
    if (allows(unit)) return unit;
    char16_t other = unit;
    if (unit >= u'a' && unit <= u'z')
        other = char16_t(unit - 32);
    else if (unit >= u'A' && unit <= u'Z')
        other = char16_t(unit + 32);
    if (other != unit && allows(other)) return other;
    return -1;
}

} // namespace player::richtext
