// A URL request of legacy content waiting in the player's queue: a window
// to navigate, a movie for a level or a clip, variables or XML for an
// object, or a function URL to call. The queue runs once per tick; the
// request keeps its target object counted and its requesting timeline by a
// weak handle until it is released.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "player/content/ScriptPlayerHandle.h"

namespace HXgc {
class GCRoot;
} // namespace HXgc

namespace player {

class CorePlayer;
class ScriptObject;
class ScriptPlayer;
class ScriptObjectHandle;
class SecurityContext;

// The loader record of a load that reports progress to a listener object;
// its listener hears "onLoadError" when the request is refused.
class UrlRequestLoader {
public:
    virtual ~UrlRequestLoader() = default;
    virtual ScriptObject* listener() const = 0;
    // Ends the record (it may delete itself).
    virtual void release() = 0;
};

class URLRequest {
public:
    // Flags of a request (the rest belong to the load it starts).
    enum Flags : uint32_t {
        kTargetIsClip = 0x20,
        kTargetAsText = 0x40,
        kPolicyCheckFirst = 0x80,
        kNewLevel = 0x100,
        // A link of a text field: a navigation the user chose.
        kTextFieldLink = 0x200,
        kObjectDataMask = 0x7884,
    };

    // The player's current context is taken as the request's and its
    // privilege recorded.
    URLRequest(CorePlayer* player, const std::string& url);
    ~URLRequest();
    URLRequest(const URLRequest&) = delete;
    URLRequest& operator=(const URLRequest&) = delete;

    // Frees the request with its texts and references.
    void release() { delete this; }
    // The loader's release runs and the loader is forgotten.
    void releaseLoader();

    // The file whose root a relative target path starts from (a clip of a
    // legacy file a script loader holds, which no path from the stage
    // names); held weakly.
    void setTargetBase(ScriptPlayer* file);
    ScriptPlayer* targetBase() const { return targetBase_.get(); }

    // Counted while the request holds it.
    void setTargetObject(ScriptObject* object);
    ScriptObject* targetObject() const { return targetObject_; }
    // The legacy object of the requesting timeline, held weakly.
    void setRequester(ScriptObject* timelineObject);
    ScriptObject* requester() const;

    URLRequest* next = nullptr;
    std::string url;
    std::optional<std::string> target;
    std::optional<std::string> data;
    std::optional<std::string> headers;
    uint32_t flags = 0;
    UrlRequestLoader* loader = nullptr;
    SecurityContext* securityContext = nullptr;
    void* requestValue = nullptr;
    uint8_t allowsFunctionUrls = 0;
    uint8_t privileged = 0;
    SecurityContext* contextOverride = nullptr;
    uint8_t reserved = 0;

private:
    CorePlayer* player_;
    ScriptObject* targetObject_ = nullptr;
    WeakScriptPlayer targetBase_;
    // The handle, rooted while the request lives.
    ScriptObjectHandle* requester_ = nullptr;
    std::unique_ptr<HXgc::GCRoot> root_;
    std::unique_ptr<HXgc::GCRoot> targetRoot_;
};

// A copy of the target path of a pending load; false (and out empty) when
// it names none.
inline bool loadTargetPath(std::string& out, const URLRequest& request) {
    out = request.target ? *request.target : std::string();
    return request.target.has_value();
}

} // namespace player
