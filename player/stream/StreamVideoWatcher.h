// Who keeps a pointer to a stream for its video (a Video object, a stage
// video plane's object): told when the stream goes first, as it may in the
// sweep that takes both. A watcher needs nothing more of the stream than
// this and a pointer to it.
#pragma once

namespace player {

class StreamVideoWatcher {
public:
    virtual ~StreamVideoWatcher() = default;
    virtual void streamGone() = 0;
};

} // namespace player
