// A stream's decoder as the player sees it: rebuilt when the player asks
// (its display resources belong to a display context that goes). The list
// is shared by the player and its streams, so that a stream the collector
// finalizes after its player still takes itself off.
#pragma once

#include <algorithm>
#include <vector>

namespace player {

class StreamDecoderRefresh {
public:
    virtual ~StreamDecoderRefresh() = default;
    virtual void refreshDecoder() = 0;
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
    // Each stream still listed when its turn comes.
    void refreshAll() {
        const std::vector<StreamDecoderRefresh*> streams = streams_;
        for (StreamDecoderRefresh* stream : streams)
            if (std::find(streams_.begin(), streams_.end(), stream) != streams_.end())
                stream->refreshDecoder();
    }
    size_t size() const { return streams_.size(); }

private:
    std::vector<StreamDecoderRefresh*> streams_;
};

} // namespace player
