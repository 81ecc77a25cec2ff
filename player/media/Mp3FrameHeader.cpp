#include "player/media/Mp3FrameHeader.h"

namespace player {

namespace {

// Kilobits per second by bitrate index (1-14): MPEG-1 layers I, II, III; the
// lower sampling frequencies: layer I, layers II and III.
const int kMpeg1Rates[3][15] = {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
const int kLsfRates[2][15] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                              {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
const int kSampleRates[3] = {44100, 48000, 32000};

} // namespace

int parseMp3FrameHeader(const uint8_t* b, Mp3FrameHeader& h) {
    h = Mp3FrameHeader();
    int layerField = (b[1] >> 1) & 3;
    int versionField = (b[1] >> 3) & 3;
    int bitrateIndex = b[2] >> 4;
    int rateIndex = (b[2] >> 2) & 3;
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0 || layerField == 0 || versionField == 1 || bitrateIndex == 0 ||
        bitrateIndex == 15 || rateIndex == 3)
        return 0;
    int layer = 4 - layerField;
    int version = (b[1] & 0x08) ? 0 : (b[1] & 0x10) ? 1 : 2;
    int rate = kSampleRates[rateIndex] >> version;
    int bitrate = 1000 * (version == 0 ? kMpeg1Rates[layer - 1][bitrateIndex]
                                       : kLsfRates[layer == 1 ? 0 : 1][bitrateIndex]);
    int padding = (b[2] >> 1) & 1;
    int bytes;
    int samples;
    if (layer == 1) {
        bytes = (12 * bitrate / rate + padding) * 4;
        samples = 384;
    } else if (layer == 2 || version == 0) {
        bytes = 144 * bitrate / rate + padding;
        samples = 1152;
    } else {
        bytes = 72 * bitrate / rate + padding;
        samples = 576;
    }
    h.frameLength = bytes * 8;
    h.samplesPerFrame = samples;
    h.version = version;
    h.rateIndex = rateIndex;
    h.sampleRate = rate;
    h.channels = (b[3] & 0xC0) == 0xC0 ? 1 : 2;
    h.duration = static_cast<float>(samples) * 1000.0f / static_cast<float>(rate);
    return 1;
}

int id3v2TagLength(const uint8_t* d, int length) {
    static const char kTag[3] = {'I', 'D', '3'};
    for (int i = 0; i < 3; ++i) {
        if (i >= length) return -1;
        if (d[i] != static_cast<uint8_t>(kTag[i])) return 0;
    }
    if (length < 10) return -1;
    // A size of four 7-bit bytes; anything else is no tag.
    if (d[3] == 0xFF || d[4] == 0xFF || ((d[6] | d[7] | d[8] | d[9]) & 0x80)) return 0;
    int size = (d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9];
    int footer = (d[5] & 0x10) ? 10 : 0;
    return 10 + size + footer;
}

} // namespace player
