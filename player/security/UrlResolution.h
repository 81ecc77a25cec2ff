// A resolved URL: its text, host, authority host, path, ports and scheme
// kind. Security decisions read the host from here, so parsing is strict
// about what the host is: user information before the last "@" of the
// authority is dropped, a backslash ends the authority like "/", and the
// host is kept as written (ASCII lower-cased, never percent-decoded), so
// that an encoded dot or a trailing dot stays visible to the comparisons.
#pragma once

#include <string>
#include <string_view>

namespace player {

enum UrlSchemeKind : int {
    kSchemeHttp = 0, // http and https
    kSchemeFtp = 1,
    kSchemeFile = 2,
    kSchemeRtmp = 3, // the rtmp family
    kSchemeFileNetworkHost = 4,
    kSchemeApp = 5,
    kSchemeAppStorage = 6,
    kSchemeAd = 7,
    kSchemeOther = 8, // any other or no scheme
};

class UrlResolution {
public:
    UrlResolution() { reset(); }
    explicit UrlResolution(std::string_view text) { set(text); }

    // Port and scheme port 80, scheme kind file, texts empty.
    void reset();
    // Normalises the text to a URL (a platform path becomes a "file:///"
    // URL) and parses it.
    void set(std::string_view text);

    const std::string& url() const { return url_; }
    // The host name, without user information and port.
    const std::string& host() const { return host_; }
    // The host with a port that is not the scheme's default.
    const std::string& authorityHost() const { return authorityHost_; }
    const std::string& path() const { return path_; }
    int port() const { return port_; }
    int schemePort() const { return schemePort_; }
    int schemeKind() const { return schemeKind_; }
    bool hasAuthority() const { return hasAuthority_; }
    // The scheme, lower-cased, without the colon; empty when there is none.
    const std::string& scheme() const { return scheme_; }

    // The text that security comparisons use as the URL's domain: the
    // authority host for http, https and ftp, the host for other kinds.
    const std::string& domain() const { return schemeKind_ <= kSchemeFtp ? authorityHost_ : host_; }
    // True when the URL text begins with "https:" (ASCII case ignored).
    bool isSecure() const { return scheme_ == "https"; }

    // Turns a text into a URL text: texts with a scheme are kept, platform
    // paths (a leading "/" or backslash, or a drive letter) become file URLs
    // with "/" separators.
    static std::string normalizeToUrl(std::string_view text);

private:
    void parse();

    std::string url_;
    std::string scheme_;
    std::string host_;
    std::string authorityHost_;
    std::string path_;
    int port_ = 80;
    int schemePort_ = 80;
    int schemeKind_ = kSchemeFile;
    bool hasAuthority_ = false;
};

// ASCII-only helpers: security comparisons never fold non-ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
std::string asciiLower(std::string_view text);

// A URL text without an explicit default port (":80" for http, ":443" for
// https); other texts are copied unchanged.
std::string stripDefaultPort(std::string_view url);

// True when the text has a scheme: a ":" outside square brackets before the
// first "/", "?" or "#".
bool hasUrlScheme(std::string_view text);

// A text without a scheme gets "http://" in front; a numeric host is written
// in its normal form.
std::string normalizeHostUrl(std::string_view text);

// The normal text form of an IPv4 or IPv6 literal (brackets accepted and
// kept for IPv6); empty when the text is not one.
std::string canonicalIpText(std::string_view host);

} // namespace player
