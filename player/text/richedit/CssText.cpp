#include "player/text/richedit/CssText.h"

#include <unordered_map>

namespace player::richtext {

namespace {

constexpr size_t kMaxSelectorsPerRule = 16;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string asciiLowered(std::string s) {
    for (char& c : s) c = asciiLower(c);
    return s;
}

class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    bool atEnd() const { return pos_ >= s_.size(); }
    char peek() const { return s_[pos_]; }
    size_t pos() const { return pos_; }
    void advance() { ++pos_; }
    std::string slice(size_t from, size_t to) const { return s_.substr(from, to - from); }

    void skipWhite() {
        while (!atEnd() && isSpace(peek())) ++pos_;
    }
    // White space and comments; an unclosed comment runs to the end.
    void skipSpace() {
        for (;;) {
            skipWhite();
            if (pos_ + 1 < s_.size() && s_[pos_] == '/' && s_[pos_ + 1] == '*') {
                const size_t close = s_.find("*/", pos_ + 2);
                pos_ = close == std::string::npos ? s_.size() : close + 2;
                continue;
            }
            return;
        }
    }

private:
    const std::string& s_;
    size_t pos_ = 0;
};

// "-x" becomes "X" (Latin-1 upper case, the text being UTF-8); a final
// "-" stays.
std::string camelCased(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '-' || i + 1 >= name.size()) {
            out += name[i];
            continue;
        }
        const unsigned char next = static_cast<unsigned char>(name[i + 1]);
        if (next >= 'a' && next <= 'z') {
            out += char(next - 'a' + 'A');
            ++i;
        } else if (next == 0xC3 && i + 2 < name.size()) {
            // U+00E0..U+00FE but U+00F7: their upper case is 0x20 below.
            const unsigned char low = static_cast<unsigned char>(name[i + 2]);
            out += char(next);
            out += low >= 0xA0 && low <= 0xBE && low != 0xB7 ? char(low - 0x20) : char(low);
            i += 2;
        } else {
            // Any other character is its own upper case.
            out += char(next);
            ++i;
        }
    }
    return out;
}

void setProperty(CssStyle& style, std::unordered_map<std::string, size_t>& index, const std::string& name,
                 const std::string& value) {
    auto [at, added] = index.emplace(name, style.properties.size());
    if (added)
        style.properties.emplace_back(name, value);
    else
        style.properties[at->second].second = value;
}

struct StyleSlot {
    CssStyle style;
    std::unordered_map<std::string, size_t> index;
};

} // namespace

bool parseCssText(const std::string& text, CssSheet& out) {
    out.styles.clear();
    std::vector<std::pair<std::string, StyleSlot>> styles;
    std::unordered_map<std::string, size_t> bySelector;
    Reader r(text);
    for (;;) {
        r.skipSpace();
        if (r.atEnd()) break;
        // The selectors of the rule, each a fresh style.
        std::vector<size_t> rule;
        bool bodyStarts = false;
        while (!bodyStarts) {
            const size_t begin = r.pos();
            while (!r.atEnd() && !isSpace(r.peek()) && r.peek() != ',' && r.peek() != '{') r.advance();
            if (r.atEnd()) return false;
            if (rule.size() == kMaxSelectorsPerRule) return false;
            const std::string name = asciiLowered(r.slice(begin, r.pos()));
            auto [at, added] = bySelector.emplace(name, styles.size());
            if (added)
                styles.emplace_back(name, StyleSlot{});
            else
                styles[at->second].second = StyleSlot{};
            rule.push_back(at->second);
            r.skipSpace();
            if (r.atEnd()) return false;
            if (r.peek() == '{') {
                r.advance();
                bodyStarts = true;
            } else if (r.peek() == ',') {
                r.advance();
                r.skipSpace();
                // The text may end before a further name begins.
                if (r.atEnd()) break;
            } else {
                return false;
            }
        }
        if (!bodyStarts) break;
        // The declarations, up to "}" or the end of the text.
        bool declared = false;
        for (;;) {
            r.skipWhite();
            // A body may end with the text after a declaration ended by a
            // line break; an empty unclosed body is refused.
            if (r.atEnd()) {
                if (!declared) return false;
                break;
            }
            if (r.peek() == '}') {
                r.advance();
                break;
            }
            const size_t nameBegin = r.pos();
            while (!r.atEnd() && !isSpace(r.peek()) && r.peek() != ':') r.advance();
            r.skipSpace();
            if (r.atEnd() || r.peek() != ':') return false;
            const std::string name = camelCased(r.slice(nameBegin, r.pos()));
            r.advance();
            r.skipSpace();
            if (r.atEnd()) return false;
            const size_t valueBegin = r.pos();
            while (!r.atEnd() && r.peek() != ';' && r.peek() != '}' && r.peek() != '\n' && r.peek() != '\r')
                r.advance();
            if (r.atEnd()) return false;
            const std::string value = r.slice(valueBegin, r.pos());
            if (r.peek() == ';') r.advance();
            declared = true;
            for (size_t slot : rule)
                setProperty(styles[slot].second.style, styles[slot].second.index, name, value);
            r.skipSpace();
        }
    }
    for (auto& [name, slot] : styles) out.styles.emplace_back(name, std::move(slot.style));
    return true;
}

bool parseCssFontFamily(const std::string& text, std::string& out) {
    out.clear();
    std::vector<std::string> names;
    Reader r(text);
    for (;;) {
        r.skipWhite();
        if (r.atEnd()) break;
        std::string name;
        if (r.peek() == '"') {
            r.advance();
            const size_t begin = r.pos();
            while (!r.atEnd() && r.peek() != '"') r.advance();
            name = r.slice(begin, r.pos());
            if (!r.atEnd()) r.advance();
            r.skipWhite();
            if (!r.atEnd() && r.peek() != ',') break;
        } else {
            const size_t begin = r.pos();
            while (!r.atEnd() && r.peek() != ',') r.advance();
            name = r.slice(begin, r.pos());
        }
        const std::string lowered = asciiLowered(name);
        if (lowered == "sans-serif")
            name = "_sans";
        else if (lowered == "serif")
            name = "_serif";
        else if (lowered == "mono")
            name = "_typewriter";
        names.push_back(std::move(name));
        if (r.atEnd()) break;
        r.advance(); // the comma
    }
    if (names.empty()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ',';
        out += names[i];
    }
    return true;
}

uint32_t parseCssColor(const std::string& text) {
    if (text.empty() || text[0] != '#') return 0;
    uint32_t value = 0;
    size_t i = 1;
    for (; i < text.size() && i <= 6; ++i) {
        const char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) break;
        value = value << 4 | uint32_t(digit);
    }
    for (; i < text.size(); ++i)
        if (!isSpace(text[i])) return 0;
    return value;
}

} // namespace player::richtext
