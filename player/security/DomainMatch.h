// The player's domain comparison of URLs: the domain text of a URL and
// whether two URLs are of the same domain. Exact comparisons use the whole
// host (with a port that is not the default); the loose form of old content
// compares registrable domains: trailing dots are ignored and the host is
// cut to one label below its longest public suffix (the public suffix
// list), so "a.example.com" and "b.example.com" match while "x.co.uk" and
// "y.co.uk" never pass for one site. Without the list every host compares
// exactly. IP literals compare in their canonical form. Letters are
// compared without regard to ASCII case only, and an empty domain never
// matches anything.
#pragma once

#include <string>
#include <string_view>

namespace player {

class SecurityContext;
class UrlResolution;

// True when the text begins with "http://", "https://", "ftp://" or
// "rtmp://" (ASCII case ignored).
bool isNetworkUrl(std::string_view url);

// The registrable domain of a host (lower-case, no trailing dots), or the
// host itself when it is an IP literal, a public suffix, or the suffix
// list cannot be read.
std::string registrableDomain(std::string_view host);

std::string domainUrlOf(std::string_view url, bool exact);
bool sameDomain(std::string_view a, std::string_view b, bool exact);
// The text a URL's settings are kept under: "local" for a local file, the
// domain of the host (without user information or port) for http, https
// and ftp, the domain text of the URL for the other kinds. Exact when
// exact is set or the context's domain is privileged; otherwise as the
// context's exact-settings flag says, which this use locks.
std::string domainText(const UrlResolution& url, SecurityContext* context, bool exact);
// `sameDomain` when the URL has a network prefix or is a file URL with a
// network host, else false.
bool isSameDomainUrl(std::string_view url, std::string_view other, bool exact);
// True when an http, https or ftp URL that names no port (an allowed
// host, "http://h") is of the other network URL's domain, the other's port
// left out: a host allowed by name admits its content at any port.
bool isSameHostAtAnyPort(std::string_view allowed, std::string_view url, bool exact);

} // namespace player
