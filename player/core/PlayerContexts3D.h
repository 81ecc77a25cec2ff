// The player's 3D contexts: the stage's Zeziz3A, the API version the 3D
// profiles depend on, and the platform that makes driver contexts and web
// views.
#pragma once

#include <cstdint>

#include "player/core/Context3DHost.h"
#include "player/core/PlayerPart.h"

namespace player {

class CorePlayer;
class Zeziz3AService;

class PlayerContexts3D final : public PlayerPart {
public:
    using PlayerPart::PlayerPart;

    // The Zeziz3A of the root stage, which the view takes into its slot
    // when it first renders (a stage may be made before its view). Not
    // owned.
    Zeziz3AService* stageZeziz3A() const { return stageZeziz3A_; }
    void setStageZeziz3A(Zeziz3AService* zeziz3A) { stageZeziz3A_ = zeziz3A; }

    // The player's API version number: the 3D profiles a request may name
    // depend on it.
    int32_t apiVersionNumber() const { return apiVersionNumber_; }
    void setApiVersionNumber(int32_t number) { apiVersionNumber_ = number; }

    // What makes the driver contexts and web views (Context3DHost::none()
    // until the platform player gives its own; not owned).
    Context3DHost& platform() const { return *platform_; }
    void setPlatform(Context3DHost* host) { platform_ = host ? host : &Context3DHost::none(); }

private:
    Zeziz3AService* stageZeziz3A_ = nullptr;
    int32_t apiVersionNumber_ = 34;
    Context3DHost* platform_ = &Context3DHost::none();
};

// The player's 3D contexts, for code that needs no more of the player.
PlayerContexts3D& contexts3DOf(CorePlayer& player);

} // namespace player
