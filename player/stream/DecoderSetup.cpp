#include "player/stream/DecoderSetup.h"

#include <cstring>

#include "player/media/StreamMessage.h"

namespace player {
namespace decodersetup {

using VantelVideo::kNoCodec;

int32_t lookaheadForBufferTime(int32_t bufferTimeMs) {
    if (bufferTimeMs == 0) return 0;
    uint32_t ms = uint32_t(bufferTimeMs) - 350u;
    if (ms > 2000) ms = 2000;
    if (ms < 100) ms = 100;
    return int32_t(ms);
}

AudioChoice detectAudioFormat(const StreamMessage* audioHead, const StreamMessage* videoHead) {
    AudioChoice choice;
    if (!audioHead) return choice;
    const StreamMessage* m = audioHead;
    while (m->payloadLength() == 0 && m->next) m = m->next;
    const bool hasPayload = m->payloadLength() > 0;
    const int32_t d = videoHead ? int32_t(m->timestamp() - videoHead->timestamp()) : 0;
    if (hasPayload && (!videoHead || d < 300)) {
        choice.format = m->payload()[0];
        if (videoHead && d > 0 && d < 300 && m == audioHead)
            choice.gapUnitTimeMs = int32_t(videoHead->timestamp());
    } else if (videoHead && d > 0) {
        choice.format = kNoCodec;
    } else {
        choice.format = 0x2F;
    }
    return choice;
}

bool matchCodecLists(const VantelVideo::MediaCapabilities& lists, int32_t videoCodec, int32_t audioCodec,
                     bool* separateAudio) {
    const int32_t audioCount =
        lists.audioCount < lists.audioCapacity ? lists.audioCount : lists.audioCapacity;
    const int32_t videoCount =
        lists.videoCount < lists.videoCapacity ? lists.videoCount : lists.videoCapacity;
    if (audioCount <= 0 || videoCount <= 0 || !lists.audioFormats || !lists.videoCodecs) return false;
    bool audioCovered = false, listsZero = false;
    for (int32_t i = 0; i < audioCount; ++i) {
        if (lists.audioFormats[i] == audioCodec) audioCovered = true;
        if (lists.audioFormats[i] == 0) listsZero = true;
    }
    if (audioCovered) {
        *separateAudio = false;
    } else if (listsZero && videoCodec != kNoCodec) {
        *separateAudio = true;
        audioCovered = true;
    }
    if (!audioCovered) return false;
    for (int32_t i = 0; i < videoCount; ++i)
        if (lists.videoCodecs[i] == videoCodec) return true;
    return false;
}

void describeAudioFormat(int32_t formatByte, VantelVideo::ComponentOpenInfo& info) {
    static const int32_t rates[4] = {5512, 11025, 22050, 44100};
    info.sampleRate = rates[(formatByte >> 2) & 3];
    info.channels = (formatByte & 1) ? 2 : 1;
    info.bytesPerSample = (formatByte & 2) ? 2 : 1;
}

int32_t formatBitsOf(const VantelVideo::ComponentOpenInfo& info) {
    int32_t bits;
    switch (info.sampleRate) {
    case 5512:
    case 5513:
        bits = 0;
        break;
    case 11025:
        bits = 4;
        break;
    case 22050:
        bits = 8;
        break;
    default:
        bits = 12;
        break;
    }
    if (info.bytesPerSample == 2) bits |= 2;
    if (info.channels == 2) bits |= 1;
    return bits;
}

bool isAvcSequenceHeader(const StreamMessage* m) {
    if (!m || m->payloadLength() < 2) return false;
    const uint8_t* p = m->payload();
    return (p[0] & 0x0F) == 7 && p[1] == 0 && (p[0] >> 4) != 5;
}

bool sameBytes(const StreamMessage* m, const DecodeUnit* unit) {
    if (!unit) return true;
    if (!m || int32_t(m->payloadLength()) != unit->size) return false;
    return unit->size == 0 || std::memcmp(m->payload(), unit->data, size_t(unit->size)) == 0;
}

bool isCommandFrame(const StreamMessage* m) {
    return m && m->payloadLength() >= 2 && (m->payload()[0] >> 4) == 5;
}

int chooseLane(const StreamMessage* a, const StreamMessage* v, bool audioBlocked, bool videoBlocked) {
    if (videoBlocked || !v) return 0;
    return !audioBlocked && a && a->timestamp() < v->timestamp() ? 0 : 1;
}

DecodeUnit* makeUnit(const StreamMessage* m) {
    const int32_t length = int32_t(m->payloadLength());
    const uint8_t* p = m->payload();
    const bool video = m->mediaKind() == 1;
    DecodeUnit* unit = DecodeUnit::copyOf(video ? DecodeUnit::kVideo : DecodeUnit::kAudio,
                                          int32_t(m->timestamp()), p, length);
    if (!video) {
        if (length == 0) {
            unit->kind = DecodeUnit::kAudioGap;
            return unit;
        }
        const int32_t format = p[0] >> 4;
        if (format == 10 && length >= 2 && p[1] == 0) {
            unit->frameClass = DecodeUnit::kNeedsNoKey;
        } else {
            unit->frameClass = 0;
        }
        unit->codecClass = format == 10 || format == 13 ? 2 : 1;
        return unit;
    }
    if (length == 0) return unit;
    const int32_t codec = p[0] & 0x0F;
    const int32_t type = p[0] >> 4;
    unit->codecClass = codec == 7 ? 5 : 1;
    // VP6 carries an adjustment byte (and with alpha an offset) ahead of
    // the picture.
    unit->headerLength = codec == 4 ? 2 : codec == 5 ? 5 : codec == 7 ? 5 : 1;
    if (codec == 7 && type != 5 && length >= 2 && (p[1] == 0 || p[1] == 2)) {
        unit->frameClass = DecodeUnit::kNeedsNoKey;
        return unit;
    }
    unit->frameClass = type == 1 ? 1 : type == 2 ? 2 : type == 3 ? 3 : 0;
    return unit;
}

} // namespace decodersetup
} // namespace player
