// The player's open shared objects, in a singly linked list (newest
// first), with the two roots of the store cached: the Documents folder and
// the store root "#SharedObjects/<store id>" inside it, whose 8-character
// id is the first such folder found there or a new random one. The player
// owns it as its shared-object service: every frame it services the
// objects, at the close it flushes and deletes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/SharedObjectService.h"

namespace player {
class CorePlayer;
class CTFileManager;
class ScriptObject;
class SecurityContext;
} // namespace player

namespace player::sharedobjects {

class SharedObjectChannel;
class SharedObjectCore;

class SharedObjectList final : public SharedObjectService {
public:
    explicit SharedObjectList(CorePlayer* player);
    ~SharedObjectList() override;

    CorePlayer* player() const { return player_; }
    // Computed on first use; empty when the store cannot be made.
    const std::string& documentsRoot();
    const std::string& storeRoot();

    SharedObjectCore* first() const { return first_; }
    // Puts the object at the head and gives it its serial number.
    void add(SharedObjectCore* object);
    void remove(SharedObjectCore* object);
    // The first object whose key equals key (without regard to case) and
    // that matches: remote lookups (a remote URI given) a remote object of
    // that URI, persistent on the server exactly when persistent; local
    // lookups a local object; in both the same secure flag.
    SharedObjectCore* find(const std::string& key, const char* remoteUri, bool persistent, bool secure) const;

    // The connections content may connect objects to, by their legacy
    // objects.
    void addChannel(ScriptObject* connectionObject, SharedObjectChannel* channel);
    void removeChannel(SharedObjectChannel* channel);
    SharedObjectChannel* channelOf(ScriptObject* connectionObject) const;

    void service(bool unloading) override;
    void deleteAll() override;
    void shutdown() override { deleteAll(); }

private:
    void makeRoots();

    CorePlayer* player_;
    SharedObjectCore* first_ = nullptr;
    uint32_t created_ = 0;
    bool rootsMade_ = false;
    std::string documentsRoot_;
    std::string storeRoot_;
    struct ChannelEntry {
        ScriptObject* object;
        SharedObjectChannel* channel;
    };
    std::vector<ChannelEntry> channels_;
};

// The alphabet of store ids.
constexpr const char kStoreIdAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The store the headless and device players install in their services'
// sharedObjectManager slot.
std::unique_ptr<SharedObjectService> makeSharedObjectStore(CorePlayer* player);

} // namespace player::sharedobjects
