// Decodes baseline and progressive JPEG data from a content-file reader into
// a 32-bit store through the JPEG library, at 1, 1/2, 1/4 or 1/8 of its
// size, from YCbCr, RGB, greyscale or CMYK, optionally smoothing the edges
// of its 8 × 8 blocks (greyscale and YCbCr images). Every library error becomes a
// false result. A decoder opened on a file's shared tables is pointed at
// each image that needs them with setTables.
//
// The stream deblocking marker: an APP14 segment whose data begins with the
// five bytes "NMDBK", then two zero bytes, then a big-endian 8.8 strength.
#pragma once

#include <cstdint>
#include <memory>

namespace player {

class RenderHost;
class SBitmapCore;
class TagReader;

class JpegDecoder {
public:
    static constexpr uint8_t kDeblockingMarker[5] = {'N', 'M', 'D', 'B', 'K'};
    static constexpr int32_t kMaxOutputSide = 65500;

    explicit JpegDecoder(RenderHost* player = nullptr);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header from reader (a stream of tables only is accepted).
    // fatal: the library's bad-Huffman-table error.
    bool open(TagReader* reader, bool* fatal);
    // The image's size into the store: format 5, 4 × width row bytes.
    bool readHeader(SBitmapCore* store);
    // Decodes into the store (allocated when it has no pixels) at 1/scale.
    bool decodeInto(SBitmapCore* store, bool* fatal, uint16_t deblocking, int32_t scale);
    // Reads the next image from another reader, with the tables read so far.
    void setTables(TagReader* reader);
    // The largest refill where the reader holds the whole tag (512 bytes,
    // the unit of a tag still arriving, up to 32 KB, the default).
    void setLargestRefill(int32_t bytes);

    bool hasStreamDeblocking() const { return hasStreamDeblocking_; }
    uint16_t streamDeblocking() const { return streamDeblocking_; }
    // The strength decodeInto uses, and whether it deblocks, from the
    // stream's and the caller's values.
    static uint32_t deblockingStrength(bool hasStream, uint16_t stream, uint16_t argument, bool* wanted);

private:
    struct State;
    bool readImageHeader();
    bool decodeDeblocked(SBitmapCore* store, uint32_t strength);
    void findStreamDeblocking();

    std::unique_ptr<State> state_;
    RenderHost* player_;
    bool hasStreamDeblocking_ = false;
    uint16_t streamDeblocking_ = 0;
};

} // namespace player
