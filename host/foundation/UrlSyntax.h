// The syntax of a URL text, read once by one set of rules that every layer
// shares, so that the host a decision is made about, the host a connection
// is made to and the host a certificate is checked against are one and the
// same:
// - a scheme is a letter, then letters, digits, "+", "-" or ".", then ":";
// - an authority follows "//" and ends at the first "/", "?", "#" or
//   backslash;
// - user information is everything before the last "@" of the authority;
// - a host in square brackets runs to the first "]", which only a ":" and
//   the port may follow; otherwise the port follows the last ":";
// - a port is 0 to 65535 in at most five digits; a malformed one leaves no
//   usable host;
// - the path runs to the first "?" or "#", the query to the first "#".
// The parts are views into the text, as written (never lower-cased or
// decoded): what a part means is for the layers above.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hostfoundation {

struct UrlAuthority {
    bool hasUserInfo = false;
    std::string_view userInfo;
    // As written; an IPv6 literal keeps its brackets.
    std::string_view host;
    bool hasPort = false;
    // The digits after the host's ":", as written (may be empty).
    std::string_view portText;
    // The port's value, -1 when none is written or it is empty.
    int32_t port = -1;
    // False for an unclosed "[", text after "]" that is not a port, or a
    // port that is not a number from 0 to 65535: the host is then empty.
    bool valid = true;

    // The host without the brackets of an IPv6 literal.
    std::string_view bareHost() const;
};

struct UrlSyntax {
    // Without its ":"; empty when the text has no scheme.
    std::string_view scheme;
    bool hasAuthority = false;
    // The authority as written, between "//" and its end.
    std::string_view authorityText;
    UrlAuthority authority;
    // The path as written: after the authority, up to "?" or "#". It may be
    // empty, or begin with a backslash that ended the authority.
    std::string_view path;
    bool hasQuery = false;
    std::string_view query; // without its "?"
    bool hasFragment = false;
    std::string_view fragment; // without its "#"

    // The scheme, ASCII lower-cased.
    std::string lowerScheme() const;
    // The host, ASCII lower-cased, without IPv6 brackets.
    std::string lowerHost() const;
    // An http or https URL with a host and a valid port.
    bool isNetworkHttp() const;
    // The path a request sends: "/" for an empty path, a path that does
    // not begin with "/" gets one in front, a backslash that ended the
    // authority becomes that "/".
    std::string requestPath() const;
    // The request path and the query; the fragment is never sent.
    std::string requestTarget() const;
    // The scheme's default port for http (80) and https (443), else -1.
    int32_t defaultPort() const;
    // The port written, or the scheme's default.
    int32_t effectivePort() const;
};

// The length of a scheme at the start of the text (the ":" not counted), 0
// when the text begins with none.
size_t urlSchemeLength(std::string_view text);

// Reads an authority (the text between "//" and its end).
UrlAuthority parseUrlAuthority(std::string_view authority);
inline UrlAuthority parseUrlAuthority(const char* authority) {
    return parseUrlAuthority(std::string_view(authority));
}
// The parts are views: a temporary text would leave them dangling.
UrlAuthority parseUrlAuthority(std::string&&) = delete;

// Reads a URL text; a text without a scheme is all path (and query and
// fragment), with an authority when it begins with "//".
UrlSyntax parseUrlSyntax(std::string_view text);
inline UrlSyntax parseUrlSyntax(const char* text) {
    return parseUrlSyntax(std::string_view(text));
}
UrlSyntax parseUrlSyntax(std::string&&) = delete;

// The number of a port text: 0 to 65535 in one to five digits, -1 for
// anything else.
int32_t parseUrlPort(std::string_view text);

} // namespace hostfoundation
