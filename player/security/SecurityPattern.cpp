#define PCRE2_CODE_UNIT_WIDTH 8
#include "player/security/SecurityPattern.h"

#include <pcre2.h>

namespace player {

std::unique_ptr<SecurityPattern> SecurityPattern::compile(std::string_view pattern, bool extended) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    uint32_t options = extended ? PCRE2_EXTENDED : 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                     &error, &offset, nullptr);
    if (!code) return nullptr;
    return std::unique_ptr<SecurityPattern>(new SecurityPattern(code));
}

SecurityPattern::~SecurityPattern() {
    pcre2_code_free(static_cast<pcre2_code*>(code_));
}

std::optional<std::vector<SecurityPattern::Group>> SecurityPattern::match(std::string_view subject) const {
    auto* code = static_cast<pcre2_code*>(code_);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!data) return std::nullopt;
    int count =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data, nullptr);
    std::optional<std::vector<Group>> result;
    if (count > 0) {
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        uint32_t pairs = pcre2_get_ovector_count(data);
        std::vector<Group> groups(pairs);
        for (uint32_t i = 0; i < pairs; ++i) {
            if (ovector[2 * i] == PCRE2_UNSET) continue;
            groups[i] = {ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]};
        }
        result = std::move(groups);
    }
    pcre2_match_data_free(data);
    return result;
}

std::string SecurityPattern::quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        // Bytes from 0x80 are escaped too: extended mode skips 0x85 and 0xA0
        // as blanks.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // \x{..} keeps blanks, NUL and every metacharacter literal, also
            // in extended mode.
            static const char digits[] = "0123456789abcdef";
            out += "\\x{";
            out += digits[c >> 4];
            out += digits[c & 15];
            out += '}';
        }
    }
    return out;
}

} // namespace player
