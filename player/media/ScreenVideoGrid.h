// The screen video block decoder: the image as a grid of blocks, each
// updated by a packet with zlib-compressed BGR rows (bottom-up) or left as
// it was. The second version adds a palette and hybrid palette colours,
// bands of rows, and inflation primed with the block's previous contents.
// The grid and the block contents persist between packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace player {

class ScreenVideoGrid {
public:
    struct Block {
        std::vector<uint8_t> pixels;
        int32_t length = 0;
        // The priming sources: 24-bit and palette-coded contents.
        std::vector<uint8_t> previous;
        int32_t previousLength = 0;
        std::vector<uint8_t> colourCoded;
        int32_t colourCodedLength = 0;
        int32_t height = 0;
        int32_t width = 0;
        uint8_t flags = 0;
        uint8_t diffStart = 0;
        uint8_t diffRows = 0;
        bool decodedInPass = false;
        bool hasPixels() const { return !pixels.empty(); }
    };

    ScreenVideoGrid() = default;
    virtual ~ScreenVideoGrid() = default;
    ScreenVideoGrid(const ScreenVideoGrid&) = delete;
    ScreenVideoGrid& operator=(const ScreenVideoGrid&) = delete;

    // One-shot decompression: 1 on success, *outLength the bytes written.
    // The base always fails.
    virtual int32_t decompress(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t inLength);

    // Rebuilds the grid unless the four values are unchanged; 0 without cells.
    int32_t configure(int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight);
    // The packet from its byte 5 on: bytes consumed, or -1. Blocks that
    // prime build on the contents a key frame gave them (the encoders prime
    // from their key frames), so only a key frame's plain blocks, or a
    // block's first, become the priming source.
    int32_t decodeBlocks(const uint8_t* data, int32_t length, int32_t codec, bool keyFrame = true);
    // Into 32-bit pixels (B, G, R, 255 in memory), rows top-down at stride
    // (in pixels); a negative stride writes rows bottom-up from `out`.
    void render(uint32_t* out, int32_t stride) const;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    int32_t blockWidth() const { return blockWidth_; }
    int32_t blockHeight() const { return blockHeight_; }
    const Block& block(int32_t column, int32_t row) const { return blocks_[size_t(row) * columns_ + column]; }
    uint32_t paletteEntry(int32_t i) const { return palette_.empty() ? 0 : palette_[size_t(i)]; }

    // Hybrid palette bytes to B, G, R pixels; the bytes written.
    int32_t expandHybrid(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t capacity, int32_t depth);

private:
    int32_t decodeSet(const uint8_t* data, int32_t length, int32_t codec);
    bool decodeBlock2(Block& b, const uint8_t* data, int32_t length);
    void ensureTables();
    static int32_t bufferSize(int32_t bw, int32_t bh, int32_t floor);

    std::vector<uint32_t> colourTable_;
    std::vector<uint32_t> palette_;
    std::vector<uint8_t> scratch_;
    int32_t scratchSize_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t blockWidth_ = 64;
    int32_t blockHeight_ = 64;
    int32_t blockCapacity_ = 0;
    bool keyFrame_ = true;
    std::vector<Block> blocks_;
};

// The grid over zlib's one-shot uncompress (an empty input succeeds at once).
class ZlibScreenVideoGrid : public ScreenVideoGrid {
public:
    int32_t decompress(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t inLength) override;
};

} // namespace player
