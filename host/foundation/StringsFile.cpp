#include "host/foundation/StringsFile.h"
#include "bytes/ByteOrder.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace hostfoundation {

namespace {

// Decodes the file into code points; false for malformed UTF-8 or UTF-16.
bool decode(std::span<const uint8_t> b, std::u32string& out) {
    size_t n = b.size();
    bool le = false, be = false;
    size_t i = 0;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        le = true;
        i = 2;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        be = true;
        i = 2;
    } else if (n >= 2 && n % 2 == 0) {
        // Without a mark, text of mostly ASCII shows its order by where the
        // zero bytes lie.
        size_t evenZeros = 0, oddZeros = 0;
        for (size_t k = 0; k < n; ++k)
            if (b[k] == 0) ++(k % 2 ? oddZeros : evenZeros);
        if (oddZeros * 2 >= n / 2 && evenZeros == 0)
            le = true;
        else if (evenZeros * 2 >= n / 2 && oddZeros == 0)
            be = true;
    }
    if (le || be) return decodeUtf16(b.subspan(i), le, out);
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) i = 3;
    while (i < n) {
        uint8_t c = b[i];
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0 || i + size_t(extra) >= n) return false;
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra; ++k) {
            uint8_t d = b[i + size_t(k)];
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return true;
}

class Parser {
public:
    explicit Parser(const std::u32string& text) : t_(text) {}

    std::optional<StringsFile::Table> run(std::string* error) {
        StringsFile::Table table;
        for (;;) {
            if (!skip()) return fail(error);
            if (p_ == t_.size()) return table;
            std::string key, value;
            if (!word(key)) return fail(error);
            if (!skip()) return fail(error);
            if (p_ < t_.size() && t_[p_] == ';') {
                ++p_;
                value = key;
            } else {
                if (p_ == t_.size() || t_[p_] != '=') return fail(error, "'=' or ';' expected");
                ++p_;
                if (!skip() || !word(value) || !skip()) return fail(error);
                if (p_ == t_.size() || t_[p_] != ';') return fail(error, "';' expected");
                ++p_;
            }
            table[key] = value;
        }
    }

private:
    std::nullopt_t fail(std::string* error, const char* why = nullptr) {
        if (why) why_ = why;
        if (error) {
            int line = 1;
            for (size_t k = 0; k < p_ && k < t_.size(); ++k) line += t_[k] == '\n';
            *error = "line " + std::to_string(line) + ": " + why_;
        }
        return std::nullopt;
    }

    // Skips white space and comments; false for an unterminated comment.
    bool skip() {
        while (p_ < t_.size()) {
            char32_t c = t_[p_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xFEFF || c == 0x2028 ||
                c == 0x2029) {
                ++p_;
            } else if (c == '/' && p_ + 1 < t_.size() && t_[p_ + 1] == '*') {
                size_t end = t_.find(U"*/", p_ + 2);
                if (end == std::u32string::npos) {
                    why_ = "unterminated comment";
                    return false;
                }
                p_ = end + 2;
            } else if (c == '/' && p_ + 1 < t_.size() && t_[p_ + 1] == '/') {
                while (p_ < t_.size() && t_[p_] != '\n') ++p_;
            } else {
                break;
            }
        }
        return true;
    }

    static bool bare(char32_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
    }

    bool word(std::string& out) {
        if (p_ == t_.size()) {
            why_ = "unexpected end of the table";
            return false;
        }
        if (t_[p_] != '"') {
            size_t start = p_;
            while (p_ < t_.size() && bare(t_[p_])) appendUtf8(out, t_[p_++]);
            if (p_ == start) {
                why_ = "a string expected";
                return false;
            }
            return true;
        }
        ++p_;
        while (p_ < t_.size() && t_[p_] != '"') {
            char32_t c = t_[p_++];
            if (c != '\\') {
                appendUtf8(out, c);
                continue;
            }
            if (p_ == t_.size()) break;
            c = t_[p_++];
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case 'U':
            case 'u': {
                uint32_t cp = 0;
                int digits = 0;
                while (digits < 4 && p_ < t_.size() && hex(t_[p_]) >= 0)
                    cp = cp << 4 | uint32_t(hex(t_[p_++])), ++digits;
                if (digits == 0) {
                    why_ = "\\U without hexadecimal digits";
                    return false;
                }
                // A surrogate pair written as two escapes is one character.
                if (cp >= 0xD800 && cp < 0xDC00 && p_ + 1 < t_.size() && t_[p_] == '\\' &&
                    (t_[p_ + 1] == 'U' || t_[p_ + 1] == 'u')) {
                    uint32_t low = 0;
                    size_t q = p_ + 2;
                    int n = 0;
                    while (n < 4 && q < t_.size() && hex(t_[q]) >= 0)
                        low = low << 4 | uint32_t(hex(t_[q++])), ++n;
                    if (n == 4 && low >= 0xDC00 && low < 0xE000) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        p_ = q;
                    }
                }
                appendUtf8(out, (cp >= 0xD800 && cp < 0xE000) ? 0xFFFD : cp);
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    uint32_t v = uint32_t(c - '0');
                    for (int k = 0; k < 2 && p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '7'; ++k)
                        v = v * 8 + uint32_t(t_[p_++] - '0');
                    appendUtf8(out, v);
                } else {
                    appendUtf8(out, c); // \" \\ \' and any other character stand for themselves
                }
            }
        }
        if (p_ == t_.size()) {
            why_ = "unterminated string";
            return false;
        }
        ++p_;
        return true;
    }

    static int hex(char32_t c) {
        if (c >= '0' && c <= '9') return int(c - '0');
        if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
        return -1;
    }

    const std::u32string& t_;
    size_t p_ = 0;
    std::string why_ = "malformed table";
};

} // namespace

bool decodeUtf16(std::span<const uint8_t> b, bool littleEndian, std::u32string& out) {
    const size_t n = b.size();
    if (n % 2) return false;
    auto unit = [&](size_t i) {
        return littleEndian ? uint32_t(bytes::loadLe16(&b[i])) : uint32_t(bytes::loadBe16(&b[i]));
    };
    for (size_t i = 0; i < n; i += 2) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 3 >= n) return false;
            const uint32_t v = unit(i + 2);
            if (v < 0xDC00 || v >= 0xE000) return false;
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
            i += 2;
        } else if (u >= 0xDC00 && u < 0xE000) {
            return false;
        } else {
            out.push_back(u);
        }
    }
    return true;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::optional<StringsFile::Table> StringsFile::parse(std::span<const uint8_t> bytes, std::string* error) {
    std::u32string text;
    if (!decode(bytes, text)) {
        if (error) *error = "the text is neither UTF-16 nor UTF-8";
        return std::nullopt;
    }
    return Parser(text).run(error);
}

std::optional<StringsFile::Table> StringsFile::readFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string why;
    std::optional<Table> table = parse(bytes, &why);
    if (!table && error) *error = path + ": " + why;
    return table;
}

} // namespace hostfoundation
