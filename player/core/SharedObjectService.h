// What the player drives of its shared-object store, which lives in a
// floor above it: the service of every frame, and at the player's close a
// last service with the unloading flag followed by the deletion of every
// open object. The store is the manager in the services' sharedObjectManager
// slot, which the platform's player fills when it is made.
#pragma once

#include "player/core/PlayerService.h"

namespace player {

class SharedObjectService : public PlayerService {
public:
    // Sends pending changes, carries out deferred closes; with unloading,
    // flushes every locally persisted object too.
    virtual void service(bool unloading) = 0;
    // Closes and deletes every open object.
    virtual void deleteAll() = 0;
};

} // namespace player
