// Loaded images and MP3 sounds become small content files: an image a movie
// of one frame that shows it, an MP3 file a movie that defines it as a
// sound, and a streamed MP3 a movie of stream blocks written push by push as
// its frames arrive. The files go through the ordinary parser.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/QvfWriter.h"
#include "player/legacy/RingBuffer.h"
#include "player/media/Mp3FrameHeader.h"

namespace player {

namespace {
constexpr uint16_t kWrapShowFrame = 1;
constexpr uint16_t kWrapDefineShape = 2;
constexpr uint16_t kWrapStreamHead = 18;
constexpr uint16_t kWrapStreamBlock = 19;
constexpr uint16_t kWrapDefineBitsJpeg2 = 21;
constexpr uint16_t kWrapPlaceObject2 = 26;
constexpr uint16_t kWrapFileAttributes = 69;
constexpr uint16_t kWrapPlaceBitmap = 85;
constexpr uint16_t kWrapDefineBitsJpeg4 = 90;
constexpr uint16_t kWrapDefineLoadedSound = 1022;
constexpr uint16_t kWrapFrameRate = 0x0C00; // 12.0
// MP3, 44 kHz, 16-bit, stereo.
constexpr uint8_t kWrapSoundFormat = 0x2F;
constexpr int32_t kStreamPiece = 5000;
constexpr int32_t kId3TrailerBytes = 128;
// Frames longer than this are not MPEG audio: the scan drops a run of bytes.
constexpr int32_t kMaxFrameBits = 8407;
constexpr int32_t kDroppedRun = 1050;

uint32_t wrapBitCount(uint32_t v) {
    uint32_t bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

void writeWrapHeader(QvfWriter& w, uint8_t version, int32_t width, int32_t height, uint16_t frames) {
    w.writeU8('U');
    w.writeU8('Q');
    w.writeU8('V');
    w.writeU8(version);
    w.writeU32(0);
    w.writeRect(0, width, 0, height);
    w.writeU16(kWrapFrameRate);
    w.writeU16(frames);
}

void dropStreamBytes(RingBuffer& ring, int32_t n) {
    uint8_t scratch[kDroppedRun];
    ring.read(scratch, std::min(n, kDroppedRun), true);
}

// The first MP3 frame: a header whose frame ends the data or is followed by
// another header; -1 for none.
int32_t firstMp3Frame(const uint8_t* data, int32_t n) {
    for (int32_t p = 0; p + 4 <= n; ++p) {
        if (data[p] != 0xFF) continue;
        Mp3FrameHeader h;
        if (!parseMp3FrameHeader(data + p, h)) continue;
        const int32_t end = p + h.frameLength / 8;
        if (end == n) return p;
        Mp3FrameHeader next;
        if (end + 4 <= n && parseMp3FrameHeader(data + end, next)) return p;
    }
    return -1;
}
} // namespace

int ScriptPlayer::mediaTypeOfKind(int kind) {
    switch (kind) {
    case kMp3:
        return kMediaMp3;
    case kJpeg:
        return kMediaJpeg;
    case kPng:
        return kMediaPng;
    case kGif:
        return kMediaGif;
    case kJpegXr:
        return kMediaJpegXr;
    case kQtf:
        return kMediaQtf;
    default:
        return -1;
    }
}

int32_t ScriptPlayer::maxBitmapDimension(int rootVersion) {
    if (rootVersion < contentversion::kLargeBitmaps) return 2880;
    if (rootVersion < contentversion::kUnlimitedBitmaps) return 8192;
    return 107374182;
}

void ScriptPlayer::wrapMedia(const uint8_t* data, size_t n, int type) {
    if (!data || n == 0 || n > 0x7FFFFF00 || type < kMediaMp3 || type > kMediaQtf) return;
    const int version = contentVersion();
    const uint8_t fileVersion = uint8_t(loader_ ? std::max(9, version) : version < 7 ? 6 : version);
    QvfWriter w;
    if (type == kMediaMp3) {
        const int32_t length = int32_t(n);
        int32_t p = firstMp3Frame(data, length);
        double samples = 0;
        int rate = 44100;
        if (p < 0) {
            p = 0;
        } else {
            Mp3FrameHeader h;
            for (int32_t at = p; length - at > 3 && parseMp3FrameHeader(data + at, h);
                 at += h.frameLength / 8) {
                samples += h.samplesPerFrame;
                rate = h.sampleRate;
            }
        }
        writeWrapHeader(w, fileVersion, 20, 20, 1);
        w.beginTag(kWrapDefineLoadedSound, true);
        w.writeU16(1);
        w.writeU8(kWrapSoundFormat);
        const double count = samples * (44100.0 / rate) + 0.5;
        w.writeU32(count >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(count));
        w.writeU16(0);
        w.writeBytes(data + p, size_t(length - p));
        w.writeTagHeader();
    } else {
        static constexpr int kKinds[] = {0, kJpeg, kPng, kGif, kJpegXr, kQtf};
        int32_t width = 0, height = 0;
        if (!host_->readImageHeader(kKinds[type], data, n, &width, &height) || width < 0 || height < 0)
            return;
        // Every kind is held to the player's largest bitmap: 20 times a
        // larger side would pass the 32-bit twips of the frame.
        ScriptPlayer* root = host_->rootPlayer();
        const int32_t limit = maxBitmapDimension(root ? root->contentVersion() : version);
        width = std::min(width, limit);
        height = std::min(height, limit);
        const int32_t W = 20 * width, H = 20 * height;
        static constexpr uint8_t kJpegJoin[4] = {0xFF, 0xD9, 0xFF, 0xD8};
        const bool jpeg = type == kMediaJpeg;
        writeWrapHeader(w, fileVersion, W, H, 1);
        if (loader_) {
            w.beginTag(kWrapFileAttributes, true);
            w.writeU32(8);
            w.writeTagHeader();
            w.beginTag(kWrapDefineBitsJpeg4, true);
            w.writeU16(1);
            w.writeU32(uint32_t(n + (jpeg ? 6 : 2)));
            w.writeU16(uint16_t(std::lround(std::clamp(loader_->deblockingFilter(), 0.0, 255.0) * 256)));
            if (jpeg) w.writeBytes(kJpegJoin, 4);
            w.writeBytes(data, n);
            w.writeTagHeader();
            w.beginTag(kWrapPlaceBitmap, false);
            w.writeU16(1);
            w.writeU16(1);
            w.writeRect(0, W, 0, H);
            w.writeTagHeader();
        } else {
            w.beginTag(kWrapDefineBitsJpeg2, true);
            w.writeU16(1);
            if (jpeg) w.writeBytes(kJpegJoin, 4);
            w.writeBytes(data, n);
            w.writeTagHeader();
            const uint8_t fill = version < contentversion::kUnsmoothedWrappedImages ? 0x41 : 0x43;
            w.beginTag(kWrapDefineShape, true);
            w.writeU16(2);
            w.writeRect(0, W, 0, H);
            w.writeU8(2);
            for (uint16_t bitmap : {uint16_t(0xFFFF), uint16_t(1)}) {
                w.writeU8(fill);
                w.writeU16(bitmap);
                w.writeTwipsScaleMatrix();
            }
            w.writeU8(0);
            w.writeU8(0x20);
            const uint32_t moveBits = wrapBitCount(uint32_t(std::max(W, H))) + 1;
            w.writeBits(0, 1);
            w.writeBits(0x05, 5);
            w.writeBits(moveBits, 5);
            w.writeBits(uint32_t(W), moveBits);
            w.writeBits(uint32_t(H), moveBits);
            w.writeBits(2, 2);
            w.writeStraightEdge(-W, false);
            w.writeStraightEdge(-H, true);
            w.writeStraightEdge(W, false);
            w.writeStraightEdge(H, true);
            w.writeBits(0, 6);
            w.flushBits();
            w.writeTagHeader();
            w.beginTag(kWrapPlaceObject2, false);
            w.writeU8(0x02);
            w.writeU16(1);
            w.writeU16(2);
            w.writeTagHeader();
        }
        w.beginTag(kWrapShowFrame, false);
        w.writeTagHeader();
    }
    if (w.length() < 8) return;
    w.patchU32(4, uint32_t(w.length()));
    bool stop = false;
    parseData(w.data(), int32_t(w.length()), &stop, 1);
    if (requestFlags_ & kRequestSoundLoad) host_->collectSoundTags(this, data, n, 3);
}

void ScriptPlayer::wrapStreamedSound(const uint8_t* data, size_t n) {
    if (!data && n) return;
    if (!createStreamRing()) return;
    if (requestFlags_ & kRequestSoundLoad) {
        host_->collectSoundTags(this, data, n, 2);
        if (!streamRing_) return;
    }
    const int version = contentVersion();
    QvfWriter w;
    std::vector<uint8_t> frame;
    double sum = 0;
    int32_t frames = 0;
    bool headerNow = false;
    size_t taken = 0;
    while (taken < n) {
        const int32_t piece = int32_t(std::min<size_t>(n - taken, size_t(kStreamPiece)));
        // The scan leaves less than one frame behind, so a piece fits; a
        // full ring takes what it has room for.
        const int32_t room = streamRing_->size() - 1 - streamRing_->available();
        const int32_t put = std::min(piece, room);
        if (put <= 0 || streamRing_->write(data + taken, put) != put) break;
        taken += size_t(put);
        const bool more = taken < n;
        if ((requestFlags_ & kRequestSoundLoad) && streamRing_->available() >= kId3TrailerBytes) {
            uint8_t last[kId3TrailerBytes];
            streamRing_->peek(last, streamRing_->available() - kId3TrailerBytes, kId3TrailerBytes);
            host_->collectSoundTags(this, last, kId3TrailerBytes, 4);
            if (!streamRing_) return;
        }
        while (streamRing_->available() >= 4) {
            uint8_t head[4];
            streamRing_->peek(head, 0, 4);
            Mp3FrameHeader h;
            if (head[0] != 0xFF || !parseMp3FrameHeader(head, h)) {
                dropStreamBytes(*streamRing_, 1);
                continue;
            }
            if (h.frameLength > kMaxFrameBits) {
                dropStreamBytes(*streamRing_, kDroppedRun);
                break;
            }
            const int32_t L = h.frameLength / 8;
            const int32_t have = streamRing_->available();
            if (have < L) break;
            if (have < L + 4) {
                if (more || have != L) break;
            } else {
                uint8_t next[4];
                Mp3FrameHeader nh;
                streamRing_->peek(next, L, 4);
                if (!parseMp3FrameHeader(next, nh)) {
                    streamRing_->read(nullptr, 1, true);
                    continue;
                }
            }
            frame.resize(size_t(L));
            streamRing_->read(frame.data(), L, true);
            const uint64_t total = uint64_t(streamRemainder_) + uint64_t(h.samplesPerFrame) * 44100u;
            const uint16_t samples = uint16_t(total / uint64_t(h.sampleRate));
            streamRemainder_ = uint32_t(total % uint64_t(h.sampleRate));
            const bool first = !streamHeaderWritten_;
            if (first) {
                frameCount_ = 0;
                writeWrapHeader(w, uint8_t(version == 8 ? 8 : version == 7 ? 7 : 6), 200, 200, 1000);
                streamStartMs_ = host_->timeMs();
                w.beginTag(kWrapStreamHead, true);
                w.writeU8(kWrapSoundFormat);
                w.writeU8(kWrapSoundFormat);
                w.writeU16(samples);
                w.writeU16(0);
                w.writeTagHeader();
                streamFirstFrameMs_ = h.duration;
                streamHeaderWritten_ = 1;
                headerNow = true;
            }
            w.beginTag(kWrapShowFrame, false);
            w.writeTagHeader();
            if (first && L > 0) {
                w.beginTag(kWrapStreamBlock, true);
                w.writeU16(samples);
                w.writeU16(samples);
                const std::vector<uint8_t> silence(size_t(L), 0);
                w.writeBytes(silence.data(), silence.size());
                w.writeTagHeader();
            }
            w.beginTag(kWrapStreamBlock, true);
            w.writeU16(samples);
            w.writeU16(samples);
            w.writeBytes(frame.data(), frame.size());
            w.writeTagHeader();
            ++frameCount_;
            ++frames;
            sum += h.duration;
        }
    }
    streamDurationMs_ += sum;
    if (frames > 0) frameDuration_ = sum / frames;
    if (w.length() == 0) return;
    if (headerNow && sum > 0) {
        const uint32_t rate = uint32_t(double(frames) * 1000.0 / sum) * 256;
        // The frame rate follows the 9-byte rectangle of the header.
        w.patchU16(17, uint16_t(rate));
    }
    bool stop = false;
    parseData(w.data(), int32_t(w.length()), &stop, 1);
}

} // namespace player
