// The player's queue of URL requests: what content asks to load, send or
// open is queued here and run once a frame (and when the player quits,
// released unrun), each request decided for the context it concerns
// (UrlRequests.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/core/PlayerPart.h"

namespace player {

class SecurityCheckRequest;
class SecurityContext;
class URLRequest;
class UrlStreamLoader;
struct LoadTarget;

class PlayerUrlRequests final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // 1 when queued (or when it replaced a queued request), 0 when dropped
    // (the request is then released).
    int32_t queueUrlRequest(URLRequest* request);
    // Runs the queued requests once (discard: releases them unrun, as when
    // quitting); requests queued meanwhile wait for the next run.
    void processUrlRequests(bool discard);
    int32_t queuedUrlRequestCount() const;
    // Opens the URL outside the player or starts its load; the load's
    // stream, or null.
    UrlStreamLoader* dispatchUrlRequest(URLRequest* request, uint32_t flags,
                                        std::unique_ptr<LoadTarget> target);
    // A stream whose requester's policy refused its URL or a redirect: the
    // legacy data object it fills hears "onData" with undefined, a
    // connection's call batch the refusal (requesters of content version 7
    // or more).
    void notifyRefusedLoad(UrlStreamLoader& loader);
    // Takes out and releases every queued request whose target object is
    // the carrier.
    void dropRequestsFor(const void* targetObject);

private:
    // A queued request of no URL for a level: the level is unloaded when its
    // content is the asker's to script.
    void unloadRequestedLevel(URLRequest* request);
    void startUrlRequest(URLRequest* request, bool afterCheck, SecurityContext* context);
    static void onUrlSecurityChecked(SecurityCheckRequest* check, int result);
    // Opens the URL once the navigation check allows it.
    void navigateChecked(const std::string& url, const std::string& target, SecurityContext* context);
    void runFunctionUrl(URLRequest* request);
    void runNetworkRequest(URLRequest* request);
    void refuseUrlRequest(URLRequest* request);
    // The context a request is decided for; drop set when it names nothing.
    SecurityContext* governingContextOf(URLRequest* request, bool& drop);
    // The value of a "Content-Type" line of request header text (the name
    // in any letter case); false when there is none.
    static bool contentTypeOf(const std::string& headers, std::string& value);

    URLRequest* head_ = nullptr;
    URLRequest* tail_ = nullptr;
};

// The URL request queue of a player, for code that needs no more of it.
PlayerUrlRequests& urlRequestsOf(CorePlayer& player);

} // namespace player
