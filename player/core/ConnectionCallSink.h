// The receiver of a connection call posted over HTTP: the request's object
// (of the carrier kind, 24) holds it as its native data while the post is
// under way, and the player's loader hands it the reply of a request of
// the connection-call kind instead of loading it as content.
#pragma once

#include <cstdint>
#include <string>

namespace player {

class ScriptObject;

class ConnectionCallSink {
public:
    static constexpr uint8_t kCarrierKind = 24;
    virtual ~ConnectionCallSink() = default;
    virtual void callData(const uint8_t* data, int32_t length) = 0;
    virtual void callFinished() = 0;
    // status: the HTTP status, 0 when there is none.
    virtual void callFailed(int32_t httpStatus) = 0;
    // The post was refused before it went (its security check, or that of
    // a redirect): the requester's URL and the URL refused.
    virtual void callRefused(const std::string& requester, const std::string& url) = 0;

    // The sink a carrier object holds, or null for any other object.
    static ConnectionCallSink* of(ScriptObject* object);
};

} // namespace player
