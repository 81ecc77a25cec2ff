// What the expected-output suites share (tests/ql3, tests/content): the
// case files read whole, a temporary stream's text, a line diff of expected
// and actual output, the matching of expected error-report lines, a
// child's results sent back over a pipe, and the build's time scale.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nimbra::expected {

// How many times slower than the default build this one runs (the
// sanitizer builds put NIMBRA_TIME_SCALE into the tests' environment): a
// case's own time limits stretch by it.
inline unsigned timeScale() {
    const char* text = std::getenv("NIMBRA_TIME_SCALE");
    const long scale = text ? std::strtol(text, nullptr, 10) : 1;
    return scale >= 1 && scale <= 100 ? unsigned(scale) : 1;
}

// Everything written to a temporary stream so far.
inline std::string streamText(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    return text;
}

inline bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) out.push_back(line);
    if (!text.empty() && text.back() != '\n') out.back() += "\\ (no line feed at the end)";
    return out;
}

// A line diff of expected and actual text (longest common subsequence).
inline std::string diff(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> a = lines(expected), b = lines(actual);
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] =
                a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::string out = "--- expected\n+++ actual\n";
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            out += "  " + a[i++] + "\n";
            j++;
        } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
            out += "+ " + b[j++] + "\n";
        } else {
            out += "- " + a[i++] + "\n";
        }
    }
    return out;
}

// The report without the case folder's path, so that expected reports do
// not depend on where the tree is.
inline std::string withoutDir(std::string text, const std::string& dir) {
    const std::string prefix = dir + "/";
    for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// Whether every line of the expected report is a line of the report, in
// that order; an expected line ending in "..." stands for any line starting
// with the text before it (the parts of a stack trace that depend on the
// VM's frames and names are left open that way); one starting with "!" is a
// line the report must not have anywhere.
inline bool reportMatches(const std::string& expected, const std::string& report) {
    const std::vector<std::string> want = lines(expected), have = lines(report);
    size_t at = 0;
    for (const std::string& w : want) {
        if (!w.empty() && w[0] == '!') {
            // A line the report must never have, anywhere.
            for (const std::string& h : have)
                if (h == w.substr(1)) return false;
            continue;
        }
        const bool prefix = w.size() >= 3 && w.compare(w.size() - 3, 3, "...") == 0;
        const std::string text = prefix ? w.substr(0, w.size() - 3) : w;
        while (at < have.size() && !(prefix ? have[at].rfind(text, 0) == 0 : have[at] == text)) at++;
        if (at == have.size()) return false;
        at++;
    }
    return true;
}

inline bool writeAll(int fd, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

// A child's results as "status length output length report", and back.
inline std::string packResult(int status, const std::string& out, const std::string& report) {
    return std::to_string(status) + " " + std::to_string(out.size()) + " " + out + " " +
           std::to_string(report.size()) + " " + report;
}

inline bool unpackResult(const std::string& message, int& status, std::string& out, std::string& report) {
    std::istringstream in(message);
    size_t n = 0;
    in >> status >> n;
    in.get();
    out.resize(n);
    in.read(out.data(), std::streamsize(n));
    in.get();
    in >> n;
    in.get();
    report.resize(n);
    in.read(report.data(), std::streamsize(n));
    return bool(in);
}

} // namespace nimbra::expected
