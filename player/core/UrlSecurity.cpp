#include "player/core/UrlSecurity.h"

#include <cstring>
#include <string>
#include <vector>

#include "bytes/AsciiCase.h"
#include "gc/SystemAlloc.h"
#include "player/core/UrlEncoded.h"
#include "player/foundation/RegexUtil.h"
#include "player/foundation/VantelString.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

const int kBlockedPorts[] = {1,   7,   9,   11,  13,  15,  17,  19,  20,  21,  22,   23,   25,  37,  42,
                             43,  53,  77,  79,  87,  95,  101, 102, 103, 104, 109,  110,  111, 113, 115,
                             117, 119, 123, 135, 139, 143, 179, 389, 465, 512, 513,  514,  515, 526, 530,
                             531, 532, 540, 556, 563, 587, 601, 636, 993, 995, 2049, 4045, 6000};

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The multipart patterns' escaped boundary.
std::string escapedBoundaryOf(const std::string& boundary) {
    VantelString escaped;
    escapeRegexLiteral(boundary.c_str(), int(boundary.size()), &escaped);
    return std::string(escaped.c_str());
}

bool regexFinds(const char* subject, int len, const char* pattern, const char* flags, RegexMatch* m = nullptr,
                const char* literal = nullptr) {
    RegexMatch local;
    return regexMatch(subject, len, pattern, flags, m ? m : &local, literal) > 0;
}

std::string captureOf(const char* subject, const RegexMatch& m, int index) {
    if (index >= m.count) return {};
    const int s = m.vector[2 * index];
    const int e = m.vector[2 * index + 1];
    return s < 0 || e < s ? std::string() : std::string(subject + s, size_t(e - s));
}

} // namespace

bool isScriptingUrl(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string kept;
    for (char c : url.substr(0, colon))
        if (isAsciiAlnum(c)) kept += bytes::asciiLower(c);
    if (kept.size() > 5 && kept.compare(kept.size() - 6, 6, "script") == 0) return true;
    return kept.compare(0, 4, "data") == 0 || kept.compare(0, 9, "zscommand") == 0;
}

bool isSameWindowTarget(std::string_view name) {
    return name.empty() || equalsIgnoringAsciiCase(name, "_self") ||
           equalsIgnoringAsciiCase(name, "_parent") || equalsIgnoringAsciiCase(name, "_top");
}

bool isPrintUrl(std::string_view url) {
    return startsWithIgnoringAsciiCase(url, "Print:") || startsWithIgnoringAsciiCase(url, "PrintAsBitmap:");
}

bool isBlockedPort(int port, bool ftp) {
    if (ftp && (port == 20 || port == 21)) return false;
    for (int blocked : kBlockedPorts)
        if (port == blocked) return true;
    return false;
}

bool hasWellFormedScheme(std::string_view url) {
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (std::strchr(" #/;=?", c) && c) return true;
        if (c != ':') continue;
        for (size_t j = 0; j < i; ++j)
            if (!isAsciiAlnum(url[j]) && url[j] != '-') return false;
        return true;
    }
    return true;
}

// ---- Multipart bodies

std::string multipartBoundary(const char* contentType) {
    if (!contentType) return {};
    const int len = int(std::strlen(contentType));
    RegexMatch m;
    if (regexFinds(contentType, len,
                   " ; \\s* boundary \\s* = \\s*  ( [\\'\\+\\-\\.0-9A-Z\\_a-z]{1,70} )  ( ; | $ ) ", "ix",
                   &m))
        return captureOf(contentType, m, 1);
    if (regexFinds(
            contentType, len,
            " ; \\s* boundary \\s* = \\s* \" ( [\\ \\'\\(\\)\\+\\,\\-\\.\\/0-9\\:\\=\\?A-Z\\_a-z]{1,70} ) \" "
            " ( ; | $ ) ",
            "ix", &m)) {
        std::string boundary = captureOf(contentType, m, 1);
        if (!boundary.empty() && boundary.back() != ' ') return boundary;
    }
    return {};
}

bool isWellFormedBoundaryUse(const char* body, int length, const std::string& boundary) {
    const std::string escaped = escapedBoundaryOf(boundary);
    RegexMatch m;
    // A boundary not at the start of a line may only be one made of '-'
    // that continues a delimiter line.
    if (regexFinds(body, length, " (?<= [^\\x0D\\x0A] ) -- %s ", "sx", &m, escaped.c_str())) {
        if (boundary.find_first_not_of('-') != std::string::npos) return false;
        const int at = m.vector[0];
        if (at < 3 || body[at - 3] != '\r' || body[at - 2] != '\n' || body[at - 1] != '-') return false;
    }
    if (regexFinds(body, length, " -- %s ( [\\ \\t]* [^\\x0D\\x0A\\ \\t]+ ) ", "sx", &m, escaped.c_str()) &&
        captureOf(body, m, 1) != "--")
        return false;
    return !regexFinds(body, length, " -- %s -- [\\ \\t]* [^\\x0D\\x0A\\ \\t]+ ", "sx", nullptr,
                       escaped.c_str());
}

bool hasOnlyCrlfLineEnds(const char* text, int length) {
    return !regexFinds(text, length, " \\x0D (?! \\x0A) ", "sx") &&
           !regexFinds(text, length, " (?<! \\x0D) \\x0A ", "sx");
}

