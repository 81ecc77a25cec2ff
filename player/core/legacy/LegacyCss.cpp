#include "player/core/legacy/LegacyCss.h"
#include "player/foundation/ContentVersions.h"

#include "bytes/AsciiCase.h"
#include "player/foundation/CStringUtils.h"

namespace player {

namespace {

bool cssSpace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// White space and comments; a comment without its end runs to the end.
size_t skipCssSpace(std::string_view text, size_t i) {
    for (;;) {
        while (i < text.size() && cssSpace(text[i])) ++i;
        if (i + 1 < text.size() && text[i] == '/' && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
            continue;
        }
        return i;
    }
}

} // namespace

std::string legacyCssName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '-' && i + 1 < name.size()) {
            const char next = name[++i];
            out += bytes::asciiUpper(next);
        } else {
            out += name[i];
        }
    }
    return out;
}

bool parseLegacyCss(std::string_view text, int32_t version, std::vector<LegacyCssRule>& out) {
    const size_t n = text.size();
    size_t i = 0;
    for (;;) {
        LegacyCssRule rule;
        // Selectors up to the block.
        for (;;) {
            i = skipCssSpace(text, i);
            const size_t start = i;
            while (i < n && !cssSpace(text[i]) && text[i] != ',' && text[i] != '{') ++i;
            const std::string_view selector = text.substr(start, i - start);
            if (i == n) {
                if (!selector.empty()) return false;
                // A list ended by ',' keeps its selectors, without styles.
                if (!rule.selectors.empty()) out.push_back(std::move(rule));
                return true;
            }
            if (rule.selectors.size() == kMaxLegacyCssSelectors) return false;
            rule.selectors.emplace_back(selector);
            i = skipCssSpace(text, i);
            if (i == n) return false;
            if (text[i] == ',') {
                ++i;
                continue;
            }
            if (text[i] != '{') return false;
            ++i;
            break;
        }
        // The block.
        if (version >= contentversion::kCssBlockSpace) {
            i = skipCssSpace(text, i);
        } else {
            while (i < n && cssSpace(text[i])) ++i;
        }
        for (;;) {
            if (i == n) return false;
            if (text[i] == '}') {
                ++i;
                break;
            }
            const size_t start = i;
            while (i < n && text[i] != ':' && !cssSpace(text[i])) ++i;
            const std::string_view name = text.substr(start, i - start);
            i = skipCssSpace(text, i);
            if (i == n || text[i] != ':') return false;
            i = skipCssSpace(text, i + 1);
            const size_t valueStart = i;
            while (i < n && text[i] != ';' && text[i] != '}' && text[i] != '\r' && text[i] != '\n') ++i;
            if (i == n) return false;
            // "12px }" is 12px: the space before the block's end is not
            // part of the value.
            size_t valueEnd = i;
            while (valueEnd > valueStart && cssSpace(text[valueEnd - 1])) --valueEnd;
            rule.declarations.emplace_back(legacyCssName(name),
                                           std::string(text.substr(valueStart, valueEnd - valueStart)));
            if (text[i] == ';') ++i;
            i = skipCssSpace(text, i);
        }
        out.push_back(std::move(rule));
    }
}

std::string parseLegacyFontFamily(std::string_view text) {
    std::string joined;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && cssSpace(text[i])) ++i;
        if (i == n) break;
        std::string item;
        if (text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            item = std::string(text.substr(i + 1, (close == std::string_view::npos ? n : close) - i - 1));
            i = close == std::string_view::npos ? n : close + 1;
            while (i < n && cssSpace(text[i])) ++i;
            if (i < n && text[i] != ',') return joined;
            if (i < n) ++i;
        } else {
            const size_t comma = text.find(',', i);
            item = std::string(text.substr(i, (comma == std::string_view::npos ? n : comma) - i));
            i = comma == std::string_view::npos ? n : comma + 1;
        }
        if (item.empty()) continue;
        if (equalsNoCase(item.c_str(), "sans-serif"))
            item = "_sans";
        else if (equalsNoCase(item.c_str(), "serif"))
            item = "_serif";
        else if (equalsNoCase(item.c_str(), "mono"))
            item = "_typewriter";
        if (!joined.empty()) joined += ',';
        joined += item;
    }
    return joined;
}

bool parseLegacyCssColor(std::string_view text, uint32_t* out) {
    if (text.size() != 7 || text[0] != '#') return false;
    uint32_t value = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        value = value << 4 | uint32_t(digit);
    }
    *out = value;
    return true;
}

} // namespace player
