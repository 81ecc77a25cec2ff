#include "player/media/AdpcmDecompressor.h"

#include <algorithm>
#include <cstring>

namespace player {

namespace {

const int kStepSizes[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int kAdjust2[] = {-1, 2};
const int kAdjust3[] = {-1, -1, 2, 4};
const int kAdjust4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int kAdjust5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
const int* const kAdjustments[4] = {kAdjust2, kAdjust3, kAdjust4, kAdjust5};

// Bits of one packet header per channel: a 16-bit sample and a 6-bit index.
constexpr int kHeaderBits = 22;

} // namespace

void AdpcmDecompressor::reset(SoundDesc* desc, int) {
    int format = desc ? desc->format : 0;
    stereo_ = soundformat::isStereo(format);
    bytesPerSample_ = soundformat::is16Bit(format) ? 2 : 1;
    prediction_[0] = prediction_[1] = 0;
    index_[0] = index_[1] = 0;
    codeSize_ = 0;
    counter_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;
    data_ = desc ? desc->data : nullptr;
    base_ = data_;
    end_ = data_ && desc->dataLength > 0 ? data_ + desc->dataLength : data_;
}

void AdpcmDecompressor::followData() {
    const uint8_t* base = desc_->data;
    int64_t length = base ? std::max(desc_->dataLength, 0) : 0;
    int64_t offset = base_ ? data_ - base_ : 0;
    if (offset > length) offset = length;
    base_ = base;
    data_ = base ? base + offset : nullptr;
    end_ = base ? base + length : nullptr;
}

void AdpcmDecompressor::refill() {
    while (bitCount_ <= 24 && data_ < end_) {
        bitBuffer_ = (bitBuffer_ << 8) | *data_++;
        bitCount_ += 8;
    }
}

int AdpcmDecompressor::readBits(int n) {
    if (n <= 0) return 0;
    refill();
    if (bitCount_ < n) return 0;
    bitCount_ -= n;
    return static_cast<int>((bitBuffer_ >> bitCount_) & ((1u << n) - 1));
}

int AdpcmDecompressor::readSigned(int n) {
    int v = readBits(n);
    return (v ^ (1 << (n - 1))) - (1 << (n - 1));
}

void AdpcmDecompressor::skipBits(int64_t n) {
    if (n <= bitCount_) {
        bitCount_ -= static_cast<int>(n);
        return;
    }
    n -= bitCount_;
    bitCount_ = 0;
    bitBuffer_ = 0;
    int64_t bytes = std::min<int64_t>(n / 8, end_ - data_);
    data_ += bytes;
    n -= bytes * 8;
    if (data_ >= end_) return;
    readBits(static_cast<int>(n));
}

bool AdpcmDecompressor::ensureCodeSize() {
    if (codeSize_ == 0) {
        refill();
        if (bitCount_ < 2) return false;
        codeSize_ = readBits(2) + 2;
    }
    return true;
}

int AdpcmDecompressor::decodeFrames(int16_t* out, int n) {
    const int channels = stereo_ ? 2 : 1;
    const int b = codeSize_;
    const int signBit = 1 << (b - 1);
    const int* adjust = kAdjustments[b - 2];
    for (int i = 0; i < n; ++i) {
        bool header = counter_ % kPacketFrames == 0;
        // A sample time whose bits are not all there ends the data.
        if (bitsLeft() < static_cast<int64_t>(header ? kHeaderBits : b) * channels) return i;
        ++counter_;
        for (int ch = 0; ch < channels; ++ch) {
            if (header) {
                prediction_[ch] = readSigned(16);
                index_[ch] = readBits(6);
            } else {
                int c = readBits(b);
                index_[ch] = std::clamp(index_[ch], 0, 88);
                int step = kStepSizes[index_[ch]];
                int diff = 0;
                for (int k = signBit >> 1; k; k >>= 1) {
                    if (c & k) diff += step;
                    step >>= 1;
                }
                diff += step;
                if (c & signBit) diff = -diff;
                prediction_[ch] = std::clamp(prediction_[ch] + diff, -32768, 32767);
                index_[ch] = std::clamp(index_[ch] + adjust[c & (signBit - 1)], 0, 88);
            }
            if (out) *out++ = static_cast<int16_t>(prediction_[ch]);
        }
    }
    return n;
}

int AdpcmDecompressor::decode(void* out, int frames, int) {
    if (bytesPerSample_ != 2 || !desc_) return 0;
    followData();
    if (!ensureCodeSize()) return 0;
    refill();
    if (data_ >= end_ && bitCount_ < codeSize_) return 0;
    if (frames <= 0) return 0;
    const int channels = stereo_ ? 2 : 1;
    if (out) {
        auto* samples = static_cast<int16_t*>(out);
        int done = decodeFrames(samples, frames);
        // Frames past the end of the data are silence.
        std::memset(samples + static_cast<int64_t>(done) * channels, 0,
                    static_cast<size_t>(frames - done) * channels * sizeof(int16_t));
        return frames;
    }
    // Skipping leaves the decoder where decoding would: codes are passed over
    // by bit count up to the last packet start, the rest is decoded.
    int n = frames;
    int inPacket = counter_ % kPacketFrames;
    if (inPacket != 0 && n >= kPacketFrames - inPacket) {
        int rest = kPacketFrames - inPacket;
        skipBits(static_cast<int64_t>(codeSize_) * rest * channels);
        counter_ += rest;
        n -= rest;
    }
    while (n >= kPacketFrames) {
        skipBits((kHeaderBits + static_cast<int64_t>(kPacketFrames - 1) * codeSize_) * channels);
        counter_ += kPacketFrames;
        n -= kPacketFrames;
    }
    aux_.resize(2048);
    const int chunk = 2048 / (2 * channels);
    while (n > 0) {
        int k = std::min(n, chunk);
        if (decodeFrames(reinterpret_cast<int16_t*>(aux_.data()), k) < k) break;
        n -= k;
    }
    return frames;
}

} // namespace player
