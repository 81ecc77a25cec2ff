// The bytes a script hands a stream in appended-bytes mode and the tag
// reader that turns them into messages: a 9-byte file header ("QVD",
// version, flags, data offset) after a begin reset, then tags of an 11-byte
// header and a payload, each followed by the 4-byte size of the tag before.
// Timestamps are rebased so that a stream continues smoothly across resets.
// Bytes of an incomplete tag wait for the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace player {

class StreamMessage;

class AppendInput {
public:
    using Sink = std::function<void(StreamMessage*)>;

    void append(const uint8_t* bytes, size_t n) {
        if (failed_) return;
        if (bytes && n) pending_.insert(pending_.end(), bytes, bytes + n);
        appended_ += n;
    }
    // Every complete tag into the sink, rebased; the number handed on.
    // Data that is not a QVD file is refused once and ignored after.
    size_t parse(const Sink& sink);
    // A new sequence (begin: from a file header) or a seek inside one:
    // what is waiting goes, the next tag continues from the last time,
    // and an empty audio message marks the break.
    void reset(bool begin, const Sink& sink = nullptr);
    // The end of the data: an AVC end of sequence after AVC video, then an
    // empty audio message (the caller marks the data ended).
    void endSequence(const Sink& sink = nullptr);

    const std::vector<uint8_t>& pending() const { return pending_; }
    uint64_t appendedBytes() const { return appended_; }
    bool beginFlag() const { return beginFlag_; }
    bool ended() const { return ended_; }
    bool failed() const { return failed_; }
    int32_t lastTimeMs() const { return lastTimeMs_; }

private:
    std::vector<uint8_t> pending_;
    uint64_t appended_ = 0;
    uint64_t consumed_ = 0;
    bool beginFlag_ = true;
    bool needHeader_ = true;
    bool ended_ = false;
    bool failed_ = false;
    uint32_t skip_ = 0;
    int32_t baseOffset_ = 0;
    int32_t rebaseFrom_ = 0;
    bool rebasePending_ = false;
    int32_t lastTimeMs_ = 0;
    int32_t lastVideoCodec_ = -1;
    uint32_t lastVideoStreamId_ = 0;
};

} // namespace player
