// The decoder interface every sound is pulled through: set it up on a
// description, then ask it repeatedly for frames, into a buffer or into
// nothing (to skip). Decoders never raise: running out of data gives fewer
// frames. The virtual operations keep the order the mixer, the stream player
// and the net-stream engine rely on.
#pragma once

#include "player/media/SoundDesc.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace player {

class AudioDecompressor {
public:
    AudioDecompressor() = default;
    AudioDecompressor(const AudioDecompressor&) = delete;
    AudioDecompressor& operator=(const AudioDecompressor&) = delete;

    // Binds the decoder to a description; with reset 1 decoding starts at the
    // beginning.
    virtual void setup(SoundDesc* desc, int reset, int parameter);
    virtual void restart(SoundDesc* desc);
    // Writes up to `frames` frames in the decoder's output format, or skips
    // them when `out` is null; returns the frames delivered.
    virtual int decode(void* out, int frames, int flags);
    // The last frame-decoder status (MP3); channels end a buffer on 3 or 4.
    virtual int status();
    // Replacement frames for a lost packet.
    virtual int conceal(int16_t* out, int frames);
    // Frames the decoder can deliver now.
    virtual int availableFrames();
    // Voice activity of the last frame, 0-100.
    virtual int activity();
    // Whether the decoder still reads from that byte range.
    virtual bool usesBuffer(const uint8_t* start, int length);
    virtual ~AudioDecompressor();

    // Decoders come zero-filled from the fixed-size allocator, as the
    // player's other native objects do (so that allocation telemetry
    // hears of them); from the system's while no heap exists.
    static void* operator new(size_t size);
    static void operator delete(void* pointer) noexcept;
    // Per-decoder state reset.
    virtual void reset(SoundDesc* desc, int resetFlag);

    SoundDesc* desc() const { return desc_; }

    static constexpr int kUnlimitedFrames = 0x40000000;

protected:
    SoundDesc* desc_ = nullptr;
    const uint8_t* data_ = nullptr;
    // Scratch memory the decoder owns.
    std::vector<uint8_t> aux_;
};

// A decoder for the codec value (the format word masked with 0xFFF0), or null
// for a codec outside the table.
std::unique_ptr<AudioDecompressor> createAudioDecompressor(int codec);

// Asked for a decoder before the built-in ones: the player implements it, so
// that a platform can supply its own decoders (the display and core floors
// above derive from it).
class DecoderHost {
public:
    virtual ~DecoderHost() = default;
    // The platform's decoder for the codec (AAC: the audio converter), or
    // null to use the built-in one.
    virtual std::unique_ptr<AudioDecompressor> platformDecoder(int codec);
    // The platform's decoder when it has one, else createAudioDecompressor.
    std::unique_ptr<AudioDecompressor> createDecoder(int codec);
};

// One decoder per kind for an owner: PCM (0x00, 0x30), ADPCM, MP3,
// Nellymoser (0x40-0x60), Speex and G.711 (0x70, 0x80).
class DecoderCache {
public:
    explicit DecoderCache(DecoderHost* host) : host_(host) {}
    // The owner's decoder for the codec, made through the host on first
    // request when `create` is set; null for other codecs.
    AudioDecompressor* get(int codec, bool create);

private:
    enum Kind { kPcm, kAdpcm, kMp3, kNelly, kSpeex, kG711, kKinds };
    DecoderHost* host_;
    std::unique_ptr<AudioDecompressor> slots_[kKinds];
};

} // namespace player
