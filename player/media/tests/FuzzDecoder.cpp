// Arbitrary data through one decoder (FUZZ_CODEC), pulled in a sequence of
// decodes, skips and (G.711, Speex) concealments of varying sizes, with the
// data arriving whole or in pieces and moving as it grows. Checks: no crash
// and no access outside the data or the output (AddressSanitizer), and no
// call delivers more frames than asked.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/media/AudioDecompressor.h"

using namespace player;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Bytes of one output frame of the decoder for the format.
int outputBytesPerFrame(int format) {
    switch (soundformat::codec(format)) {
    case soundformat::kPcmNative:
    case soundformat::kPcmLittleEndian:
        return soundformat::bytesPerFrame(format);
    case soundformat::kAdpcm:
    case soundformat::kMp3:
        return 2 * soundformat::channels(format);
    default:
        return 2;
    }
}

const int kSizes[8] = {1, 7, 160, 256, 1152, 4095, 5000, 20000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int format = FUZZ_CODEC | (data[0] & 0x0F);
    const bool pieces = data[1] & 1;
    const bool moves = data[1] & 2;
    uint32_t ops = data[2] | (data[3] << 8) | (uint32_t(data[1]) << 16);
    const std::vector<uint8_t> payload(data + 4, data + size);

    std::vector<uint8_t> block;
    SoundDesc desc(format);
    desc.latency = (data[0] >> 4) * 97;
    desc.sampleCount = static_cast<int>(payload.size() * 3);
    desc.dataMayMove = moves;
    size_t have = pieces ? payload.size() / 3 : payload.size();
    auto publish = [&] {
        block.assign(payload.begin(), payload.begin() + have);
        desc.data = block.empty() ? nullptr : block.data();
        desc.dataLength = static_cast<int>(have);
        desc.complete = have == payload.size();
    };
    publish();

    std::unique_ptr<AudioDecompressor> d = createAudioDecompressor(soundformat::codec(format));
    if (!d) return 0;
    d->setup(&desc, 1, ops & 1);
    const int bytesPerFrame = outputBytesPerFrame(format);
    for (int step = 0; step < 48; ++step) {
        uint32_t op = ops & 7;
        ops = ops * 1103515245u + 12345u;
        int frames = kSizes[(ops >> 16) & 7];
        if (op == 0) {
            check(d->decode(nullptr, frames, 0) <= frames);
        } else if (op == 1) {
            std::vector<int16_t> out(frames);
            check(d->conceal(out.data(), frames) <= frames);
        } else if (op == 2 && have < payload.size()) {
            have = std::min(payload.size(), have + 1 + ((ops >> 8) & 0x3FF));
            publish();
        } else if (op == 3) {
            d->restart(&desc);
        } else {
            std::vector<uint8_t> out(static_cast<size_t>(frames) * bytesPerFrame);
            check(d->decode(out.data(), frames, 0) <= frames);
        }
        d->status();
        d->activity();
        d->usesBuffer(desc.data, desc.dataLength);
    }
    const int before = desc.sampleCount;
    desc.checkSampleCount();
    check(desc.sampleCount <= before);
    return 0;
}
