// What the mixer needs of the player and of timelines. The player core and
// the timelines implement these; media only calls them.
#pragma once

#include "player/media/AudioDecompressor.h"
#include "player/media/SoundXform.h"

#include <cstdint>

namespace player {

class MixerChannel;
class SoundTimeline;

// The player side of a sound. Read on the audio thread: paused, muted.
class MixerPlayer : public DecoderHost {
public:
    // A sound became active / all sound stopped (power and pacing).
    virtual void soundActive() {}
    virtual void soundStopped() {}
    virtual bool soundPaused() const { return false; }
    virtual bool soundMuted() const { return false; }
    // The player's global transform (soundTransform of the mixer class).
    virtual SoundXform globalSoundTransform() const { return {}; }
    // Takes over the mixer's reference of a finished channel; the player's
    // next tick raises its completion event and releases it.
    virtual void queueSoundComplete(MixerChannel* channel) = 0;
    // The player clock in ms.
    virtual int32_t soundTimeMs() const;
    // Whether sound of `owner` may be reached from `from` (security contexts
    // are opaque to media).
    virtual bool soundAccessAllowed(const void* from, const void* owner) const { return from == owner; }
    // The security context content file `content` runs in, when no other
    // loaded content runs there too; null otherwise (the mixer stops the
    // sounds of that context with the file).
    virtual const void* ownSoundContext(const void* content) const {
        (void)content;
        return nullptr;
    }
};

// A timeline seen from the mixer: main thread only.
class SoundTimeline {
public:
    virtual ~SoundTimeline() = default;
    // The root timeline of the same content.
    virtual SoundTimeline* rootTimeline() = 0;
    // The content file the timeline belongs to.
    virtual const void* content() const = 0;
    // The transform its display ancestors give a sound (innermost first, up
    // to the end of its sound scope), or its own without a display node.
    virtual SoundXform ancestorSoundTransform() = 0;
    // Stream sounds: whether the timeline's sound record says stop.
    virtual bool soundRecordStopped() { return false; }
};

// The counted script channel object, which receives the completion event.
class SoundChannelObject {
public:
    virtual ~SoundChannelObject() = default;
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual const void* content() const = 0;
    virtual MixerPlayer* player() const = 0;
    // Generated sound: ask for more data; whether the generator has ended.
    virtual void requestData() {}
    virtual bool generatorEnded() const { return true; }
};

// The sound definition a timeline starts.
struct SoundCharacter {
    const char* exportName = nullptr;
    bool wantsCompletion = false;
};

} // namespace player
