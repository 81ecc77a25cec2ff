// Mutated units through the software decoder components, as the pipeline's
// threads hand them over: byte 0 picks the component (Spark, VP6, VP6 with
// alpha, screen video 1 and 2, or an audio format), then units follow,
// each preceded by a 16-bit length and a time byte. A refused video unit
// makes the test take the waiting frame, check it and give it back; audio
// is pulled after each unit until the decoder yields nothing.
// Checks: no crash and no access outside a unit, a frame or a buffer
// (AddressSanitizer); frames within the size limits and their surfaces of
// the frame's size; audio never more than the request's room.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/stream/DecodePipeline.h"
#include "player/stream/SoftwareDecoders.h"

using namespace player;
using namespace player::VantelVideo;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const int32_t kAudioFormats[] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0xA0, 0xB0};

void checkFrame(const DecodedFrame& frame) {
    check(frame.width >= 0 && frame.width <= 32766 && frame.height >= 0 && frame.height <= 32766);
    if (auto* surface = static_cast<PixelSurface*>(frame.surface))
        check(surface->width == frame.width && surface->height == frame.height &&
              surface->pixels.size() == size_t(frame.width) * size_t(frame.height));
    if (frame.buffer) check(frame.buffer->height() == frame.height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t pick = data[0] % 16;
    PipelineHost host(nullptr, false, nullptr);
    MediaComponent* component;
    DecoderConfig format;
    format.host = &host;
    ComponentOpenInfo info;
    const bool video = pick < 5;
    if (video) {
        static const int32_t codecs[] = {2, 4, 5, 3, 6};
        format.videoCodec = codecs[pick];
        format.deblocking = data[0] >> 4 << 1;
        component = pick == 0  ? createSparkDecoder(nullptr)
                    : pick < 3 ? createVp6Decoder(nullptr)
                               : createScreenVideoDecoder(nullptr);
    } else {
        format.audioFormat = kAudioFormats[(pick - 5) % 11];
        info.sampleRate = (data[0] & 0x80) ? 44100 : 11025;
        info.channels = (data[0] & 0x40) ? 2 : 1;
        info.bytesPerSample = 2;
        component = new AudioDecoder(nullptr);
    }
    if (!component->configure(format, info)) {
        component->release();
        return 0;
    }
    std::vector<uint8_t> pcm(4096);
    size_t at = 1;
    int32_t time = 0;
    while (at + 3 <= size) {
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        time += data[at + 2];
        at += 3;
        const size_t n = length < size - at ? length : size - at;
        DecodeUnit* unit =
            DecodeUnit::copyOf(video ? DecodeUnit::kVideo : DecodeUnit::kAudio, time, data + at, int32_t(n));
        at += n;
        for (int tries = 0; tries < 2; ++tries) {
            unit->addRef();
            const bool taken = component->push(unit, 0);
            if (taken) break;
            unit->release();
            DecodedFrame frame;
            if (component->getFrame(time, frame, true)) {
                checkFrame(frame);
                component->releaseFrame(frame);
            }
            for (int pulls = 0; pulls < 64; ++pulls) {
                AudioReadRequest request{pcm.data(), int32_t(pcm.size()), 0, 0};
                if (!component->pullAudio(request)) break;
                check(request.bytesRead > 0 && request.bytesRead <= request.size);
            }
        }
        unit->release();
    }
    DecodedFrame frame;
    if (component->getFrame(time, frame, true)) {
        checkFrame(frame);
        component->releaseFrame(frame);
    }
    component->flushTo(time);
    component->release();
    return 0;
}
