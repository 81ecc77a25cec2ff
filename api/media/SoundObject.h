// The native half of vantel.media:Sound: one piece of sound (an embedded
// sound character, an MP3 stream from a URL, or compressed bytes) that
// every play hands to the process's mixer. The download buffer grows on
// the main thread under the sound lock, because the mixer decodes from it
// on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/media/SoundHost.h"
#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/media/AudioDecompressor.h"
#include "player/media/SoundDesc.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
struct SoundEvent;
}

namespace qvmplus {

class ByteArrayObject;
class SoundChannelObject;
class SoundTransformObject;
class String;

class SoundObject : public EventDispatcherObject {
public:
    // The buffer never grows past this: the load then ends with "ioError".
    static constexpr uint64_t kBufferCeiling = uint64_t(1) << 30;
    static constexpr uint32_t kFirstCapacity = 1024;
    static constexpr int32_t kBufferBudget = 2304;
    static constexpr int32_t kUnknownSampleCount = 0x7FFFFFFF;
    // The most a PCM import may produce: 1,800 s at 44.1 kHz (older
    // content gets 0x1FFFFFFF until newer content ran one).
    static constexpr uint64_t kPcmImportLimit = 317520000;
    static constexpr uint64_t kOldPcmImportLimit = 0x1FFFFFFF;

    SoundObject(VTable* ivtable, ScriptObject* prototype);
    ~SoundObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    uint64_t memorySize() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    void _load(Atom stream, bool checkPolicyFile, double bufferTime);
    void loadCompressedDataFromByteArray(ByteArrayObject* bytes, uint32_t bytesLength);
    void loadPCMFromByteArray(ByteArrayObject* bytes, uint32_t samples, String* format, bool stereo,
                              double sampleRate);
    SoundChannelObject* play(double startTime, int32_t loops, SoundTransformObject* sndTransform);
    void close();
    double extract(ByteArrayObject* target, double length, double startPosition);
    String* get_url();
    bool get_isURLInaccessible();
    double get_length();
    bool get_isBuffering() const { return desc_.starved; }
    uint32_t get_bytesLoaded() const { return bytesLoaded_; }
    int32_t get_bytesTotal() const { return int32_t(bytesTotal_); }
    ScriptObject* get_id3();

    // ---- The data side of a URL load (main thread, from the loader)
    void streamOpened();
    void streamData(const uint8_t* bytes, int32_t n);
    // -1: the size is not known.
    void streamTotal(int64_t total);
    // False when the final URL is refused: a network load redirected to a
    // local file, for a requester that may not read local files (the load
    // then fails as by streamFailed).
    bool streamFinalUrl(const std::string& finalUrl);
    void streamComplete();
    void streamFailed();
    // The load's upload (2049) or custom headers (2170) from `from` to `to`
    // were refused: "securityError", and the load is let go of.
    void streamRefused(int32_t errorId, const std::string& from, const std::string& to);

    // Appends n bytes, detects the stream and keeps the buffering state.
    // False (and nothing appended) when the buffer would pass its ceiling.
    bool appendStreamData(const uint8_t* bytes, int32_t n);
    // The frames of the MPEG headers scanned so far, at 44.1 kHz.
    uint32_t countMp3Samples();

    player::SoundDesc* desc() { return &desc_; }
    // Imported PCM keeps an unknown frame count (its length reads 0): the
    // frames its data holds, where playing and extracting end; -1 for any
    // other sound.
    static int64_t uncountedPcmFrames(const player::SoundDesc& desc);
    bool streaming() const { return streaming_; }
    player::SecurityContext* creatorContext() const { return creatorContext_; }
    player::SecurityContext* soundContext() const { return soundContext_; }
    const void* creatorContent() const { return creatorContent_; }
    player::SoundHost* host() const { return host_; }
    // The caller's context when the URL load started.
    player::SecurityContext* requestingContext() const { return requestingContext_; }
    bool loading() const { return loader_ != nullptr; }
    uint32_t bufferUsed() const { return bufferUsed_; }
    // Tests of the ceiling use a small one.
    void setBufferCeiling(uint64_t ceiling) { bufferCeiling_ = ceiling; }

    void raiseSoundEvent(const player::SoundEvent& event);
    // The array "sampleData" listeners write into; null until a generated
    // play made it.
    ByteArrayObject* sampleData() const { return sampleData_.get(); }

private:
    void raiseSimpleEvent(const char* type);
    void raiseProgress();
    void raiseLoadFailure();
    void endLoad();
    void finishData();
    bool endsWithV1Tag() const;
    bool redirectedToLocalFile(const std::string& finalUrl) const;
    int32_t rateShift() const;
    player::SecurityContext* callerContext();

    player::SoundHost* host_ = nullptr;
    std::unique_ptr<player::SoundStreamLoader> loader_;
    // Set once the load completed, failed or was cancelled: later callbacks
    // of the loader are ignored.
    bool loadEnded_ = false;
    player::SoundDesc desc_;
    uint8_t* buffer_ = nullptr;
    uint32_t bufferUsed_ = 0;
    uint32_t bufferCapacity_ = 0;
    uint64_t bufferCeiling_ = kBufferCeiling;
    int32_t scanPosition_ = 0;
    uint32_t scannedSamples_ = 0;
    bool checkPolicyFile_ = false;
    bool streaming_ = false;
    int32_t bufferBudget_ = kBufferBudget;
    int32_t streamRate_ = 0;
    int32_t firstFrameOffset_ = 0;
    std::string url_;
    bool urlKnown_ = false;
    std::string requestedUrl_;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
    double bufferTime_ = 1000;
    double bufferDeadline_ = 1000;
    // The caller's context when the URL load started.
    player::SecurityContext* requestingContext_ = nullptr;
    player::SecurityContext* creatorContext_ = nullptr;
    player::SecurityContext* soundContext_ = nullptr;
    // Compared only, never followed: the mixer stops this sound's channels
    // when that content goes.
    const void* creatorContent_ = nullptr;
    int64_t extractPosition_ = 0;
    std::unique_ptr<player::AudioDecompressor> extractDecoder_;
    uint8_t extractBuffer_[8192];
    bool finalUrlKnown_ = false;
    bool urlRedirected_ = false;
    HXgc::GCRCMember<ByteArrayObject> sampleData_;
};

class SoundClass : public ClassClosure {
public:
    explicit SoundClass(VTable* cvtable) : ClassClosure(cvtable, SoundObject::createFor) {}
};

} // namespace qvmplus
