// The native half of vantel.media:SoundChannel: one playing of a Sound,
// owning one channel of the mixer. Script reads its position and peaks,
// sets its transform and stops it; the player raises "soundComplete" when
// the mixer ends the channel by itself.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/media/MixerHost.h"
#include "player/media/SoundXform.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
class MixerChannel;
class SampleDataGenerator;
} // namespace player

namespace qvmplus {

class ScriptObjectPin;
class SoundObject;
class SoundTransformObject;

class SoundChannelObject : public EventDispatcherObject {
public:
    SoundChannelObject(VTable* ivtable, ScriptObject* prototype);
    ~SoundChannelObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Gives the fresh channel a mixer channel playing the sound: loops is
    // the total number of plays (0 and 1 play once), startTime in ms. False
    // when the mixer refuses it (too many channels, or none).
    bool attachMixerChannel(SoundObject* sound, bool deferred, int32_t loops, double startTime,
                            const void* sourceContext);

    // ---- Natives
    double get_position();
    double get_leftPeak();
    double get_rightPeak();
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* transform);
    void stop();

    // The player's completion step, for one channel the mixer ended by
    // itself (handed over by MixerPlayer::queueSoundComplete with the
    // mixer's reference): raises "soundComplete" on the script channel that
    // owns it, clears the owner and drops that reference.
    static void completeMixerChannel(player::MixerChannel* channel);

    // Generated sound: raises "sampleData" on the sound until the channel's
    // generator holds enough frames, or the listener ends the sound (a
    // short or empty batch, or a bad one: RangeError 2004). Script errors
    // are reported as uncaught and never reach the mixer.
    void pumpSampleData();
    // The generator of a generated sound's channel, else null.
    player::SampleDataGenerator* generator() const;

    // Its own size and what the mixer built for its channel (its decoder),
    // as allocation telemetry counted it.
    uint64_t memorySize() override;

    const player::SoundXform& xform() const { return xform_; }
    player::MixerChannel* mixerChannel() const { return mixerChannel_; }

private:
    // The mixer channel's counted owner: while the mixer holds it, the
    // script object is pinned (counted and traced from a root).
    class OwnerLink : public player::SoundChannelObject {
    public:
        explicit OwnerLink(qvmplus::SoundChannelObject* self) : self_(self) {}
        ~OwnerLink() override;
        void addRef() override;
        void release() override;
        const void* content() const override;
        player::MixerPlayer* player() const override;
        void requestData() override;
        bool generatorEnded() const override;
        qvmplus::SoundChannelObject* self() const { return self_; }

    private:
        qvmplus::SoundChannelObject* self_;
        int refs_ = 0;
        ScriptObjectPin* pin_ = nullptr;
    };

    void detachMixerChannel();

    player::SoundXform xform_;
    double lastPosition_ = 0;
    // Bytes allocation telemetry attributed to this object for its mixer
    // channel (0 without telemetry, and after stop).
    int32_t extraSize_ = 0;
    HXgc::GCRCMember<SoundObject> sound_;
    player::MixerChannel* mixerChannel_ = nullptr;
    OwnerLink link_;
};

class SoundChannelClass : public ClassClosure {
public:
    explicit SoundChannelClass(VTable* cvtable) : ClassClosure(cvtable, SoundChannelObject::createFor) {}
};

} // namespace qvmplus
