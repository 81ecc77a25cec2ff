// The display node that shows a store fed from frames: told when the store
// gets a new external source, and asked whether it wants pixels copied
// rather than a source it reads from.
#pragma once

namespace player {

class SBitmapCore;
class VideoFrameSource;

class FrameSourceListener {
public:
    virtual void frameSourceChanged(SBitmapCore* store, VideoFrameSource* source) = 0;
    virtual bool wantsCopiedPixels() const { return false; }

protected:
    virtual ~FrameSourceListener() = default;
};

} // namespace player
