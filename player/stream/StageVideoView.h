// The platform's own media player for a stream shown by a stage-video
// object: HLS playlists and movie files that the platform plays in a view
// behind the stage. The progressive controller makes one through the factory
// the platform player installs (none is installed by a player without such
// a view: the stream then plays through the engine) and drives it; the view
// reports back through the stream's core and the stage-video object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace player {

class CorePlayer;
class NetStreamCore;
class StagePlaneClient;
class StageVideoPlane;
class View;

class StageVideoView {
public:
    virtual ~StageVideoView() = default;
    virtual void play(const std::string& url) = 0;
    // Nothing unless a play is under way.
    virtual void stop() = 0;
    virtual void pause(bool paused) = 0;
    // Posts "NetStream.Seek.Notify" or "NetStream.Seek.InvalidTime".
    virtual bool seek(int32_t milliseconds) = 0;
    virtual float time() = 0;
    virtual int32_t bytesTotal() = 0;
    virtual float duration() = 0;
    virtual int32_t videoWidth() const = 0;
    virtual int32_t videoHeight() const = 0;
};

// Makes the view for the stream's plane of view (shown to script by client),
// or null when it cannot be made.
using StageVideoViewFactory =
    std::function<StageVideoView*(View& view, StageVideoPlane& plane, StagePlaneClient& client)>;

} // namespace player
