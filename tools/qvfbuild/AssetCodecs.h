// The asset inputs of content tags: PNG pixels through libpng, WAV sample
// data, and MP3 frame headers (sample rate, channels, sample count).
#pragma once

#include <cstdint>
#include <vector>

namespace qvfbuild {

struct Image {
    uint32_t width = 0, height = 0;
    // Straight (not premultiplied) RGBA, row by row.
    std::vector<uint8_t> rgba;
};

// Throws BuildError on anything libpng refuses or on an image wider or
// higher than 65535 pixels.
Image decodePng(const std::vector<uint8_t>& png);

// Format-5 rows of a lossless bitmap: big-endian ARGB words, premultiplied
// with alpha (tag 36), or with an opaque pad byte (tag 20).
std::vector<uint8_t> losslessPixels(const Image& im, bool withAlpha);

struct SoundData {
    // Codec in the high nibble, rate in bits 2-3, 16-bit in bit 1, stereo in bit 0.
    uint8_t format = 0;
    uint32_t sampleCount = 0;
    std::vector<uint8_t> data;
    // MP3 only: the samples a decoder drops at the start (the encoder delay
    // of a LAME information frame plus the decoder's 529), -1 without one.
    int32_t startSkip = -1;
};

// PCM from a RIFF WAV file of 8 or 16 bits at 5512, 11025, 22050 or 44100 Hz;
// codec 0 (native order) or 3 (little-endian) in the format byte.
SoundData parseWav(const std::vector<uint8_t>& wav, int codec);

// The MPEG audio frames of an MP3 file (a leading ID3v2 tag, a trailing ID3v1
// tag and an encoder's information frame left out); the sample count is
// the frames' samples. Rates 11025, 22050 and 44100 Hz.
SoundData parseMp3(const std::vector<uint8_t>& mp3);

} // namespace qvfbuild
