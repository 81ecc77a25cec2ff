#include "player/stream/SoftwareDecoders.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "player/media/AacDecompressor.h"
#include "player/media/StreamSoundFormat.h"
#include "player/media/VideoDecoderHandle.h"
#include "player/stream/DecodePipeline.h"

namespace player {
namespace VantelVideo {

// ---- the video decoders' common part ----

SoftwareVideoDecoder::~SoftwareVideoDecoder() {
    if (frameReady_) giveBack(frame_);
}

void SoftwareVideoDecoder::giveBack(DecodedFrame& frame) {
    if (format_.host)
        format_.host->returnFrame(frame);
    else
        frame = DecodedFrame();
}

bool SoftwareVideoDecoder::queryCapabilities(int32_t reserved, MediaCapabilities& caps) {
    (void)reserved;
    // Words 6 and 7 of the record: the kind.
    caps.kind = 2;
    return true;
}

bool SoftwareVideoDecoder::configure(const DecoderConfig& format, ComponentOpenInfo& info) {
    (void)info;
    if (format.outputMode != DecoderConfig::kDecodeToFrames || format.audioFormat != kNoCodec) return false;
    format_ = format;
    return initCodec();
}

bool SoftwareVideoDecoder::push(DecodeUnit* unit, int32_t allowReorder) {
    (void)allowReorder;
    if (!unit) return true;
    if (unit->kind == DecodeUnit::kVideoFormat) {
        unit->release();
        return true;
    }
    // The frame waiting to be taken blocks the next sample.
    if (frameReady_) return false;
    frame_.timeMs = 0;
    frame_.buffer = nullptr;
    decodeSample(unit, frame_);
    unit->release();
    if (!frame_.empty()) frameReady_ = true;
    return true;
}

void SoftwareVideoDecoder::endOfStream() {
    if (format_.listener) format_.listener->finished(DecoderEvents::kVideoKind);
}

bool SoftwareVideoDecoder::setDeblocking(int32_t value) {
    format_.deblocking = value;
    return true;
}

void SoftwareVideoDecoder::flushTo(int32_t ms) {
    if (frameReady_) giveBack(frame_);
    frame_ = DecodedFrame();
    frameReady_ = false;
    minOutputTime_ = ms;
}

bool SoftwareVideoDecoder::getFrame(int32_t ms, DecodedFrame& frame, bool force) {
    (void)ms;
    (void)force;
    if (!frameReady_) return false;
    frame = frame_;
    frame_ = DecodedFrame();
    frameReady_ = false;
    return true;
}

void SoftwareVideoDecoder::releaseFrame(DecodedFrame& frame) {
    giveBack(frame);
}

// ---- VP6 ----

Vp6Decoder::~Vp6Decoder() {
    if (colour_) {
        pairVp6Alpha(colour_, nullptr);
        destroyVp6Decoder(colour_);
    }
    if (alpha_) destroyVp6Decoder(alpha_);
}

bool Vp6Decoder::initCodec() {
    if (format_.videoCodec != 4 && format_.videoCodec != 5) return false;
    hasAlpha_ = format_.videoCodec == 5;
    return true;
}

bool Vp6Decoder::describe(std::string& out) {
    out = "Software,VP6,On2,,";
    return true;
}

bool Vp6Decoder::decodeSample(DecodeUnit* unit, DecodedFrame& frame) {
    const uint8_t* p = unit->data;
    const int32_t size = unit->size;
    if (!p || size < 2) return false;
    hAdjust_ = p[1] >> 4;
    vAdjust_ = p[1] & 0x0F;
    const int32_t n = size - 2;
    const int32_t level = (format_.deblocking >> 1) & 7;
    int32_t alphaOffset = 0;
    int32_t o = 0;
    if (hasAlpha_) {
        if (n < 3) return false;
        alphaOffset = int32_t(bytes::loadBe24(p + 2));
        if (n < alphaOffset + 3) return false;
        if (!alpha_ && !(alpha_ = player::createVp6Decoder())) return false;
        setVp6Postprocessing(alpha_, level, false);
        const uint8_t* alphaData = p + alphaOffset + 5;
        const int32_t alphaLength = n - alphaOffset - 3;
        if (n > 3 && !(p[5] & 0x80)) {
            int32_t w = 0, h = 0;
            if (parseVp6Header(alpha_, alphaData, alphaLength, &w, &h) != 0) return false;
            width_ = w - hAdjust_;
            height_ = h - vAdjust_;
        }
        if (decodeVp6Frame(alpha_, alphaData, alphaLength) != 0) return false;
        getVp6Frame(alpha_, nullptr, width_, height_, nullptr, nullptr);
        o = 3;
    }
    if (n < alphaOffset + o) return false;
    if (!colour_) {
        if (!(colour_ = player::createVp6Decoder())) return false;
        setVp6Postprocessing(colour_, -1, false);
    }
    setVp6Postprocessing(colour_, level, false);
    const uint8_t* colourData = p + o + 2;
    const int32_t colourLength = hasAlpha_ ? alphaOffset : n;
    if (colourLength < 1) return false;
    if (!(colourData[0] & 0x80)) {
        int32_t w = 0, h = 0;
        if (parseVp6Header(colour_, colourData, colourLength, &w, &h) != 0) return false;
        width_ = w - hAdjust_;
        height_ = h - vAdjust_;
    }
    pairVp6Alpha(colour_, hasAlpha_ ? alpha_ : nullptr);
    if (decodeVp6Frame(colour_, colourData, colourLength) != 0) return false;
    if (getVp6Frame(colour_, nullptr, width_, height_, nullptr, nullptr) != 0) return false;
    if (width_ <= 0 || height_ <= 0) return false;
    if (unit->timeMs < minOutputTime_) return false;
    if (!outputFrame(frame, colour_, format_.host, width_, height_, true)) return false;
    frame.width = width_;
    frame.height = height_;
    frame.timeMs = unit->timeMs;
    ++decodedCount_;
    return true;
}

// ---- Spark ----

SparkDecoder::~SparkDecoder() {
    destroyHandle();
}

void SparkDecoder::destroyHandle() {
    if (handle_) player::destroySparkDecoder(handle_);
    handle_ = nullptr;
}

bool SparkDecoder::initCodec() {
    if (format_.videoCodec != 2) return false;
    const bool sized = format_.width > 0 && format_.height > 0;
    handle_ = player::createSparkDecoder(sized ? format_.width : 320, sized ? format_.height : 240);
    return handle_ != nullptr;
}

bool SparkDecoder::describe(std::string& out) {
    out = "Software,Sorenson,Sorenson,,";
    return true;
}

bool SparkDecoder::decodeSample(DecodeUnit* unit, DecodedFrame& frame) {
    const uint8_t* p = unit->data;
    if (!p || unit->size < 1 || (p[0] >> 4) == 0 || !handle_) return false;
    const int32_t setting = (format_.deblocking >> 1) & 7;
    if (setSparkOption(handle_, {SparkOption::kDeblocking, setting == 1 ? 1 : setting == 0 ? 0 : 2}) != 0)
        return false;
    const int32_t skip = std::max(1, unit->headerLength);
    if (unit->size <= skip) return false;
    const uint8_t* coded = p + skip;
    const int32_t length = unit->size - skip;
    // A picture of another size: a decoder of that size and one more try;
    // a stream that keeps changing size fails rather than loop.
    for (int32_t attempt = 0;; ++attempt) {
        int32_t type = 0, w = 0, h = 0;
        if (parseSparkHeader(handle_, coded, length, &type, &w, &h) != 0) return false;
        const int32_t result = decodeSparkFrame(handle_, coded, length, nullptr);
        if (result == 0) break;
        if (result != hostcodeckits::kKitSizeChanged || attempt > 0) return false;
        destroyHandle();
        if (w <= 0 || h <= 0 || w > kMaxVideoSide || h > kMaxVideoSide) return false;
        if (!(handle_ = player::createSparkDecoder(w, h))) return false;
        setSparkOption(handle_, {SparkOption::kDeblocking, setting == 1 ? 1 : setting == 0 ? 0 : 2});
    }
    if (unit->timeMs >= minOutputTime_ && outputFrame(frame, handle_, format_.host, 0, 0, true)) {
        frame.width = handle_->width;
        frame.height = handle_->height;
        frame.timeMs = unit->timeMs;
    }
    ++decodedCount_;
    return true;
}

// ---- screen video ----

bool ScreenVideoDecoder::initCodec() {
    return format_.videoCodec == 3 || format_.videoCodec == 6;
}

bool ScreenVideoDecoder::decodeSample(DecodeUnit* unit, DecodedFrame& frame) {
    const uint8_t* p = unit->data;
    const int32_t size = unit->size;
    if (!p || size <= 6 || (p[0] >> 4) == 0) return false;
    const int32_t blockWidth = ((p[1] >> 4) + 1) * 16;
    const int32_t width = bytes::loadBe16(p + 1) & 0x0FFF;
    const int32_t blockHeight = ((p[3] >> 4) + 1) * 16;
    const int32_t height = bytes::loadBe16(p + 3) & 0x0FFF;
    if (width == 0 || height == 0) return false;
    if (!grid_.configure(width, height, blockWidth, blockHeight)) return false;
    if (grid_.decodeBlocks(p + 5, size - 5, p[0] & 0x0F, (p[0] >> 4) == 1) < 0) return false;
    if (unit->timeMs >= minOutputTime_ && format_.host) {
        PixelSurface* surface = format_.host->createSurface(width, height);
        if (surface) {
            grid_.render(surface->pixels.data(), width);
            frame.surface = surface;
            frame.width = width;
            frame.height = height;
            frame.timeMs = unit->timeMs;
        }
    }
    ++decodedCount_;
    return true;
}

MediaComponent* createVp6Decoder(DecoderHost* player) {
    return new Vp6Decoder(player);
}
MediaComponent* createSparkDecoder(DecoderHost* player) {
    return new SparkDecoder(player);
}
MediaComponent* createScreenVideoDecoder(DecoderHost* player) {
    return new ScreenVideoDecoder(player);
}

// ---- audio ----

namespace {

int32_t rateBits(int32_t rate) {
    if (rate == 5512 || rate == 5513) return 0;
    if (rate == 11025) return 4;
    if (rate == 22050) return 8;
    return 12;
}

// Stretches count frames in place by 1.378125 (nearest earlier sample).
int32_t stretch(uint8_t* data, int32_t count, int32_t bytesPerFrame) {
    const int32_t out = int32_t(int64_t(count) * 1378125 / 1000000);
    for (int32_t i = out - 1; i >= 0; --i) {
        const int32_t from = int32_t(int64_t(i) * 1000000 / 1378125);
        std::memmove(data + size_t(i) * bytesPerFrame, data + size_t(from) * bytesPerFrame,
                     size_t(bytesPerFrame));
    }
    return out;
}

} // namespace

AudioDecoder::~AudioDecoder() {
    if (current_) current_->release();
}

bool AudioDecoder::decodesWholePackets() const {
    switch (codec()) {
    case 0x40:
    case 0x50:
    case 0x60:
    case 0x70:
    case 0x80:
    case 0xB0:
        return true;
    default:
        return false;
    }
}

bool AudioDecoder::open(const DecoderConfig& format, ComponentOpenInfo& info) {
    format_ = format;
    out_ = info;
    if (!out_.channels) out_.channels = 1;
    if (!out_.bytesPerSample) out_.bytesPerSample = 2;
    work_.clear();
    resampleFlag_ = 0;
    switch (codec()) {
    case 0x40:
        out_.sampleRate = 22050;
        work_.resize(kWorkBufferBytes);
        break;
    case 0x50:
        out_.sampleRate = 11025;
        work_.resize(kWorkBufferBytes);
        break;
    case 0x60:
        work_.resize(kWorkBufferBytes);
        break;
    case 0x70:
    case 0x80:
        out_.sampleRate = 11025;
        work_.resize(kWorkBufferBytes);
        resampleFlag_ = 1;
        break;
    case 0xA0:
        out_.sampleRate = 44100;
        out_.channels = 2;
        out_.bytesPerSample = 2;
        break;
    case 0xB0:
        out_.sampleRate = 22050;
        work_.resize(kWorkBufferBytes);
        resampleFlag_ = 1;
        break;
    default:
        break;
    }
    out_.resampleFlag = resampleFlag_;
    bytesPerFrame_ = out_.bytesPerFrame();
    firstPacket_ = true;
    busy_ = false;
    reported_ = false;
    workBytes_ = workOffset_ = framesProduced_ = 0;
    if (current_) current_->release();
    current_ = nullptr;
    // The caller's output format, in the format word's rate and size bits.
    const int32_t flags =
        codec() | rateBits(info.sampleRate) | (info.channels > 1 ? 1 : 0) | (info.bytesPerSample > 1 ? 2 : 0);
    input_.reset(flags);
    // The platform's decoders first (AAC is one of them).
    static DecoderHost builtIn;
    decompressor_ = (owner_ ? owner_ : &builtIn)->createDecoder(codec());
    info = out_;
    return decompressor_ != nullptr;
}

bool AudioDecoder::configure(const DecoderConfig& format, ComponentOpenInfo& info) {
    if (format.outputMode != DecoderConfig::kDecodeToFrames) return false;
    configSeen_ = false;
    aacConfig_.clear();
    return open(format, info);
}

bool AudioDecoder::push(DecodeUnit* unit, int32_t allowReorder) {
    (void)allowReorder;
    if (busy_ || !decompressor_) return false;
    if (!unit) return true;
    if (unit->kind == DecodeUnit::kAudioFormat) {
        unit->release();
        return true;
    }
    if (unit->kind != DecodeUnit::kAudio || !unit->data || unit->size < 1) {
        unit->release();
        return true;
    }
    if (codec() == soundformat::kAac) {
        const bool configPacket = unit->size >= 2 && unit->data[1] == 0;
        if (configPacket) {
            // The stream's configuration: the decoder is set up on it.
            aacConfig_.assign(unit->data + 1, unit->data + unit->size);
            SoundDesc config(input_.format);
            config.data = aacConfig_.data();
            config.dataLength = int(aacConfig_.size());
            config.dataOwner = this;
            decompressor_->setup(&config, 1, 0);
            configSeen_ = true;
            unit->release();
            // A configuration the converter refuses leaves nothing to
            // decode, and a stream timed by its sound would never move on:
            // the decoder's set-up has failed.
            const auto* aac = dynamic_cast<const AacDecompressor*>(decompressor_.get());
            if (aac && !aac->configured() && format_.listener)
                format_.listener->reinitRequired(DecoderEvents::kAudioKind, 1);
            return true;
        }
        if (!configSeen_) {
            unit->release();
            return true;
        }
    }
    current_ = unit;
    input_.data = unit->data + 1;
    input_.dataLength = unit->size - 1;
    input_.dataOwner = this;
    // A packet is one piece of a longer sound: the MP3 decoder carries its
    // bit reservoir and a split frame on to the next packet.
    input_.complete = false;
    input_.packet = true;
    // The decoders stop at the frames the packet holds.
    const int32_t inputFrameBytes = soundformat::bytesPerFrame(input_.format);
    switch (codec()) {
    case 0x00:
    case 0x30:
        input_.sampleCount = input_.dataLength / inputFrameBytes;
        break;
    case 0x10:
        input_.sampleCount =
            streamsound::adpcmFrames(input_.data, input_.dataLength, soundformat::channels(input_.format));
        break;
    default:
        input_.sampleCount = SoundDesc::kNoLimit;
        break;
    }
    const bool keepsState = codec() == soundformat::kMp3 || codec() == 0xE0 || codec() == soundformat::kAac;
    decompressor_->setup(&input_, firstPacket_ || !keepsState ? 1 : 0, 0);
    firstPacket_ = false;
    busy_ = true;
    workBytes_ = workOffset_ = framesProduced_ = 0;
    return true;
}

void AudioDecoder::finishSample() {
    busy_ = false;
    workBytes_ = workOffset_ = framesProduced_ = 0;
    if (current_) current_->release();
    current_ = nullptr;
}

void AudioDecoder::endOfStream() {
    // The decompressor holds no audio beyond the current packet, which the
    // pipeline has drained by the time it tells the end.
    if (format_.listener) format_.listener->finished(DecoderEvents::kAudioKind);
}

bool AudioDecoder::canSwitchTo(const DecoderConfig& format, ComponentOpenInfo& info) {
    if (busy_) {
        info = out_;
        return true;
    }
    if (current_) current_->release();
    current_ = nullptr;
    return open(format, info);
}

void AudioDecoder::flushTo(int32_t ms) {
    (void)ms;
    if (!firstPacket_ && decompressor_ && !decodesWholePackets() && busy_) {
        // Drain what the decoder still holds, stopping at the first piece
        // that yields nothing (a decoder may never call itself finished).
        std::vector<uint8_t> sink(512);
        for (int32_t pieces = 0; pieces < 4096; ++pieces)
            if (decompressor_->decode(sink.data(), 512 / std::max(1, bytesPerFrame_), 0) <= 0) break;
    }
    if (busy_) finishSample();
    if (codec() != soundformat::kAac) firstPacket_ = true;
    workBytes_ = workOffset_ = 0;
}

bool AudioDecoder::pullAudio(AudioReadRequest& request) {
    request.bytesRead = 0;
    if (firstPacket_ || !busy_ || !current_ || !request.buffer || request.size <= 0) return false;
    const int32_t rate = out_.sampleRate > 0 ? out_.sampleRate : 44100;
    if (decodesWholePackets()) {
        if (workBytes_ == 0) {
            const int32_t payload = current_->size - 1;
            int32_t count = codec() == 0xB0 ? 2560 : (codec() == 0x70 || codec() == 0x80) ? 640 : 4 * payload;
            const int64_t needed = int64_t(count) * bytesPerFrame_;
            const bool stretched = codec() != 0x60;
            const int64_t stretchedBytes =
                stretched ? int64_t(count) * 1378125 / 1000000 * bytesPerFrame_ : needed;
            if (needed > int64_t(work_.size()) || stretchedBytes > int64_t(work_.size())) {
                // Does not fit the work buffer: dropped.
                finishSample();
                return false;
            }
            const int32_t n = std::max(0, decompressor_->decode(work_.data(), count, 0));
            count = stretched ? stretch(work_.data(), n, bytesPerFrame_) : n;
            workBytes_ = count * bytesPerFrame_;
            workOffset_ = 0;
            if (workBytes_ == 0) {
                finishSample();
                return false;
            }
        }
        const int32_t take = std::min(request.size - request.size % bytesPerFrame_, workBytes_ - workOffset_);
        std::memcpy(request.buffer, work_.data() + workOffset_, size_t(take));
        request.timeMs = current_->timeMs + int32_t(int64_t(workOffset_ / bytesPerFrame_) * 1000 / rate);
        request.bytesRead = take;
        workOffset_ += take;
        if (workOffset_ >= workBytes_) finishSample();
        return take > 0;
    }
    int32_t remaining;
    switch (codec()) {
    case 0x00:
    case 0x30:
        remaining = input_.sampleCount - framesProduced_;
        break;
    case 0x10:
        // What the packet holds: streams carry up to 4,096 frames a packet.
        remaining = input_.sampleCount - framesProduced_;
        break;
    default:
        remaining = 88200 - framesProduced_;
        break;
    }
    const int32_t frames = std::min(request.size / std::max(1, bytesPerFrame_), remaining);
    const int32_t n = frames > 0 ? std::max(0, decompressor_->decode(request.buffer, frames, 0)) : 0;
    if (n <= 0) {
        finishSample();
        return false;
    }
    request.timeMs = current_->timeMs + int32_t(int64_t(framesProduced_) * 1000 / rate);
    request.bytesRead = n * bytesPerFrame_;
    framesProduced_ += n;
    return true;
}

} // namespace VantelVideo
} // namespace player
