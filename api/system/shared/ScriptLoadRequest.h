// What a loader outside the network API (a display Loader's or a sound's
// load) asks of a script URLRequest, whose native half implements it: the
// URL text with GET data, the header block with its refusals, whether a
// digest is set or the body needs a policy file, and the whole of a stream
// load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/core/UrlStreamRequest.h"

namespace player {

class ScriptLoadRequest {
public:
    virtual ~ScriptLoadRequest() = default;
    // The URL text to load (TypeError 2007 "url" when there is none).
    virtual std::string effectiveUrl() = 0;
    // Null without headers; raises 2096 for a refused header, 2145 for a
    // block of 8,192 characters or more.
    virtual std::optional<std::string> buildHeaderBlock(bool* contentTypeGiven) = 0;
    virtual bool hasDigest() const = 0;
    // Whether a POST body with a content type needs a policy file (the
    // upload rules of multipart bodies); errors count as no.
    virtual bool postBodyNeedsPolicy() = 0;

    // What a stream load of the request sends, ready for the loader.
    struct LoadParts {
        std::string url;
        std::string method;
        std::string userAgent;
        std::vector<uint8_t> body;
        std::optional<std::string> headerBlock;
        bool contentTypeGiven = false;
        // The header block as a stream request takes it.
        std::string streamHeaders;
        UrlStreamRequest::Options options;
        bool hasDigest = false;
        // With a digest: the signed-library cache's file of that digest
        // (its SHA-256 checked), which a stream reads in place of the
        // network; empty when the cache has none.
        std::string cachedLibrary;
    };
    // The parts of a load for the calling content: the resolved URL, the
    // method, the body, the headers, the transfer settings and the
    // credentials of the target.
    virtual LoadParts fillLoadRequest() = 0;
};

} // namespace player
