// The bytes a script hands a stream in appended-bytes mode and the tag
// reader that turns them into messages: a 9-byte file header ("QVD",
// version, flags, data offset) after a begin reset, then tags of an 11-byte
// header and a payload, each followed by the 4-byte size of the tag before.
// Timestamps are rebased so that a stream continues smoothly across resets.
//
// The caller's bytes are read where they lie for the length of one call:
// a complete tag is copied once, into its message; only what does not
// complete a tag is kept (copied) until the next call. A payload is never
// allocated beyond its tag's 24-bit length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace player {

class StreamMessage;

// The unparsed bytes: leftovers of earlier calls (owned), then the bytes of
// the call being parsed (external, not owned).
class ByteRing {
public:
    size_t available() const { return (owned_.size() - ownedOffset_) + (externalLength_ - externalOffset_); }
    // n bytes into dst without taking them; false when fewer are held.
    bool peek(uint8_t* dst, size_t n) const;
    bool read(uint8_t* dst, size_t n);
    void consume(size_t n);
    void setExternal(const uint8_t* bytes, size_t n);
    // What is left becomes owned; the caller's bytes are no longer used.
    void keepRest();
    void clear();
    uint64_t consumed() const { return consumed_; }

private:
    std::vector<uint8_t> owned_;
    size_t ownedOffset_ = 0;
    const uint8_t* external_ = nullptr;
    size_t externalLength_ = 0;
    size_t externalOffset_ = 0;
    uint64_t consumed_ = 0;
};

class AppendInput;

// A format the input can read.
class AppendedTagReader {
public:
    virtual ~AppendedTagReader() = default;
    // Looks at the file header: enough data to tell, and whether it is
    // this reader's format (then the header is consumed).
    virtual void readHeader(bool* enoughData, bool* recognised) = 0;
    // The next complete tag, or null when its bytes have not all come.
    virtual StreamMessage* readTag() = 0;
    virtual void reset() = 0;
};

class QvdTagReader final : public AppendedTagReader {
public:
    explicit QvdTagReader(AppendInput& input) : input_(input) {}
    ~QvdTagReader() override;
    void readHeader(bool* enoughData, bool* recognised) override;
    StreamMessage* readTag() override;
    void reset() override;

private:
    AppendInput& input_;
    uint32_t skip_ = 0;
    bool videoFlag_ = false;
    std::unique_ptr<StreamMessage> partial_;
    uint64_t tagPosition_ = 0;
    uint32_t payloadRead_ = 0;
    bool videoSeen_ = false;
};

class AppendInput {
public:
    // Where the tags go (the stream's buffer).
    using Sink = std::function<void(StreamMessage*)>;
    // A seek point: the tag's time and its byte position since the reset.
    using SeekPoints = std::function<void(int32_t timeMs, uint64_t position)>;

    AppendInput();
    ~AppendInput();
    AppendInput(const AppendInput&) = delete;
    AppendInput& operator=(const AppendInput&) = delete;

    // Parses the bytes' complete tags into the sink; 0, or non-zero while
    // the input has failed or a call is being parsed (a call from inside
    // the sink returns at once).
    int32_t append(const uint8_t* bytes, size_t n, const Sink& sink);
    // "resetBegin" (a file header follows) or "resetSeek" (a tag boundary
    // follows): the next tag continues from the last time, and an empty
    // audio message of the stream marks the break.
    void resetAction(bool begin, const Sink& sink, uint32_t streamId);
    // The state of resetAction without the marker (a new play).
    void reset(bool begin);
    // A seek to targetMs: the bytes held and the byte count start again,
    // and the tags that follow keep their own times (no rebase onto what
    // came before); a reset's marker after it stands at the target.
    void resetPosition(int32_t targetMs);
    // The end of the data: an AVC end of sequence after AVC video, then an
    // empty audio message (the caller marks the data ended). Once.
    void endSequence(const Sink& sink, uint32_t streamId);
    // Frees the readers and the held bytes.
    void clear();
    void setSeekPoints(SeekPoints points) { seekPoints_ = std::move(points); }

    ByteRing& ring() { return ring_; }
    uint64_t pendingBytes() const { return ring_.available(); }
    bool ended() const { return ended_; }
    bool failed() const { return failed_; }
    // The tag a reader is returning is a seek point: reported once the
    // tag is in the sink, so that the client sees it buffered.
    void noteSeekPoint(int32_t timeMs, uint64_t position) {
        seekPointPending_ = true;
        seekPointTimeMs_ = timeMs;
        seekPointPosition_ = position;
    }

private:
    // One tag into the sink; false when no complete tag is held.
    bool parseOne(const Sink& sink);

    std::vector<std::unique_ptr<AppendedTagReader>> readers_;
    ByteRing ring_;
    AppendedTagReader* activeReader_ = nullptr;
    bool needHeader_ = true;
    int32_t baseOffset_ = 0;
    int32_t rebaseFrom_ = 0;
    bool rebasePending_ = false;
    int32_t lastTimeMs_ = 0;
    bool failed_ = false;
    bool busy_ = false;
    bool ended_ = false;
    int32_t lastVideoCodec_ = -1;
    uint32_t lastVideoStreamId_ = 0;
    SeekPoints seekPoints_;
    bool seekPointPending_ = false;
    int32_t seekPointTimeMs_ = 0;
    uint64_t seekPointPosition_ = 0;
};

} // namespace player
