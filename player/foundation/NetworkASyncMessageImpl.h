// A message from background work to the main thread: stamped with its
// sender's id and appended to a player's queue; delivered only while the
// sender lives and is not cancelled, released in every case. Senders
// allocate their messages and give them up when they post them.
#pragma once

#include <cstdint>

namespace player {

class NetworkASync;

class NetworkASyncMessageImpl {
public:
    virtual ~NetworkASyncMessageImpl() = default;
    // On the main thread inside the player, with the live sender.
    virtual void deliver(NetworkASync* target) = 0;
    // Deletes the message; subclasses free what they carry.
    virtual void release() { delete this; }

    NetworkASyncMessageImpl* next = nullptr;
    int32_t senderId = 0;
};

} // namespace player
