// The progressive media stream a media-stream load feeds, found through the
// carrier object its request targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace player {

class LegacyPlayer;
class ScriptObject;
class SecurityContext;

class ContentMediaStream {
public:
    virtual ~ContentMediaStream() = default;
    virtual const std::string& url() const = 0;
    virtual void setUrl(const std::string& url) = 0;
    virtual void setSecurityContext(SecurityContext* context) = 0;
    // The bytes of one push with the expected total (-1 while unknown); no
    // bytes at the end.
    virtual void appendData(const uint8_t* data, size_t n, int64_t total) = 0;
    // The stream's owner holds its download back (the player is paused):
    // a load that starts now starts held.
    virtual bool downloadHeld() const = 0;

    // The object a media-stream request targets: it carries the stream
    // until the stream lets it go (releaseCarrier), and a load still under
    // way then feeds nothing. Made in the player's current context.
    static ScriptObject* newCarrier(LegacyPlayer& player, ContentMediaStream* stream);
    static ContentMediaStream* ofCarrier(const ScriptObject* object);
    static void releaseCarrier(ScriptObject* object);
};

} // namespace player
