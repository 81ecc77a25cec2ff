#include "host/cfnetwork/HttpMessage.h"

#include <algorithm>

namespace hostcfnet {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

HttpMessage HttpMessage::request(std::string method, std::string url) {
    HttpMessage message;
    message.isRequest_ = true;
    message.method_ = std::move(method);
    message.url_ = std::move(url);
    return message;
}

HttpMessage HttpMessage::response(int32_t status, std::string reason) {
    HttpMessage message;
    message.isRequest_ = false;
    message.status_ = status;
    message.reason_ = std::move(reason);
    return message;
}

void HttpMessage::setField(const std::string& name, const std::string& value) {
    removeField(name);
    fields_.emplace_back(name, value);
}

void HttpMessage::addField(const std::string& name, const std::string& value) {
    fields_.emplace_back(name, value);
}

void HttpMessage::removeField(const std::string& name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& f) { return equalsIgnoringCase(f.first, name); }),
                  fields_.end());
}

std::optional<std::string> HttpMessage::field(const std::string& name) const {
    for (const Field& f : fields_)
        if (equalsIgnoringCase(f.first, name)) return f.second;
    return std::nullopt;
}

std::vector<std::string> HttpMessage::fields(const std::string& name) const {
    std::vector<std::string> out;
    for (const Field& f : fields_)
        if (equalsIgnoringCase(f.first, name)) out.push_back(f.second);
    return out;
}

namespace {

std::string trimmed(std::string text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

bool validFieldName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x7F || c == ':') return false;
    return true;
}

} // namespace

void HttpResponseHeadReader::reset() {
    haveStatus_ = false;
    head_ = HttpMessage::response(0, {});
}

HttpResponseHeadReader::Result HttpResponseHeadReader::addLine(const char* data, size_t length) {
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!haveStatus_) {
        // "HTTP/1.1 200 OK", "HTTP/2 404"; the reason may be missing.
        if (line.rfind("HTTP/", 0) != 0) return Result::Malformed;
        const size_t space = line.find(' ');
        if (space == std::string::npos || space + 4 > line.size()) return Result::Malformed;
        int32_t status = 0;
        for (size_t i = space + 1; i < space + 4; ++i) {
            if (line[i] < '0' || line[i] > '9') return Result::Malformed;
            status = status * 10 + (line[i] - '0');
        }
        if (space + 4 < line.size() && line[space + 4] != ' ') return Result::Malformed;
        if (status < 100) return Result::Malformed;
        const std::string reason = space + 5 <= line.size() ? line.substr(space + 5) : std::string();
        head_ = HttpMessage::response(status, reason);
        haveStatus_ = true;
        return Result::NeedMore;
    }
    if (line.empty()) {
        if (head_.status() < 200) {
            // An interim response: the final one follows.
            reset();
            return Result::NeedMore;
        }
        return Result::Complete;
    }
    if (line[0] == ' ' || line[0] == '\t') {
        // A folded line continues the last field.
        head_.appendToLastField(" " + trimmed(line));
        return Result::NeedMore;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return Result::NeedMore;
    const std::string name = line.substr(0, colon);
    if (!validFieldName(name)) return Result::NeedMore;
    head_.addField(name, trimmed(line.substr(colon + 1)));
    return Result::NeedMore;
}

} // namespace hostcfnet
