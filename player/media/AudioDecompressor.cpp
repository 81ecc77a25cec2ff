#include "player/media/AudioDecompressor.h"

#include <cstdlib>
#include <new>

#include "gc/FixedHeap.h"
#include "player/media/AacDecompressor.h"
#include "player/media/AdpcmDecompressor.h"
#include "player/media/G711Decompressor.h"
#include "player/media/Mp3Decompressor.h"
#include "player/media/NellymoserDecompressor.h"
#include "player/media/PcmDecompressor.h"
#include "player/media/SampleDataGenerator.h"
#include "player/media/SpeexDecompressor.h"

namespace player {

void AudioDecompressor::setup(SoundDesc* desc, int reset, int) {
    desc_ = desc;
    data_ = desc ? desc->data : nullptr;
    this->reset(desc, reset);
}
void AudioDecompressor::restart(SoundDesc*) {}
int AudioDecompressor::decode(void*, int, int) {
    return 0;
}
int AudioDecompressor::status() {
    return 0;
}
int AudioDecompressor::conceal(int16_t*, int) {
    return 0;
}
int AudioDecompressor::availableFrames() {
    return kUnlimitedFrames;
}
int AudioDecompressor::activity() {
    return 100;
}
bool AudioDecompressor::usesBuffer(const uint8_t*, int) {
    return false;
}
AudioDecompressor::~AudioDecompressor() = default;
void AudioDecompressor::reset(SoundDesc*, int) {}

std::unique_ptr<AudioDecompressor> createAudioDecompressor(int codec) {
    switch (codec) {
    case soundformat::kPcmNative:
    case soundformat::kPcmLittleEndian:
        return std::make_unique<PcmDecompressor>();
    case soundformat::kAdpcm:
        return std::make_unique<AdpcmDecompressor>();
    case soundformat::kMp3:
        return std::make_unique<Mp3Decompressor>();
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
    case soundformat::kNellymoser:
        return std::make_unique<NellymoserDecompressor>();
    case soundformat::kG711ALaw:
    case soundformat::kG711MuLaw:
        return std::make_unique<G711Decompressor>();
    case soundformat::kSpeex:
        return std::make_unique<SpeexDecompressor>();
    case soundformat::kGenerated:
        return std::make_unique<SampleDataGenerator>();
    default:
        // AAC is decoded by the net-stream engine.
        return nullptr;
    }
}

namespace {

// Before each decoder: the fixed-size allocator it came from, null for the
// system's (16 bytes, so that the decoder keeps the block's alignment).
constexpr size_t kTagBytes = 16;

} // namespace

void* AudioDecompressor::operator new(size_t size) {
    HXgc::FixedHeap* heap = HXgc::FixedHeap::instance();
    void* block = heap ? heap->allocate(size + kTagBytes, HXgc::kFixedZero | HXgc::kFixedCanFail)
                       : std::calloc(1, size + kTagBytes);
    if (!block) throw std::bad_alloc();
    *static_cast<HXgc::FixedHeap**>(block) = heap;
    return static_cast<char*>(block) + kTagBytes;
}

void AudioDecompressor::operator delete(void* pointer) noexcept {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - kTagBytes;
    HXgc::FixedHeap* from = *static_cast<HXgc::FixedHeap**>(block);
    if (!from)
        std::free(block);
    else if (from == HXgc::FixedHeap::instance())
        from->release(block);
}

std::unique_ptr<AudioDecompressor> DecoderHost::platformDecoder(int codec) {
    // AAC is the platform's: its audio converter.
    if (codec == soundformat::kAac) return std::make_unique<AacDecompressor>();
    return nullptr;
}

std::unique_ptr<AudioDecompressor> DecoderHost::createDecoder(int codec) {
    if (auto d = platformDecoder(codec)) return d;
    return createAudioDecompressor(codec);
}

AudioDecompressor* DecoderCache::get(int codec, bool create) {
    Kind kind;
    switch (codec) {
    case soundformat::kPcmNative:
    case soundformat::kPcmLittleEndian:
        kind = kPcm;
        break;
    case soundformat::kAdpcm:
        kind = kAdpcm;
        break;
    case soundformat::kMp3:
        kind = kMp3;
        break;
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
    case soundformat::kNellymoser:
        kind = kNelly;
        break;
    case soundformat::kSpeex:
        kind = kSpeex;
        break;
    case soundformat::kG711ALaw:
    case soundformat::kG711MuLaw:
        kind = kG711;
        break;
    default:
        return nullptr;
    }
    if (!slots_[kind] && create)
        slots_[kind] = host_ ? host_->createDecoder(codec) : createAudioDecompressor(codec);
    return slots_[kind].get();
}

} // namespace player
