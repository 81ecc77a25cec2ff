// How a display object that shows a stream's pictures (a Video object, a
// stage video plane's object) holds the stream: its node linked to the
// stream and itself told when the stream goes (StreamVideoWatcher). The
// stream owns it; the display object reaches it through the stream it keeps
// (videoLinkOf) and needs nothing more of the stream.
#pragma once

#include <cstdint>

#include "player/stream/NetStreamPart.h"
#include "player/stream/StreamVideoWatcher.h"

namespace player {

class SObject;
class ScriptObject;

class NetStreamVideoLink final : public NetStreamPart {
public:
    using NetStreamPart::NetStreamPart;
    // The node shows the stream's pictures from now on, in place of what
    // it showed; the watcher is told when the stream goes.
    void attach(SObject* node, StreamVideoWatcher* watcher);
    // The node (if any) no longer shows the stream; the watcher is not told.
    void detach(SObject* node, StreamVideoWatcher* watcher);
    // As detach, for a display object that goes: a node a sweep takes with
    // it is only forgotten, never touched.
    void release(SObject* node, StreamVideoWatcher* watcher);
    // Video.clear: the node shows nothing until the next frame.
    void clear(SObject* node);
    // The pictures' size, asked of the decoder while none is known.
    int32_t videoWidth();
    int32_t videoHeight();
};

// The link of the stream, or null without one.
NetStreamVideoLink* videoLinkOf(NetStreamCore* stream);
// The stream of a legacy stream object (its native data), or null.
NetStreamCore* streamOfLegacyObject(ScriptObject* object);

} // namespace player
