// The native half of vantel.media:Microphone: the class's static members
// over the player's microphone instances, and the instances, handles on
// one legacy microphone object through which every property reads and
// writes the device's settings. The newest object of an instance hears
// its activity and sample-data events; a "sampleData" listener starts
// capture, its removal lets it stop.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/EventDispatcherObject.h"
#include "player/core/LegacyPeerObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class CoreMicrophone;
class MicrophoneInstance;
class PlayerCaptureService;
class ScriptObject;
} // namespace player

namespace qvmplus {

class ArrayObject;
class ByteArrayObject;
class MicrophoneProvider;
class SoundTransformObject;
class String;

class MicrophoneObject : public EventDispatcherObject, public player::LegacyPeerObject {
public:
    MicrophoneObject(VTable* ivtable, ScriptObject* prototype) : EventDispatcherObject(ivtable, prototype) {}
    ~MicrophoneObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void holdLegacyMicrophone(player::ScriptObject* legacy);
    player::ScriptObject* legacyPeer() const override { return legacy_; }
    // The sample-data array, made on the first event and reused.
    ByteArrayObject* sampleDataBytes();

    double get_activityLevel();
    String* get_codec();
    void set_codec(String* codec);
    bool get_enableVAD();
    void set_enableVAD(bool enable);
    int32_t get_encodeQuality();
    void set_encodeQuality(int32_t quality);
    int32_t get_framesPerPacket();
    void set_framesPerPacket(int32_t frames);
    double get_gain();
    void set_gain(double gain);
    int32_t get_index();
    bool get_muted();
    String* get_name();
    int32_t get_noiseSuppressionLevel();
    void set_noiseSuppressionLevel(int32_t level);
    int32_t get_rate();
    void set_rate(int32_t rate);
    double get_silenceLevel();
    int32_t get_silenceTimeout();
    bool get_useEchoSuppression();
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* sndTransform);
    ScriptObject* get_enhancedOptions() { return nullptr; }
    void set_enhancedOptions(ScriptObject*) {}
    void setSilenceLevel(double silenceLevel, int32_t timeout);
    void setUseEchoSuppression(bool useEchoSuppression);
    void setLoopBack(bool state);

protected:
    void listenerAdded(String* type) override;
    void listenerRemoved(String* type) override;

private:
    player::MicrophoneInstance* resolve();
    player::CoreMicrophone* device();
    String* text(const std::string& s);
    void sampleDataListenersChanged(String* type);

    player::ScriptObject* legacy_ = nullptr;
    // The player's capture service when the legacy microphone was taken:
    // the finalizer asks it, as the toplevel may be finalized in the same
    // sweep.
    player::PlayerCaptureService* service_ = nullptr;
    HXgc::GCRCMember<ByteArrayObject> sampleData_;
};

class MicrophoneClass : public ClassClosure {
public:
    explicit MicrophoneClass(VTable* cvtable);
    ~MicrophoneClass() override;
    static ScriptObject* createFor(ClassClosure* cls);

    MicrophoneObject* getMicrophone(int32_t index);
    MicrophoneObject* getEnhancedMicrophone(int32_t index);
    ArrayObject* get_names();
    bool get_isSupported();

private:
    std::unique_ptr<MicrophoneProvider> provider_;
};

} // namespace qvmplus
