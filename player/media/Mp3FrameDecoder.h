// The frame decoder under the MP3 decoder: libmad's stream, frame and
// synthesis state with a carry-over buffer for a frame split between two
// feeds. It is fed bytes, decodes one frame at a time and converts libmad's
// fixed-point samples to 16-bit.
#pragma once

#include <mad.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

class Mp3FrameDecoder {
public:
    // Results of mp3DecodeFrame.
    enum Status {
        kDecoded = 0,   // a frame was decoded (also one that failed, with nothing written)
        kNeedsData = 1, // more data is needed
        kLostSync = 2,  // the stream lost synchronisation
        kUnusable = 3,  // the decoder is in no usable state, or libmad failed
        kNoSamples = 4, // a frame had no samples, or the carry-over could not be allocated
    };

    Mp3FrameDecoder();
    ~Mp3FrameDecoder();
    Mp3FrameDecoder(const Mp3FrameDecoder&) = delete;
    Mp3FrameDecoder& operator=(const Mp3FrameDecoder&) = delete;

    void reset();
    // Hands the bytes to libmad behind what is carried over; returns length
    // (0 for a length <= 0, which drops the carry-over).
    int feed(int length, const uint8_t* data);
    // Hands over one packet of a longer sound. When the packet ends where a
    // frame does, its last frame decodes at once behind zeros (the next
    // frame's header comes only with the next packet) and the bit reservoir
    // is kept for that frame by hand; the zeros are dropped again before the
    // next packet is joined on.
    int feedPacket(int length, const uint8_t* data);
    // Decodes the next frame into out (room in bytes), interleaved at the
    // stream's own rate and channel count.
    int mp3DecodeFrame(int16_t* out, int room, int* written, int* sampleRate, int* channels);
    // The block libmad reads from moved from oldBlock to newBlock; when the
    // new block is too short for what libmad holds, the decoder starts over.
    void relocate(const uint8_t* oldBlock, int length, const uint8_t* newBlock, int newLength);
    bool usesBuffer(const uint8_t* start, int length) const;
    // Bytes handed over by feed that libmad has not yet passed.
    int unconsumedBytes() const;
    int state() const { return state_; }

private:
    // The most a frame's data can reach back into the frames before it.
    static constexpr size_t kReservoirBytes = 511;

    // Around decoding a packet's last frame: saves the reservoir before,
    // sets it to what the next frame may reach back into after.
    void keepReservoir(bool before);
    void construct();
    void finish();

    mad_frame frame_;
    mad_stream stream_;
    mad_synth synth_;
    int state_ = 0; // 0 needs data, 1 decoding
    int position_ = 0;
    int count_ = 0;
    int carryLength_ = 0;
    // The bytes feedPacket put behind the packet.
    int guardLength_ = 0;
    std::vector<uint8_t> reservoir_;
    std::vector<uint8_t> carry_; // the joined buffer libmad reads after a carry-over
    // libmad's sync state when it ran out of data: it resumes on the next
    // feed as if the bytes had been there all along (a fresh buffer would
    // otherwise take a false sync at its start for a frame).
    int resumeSync_ = 1;
    bool initialised_ = false;
};

} // namespace player
