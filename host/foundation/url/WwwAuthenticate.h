// The challenges of a WWW-Authenticate field: each a scheme and its
// parameters ("Basic realm=\"x\", Digest realm=\"y\", nonce=\"1\"" is two).
// Quoted values may hold commas and escaped quotes; malformed parts end
// the list read so far.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace hostfoundation {

struct WwwAuthenticateChallenge {
    std::string scheme;
    std::vector<std::pair<std::string, std::string>> parameters;
    // A parameter's value by its name (without case), or "".
    std::string parameter(const std::string& name) const;
};

std::vector<WwwAuthenticateChallenge> parseWwwAuthenticate(const std::string& value);

} // namespace hostfoundation
