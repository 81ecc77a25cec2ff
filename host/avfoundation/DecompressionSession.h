// The platform's H.264 decompression session: made from an AVC decoder
// configuration record, fed length-prefixed access units with their
// presentation times, and handing out I420 pictures in presentation order
// (a stream coded in another chroma layout or depth is converted to it).
// The bytes are outside input: a record or a unit the decoder refuses is
// an error, never a crash.
#pragma once

#include <cstdint>
#include <memory>

namespace hostav {

// One decoded picture: planes Y, Cb, Cr with their strides, valid until the
// next call on the session.
struct DecompressedPicture {
    const uint8_t* planes[3] = {};
    int32_t strides[3] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t timeMs = 0;
    // 0 BT.601, 1 BT.709; full range or video range.
    int32_t matrix = 0;
    bool fullRange = false;
};

class DecompressionSession {
public:
    // Pictures above this size in either direction are refused.
    static constexpr int32_t kMaxSide = 4096;
    static constexpr const char* kName = "Hardware,H.264,Platform,,";

    ~DecompressionSession();
    DecompressionSession(const DecompressionSession&) = delete;
    DecompressionSession& operator=(const DecompressionSession&) = delete;

    // A session for the configuration record; null when it is not one.
    static std::unique_ptr<DecompressionSession> create(const uint8_t* avcConfig, int32_t length);
    // A new configuration record (a stream's new sequence header): the
    // decoder is opened again for it; false leaves the session unusable.
    bool reconfigure(const uint8_t* avcConfig, int32_t length);
    // One access unit; false when the decoder refuses it.
    bool decode(const uint8_t* unit, int32_t length, int32_t timeMs);
    // No more units until the next key frame: the pictures held back for
    // reordering come out.
    void drain();
    // The next picture in presentation order, or false.
    bool nextPicture(DecompressedPicture& out);
    // Forgets what was held back (a seek).
    void flush();

private:
    struct Codec;
    DecompressionSession();
    bool open(const uint8_t* avcConfig, int32_t length);
    // The decoded picture converted into the session's I420 picture.
    bool convertToI420(DecompressedPicture& out);
    std::unique_ptr<Codec> codec_;
};

} // namespace hostav
