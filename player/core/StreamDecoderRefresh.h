// A stream's decoder as the player sees it: rebuilt when the player asks
// (its display resources belong to a display context that goes), held
// while the player is out of sight. The list
// is shared by the player and its streams, so that a stream the collector
// finalizes after its player still takes itself off.
#pragma once

#include <algorithm>
#include <vector>

namespace player {

class StreamDecoderRefresh {
public:
    virtual ~StreamDecoderRefresh() = default;
    // Required.
    virtual void refreshDecoder() = 0;
    // Optional hook. Whether the player is in sight: a stream of a hidden player decodes
    // nothing until it is shown again.
    virtual void setContentVisible(bool visible) { (void)visible; }
};

// Main thread only.
class StreamDecoderList {
public:
    void add(StreamDecoderRefresh* stream) {
        if (stream && std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
            streams_.push_back(stream);
    }
    void remove(StreamDecoderRefresh* stream) {
        streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
    }
    void refreshAll() {
        forEach([](StreamDecoderRefresh* stream) { stream->refreshDecoder(); });
    }
    void setContentVisible(bool visible) {
        forEach([visible](StreamDecoderRefresh* stream) { stream->setContentVisible(visible); });
    }
    size_t size() const { return streams_.size(); }

private:
    // Each stream still listed when its turn comes (what a stream does may
    // take others off).
    template <class Work>
    void forEach(Work work) {
        const std::vector<StreamDecoderRefresh*> streams = streams_;
        for (StreamDecoderRefresh* stream : streams)
            if (std::find(streams_.begin(), streams_.end(), stream) != streams_.end()) work(stream);
    }

    std::vector<StreamDecoderRefresh*> streams_;
};

} // namespace player
