// An HTTP message: a request (method, URL, header fields in order, body) or
// a response (status, reason, header fields), and the reader of a
// response's header lines as they come off the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostcfnet {

class HttpMessage {
public:
    using Field = std::pair<std::string, std::string>;

    static HttpMessage request(std::string method, std::string url);
    static HttpMessage response(int32_t status, std::string reason);

    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    int32_t status() const { return status_; }
    const std::string& reason() const { return reason_; }

    // Replaces every field of the name (compared without case), or adds it.
    void setField(const std::string& name, const std::string& value);
    // Adds a field after the others, whatever is there already.
    void addField(const std::string& name, const std::string& value);
    void removeField(const std::string& name);
    // Continues the value of the last field (a folded header line).
    void appendToLastField(const std::string& more) {
        if (!fields_.empty()) fields_.back().second += more;
    }
    // The first field of the name, if any.
    std::optional<std::string> field(const std::string& name) const;
    // Every value of the name, in order.
    std::vector<std::string> fields(const std::string& name) const;
    const std::vector<Field>& allFields() const { return fields_; }

    const std::vector<uint8_t>& body() const { return body_; }
    void setBody(std::vector<uint8_t> body) { body_ = std::move(body); }

private:
    bool isRequest_ = true;
    std::string method_;
    std::string url_;
    int32_t status_ = 0;
    std::string reason_;
    std::vector<Field> fields_;
    std::vector<uint8_t> body_;
};

// Reads a response's header block one line at a time (the status line
// first, each line with or without its CR LF). An interim response (1xx)
// is dropped when its block ends, so the head that completes is the final
// one. Lines continuing the last field (starting with a space or a tab)
// are joined to it; a line without ':' is skipped; a field name with a
// space or control character in it is skipped.
class HttpResponseHeadReader {
public:
    enum class Result { NeedMore, Complete, Malformed };
    Result addLine(const char* data, size_t length);
    // The head once complete.
    const HttpMessage& head() const { return head_; }
    // Back to the start (the next response of the same transfer).
    void reset();

private:
    bool haveStatus_ = false;
    HttpMessage head_ = HttpMessage::response(0, {});
};

// True when the names match without regard to ASCII case.
bool equalsIgnoringCase(const std::string& a, const std::string& b);

} // namespace hostcfnet
