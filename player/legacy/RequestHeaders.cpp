#include "player/legacy/RequestHeaders.h"

#include <strings.h>

#include <iterator>
#include <vector>

#include "bytes/AsciiCase.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"

namespace player {

namespace {

constexpr const char* kDeniedNames[] = {
    "Accept-Ranges",
    "Age",
    "Allow",
    "Allowed",
    "Connection",
    "Content-Length",
    "Content-Location",
    "Content-Range",
    "ETag",
    "Host",
    "Last-Modified",
    "Location",
    "Max-Forwards",
    "Proxy-Authenticate",
    "Proxy-Authorization",
    "Public",
    "Range",
    "Retry-After",
    "Server",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "URI",
    "Vary",
    "Via",
    "Warning",
    "WWW-Authenticate",
    "Referer",
    "GET",
    "POST",
    "PUT",
    "DELETE",
    "OPTIONS",
    "TRACE",
    "x-vantel-version",
    "Accept-Charset",
    "Accept-Encoding",
    "Date",
    "Expect",
    "Keep-Alive",
    "User-Agent",
    "CONNECT",
    "Cookie",
    "HEAD",
    "Request-Range",
    "Proxy-Connection",
    "Origin",
    "If-Modified-Since",
};
static_assert(std::size(kDeniedNames) == 49);

bool printable(const std::string& text, unsigned char low) {
    for (unsigned char c : text)
        if (c < low || c > 0x7E) return false;
    return true;
}

// A string element of the list, or nothing when it is absent or no string.
bool stringElement(ScriptObject* list, int32_t index, std::string& out) {
    ScriptVariable* slot = list->findVariableNamed(std::to_string(index).c_str());
    if (!slot || !slot->value.unboxed().isStringLike()) return false;
    out = ScriptAtom::stringUtf8Copy(slot->value.unboxed());
    return true;
}

struct PendingHeader {
    std::string name;
    std::string value;
};

} // namespace

bool isDeniedRequestHeader(const std::string& name) {
    if (bytes::asciiStartsIgnoringCase(name.c_str(), "Sec-")) return true;
    for (const char* denied : kDeniedNames)
        if (bytes::asciiEqualIgnoringCase(name.c_str(), denied)) return true;
    return false;
}

std::string buildRequestHeaders(const char* contentType, ScriptObject* list, HeaderErrorTarget* errors,
                                const HeaderFilter* filter, int32_t* explicitType) {
    int32_t flag = 0;
    if (explicitType) *explicitType = 0;
    // Newest first, as the text lists them.
    std::vector<PendingHeader> pending;
    const int32_t count = list ? list->arrayLength() : 0;
    for (int32_t i = 0; i + 1 < count; i += 2) {
        std::string name, value;
        if (!stringElement(list, i, name) || !stringElement(list, i + 1, value)) continue;
        if (name.empty() || value.empty()) continue;
        if (!printable(value, 0x20)) {
            if (!errors) continue;
            errors->raiseHeaderError(kHeaderRefusedError, value);
            return {};
        }
        std::string checked = name;
        bool good = printable(checked, 0x21);
        for (char& c : checked) {
            if (c == ':') good = false;
            if (c == '_') c = '-';
        }
        const bool denied = good && (filter ? filter->isDenied(checked) : isDeniedRequestHeader(checked));
        if (!good || denied) {
            if (!errors) continue;
            errors->raiseHeaderError(kHeaderRefusedError, name);
            return {};
        }
        // The name as written is what is sent; '_' was only checked as '-'.
        bool merged = false;
        for (PendingHeader& header : pending)
            if (bytes::asciiEqualIgnoringCase(header.name.c_str(), name.c_str())) {
                header.value = value;
                merged = true;
                break;
            }
        if (!merged) pending.insert(pending.begin(), PendingHeader{name, value});
    }

    std::string type = kDefaultRequestContentType;
    if (contentType && *contentType) {
        if (printable(contentType, 0x20)) {
            type = contentType;
            flag = 1;
        } else if (errors) {
            errors->raiseHeaderError(kHeaderRefusedError, contentType);
            return {};
        }
    }
    std::string lines;
    for (const PendingHeader& header : pending) {
        if (bytes::asciiEqualIgnoringCase(header.name.c_str(), "Content-Type")) {
            type = header.value;
            flag = 1;
            continue;
        }
        lines += "\r\n" + header.name + ": " + header.value;
    }
    if (explicitType) *explicitType = flag;
    return type + lines;
}

} // namespace player
