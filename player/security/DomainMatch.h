// The player's domain comparison of URLs: the domain text of a URL and
// whether two URLs are of the same domain. Exact comparisons use the whole
// host (with a port that is not the default); the loose form of old content
// drops trailing dots and the leftmost label of a host of three or more
// labels. Letters are compared without regard to ASCII case only, and an
// empty domain never matches anything.
#pragma once

#include <string>
#include <string_view>

namespace player {

class UrlResolution;

// True when the text begins with "http://", "https://", "ftp://" or
// "rtmp://" (ASCII case ignored).
bool isNetworkUrl(std::string_view url);

std::string domainUrlOf(std::string_view url, bool exact);
bool sameDomain(std::string_view a, std::string_view b, bool exact);
// `sameDomain` when the URL has a network prefix or is a file URL with a
// network host, else false.
bool isSameDomainUrl(std::string_view url, std::string_view other, bool exact);

} // namespace player
