#include "player/core/HttpHeaders.h"

#include <cstring>

namespace player {

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

HttpHeaderName::~HttpHeaderName() {
    std::unique_ptr<HttpHeaderName> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

HttpHeaders::HttpHeaders(const char* text, int mode) {
    if (!text || !*text) return;
    std::string block;
    switch (mode) {
    case kModeAsGiven:
        block = text;
        break;
    case kModeContentType:
        block = std::string("Content-Type: ") + text;
        break;
    case kModeAfterFirstLine: {
        const char* at = text;
        while (*at && !isLineEnd(*at)) ++at;
        while (isLineEnd(*at)) ++at;
        block = at;
        break;
    }
    default:
        return;
    }
    if (block.empty()) return;
    if (!isLineEnd(block.back())) block += "\r\n";
    text_ = std::move(block);
    hasText_ = true;
}

std::vector<std::string> HttpHeaders::names() const {
    std::vector<std::string> out;
    for (auto node = nameList(); node; node = std::move(node->next)) out.push_back(node->name);
    return out;
}

std::unique_ptr<HttpHeaderName> HttpHeaders::nameList() const {
    if (!hasText_) return nullptr;
    std::unique_ptr<HttpHeaderName> head;
    HttpHeaderName* last = nullptr;
    const std::string& t = text_;
    size_t at = 0;
    while (at < t.size()) {
        // The name runs to the next ':', wherever it is.
        const size_t colon = t.find(':', at);
        if (colon == std::string::npos) return nullptr;
        auto node = std::make_unique<HttpHeaderName>(t.substr(at, colon - at));
        HttpHeaderName* added = node.get();
        if (last)
            last->next = std::move(node);
        else
            head = std::move(node);
        last = added;
        at = colon + 1;
        while (at < t.size() && !isLineEnd(t[at])) ++at;
        while (at < t.size() && isLineEnd(t[at])) ++at;
    }
    return head;
}

bool HttpHeaders::getValues(const char* name, std::string& out) const {
    if (hasText_ && name) {
        const std::string& t = text_;
        const size_t length = std::strlen(name);
        for (size_t line = 0; line < t.size();) {
            bool match = line + length < t.size() && t[line + length] == ':';
            for (size_t i = 0; match && i < length; ++i)
                match = lowerAscii(t[line + i]) == lowerAscii(name[i]);
            if (match) {
                size_t at = line + length + 1;
                while (at < t.size() && (t[at] == '\t' || t[at] == ' ' || isLineEnd(t[at]))) ++at;
                size_t end = at;
                while (end < t.size() && !isLineEnd(t[end])) ++end;
                if (!out.empty()) out += ", ";
                out.append(t, at, end - at);
            }
            const size_t lf = t.find('\n', line);
            if (lf == std::string::npos) break;
            line = lf + 1;
        }
    }
    return !out.empty();
}

} // namespace player
