// A request's URL taken into the place another request was redirected to
// (the server's redirect target R): the whole of R's folder, or R's site.
// R comes from a server, so any text must give a well-formed result or
// none.
#pragma once

#include <string>

namespace player {

// wholeUrl: R's text up to its last "/" followed by target's last "/" and
// what follows it (target's file in R's folder). Otherwise R's site root
// ("scheme://authority") with target's path and query, keeping target's
// scheme when exactly one of the two is plain http; empty when R has no
// http or https site.
std::string redirectedRequestUrl(const std::string& redirectTarget, const std::string& target, bool wholeUrl);

} // namespace player
