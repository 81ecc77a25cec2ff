#include "tools/qlc/front/Lexer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/qlc/front/DiagnosticEngine.h"
#include "tools/qlc/front/SourceManager.h"

namespace qlc {

namespace {

struct Keyword {
    std::string_view text;
    TokenKind kind;
};

constexpr Keyword kKeywords[] = {
#define QLC_KEYWORD(kind, text) {text, TokenKind::kind},
#include "tools/qlc/front/TokenKinds.def"
};

constexpr std::string_view kKindText[] = {
#define QLC_TOKEN(kind, text) text,
#define QLC_KEYWORD(kind, text) text,
#define QLC_PUNCT(kind, text) text,
#include "tools/qlc/front/TokenKinds.def"
};

// The keywords grouped by first letter; most identifiers are rejected by
// their first letter and length without comparing text.
struct KeywordIndex {
    std::array<std::vector<Keyword>, 26> byLetter;
    KeywordIndex() {
        for (const Keyword& k : kKeywords) byLetter[size_t(k.text[0] - 'a')].push_back(k);
    }
    TokenKind find(std::string_view s) const {
        for (const Keyword& k : byLetter[size_t(s[0] - 'a')])
            if (k.text.size() == s.size() && k.text == s) return k.kind;
        return TokenKind::Identifier;
    }
};

const KeywordIndex& keywordIndex() {
    static const KeywordIndex index;
    return index;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
uint32_t utf8SequenceLength(std::string_view s, uint32_t i) {
    auto c = uint8_t(s[i]);
    uint32_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > s.size()) return 0;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (uint32_t k = 1; k < len; k++) {
        auto d = uint8_t(s[i + k]);
        if ((d >> 6) != 2) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// A lone surrogate escape keeps its code unit, encoded in three bytes as
// any other unit below 0x10000: strings are sequences of 16-bit units, and
// the block's string pool carries such units as they stand.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string_view tokenKindText(TokenKind kind) {
    return kKindText[size_t(kind)];
}

bool isKeyword(TokenKind kind) {
    return kind >= TokenKind::KwAs && kind <= TokenKind::KwWith;
}

bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || uint8_t(c) >= 0x80;
}
bool isIdentifierPart(char c) {
    return isIdentifierStart(c) || isDigit(c);
}

Lexer::Lexer(const SourceManager& sources, FileId file, DiagnosticEngine& diags)
    : src_(sources.text(file)), lineStarts_(sources.lineStarts(file)), file_(file), diags_(diags) {
    // A byte-order mark at the start is not part of the program.
    if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // Source text goes into the block's strings, which must be UTF-8: every
    // malformed sequence (stray byte, overlong form, surrogate, beyond
    // U+10FFFF) is an error at its position.
    for (uint32_t i = 0, n = uint32_t(src_.size()); i < n;) {
        uint32_t len = utf8SequenceLength(src_, i);
        if (len) {
            i += len;
            continue;
        }
        error(i, "invalid UTF-8 in the source text");
        do i++;
        while (i < n && (uint8_t(src_[i]) & 0xC0) == 0x80);
    }
    lineIndex_ = 0;
    colOffset_ = 0;
    colValue_ = 1;
}

SourceLoc Lexer::locate(uint32_t offset) {
    offset = std::min<uint32_t>(offset, uint32_t(src_.size()));
    size_t n = lineStarts_.size();
    if (offset < lineStarts_[lineIndex_]) {
        auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
        lineIndex_ = uint32_t(it - lineStarts_.begin()) - 1;
        colOffset_ = lineStarts_[lineIndex_];
        colValue_ = 1;
    } else {
        uint32_t old = lineIndex_;
        while (lineIndex_ + 1 < n && lineStarts_[lineIndex_ + 1] <= offset) lineIndex_++;
        if (old != lineIndex_) {
            colOffset_ = lineStarts_[lineIndex_];
            colValue_ = 1;
        }
    }
    if (offset < colOffset_) {
        // Back on the same line (after a look-ahead): count back from the cache.
        for (uint32_t i = offset; i < colOffset_; i++)
            if ((uint8_t(src_[i]) & 0xC0) != 0x80) colValue_--;
        colOffset_ = offset;
    }
    for (uint32_t i = colOffset_; i < offset; i++)
        if ((uint8_t(src_[i]) & 0xC0) != 0x80) colValue_++;
    colOffset_ = offset;
    return SourceLoc{file_, offset, lineIndex_ + 1, colValue_};
}

void Lexer::error(uint32_t offset, std::string message) {
    if (!quiet_) diags_.error(locate(offset), std::move(message));
}

Token Lexer::make(TokenKind kind, uint32_t start, bool newline) {
    Token t;
    t.kind = kind;
    t.newlineBefore = newline;
    t.loc = locate(start);
    t.end = pos_;
    t.text = src_.substr(start, pos_ - start);
    return t;
}

bool Lexer::skipTrivia() {
    bool newline = false;
    while (!atEnd()) {
        char c = src_[pos_];
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            pos_++;
        } else if (c == '\n' || c == '\r') {
            newline = true;
            pos_++;
        } else if (c == '/' && peek(1) == '/') {
            while (!atEnd() && src_[pos_] != '\n' && src_[pos_] != '\r') pos_++;
        } else if (c == '/' && peek(1) == '*') {
            uint32_t start = pos_;
            size_t close = src_.find("*/", pos_ + 2);
            size_t stop = close == std::string_view::npos ? src_.size() : close;
            if (src_.substr(pos_, stop - pos_).find_first_of("\r\n") != std::string_view::npos)
                newline = true;
            if (close == std::string_view::npos) {
                error(start, "unterminated comment");
                pos_ = uint32_t(src_.size());
            } else {
                pos_ = uint32_t(close + 2);
            }
        } else if (uint8_t(c) == 0xC2 && uint8_t(peek(1)) == 0xA0) {
            pos_ += 2; // no-break space
        } else {
            break;
        }
    }
    return newline;
}

Token Lexer::next() {
    bool newline = skipTrivia();
    uint32_t start = pos_;
    if (atEnd()) return make(TokenKind::EndOfFile, start, newline);
    char c = src_[pos_];
    if (isDigit(c) || (c == '.' && isDigit(peek(1)))) return scanNumber(start, newline);
    if (c == '"' || c == '\'') return scanString(start, newline);
    if (isIdentifierStart(c)) return scanIdentifier(start, newline);
    return scanPunct(start, newline);
}

Token Lexer::scanNumber(uint32_t start, bool newline) {
    double value = 0;
    bool bad = false;
    if (src_[pos_] == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
        pos_ += 2;
        uint32_t digits = pos_;
        while (!atEnd() && hexValue(src_[pos_]) >= 0) value = value * 16 + hexValue(src_[pos_++]);
        if (pos_ == digits) {
            error(start, "hexadecimal number has no digits");
            bad = true;
        }
    } else {
        while (isDigit(peek())) pos_++;
        if (peek() == '.' && isDigit(peek(1))) {
            pos_++;
            while (isDigit(peek())) pos_++;
        }
        if (peek() == 'e' || peek() == 'E') {
            uint32_t e = pos_;
            pos_++;
            if (peek() == '+' || peek() == '-') pos_++;
            if (!isDigit(peek())) {
                error(e, "exponent has no digits");
                bad = true;
            }
            while (isDigit(peek())) pos_++;
        }
        if (!bad) {
            const char* b = src_.data() + start;
            auto r = std::from_chars(b, src_.data() + pos_, value);
            if (r.ec == std::errc::result_out_of_range) {
                // from_chars leaves the value alone: overflow is infinity, underflow zero.
                bool tiny = false;
                for (const char* p = b; p < src_.data() + pos_; p++)
                    if (*p == 'e' || *p == 'E') tiny = p[1] == '-';
                value = tiny ? 0.0 : HUGE_VAL;
            }
        }
    }
    if (isIdentifierPart(peek())) {
        error(pos_, "unexpected character after number");
        while (isIdentifierPart(peek())) pos_++;
        bad = true;
    }
    Token t = make(bad ? TokenKind::Error : TokenKind::Number, start, newline);
    t.number = value;
    return t;
}

Token Lexer::scanString(uint32_t start, bool newline) {
    char quote = src_[pos_++];
    while (true) {
        if (atEnd() || src_[pos_] == '\n' || src_[pos_] == '\r') {
            error(start, "unterminated string literal");
            break;
        }
        char c = src_[pos_++];
        if (c == quote) break;
        if (c != '\\') continue;
        if (atEnd()) continue;
        char e = src_[pos_];
        if (e == 'x' || e == 'u') {
            uint32_t esc = pos_ - 1;
            pos_++;
            int want = e == 'x' ? 2 : 4;
            bool braces = e == 'u' && peek() == '{';
            if (braces) {
                pos_++;
                uint32_t cp = 0, n = 0;
                while (hexValue(peek()) >= 0 && n < 8) cp = cp * 16 + hexValue(src_[pos_++]), n++;
                if (n == 0 || peek() != '}' || cp > 0x10FFFF) {
                    error(esc, "invalid Unicode escape sequence");
                } else {
                    pos_++;
                }
                continue;
            }
            int n = 0;
            while (n < want && hexValue(peek()) >= 0) pos_++, n++;
            if (n < want)
                error(esc,
                      e == 'x' ? "invalid hexadecimal escape sequence" : "invalid Unicode escape sequence");
        } else if (e == '\r') {
            pos_++;
            if (peek() == '\n') pos_++; // line continuation
        } else {
            pos_++;
        }
    }
    return make(TokenKind::String, start, newline);
}

Token Lexer::scanIdentifier(uint32_t start, bool newline) {
    while (!atEnd() && isIdentifierPart(src_[pos_])) pos_++;
    std::string_view word = src_.substr(start, pos_ - start);
    TokenKind kind = TokenKind::Identifier;
    if (word.size() >= 2 && word.size() <= 10 && word[0] >= 'a' && word[0] <= 'w')
        kind = keywordIndex().find(word);
    return make(kind, start, newline);
}

Token Lexer::scanPunct(uint32_t start, bool newline) {
    char c = src_[pos_++];
    auto eat = [&](char x) {
        if (peek() == x) {
            pos_++;
            return true;
        }
        return false;
    };
    using K = TokenKind;
    K k;
    switch (c) {
    case '(':
        k = K::LParen;
        break;
    case ')':
        k = K::RParen;
        break;
    case '[':
        k = K::LBracket;
        break;
    case ']':
        k = K::RBracket;
        break;
    case '{':
        k = K::LBrace;
        break;
    case '}':
        k = K::RBrace;
        break;
    case ';':
        k = K::Semicolon;
        break;
    case ',':
        k = K::Comma;
        break;
    case '?':
        k = K::Question;
        break;
    case '@':
        k = K::At;
        break;
    case '~':
        k = K::Tilde;
        break;
    case '.':
        if (peek() == '.' && peek(1) == '.') {
            pos_ += 2;
            k = K::Ellipsis;
        } else if (eat('.')) {
            k = K::DotDot;
        } else if (eat('<')) {
            k = K::DotLess;
        } else {
            k = K::Dot;
        }
        break;
    case ':':
        k = eat(':') ? K::ColonColon : K::Colon;
        break;
    case '!':
        k = eat('=') ? (eat('=') ? K::StrictNotEq : K::NotEq) : K::Bang;
        break;
    case '=':
        k = eat('=') ? (eat('=') ? K::StrictEq : K::EqEq) : K::Assign;
        break;
    case '<':
        if (eat('<'))
            k = eat('=') ? K::ShlAssign : K::Shl;
        else
            k = eat('=') ? K::LessEq : K::Less;
        break;
    case '>':
        if (eat('>')) {
            if (eat('>'))
                k = eat('=') ? K::UShrAssign : K::UShr;
            else
                k = eat('=') ? K::ShrAssign : K::Shr;
        } else {
            k = eat('=') ? K::GreaterEq : K::Greater;
        }
        break;
    case '+':
        k = eat('+') ? K::PlusPlus : eat('=') ? K::PlusAssign : K::Plus;
        break;
    case '-':
        k = eat('-') ? K::MinusMinus : eat('=') ? K::MinusAssign : K::Minus;
        break;
    case '*':
        k = eat('=') ? K::StarAssign : K::Star;
        break;
    case '/':
        k = eat('=') ? K::SlashAssign : K::Slash;
        break;
    case '%':
        k = eat('=') ? K::PercentAssign : K::Percent;
        break;
    case '^':
        k = eat('=') ? K::CaretAssign : K::Caret;
        break;
    case '&':
        if (eat('&'))
            k = eat('=') ? K::AmpAmpAssign : K::AmpAmp;
        else
            k = eat('=') ? K::AmpAssign : K::Amp;
        break;
    case '|':
        if (eat('|'))
            k = eat('=') ? K::PipePipeAssign : K::PipePipe;
        else
            k = eat('=') ? K::PipeAssign : K::Pipe;
        break;
    default: {
        char buf[48];
        if (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F)
            std::snprintf(buf, sizeof buf, "unexpected character '%c'", c);
        else
            std::snprintf(buf, sizeof buf, "unexpected character U+%04X", unsigned(uint8_t(c)));
        error(start, buf);
        k = K::Error;
        break;
    }
    }
    return make(k, start, newline);
}

Token Lexer::rescanRegExp(const Token& slash) {
    uint32_t start = slash.loc.offset;
    pos_ = start + 1;
    bool inClass = false;
    while (true) {
        if (atEnd() || src_[pos_] == '\n' || src_[pos_] == '\r') {
            error(start, "unterminated regular expression literal");
            Token t = make(TokenKind::Error, start, slash.newlineBefore);
            return t;
        }
        char c = src_[pos_++];
        if (c == '\\') {
            if (!atEnd() && src_[pos_] != '\n' && src_[pos_] != '\r') pos_++;
        } else if (c == '[') {
            inClass = true;
        } else if (c == ']') {
            inClass = false;
        } else if (c == '/' && !inClass) {
            break;
        }
    }
    while (!atEnd() && isIdentifierPart(src_[pos_])) pos_++;
    return make(TokenKind::RegExp, start, slash.newlineBefore);
}

std::string Lexer::decodeString(std::string_view q) {
    std::string out;
    if (q.size() < 1) return out;
    char quote = q[0];
    size_t i = 1, n = q.size();
    if (n >= 2 && q[n - 1] == quote) n--;
    out.reserve(n);
    while (i < n) {
        char c = q[i++];
        if (c != '\\' || i >= n) {
            if (c != '\\') out += c;
            continue;
        }
        char e = q[i++];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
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
        case '0':
            out += '\0';
            break;
        case '\n':
            break;
        case '\r':
            if (i < n && q[i] == '\n') i++;
            break;
        case 'x':
        case 'u': {
            uint32_t cp = 0;
            if (e == 'u' && i < n && q[i] == '{') {
                size_t j = i + 1;
                while (j < n && hexValue(q[j]) >= 0 && j - i <= 8) cp = cp * 16 + hexValue(q[j++]);
                if (j < n && q[j] == '}' && j > i + 1) {
                    appendUtf8(out, cp);
                    i = j + 1;
                } else {
                    out += e;
                }
                break;
            }
            int want = e == 'x' ? 2 : 4, got = 0;
            size_t j = i;
            while (got < want && j < n && hexValue(q[j]) >= 0) cp = cp * 16 + hexValue(q[j++]), got++;
            if (got < want) {
                out += e;
                break;
            }
            i = j;
            // A pair of \u escapes that spell a surrogate pair is one character.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= n && q[i] == '\\' && q[i + 1] == 'u') {
                uint32_t lo = 0;
                bool ok = true;
                for (size_t k = i + 2; k < i + 6; k++) {
                    int h = hexValue(q[k]);
                    if (h < 0)
                        ok = false;
                    else
                        lo = lo * 16 + h;
                }
                if (ok && lo >= 0xDC00 && lo <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    i += 6;
                }
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            out += e;
            break;
        }
    }
    return out;
}

} // namespace qlc
