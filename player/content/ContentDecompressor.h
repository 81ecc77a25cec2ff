// The incremental decompressor of one compressed content file: zlib
// (windowBits 15) for "CQV", raw LZMA1 with an end marker for "ZQV". Each
// step decodes the bytes of one push straight into the file buffer; a
// failed step fails the load.
#pragma once

#include <cstddef>
#include <cstdint>

#include <lzma.h>
#include <zlib.h>

namespace player {

class ContentDecompressor {
public:
    enum Kind : uint8_t { kZlib = 0, kLzma = 1 };
    static constexpr int kPreambleSize = 9;

    // outputBytes: the most the body may decode to (the declared length
    // less the header), which bounds the LZMA dictionary.
    explicit ContentDecompressor(Kind kind, size_t outputBytes = SIZE_MAX);
    ~ContentDecompressor();
    ContentDecompressor(const ContentDecompressor&) = delete;
    ContentDecompressor& operator=(const ContentDecompressor&) = delete;

    Kind kind() const { return kind_; }
    bool finished() const { return finished_ != 0; }

    // Inflates in[0, n) into out[0, room); *produced gets the bytes written.
    // False on failure: input left over by the previous step, or a zlib
    // result other than progress or stream end.
    bool inflateStep(const uint8_t* in, size_t n, uint8_t* out, size_t room, size_t* produced);

    // Collects the preamble (compressed length and the five property
    // bytes) across pushes, then decodes. False on failure: a decoder that
    // cannot be made, input past the compressed length, a decoder error, or
    // output that ends without the end mark.
    bool lzmaStep(const uint8_t* in, size_t n, uint8_t* out, size_t room, size_t* produced);

    uint32_t compressedLength() const;
    // The bytes the LZMA decoder holds (its dictionary most of all).
    uint64_t lzmaMemory() const { return lzmaReady_ ? lzma_memusage(&lzma_) : 0; }

private:
    bool makeLzmaDecoder();

    Kind kind_;
    size_t outputBytes_;
    uint32_t unconsumed_ = 0;
    uint8_t finished_ = 0;
    uint8_t preamble_[kPreambleSize] = {};
    int preambleCount_ = 0;
    uint32_t lzmaConsumed_ = 0;
    bool lzmaReady_ = false;
    lzma_stream lzma_ = LZMA_STREAM_INIT;
    z_stream zlib_{};
    bool zlibReady_ = false;
};

} // namespace player
