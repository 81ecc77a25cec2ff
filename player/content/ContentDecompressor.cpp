#include "player/content/ContentDecompressor.h"
#include "bytes/ByteOrder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace player {

ContentDecompressor::ContentDecompressor(Kind kind, size_t outputBytes)
    : kind_(kind), outputBytes_(outputBytes) {
    if (kind_ == kZlib) zlibReady_ = inflateInit2(&zlib_, 15) == Z_OK;
}

ContentDecompressor::~ContentDecompressor() {
    if (zlibReady_) inflateEnd(&zlib_);
    if (lzmaReady_) lzma_end(&lzma_);
}

bool ContentDecompressor::inflateStep(const uint8_t* in, size_t n, uint8_t* out, size_t room,
                                      size_t* produced) {
    *produced = 0;
    if (!zlibReady_) return false;
    if (finished_) return true;
    if (unconsumed_) return false;
    zlib_.next_in = const_cast<Bytef*>(in);
    zlib_.avail_in = uInt(n);
    zlib_.next_out = out;
    zlib_.avail_out = uInt(room);
    int r = inflate(&zlib_, Z_NO_FLUSH);
    *produced = room - zlib_.avail_out;
    unconsumed_ = zlib_.avail_in;
    if (r == Z_STREAM_END) {
        finished_ = 1;
        return true;
    }
    // A push that brings nothing new (no input, or no room left for a
    // stream that still has output) is no progress but no error either.
    if (r == Z_BUF_ERROR && n == 0) return true;
    return r == Z_OK;
}

uint32_t ContentDecompressor::compressedLength() const {
    return bytes::loadLe32(preamble_);
}

bool ContentDecompressor::makeLzmaDecoder() {
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    if (lzma_properties_decode(&filters[0], nullptr, preamble_ + 4, 5) != LZMA_OK) return false;
    // The dictionary the properties ask for is allocated whole when the
    // decoder is made (up to 4 GB for five bytes of header); one larger than
    // the output can never be used, so the output's size bounds it.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (options->dict_size > outputBytes_)
        options->dict_size = uint32_t(std::max<size_t>(outputBytes_, LZMA_DICT_SIZE_MIN));
    lzma_ret r = lzma_raw_decoder(&lzma_, filters);
    std::free(filters[0].options);
    if (r != LZMA_OK) return false;
    lzmaReady_ = true;
    return true;
}

bool ContentDecompressor::lzmaStep(const uint8_t* in, size_t n, uint8_t* out, size_t room, size_t* produced) {
    *produced = 0;
    while (preambleCount_ < kPreambleSize && n > 0) {
        preamble_[preambleCount_++] = *in++;
        --n;
    }
    if (preambleCount_ < kPreambleSize) return true;
    if (!lzmaReady_ && !makeLzmaDecoder()) return false;
    if (n == 0) return true;
    uint32_t total = compressedLength();
    if (lzmaConsumed_ >= total) return false;
    if (finished_) return true;
    size_t chunk = n;
    // Input past the compressed length is not the stream's.
    if (chunk > total - lzmaConsumed_) chunk = total - lzmaConsumed_;
    // The finishing action once the chunk holds the rest of the stream:
    // liblzma takes no further input after it, so it cannot start within a
    // few bytes of the end as a push may still bring those.
    bool finishing = uint64_t(lzmaConsumed_) + chunk >= total;
    lzma_.next_in = in;
    lzma_.avail_in = chunk;
    lzma_.next_out = out;
    lzma_.avail_out = room;
    lzma_ret r = lzma_code(&lzma_, finishing ? LZMA_FINISH : LZMA_RUN);
    *produced = room - lzma_.avail_out;
    lzmaConsumed_ += uint32_t(chunk - lzma_.avail_in);
    if (r == LZMA_STREAM_END) {
        finished_ = 1;
        return true;
    }
    bool roomGone = lzma_.avail_out == 0;
    if (roomGone && (lzma_.avail_in > 0 || r != LZMA_OK)) {
        // The output ran out exactly: what is left must be the end mark.
        uint8_t probe[32];
        size_t before = lzma_.avail_in;
        lzma_.next_out = probe;
        lzma_.avail_out = sizeof probe;
        r = lzma_code(&lzma_, LZMA_FINISH);
        lzmaConsumed_ += uint32_t(before - lzma_.avail_in);
        if (r == LZMA_STREAM_END && lzma_.avail_out == sizeof probe) {
            finished_ = 1;
            return true;
        }
        return false;
    }
    if (r != LZMA_OK) return false;
    if (finishing && lzma_.avail_in > 0) return false;
    return true;
}

} // namespace player
