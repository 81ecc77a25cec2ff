// An HTTP URL response: the URL it came from, its status and header fields
// and the content length it announced (-1 when none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostfoundation {

class HTTPURLResponse {
public:
    using Field = std::pair<std::string, std::string>;
    HTTPURLResponse() = default;
    HTTPURLResponse(std::string url, int32_t status, std::vector<Field> fields)
        : url_(std::move(url)), status_(status), fields_(std::move(fields)) {}

    const std::string& url() const { return url_; }
    int32_t statusCode() const { return status_; }
    const std::vector<Field>& allHeaderFields() const { return fields_; }
    std::optional<std::string> value(const std::string& name) const;
    int64_t expectedContentLength() const;

private:
    std::string url_;
    int32_t status_ = 0;
    std::vector<Field> fields_;
};

// A response with its body, as the URL cache keeps it.
struct CachedURLResponse {
    HTTPURLResponse response;
    std::vector<uint8_t> data;
    // Seconds of the host clock when stored, and how long it stays fresh.
    double storedAt = 0;
    double freshFor = 0;
};

// A failure of the URL loading system: its code (the URL error domain's)
// and a text.
struct URLError {
    int32_t code = 0;
    std::string text;
};

} // namespace hostfoundation
