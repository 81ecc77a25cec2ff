// The progressive media stream a legacy object holds in its native data, as
// the media-stream loader feeds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace player {

class SecurityContext;

class ContentMediaStream {
public:
    virtual ~ContentMediaStream() = default;
    virtual const std::string& url() const = 0;
    virtual void setUrl(const std::string& url) = 0;
    virtual void setSecurityContext(SecurityContext* context) = 0;
    // The bytes of one push with the expected total; no bytes at the end.
    virtual void appendData(const uint8_t* data, size_t n, uint64_t total) = 0;
};

} // namespace player
