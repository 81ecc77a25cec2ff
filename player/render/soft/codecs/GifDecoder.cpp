#include "player/render/soft/codecs/GifDecoder.h"
#include "player/geometry/ContentSignatures.h"

#include <cstring>

#include "player/render/soft/RenderHost.h"

namespace player {

namespace {

constexpr int32_t kMaxCodes = 4096;

} // namespace

// The decoding tables, one block made with the decoder.
struct GifDecoder::Lzw {
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint8_t stack[kMaxCodes + 1];
    uint8_t block[255];
    int16_t bitsLeft;
    uint16_t bitIndex;
};

GifDecoder::GifDecoder(const uint8_t* data, uint32_t size, SBitmapCore* store, RenderHost* player)
    : in_(data, size), store_(store), player_(player), lzw_(std::make_unique<Lzw>()) {
    std::memset(lzw_.get(), 0, sizeof(Lzw));
}

GifDecoder::~GifDecoder() = default;

bool GifDecoder::readHeader() {
    in_ = bytes::ByteCursor(in_.data(), in_.size());
    if (in_.size() < 13 || !isGifSignature(in_.data(), in_.size())) return false;
    in_.skip(6); // the signature and version
    screenWidth_ = in_.le16();
    screenHeight_ = in_.le16();
    const uint8_t flags = in_.u8();
    background_ = in_.u8();
    in_.skip(1); // the aspect ratio
    colorCount_ = uint16_t(2 << (flags & 7));
    palette_ = BitmapPalette{};
    if (flags & 0x80) {
        if (!in_.fits(3u * colorCount_)) return false;
        palette_.count = colorCount_;
        for (int32_t i = 0; i < colorCount_; ++i) palette_.colors[i] = 0xFF000000u | in_.be24();
    }
    return true;
}

bool GifDecoder::readSubBlock(uint8_t* out, int32_t* length) {
    // A block that is not all there is left unread.
    const int32_t n = in_.peek();
    if (!in_.fits(1 + size_t(n))) return false;
    in_.skip(1);
    if (out)
        in_.copy(out, size_t(n));
    else
        in_.skip(size_t(n));
    *length = n;
    return true;
}

bool GifDecoder::skipSubBlocks() {
    for (int32_t n = 1; n != 0;)
        if (!readSubBlock(nullptr, &n)) return false;
    return true;
}

bool GifDecoder::decode() {
    if (screenWidth_ == 0 && screenHeight_ == 0 && in_.position() == 0 && !readHeader()) return false;
    while (!in_.atEnd()) {
        const uint8_t byte = in_.u8();
        if (byte == ',') {
            if (!in_.fits(9)) return false;
            const int32_t left = in_.le16(), top = in_.le16(), width = in_.le16(), height = in_.le16();
            const uint8_t flags = in_.u8();
            BitmapPalette local;
            BitmapPalette* palette = &palette_;
            int32_t tableSize = colorCount_;
            if (flags & 0x80) {
                tableSize = 2 << (flags & 7);
                if (!in_.fits(3u * uint32_t(tableSize))) return false;
                local.count = uint32_t(tableSize);
                for (int32_t i = 0; i < tableSize; ++i) local.colors[i] = 0xFF000000u | in_.be24();
                palette = &local;
            }
            return decodeImage(left, top, width, height, (flags & 0x40) != 0, *palette, tableSize);
        }
        if (byte != '!') return false;
        if (!in_.fits(1)) return false;
        const uint8_t label = in_.u8();
        if (label == 0xF9) {
            uint8_t block[255];
            int32_t n = 0;
            if (!readSubBlock(block, &n) || n != 4) return false;
            if (block[0] & 1) transparentIndex_ = block[3];
        }
        if (!skipSubBlocks()) return false;
    }
    return false;
}

bool GifDecoder::decodeImage(int32_t left, int32_t top, int32_t width, int32_t height, bool interlaced,
                             BitmapPalette& palette, int32_t tableSize) {
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    if (store_) {
        if (!store_->bits()) {
            if (transparentIndex_ >= 0) palette.colors[transparentIndex_] = 0;
            const bool allowed = player_ ? player_->isBitmapSizeAllowed(screenWidth_, screenHeight_) : true;
            if (allowed)
                store_->allocateBits(kBitmap8Bit, screenWidth_, screenHeight_, &palette, false, false);
            if (transparentIndex_ >= 0) store_->setHasAlpha(true);
            if (!store_->bits()) return false;
        }
        store_->lockBits(1);
        pixels = store_->data() ? store_->data() : store_->bits();
        rowBytes = store_->rowBytes();
        for (int32_t y = 0; y < store_->height(); ++y)
            std::memset(pixels + int64_t(y) * rowBytes, background_, size_t(store_->width()));
    }
    const int32_t screenW = store_ ? store_->width() : screenWidth_;
    const int32_t screenH = store_ ? store_->height() : screenHeight_;
    struct Unlock {
        SBitmapCore* store;
        ~Unlock() {
            if (store) store->unlockBits();
        }
    } unlock{store_};

    if (!in_.fits(1)) return false;
    const int32_t minimum = in_.u8();
    if (minimum >= 12) return false;
    const int32_t clear = 1 << minimum, end = clear + 1;
    int32_t nextFree = clear + 2, codeSize = minimum + 1;
    Lzw& z = *lzw_;
    for (int32_t i = 0; i < clear; ++i) {
        z.prefix[i] = 0;
        z.suffix[i] = uint8_t(i);
    }
    // Pixel placement.
    int32_t column = 0, row = 0, pass = 0;
    static constexpr int32_t kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    const uint8_t mask = uint8_t(tableSize - 1);
    auto emit = [&](uint8_t value) {
        if (row >= height) return;
        const int32_t x = left + column, y = top + row;
        if (pixels && x < screenW && y < screenH) pixels[int64_t(y) * rowBytes + x] = uint8_t(value & mask);
        if (++column < width) return;
        column = 0;
        if (!interlaced) {
            ++row;
            return;
        }
        row += kPassStep[pass];
        while (row >= height && pass < 3) row = kPassStart[++pass];
    };

    // Codes least-significant bit first across the sub-blocks.
    int32_t blockLength = 0, blockAt = 0;
    uint32_t bits = 0;
    int32_t bitCount = 0;
    bool blocksEnded = false;
    // 1: a code; 0: the sub-blocks ended; -1: a truncated sub-block.
    auto nextCode = [&](int32_t* code) -> int {
        while (bitCount < codeSize) {
            if (blockAt >= blockLength) {
                if (blocksEnded) return 0;
                if (!readSubBlock(z.block, &blockLength)) return -1;
                blockAt = 0;
                if (blockLength == 0) {
                    blocksEnded = true;
                    return 0;
                }
            }
            bits |= uint32_t(z.block[blockAt++]) << bitCount;
            bitCount += 8;
        }
        *code = int32_t(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        return 1;
    };

    int32_t previous = -1;
    uint8_t previousFirst = 0;
    for (;;) {
        int32_t code = 0;
        const int got = nextCode(&code);
        if (got <= 0) return got == 0;
        if (code == clear) {
            nextFree = clear + 2;
            codeSize = minimum + 1;
            previous = -1;
            continue;
        }
        if (code == end) {
            for (int32_t ignored; (ignored = nextCode(&code)) > 0;) {
            }
            return blocksEnded;
        }
        // The code's string, pushed backwards onto the stack.
        int32_t depth = 0;
        int32_t walk = code;
        if (code >= nextFree) {
            if (previous < 0) return false;
            z.stack[depth++] = previousFirst;
            walk = previous;
        }
        while (walk >= clear) {
            if (walk >= kMaxCodes || walk >= nextFree || depth >= kMaxCodes) return false;
            z.stack[depth++] = z.suffix[walk];
            walk = z.prefix[walk];
        }
        if (depth >= kMaxCodes + 1) return false;
        z.stack[depth++] = uint8_t(walk);
        const uint8_t first = uint8_t(walk);
        for (int32_t i = depth - 1; i >= 0; --i) emit(z.stack[i]);
        if (previous >= 0) {
            if (nextFree >= kMaxCodes) return false;
            z.prefix[nextFree] = uint16_t(previous);
            z.suffix[nextFree] = first;
            ++nextFree;
            if (nextFree == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
        previousFirst = first;
    }
}

} // namespace player
