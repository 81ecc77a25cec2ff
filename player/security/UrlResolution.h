// A resolved URL: its text, host, authority host, path, ports and scheme
// kind. Security decisions read the host from here. The parts are the ones
// the foundation's one reading of URL syntax finds (user information
// before the last "@" of the authority dropped, a backslash ending the
// authority like "/"), the reading every connection also makes; on top of
// it the host is kept as written (ASCII lower-cased, never
// percent-decoded, a numeric one in its canonical form), so that an
// encoded dot or a trailing dot stays visible to the comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace player {

// The kind of a URL's scheme. A text with no recognised scheme keeps the
// file kind (or its base's kind): decisions about local files ask isFile(),
// never the kind alone.
enum class UrlSchemeKind : int {
    kHttp = 0, // http and https
    kFtp = 1,
    kFile = 2,
    kRtmp = 3, // the rtmp family
    kFileNetworkHost = 4,
    kApp = 5,
    kAppStorage = 6,
    kAd = 7,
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
    // A path or URL the platform gives, made a URL by pathToUrl.
    void set(std::string_view text, bool utf8, bool keepQueryCharacters);
    // Resolves the text against the base (when resolve is true) or takes it
    // as it stands, keeping the base's kind for a text of no known scheme,
    // writes a numeric host in its canonical form and parses.
    void setWithBase(std::string_view text, const UrlResolution* base, bool resolve);
    // Relative texts resolve by removing path segments: true for file URLs
    // and platform paths, and for URLs with a host.
    bool isHierarchical() const;
    // The URL text trimmed of white space at both ends, inner spaces as
    // "%20".
    std::string requestText() const;
    // "scheme://authority/" of an http or https URL.
    bool siteRoot(UrlResolution& out) const;
    // Rewrites a numeric host of an http, https, ftp or xmlsocket URL in
    // its canonical form; true when the text changed.
    bool canonicalizeIpHost();
    // UTF-8 texts holding non-ASCII characters as Windows Latin-1 bytes.
    void convertUtf8ToLatin1(bool mark);
    bool converted() const { return converted_; }

    const std::string& url() const { return url_; }
    // The host name, without user information and port.
    const std::string& host() const { return host_; }
    // The host with a port that is not the scheme's default.
    const std::string& authorityHost() const { return authorityHost_; }
    const std::string& path() const { return path_; }
    int port() const { return port_; }
    int schemePort() const { return schemePort_; }
    UrlSchemeKind kind() const { return schemeKind_; }
    // The host without user information (http, https and ftp).
    const std::string& domainHost() const { return host_; }
    // The port written after the host, -1 when none (http, https, ftp and
    // the rtmp family), 80 for the other kinds.
    int hostPort() const { return hostPort_; }
    // A "file:" URL (or a platform path made one) naming a local file.
    bool isFile() const { return schemeKind_ == UrlSchemeKind::kFile && scheme_ == "file"; }
    bool isRecognisedScheme() const { return recognised_; }
    bool hasAuthority() const { return hasAuthority_; }
    // The scheme, lower-cased, without the colon; empty when there is none.
    const std::string& scheme() const { return scheme_; }

    // The text that security comparisons use as the URL's domain: the
    // authority host for http, https and ftp, the host for other kinds.
    const std::string& domain() const { return isHttpOrFtp() ? authorityHost_ : host_; }
    // http, https or ftp: the kinds whose host a domain is made of.
    bool isHttpOrFtp() const {
        return schemeKind_ == UrlSchemeKind::kHttp || schemeKind_ == UrlSchemeKind::kFtp;
    }
    // True when the URL text begins with "https:" (ASCII case ignored).
    bool isSecure() const { return scheme_ == "https"; }

    // Turns a text into a URL text: texts with a scheme are kept, platform
    // paths (a leading "/" or backslash, or a drive letter) become file URLs
    // with "/" separators.
    static std::string normalizeToUrl(std::string_view text);

    // Rewrites a short network URI against the content's URL: "rtmp:/app"
    // and "rtmp::1936/app" take the base's host ("localhost" for file
    // content); a relative name of an http URI takes the base's folder; a
    // text without a scheme is taken as "http:". False when it cannot be
    // made absolute (an empty rest, a relative rtmp-family name or a
    // relative name under a file base).
    static bool parseNetUrl(UrlResolution& u, const UrlResolution& base);

private:
    void parse();
    void detectNetworkShare();

    std::string url_;
    std::string scheme_;
    std::string host_;
    std::string authorityHost_;
    std::string path_;
    int port_ = 80;
    int schemePort_ = 80;
    UrlSchemeKind schemeKind_ = UrlSchemeKind::kFile;
    int hostPort_ = 80;
    bool hasAuthority_ = false;
    bool recognised_ = false;
    bool converted_ = false;
};

// ASCII-only helpers: security comparisons never fold non-ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
std::string asciiLower(std::string_view text);

// The site root a script is told of an http or https URL it may not read
// whole: the scheme and authority as written, then "/", without the user
// information (a password must not reach another site's code); empty for
// any other URL.
std::string scriptSiteRoot(std::string_view url);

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

// Platform paths to URL texts: texts of a known scheme stay, texts with a
// ':' or a leading backslash become "file:///" URLs with ':' as '/' and
// other punctuation escaped, and others get "file://" in front.
std::string pathToUrl(std::string_view text, bool utf8, bool keepQueryCharacters);
// Resolves rel against base; hierarchical bases lose path segments for
// "../".
std::string resolveRelativeUrl(std::string_view base, std::string_view rel, bool hierarchical);
// Reads "host[:port]"; the port is -1 when none is written and saturates
// instead of wrapping. Returns the position after the host or port, npos
// for an unclosed '['.
size_t parseHostPort(std::string_view text, std::string& host, int32_t& port);
// Removes ".." segments after "://"; false when one would remove the host
// or the text has no "://" or more than 99 segments.
bool collapseDotDotSegments(std::string_view text, std::string& out);
std::string decodeDotAndSlashEscapes(std::string_view text);
// Finds a ".." segment in any of its encoded forms; strict stops at '?',
// lenient counts depth over the whole text.
bool hasDotDotSegment(std::string_view text, bool strict);
bool hasHighByteBeforeQuery(std::string_view text);
// The form two URLs are compared in: no query or fragment, the prefix
// lower-cased, separator runs collapsed.
bool normalizeUrlForCompare(std::string_view text, std::string& out);
// A bare numeric host as an http URL with the canonical address.
void ipHostToHttpUrl(std::string& text);
bool hasPortSeparator(std::string_view text);

// How file URLs become platform paths: the colon-path converter is the
// file manager's, reached through this interface.
class ColonPathConverter {
public:
    virtual ~ColonPathConverter() = default;
    // A colon path as a UTF-8 POSIX path; false when it cannot be converted.
    virtual bool colonPathToPosix(const std::string& colonPath, std::string& out) = 0;
};
bool fileUrlToPath(ColonPathConverter* converter, std::string_view text, std::string& out, bool lowerCase,
                   bool decode);

} // namespace player