bool isAllowedMultipartPart(const char* part, int length) {
    if (length >= 2 && part[0] == '\r' && part[1] == '\n') return true;
    RegexMatch m;
    if (!regexFinds(part, length, " ^ ( .+? \\x0D\\x0A )  ( \\x0D\\x0A | $ ) ", "sx", &m)) return false;
    std::string headers = captureOf(part, m, 1);
    if (!hasOnlyCrlfLineEnds(headers.data(), int(headers.size()))) return false;
    RegexText joined;
    if (regexReplaceAll(headers.data(), int(headers.size()), "  \\x0D\\x0A [\\ \\t]+ ", "sx", " ", 1,
                        &joined) >= 0 &&
        joined.data) {
        headers.assign(joined.data, size_t(joined.len));
    }
    joined.release();
    const std::string framed = "\r\n" + headers;
    if (regexFinds(framed.data(), int(framed.size()), " \\x0D\\x0A [^\\:\\x0D\\x0A]+ \\x0D\\x0A ", "sx"))
        return false;
    size_t from = 0;
    while (from < headers.size()) {
        size_t end = headers.find("\r\n", from);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(from, end - from);
        from = end + 2;
        if (line.empty()) continue;
        if (regexFinds(line.data(), int(line.size()), "multipart", "ix")) return false;
        if (regexFinds(line.data(), int(line.size()), " ^ \\s* Content-Disposition \\s* : \\s* ( .* ) ", "ix",
                       &m)) {
            const std::string value = captureOf(line.data(), m, 1);
            if (regexFinds(value.data(), int(value.size()), "filename", "ix")) return false;
        }
    }
    return true;
}

bool isRestrictedMultipartBody(const char* contentType, const char* body, int length) {
    if (length == 0) return false;
    if (!contentType || !*contentType || !body || length < 0) return true;
    if (!regexFinds(contentType, int(std::strlen(contentType)), "multipart", "ix")) return false;
    const std::string boundary = multipartBoundary(contentType);
    if (boundary.empty()) return true;
    if (!isWellFormedBoundaryUse(body, length, boundary)) return true;
    const std::string escaped = escapedBoundaryOf(boundary);
    RegexPieceList pieces;
    const int count =
        regexSplit(body, length, " ( \\x0D\\x0A )?  -- %s  ( -- )?  [\\ \\t]*  ( \\x0D\\x0A )? ", "sx",
                   &pieces, escaped.c_str());
    if (count < 3) return true;
    for (int i = 1; i + 1 < count; ++i)
        if (!isAllowedMultipartPart(pieces.at(i).data ? pieces.at(i).data : "", pieces.at(i).len))
            return true;
    return false;
}

// ---- Decoded comparison and joining

bool decodedUrlsDiffer(std::string_view a, std::string_view b) {
    auto normalised = [](std::string_view url) {
        std::string text = decodeUrlEncodedText(url, 10, true);
        if (!text.empty() && text.back() == '/') text.pop_back();
        return UrlResolution::normalizeToUrl(text);
    };
    return !equalsIgnoringAsciiCase(normalised(a), normalised(b));
}

std::string joinUrlText(std::string_view text, std::string_view base) {
    if (base.empty() || hasUrlScheme(text)) return std::string(text);
    const std::string baseText(base);
    const size_t schemeEnd = baseText.find(':');
    if (schemeEnd == std::string::npos) return std::string(text);
    const std::string scheme = baseText.substr(0, schemeEnd + 1);
    if (text.substr(0, 2) == "//") return scheme + std::string(text);
    // The base's authority, path, query.
    size_t pathStart = schemeEnd + 1;
    if (baseText.compare(pathStart, 2, "//") == 0) {
        pathStart = baseText.find_first_of("/?#", pathStart + 2);
        if (pathStart == std::string::npos) pathStart = baseText.size();
    }
    const std::string authority = baseText.substr(0, pathStart);
    size_t pathEnd = baseText.find_first_of("?#", pathStart);
    if (pathEnd == std::string::npos) pathEnd = baseText.size();
    const std::string basePath = baseText.substr(pathStart, pathEnd - pathStart);
    if (text.empty()) return baseText;
    if (text[0] == '#') return baseText.substr(0, baseText.find('#')) + std::string(text);
    if (text[0] == '?') return authority + basePath + std::string(text);
    std::string merged;
    if (text[0] == '/')
        merged = std::string(text);
    else {
        const size_t slash = basePath.rfind('/');
        merged = (slash == std::string::npos ? std::string(authority.size() > scheme.size() ? "/" : "")
                                             : basePath.substr(0, slash + 1)) +
                 std::string(text);
    }
    // Dot segments of the path (the query and fragment stay as they are).
    const size_t tailAt = merged.find_first_of("?#");
    const std::string tail = tailAt == std::string::npos ? std::string() : merged.substr(tailAt);
    const std::string path = merged.substr(0, tailAt);
    std::vector<std::string> segments;
    size_t from = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute) from = 1;
    bool trailingSlash = false;
    while (from <= path.size()) {
        size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(from, end - from);
        trailingSlash = false;
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            trailingSlash = true;
        } else if (segment == ".") {
            trailingSlash = true;
        } else {
            segments.push_back(segment);
        }
        from = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '/';
        out += segments[i];
    }
    if (trailingSlash && !out.empty() && out.back() != '/') out += '/';
    return authority + out + tail;
}

} // namespace player
