// A URL check that answers for a script object: it remembers the object
// by a handle (the object may go before the answer comes), kept reachable
// by the collector while the check waits, with the URL and the security
// context the answer runs in.
#pragma once

#include <memory>
#include <string>

#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/security/SecurityCheckRequest.h"

namespace player {

class ObjectSecurityCheck : public SecurityCheckRequest {
public:
    using SecurityCheckRequest::SecurityCheckRequest;

    // Remembers object for the answer, with the URL checked and the context
    // the answer runs in.
    void hold(CorePlayer* player, ScriptObject* object, const std::string& checkedUrl,
              SecurityContext* runsIn) {
        corePlayer = player;
        url = checkedUrl;
        context = runsIn;
        handle_ = object->handle(&player->legacy());
        root_ = std::make_unique<HXgc::GCRoot>(player->legacy().collector(), &handle_, sizeof handle_);
    }
    // The object, or null once it went.
    ScriptObject* object() const { return handle_ ? handle_->resolve(&corePlayer->legacy(), true) : nullptr; }

    CorePlayer* corePlayer = nullptr;
    std::string url;
    SecurityContext* context = nullptr;

private:
    ScriptObjectHandle* handle_ = nullptr;
    std::unique_ptr<HXgc::GCRoot> root_;
};

} // namespace player
