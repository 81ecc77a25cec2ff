#include "player/media/SoundDesc.h"

#include "player/media/Mp3FrameHeader.h"

#include <algorithm>
#include <cmath>

namespace player {

int soundformat::rate(int format) {
    static const int rates[4] = {5512, 11025, 22050, 44100};
    return rates[(format & kRateMask) >> 2];
}

void SoundDesc::reset(int formatWord) {
    *this = SoundDesc();
    format = formatWord;
}

static double mp3Frames(const SoundDesc& d) {
    if (!d.data || d.dataLength <= 0) return 0;
    double frames = 0;
    double rate = soundformat::rate(d.format);
    int offset = std::max(id3v2TagLength(d.data, d.dataLength), 0);
    Mp3FrameHeader header;
    while (offset + 4 <= d.dataLength) {
        if (!parseMp3FrameHeader(d.data + offset, header)) {
            ++offset;
            continue;
        }
        frames += header.samplesPerFrame * rate / header.sampleRate;
        offset += header.frameLength / 8;
    }
    return frames;
}

void SoundDesc::checkSampleCount() {
    double frames = -1;
    int len = dataLength > 0 ? dataLength : 0;
    switch (soundformat::codec(format)) {
    case soundformat::kPcmNative:
    case soundformat::kPcmLittleEndian:
        frames = len / soundformat::bytesPerFrame(format);
        break;
    case soundformat::kAdpcm:
        if (data && len > 0) {
            int codeSize = (data[0] >> 6) + 2;
            frames = static_cast<double>(len) * 8 / codeSize / soundformat::channels(format);
        } else {
            frames = 0;
        }
        break;
    case soundformat::kMp3:
        frames = mp3Frames(*this);
        break;
    case soundformat::kNellymoser16k:
    case soundformat::kNellymoser8k:
    case soundformat::kNellymoser:
        frames = static_cast<double>(len) * 4;
        break;
    default:
        return;
    }
    estimatedFrames = frames;
    if (sampleCount > frames) sampleCount = static_cast<int>(std::lround(frames));
}

bool isExtractableSoundFormat(int format) {
    int c = soundformat::codec(format);
    return (c >= 0x00 && c <= 0x60) || c == soundformat::kG711ALaw || c == soundformat::kG711MuLaw ||
           c == soundformat::kAac || c == soundformat::kSpeex;
}

} // namespace player
