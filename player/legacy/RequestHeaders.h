// The header text of URL loads made by script: a content type and a legacy
// array of custom header names and values (taken in pairs) become the text
// the network layer sends, "type" then "\r\nName: value" per header, the
// most recently added name first. Names script may not set, and names or
// values with bytes outside the printable ASCII range, are refused: skipped
// for the legacy loaders, reported through the caller's error target for
// the current machine's requests (error 2096 with the offending text).
#pragma once

#include <cstdint>
#include <string>

namespace player {

class ScriptObject;

// Replaces the built-in list of denied names for a request that asks so.
class HeaderFilter {
public:
    virtual ~HeaderFilter() = default;
    // Given the checked name ('_' read as '-').
    virtual bool isDenied(const std::string& name) const = 0;
};

// Where the current machine's caller has its errors raised (its toplevel's
// error class); raiseHeaderError normally throws the script error.
class HeaderErrorTarget {
public:
    virtual ~HeaderErrorTarget() = default;
    virtual void raiseHeaderError(int32_t code, const std::string& text) = 0;
};

constexpr int32_t kHeaderRefusedError = 2096;
constexpr const char* kDefaultRequestContentType = "application/x-www-form-urlencoded";

// Whether the built-in list refuses a checked name: the 49 names and every
// name beginning "Sec-", ignoring ASCII case.
bool isDeniedRequestHeader(const std::string& name);

// The header text. contentType and list may be null; without an error
// target refused headers are skipped silently (a refused content type keeps
// the default); with one the first refusal is raised there (and the text
// is empty should it return). explicitType (may be null) becomes 1 when the
// content type came from the argument or a "Content-Type" header.
std::string buildRequestHeaders(const char* contentType, ScriptObject* list, HeaderErrorTarget* errors,
                                const HeaderFilter* filter, int32_t* explicitType);

} // namespace player
