#include "vm/classes/RegExpSource.h"

namespace qvmplus {

namespace {

// The white space the library's \s lacks.
constexpr std::string_view kExtra = "\\x{a0}\\x{200b}\\x{2060}\\x{3000}\\x{feff}";

// Copies a quoted run \Q...\E (or to the end) starting at i; returns the
// position after it.
size_t copyQuoted(std::string_view p, size_t i, std::string& out) {
    const size_t end = p.find("\\E", i + 2);
    const size_t stop = end == std::string_view::npos ? p.size() : end + 2;
    out.append(p.substr(i, stop - i));
    return stop;
}

// Rewrites the bracketed class starting at p[i] == '['; returns the position
// after it. An unterminated class is copied as it stands.
size_t rewriteClass(std::string_view p, size_t i, std::string& out) {
    size_t j = i + 1;
    const bool negated = j < p.size() && p[j] == '^';
    if (negated) ++j;
    std::string body;
    bool hasNotSpace = false;
    // A ] right after the opening is a literal member.
    if (j < p.size() && p[j] == ']') body += p[j++];
    while (j < p.size() && p[j] != ']') {
        const char c = p[j];
        if (c == '\\' && j + 1 < p.size()) {
            const char d = p[j + 1];
            if (d == 'Q') {
                j = copyQuoted(p, j, body);
            } else if (d == 's') {
                body += "\\s";
                body += kExtra;
                j += 2;
            } else if (d == 'S') {
                hasNotSpace = true;
                j += 2;
            } else {
                body += c;
                body += d;
                j += 2;
            }
        } else if (c == '[' && j + 1 < p.size() && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
            // A POSIX class such as [:alpha:] ends at its own closing pair.
            const size_t close = p.find(std::string{p[j + 1], ']'}, j + 2);
            const size_t stop = close == std::string_view::npos ? p.size() : close + 2;
            body.append(p.substr(j, stop - j));
            j = stop;
        } else {
            body += c;
            ++j;
        }
    }
    if (j >= p.size()) {
        out.append(p.substr(i));
        return p.size();
    }
    ++j; // the closing ]
    if (!hasNotSpace) {
        out += negated ? "[^" : "[";
        out += body;
        out += ']';
        return j;
    }
    // \S inside a class: the class cannot subtract the extra characters, so
    // the class becomes an alternative (or, negated, a look-ahead).
    if (!body.empty() && body[0] == '^') body.insert(0, "\\");
    if (!negated) {
        out += "(?:";
        if (!body.empty()) out += "[" + body + "]|";
        out += "(?![";
        out += kExtra;
        out += "])\\S)";
    } else {
        if (!body.empty()) out += "(?:(?![" + body + "])";
        out += "[\\s";
        out += kExtra;
        out += "]";
        if (!body.empty()) out += ")";
    }
    return j;
}

} // namespace

std::string rewriteWhiteSpaceEscapes(std::string_view p) {
    std::string out;
    out.reserve(p.size() + 16);
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char d = p[i + 1];
            if (d == 'Q') {
                i = copyQuoted(p, i, out);
                continue;
            }
            if (d == 's' || d == 'S') {
                out += d == 's' ? "[\\s" : "[^\\s";
                out += kExtra;
                out += ']';
            } else {
                out += c;
                out += d;
            }
            i += 2;
        } else if (c == '[') {
            i = rewriteClass(p, i, out);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace qvmplus
