// The player's connections (its connections service): the list the
// network pass walks every tick, the remoting batches sent once a frame,
// the transports retired by connections that went (kept until idle), and
// the shutdown of all of them when the player closes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "player/core/PlayerService.h"

namespace player {

class CorePlayer;
class NetConnection;
class NetConnectionIO;
class NetworkDetector;
class ScriptObject;

class NetConnectionList : public PlayerService {
public:
    explicit NetConnectionList(CorePlayer* player);
    ~NetConnectionList() override;

    // Makes the player's service in its connections slot.
    static NetConnectionList* install(CorePlayer* player);
    static NetConnectionList* of(CorePlayer* player);

    CorePlayer* player() const { return player_; }
    NetConnection* first() const { return head_; }
    void pushFront(NetConnection* connection);
    // Unlinks the connection (nothing when it is not listed).
    void unlink(NetConnection* connection);
    bool contains(const NetConnection* connection) const;
    size_t size() const;
    // Takes the whole list (the player's list becomes empty).
    NetConnection* takeAll();

    // A transport whose connection went: kept until its threads end.
    void retire(NetConnectionIO* io);
    // Deletes the retired transports that are idle; with wait (at
    // shutdown) until every one has ended.
    void reapRetired(bool wait);

    // The network pass, then the remoting batches that hold calls are
    // sent, then the reaper.
    // The player's network detector, made and started on first use by the
    // platform's source (none: null). A connect asks for it, so that later
    // changes reach the connection.
    using DetectorSource = std::function<NetworkDetector*()>;
    void setNetworkDetectorSource(DetectorSource source) { detectorSource_ = std::move(source); }
    NetworkDetector* networkDetector() { return detectorSource_ ? detectorSource_() : nullptr; }

    // The network changed; run inside the player by the detector's handler
    // (after the player-entry protocol): the native application is told
    // first, then the transport of every connection, in list order. Each
    // status runs script that may close or make connections: the walk goes
    // over the connections listed when it began, their objects kept alive
    // for it, each visited once while it is still listed.
    static void networkChanged(CorePlayer* player, const std::function<void()>& tellApplication);
    void notifyConnections();

    void tick() override;
    // The player paused (or resumed) its network streams: every stream of
    // every connection is told.
    void pause(bool paused) override;
    void shutdown() override;
    bool shutDown() const { return shutDown_; }
    // The objects the pass protects (kept between passes so that a pass
    // over idle connections allocates nothing).
    std::vector<ScriptObject*>& protection() { return protection_; }

private:
    CorePlayer* player_;
    NetConnection* head_ = nullptr;
    NetConnectionIO* retired_ = nullptr;
    std::vector<ScriptObject*> protection_;
    DetectorSource detectorSource_;
    bool shutDown_ = false;
    bool inPass_ = false;

    friend class NetConnection;
};

} // namespace player
