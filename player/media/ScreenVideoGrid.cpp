#include "player/media/ScreenVideoGrid.h"
#include "bytes/ByteOrder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace player {

namespace {

const uint32_t kDefaultPalette[128] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x330000, 0x660000, 0x990000, 0xCC0000,
    0xFF0000, 0x003300, 0x006600, 0x009900, 0x00CC00, 0x00FF00, 0x000033, 0x000066, 0x000099, 0x0000CC,
    0x0000FF, 0x333300, 0x666600, 0x999900, 0xCCCC00, 0xFFFF00, 0x003333, 0x006666, 0x009999, 0x00CCCC,
    0x00FFFF, 0x330033, 0x660066, 0x990099, 0xCC00CC, 0xFF00FF, 0xFFFF33, 0xFFFF66, 0xFFFF99, 0xFFFFCC,
    0xFF33FF, 0xFF66FF, 0xFF99FF, 0xFFCCFF, 0x33FFFF, 0x66FFFF, 0x99FFFF, 0xCCFFFF, 0xCCCC33, 0xCCCC66,
    0xCCCC99, 0xCCCCFF, 0xCC33CC, 0xCC66CC, 0xCC99CC, 0xCCFFCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xFFCCCC,
    0x999933, 0x999966, 0x9999CC, 0x9999FF, 0x993399, 0x996699, 0x99CC99, 0x99FF99, 0x339999, 0x669999,
    0xCC9999, 0xFF9999, 0x666633, 0x666699, 0x6666CC, 0x6666FF, 0x663366, 0x669966, 0x66CC66, 0x66FF66,
    0x336666, 0x996666, 0xCC6666, 0xFF6666, 0x333366, 0x333399, 0x3333CC, 0x3333FF, 0x336633, 0x339933,
    0x33CC33, 0x33FF33, 0x663333, 0x993333, 0xCC3333, 0xFF3333, 0x003366, 0x336600, 0x660033, 0x006633,
    0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699CC, 0x99CC66,
    0xCC6699, 0x66CC99, 0x9966CC, 0xCC9966, 0x99CCFF, 0xCCFF99, 0xFF99CC, 0x99FFCC, 0xCC99FF, 0xFFCC99,
    0x111111, 0x222222, 0x444444, 0x555555, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE};

void putBgr(uint8_t* out, uint32_t rgb) {
    out[0] = uint8_t(rgb);
    out[1] = uint8_t(rgb >> 8);
    out[2] = uint8_t(rgb >> 16);
}

} // namespace

int32_t ScreenVideoGrid::decompress(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t inLength) {
    (void)out;
    (void)outLength;
    (void)in;
    (void)inLength;
    return 0;
}

int32_t ZlibScreenVideoGrid::decompress(uint8_t* out, uint32_t* outLength, const uint8_t* in,
                                        uint32_t inLength) {
    if (inLength == 0) return 1;
    uLongf n = *outLength;
    if (uncompress(out, &n, in, inLength) != Z_OK) return 0;
    *outLength = uint32_t(n);
    return 1;
}

int32_t ScreenVideoGrid::bufferSize(int32_t bw, int32_t bh, int32_t floor) {
    const int32_t n = (bw * bh * 312 / 100 + 64) & ~0xF & 0x7FFFFFFF;
    return std::max(floor, n);
}

int32_t ScreenVideoGrid::configure(int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight) {
    if (!blocks_.empty() && width == width_ && height == height_ && blockWidth == blockWidth_ &&
        blockHeight == blockHeight_)
        return 1;
    scratch_.clear();
    scratchSize_ = bufferSize(blockWidth, blockHeight, 1024);
    blockCapacity_ = bufferSize(blockWidth, blockHeight, 256);
    blocks_.clear();
    width_ = width;
    height_ = height;
    blockWidth_ = blockWidth;
    blockHeight_ = blockHeight;
    columns_ = blockWidth > 0 ? (width + blockWidth - 1) / blockWidth : 0;
    rows_ = blockHeight > 0 ? (height + blockHeight - 1) / blockHeight : 0;
    if (columns_ <= 0 || rows_ <= 0) {
        columns_ = rows_ = 0;
        return 0;
    }
    blocks_.resize(size_t(columns_) * size_t(rows_));
    for (int32_t r = 0; r < rows_; ++r)
        for (int32_t c = 0; c < columns_; ++c) {
            Block& b = blocks_[size_t(r) * columns_ + c];
            b.width = c == columns_ - 1 && width % blockWidth ? width % blockWidth : blockWidth;
            b.height = r == rows_ - 1 && height % blockHeight ? height % blockHeight : blockHeight;
        }
    return 1;
}

void ScreenVideoGrid::ensureTables() {
    if (scratch_.empty()) scratch_.assign(size_t(scratchSize_), 0);
    if (colourTable_.empty()) {
        colourTable_.resize(32768);
        for (uint32_t v = 0; v < 32768; ++v)
            colourTable_[v] = ((v >> 10) & 31) * 8 << 16 | ((v >> 5) & 31) * 8 << 8 | (v & 31) * 8;
    }
    if (palette_.empty()) palette_.assign(kDefaultPalette, kDefaultPalette + 128);
}

int32_t ScreenVideoGrid::expandHybrid(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t capacity,
                                      int32_t depth) {
    if (depth != 2 || int64_t(capacity) * 2 < int64_t(inLength) * 3) return 0;
    ensureTables();
    int32_t written = 0;
    for (int32_t i = 0; i < inLength && capacity - written >= 3; ++i) {
        uint32_t rgb;
        if (in[i] & 0x80) {
            if (i + 1 >= inLength) break;
            rgb = colourTable_[size_t(in[i] & 0x7F) << 8 | in[i + 1]];
            ++i;
        } else {
            rgb = palette_[in[i]];
        }
        putBgr(out + written, rgb);
        written += 3;
    }
    return written;
}

int32_t ScreenVideoGrid::decodeBlocks(const uint8_t* data, int32_t length, int32_t codec, bool keyFrame) {
    if (blocks_.empty() || length < 0) return -1;
    keyFrame_ = keyFrame;
    if (codec == 3) return decodeSet(data, length, 3);
    if (codec != 6 || length < 1) return -1;
    ensureTables();
    for (Block& b : blocks_) b.decodedInPass = false;
    const uint8_t flags = data[0];
    int32_t at = 1;
    if (flags & 1) {
        if (length - at < 2) return -1;
        const int32_t n = bytes::loadBe16(data + at);
        if (n == 0 || n > length - at - 2) {
            at += 2;
        } else {
            uint8_t colours[385];
            uint32_t out = sizeof colours;
            if (decompress(colours, &out, data + at + 2, uint32_t(n)) && out == 384)
                for (int32_t i = 0; i < 128; ++i) palette_[size_t(i)] = bytes::loadBe24(&colours[i * 3]);
            at += n + 2;
        }
    }
    const int32_t first = decodeSet(data + at, length - at, 6);
    if (first < 1) return -1;
    at += first;
    if ((flags & 2) && at < length) {
        for (Block& b : blocks_) b.decodedInPass = false;
        const int32_t second = decodeSet(data + at, length - at, 6);
        if (second < 0) return -1;
        at += second;
    }
    return at;
}

int32_t ScreenVideoGrid::decodeSet(const uint8_t* data, int32_t length, int32_t codec) {
    int32_t at = 0;
    for (Block& b : blocks_) {
        if (length - at < 2) return -1;
        const int32_t size = bytes::loadBe16(data + at);
        if (size + 2 > length - at) return -1;
        const uint8_t* p = data + at + 2;
        at += size + 2;
        if (size == 0) continue;
        if (codec == 3) {
            if (int32_t(b.pixels.size()) < blockCapacity_) b.pixels.assign(size_t(blockCapacity_), 0);
            uint32_t out = uint32_t(blockCapacity_);
            if (!decompress(b.pixels.data(), &out, p, uint32_t(size))) return -1;
            if (out) b.length = int32_t(out);
            continue;
        }
        const uint8_t flags = p[0];
        int32_t header = 1;
        uint8_t start = 0, rows = 0;
        if (flags & 4) {
            if (size < 3) return -1;
            start = p[1];
            rows = p[2];
            header = 3;
        }
        if (b.decodedInPass) continue;
        if (int32_t(b.pixels.size()) < blockCapacity_) b.pixels.assign(size_t(blockCapacity_), 0);
        b.flags = flags;
        b.diffStart = start;
        b.diffRows = rows;
        if (!decodeBlock2(b, p + header, size - header)) return -1;
    }
    return at;
}

bool ScreenVideoGrid::decodeBlock2(Block& b, const uint8_t* data, int32_t length) {
    const int32_t capacity = blockCapacity_;
    const int32_t depth = (b.flags >> 3) & 3;
    int32_t outLength = 0;
    if ((b.flags & 7) == 0) {
        if (depth == 0) {
            uint32_t out = uint32_t(capacity);
            if (!decompress(b.pixels.data(), &out, data, uint32_t(length))) return false;
            outLength = int32_t(out);
        } else {
            uint32_t out = uint32_t(scratchSize_);
            if (!decompress(scratch_.data(), &out, data, uint32_t(length))) return false;
            if (keyFrame_ || b.colourCodedLength == 0) {
                b.colourCoded.assign(scratch_.begin(), scratch_.begin() + out);
                b.colourCodedLength = int32_t(out);
            }
            outLength = expandHybrid(scratch_.data(), int32_t(out), b.pixels.data(), capacity, depth);
        }
        if (outLength == 0) return true;
        if (keyFrame_ || b.previousLength == 0) {
            b.previous.assign(b.pixels.begin(), b.pixels.begin() + outLength);
            b.previousLength = outLength;
        }
    } else {
        // A stateful block builds on what an earlier plain block left.
        if (b.previousLength == 0) return false;
        z_stream z{};
        bool open = false;
        if (length > 0) {
            if (inflateInit2(&z, (b.flags & 1) ? -15 : 15) != Z_OK) return false;
            open = true;
            z.next_out = b.pixels.data();
            z.avail_out = uInt(capacity);
            if (b.flags & 1) {
                const bool coded = depth != 0 && b.colourCodedLength > 0;
                std::vector<uint8_t>& source = coded ? b.colourCoded : b.previous;
                const int32_t n = coded ? b.colourCodedLength : b.previousLength;
                // A stored block of the source primes the window.
                uint8_t header[5] = {0, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
                z.next_in = header;
                z.avail_in = 5;
                int rc = inflate(&z, Z_NO_FLUSH);
                if (rc == Z_OK) {
                    z.next_in = source.data();
                    z.avail_in = uInt(n);
                    if (z.avail_out < uInt(n))
                        rc = Z_BUF_ERROR;
                    else
                        rc = inflate(&z, Z_SYNC_FLUSH);
                }
                if (rc != Z_OK) {
                    inflateEnd(&z);
                    return false;
                }
            }
        }
        const int32_t rowBytes = b.width * 3;
        int32_t before = 0, after = 0, room = capacity;
        uint8_t* dst = b.pixels.data();
        const bool band = (b.flags & 4) && b.diffRows >= 1;
        if (band) {
            before = b.diffStart * rowBytes;
            after = (b.height - b.diffStart - b.diffRows) * rowBytes;
            const int64_t bandEnd = int64_t(b.diffStart + b.diffRows) * rowBytes;
            if (after < 0 || bandEnd + after > b.previousLength || bandEnd + after > capacity) {
                if (open) inflateEnd(&z);
                return false;
            }
            std::memcpy(b.pixels.data(), b.previous.data(), size_t(before));
            std::memcpy(b.pixels.data() + bandEnd, b.previous.data() + bandEnd, size_t(after));
            dst += before;
            room = capacity - before - after;
        } else if (b.flags & 4) {
            std::memcpy(b.pixels.data(), b.previous.data(), size_t(b.previousLength));
            outLength = b.previousLength;
            room = b.previousLength;
        }
        if (!open) {
            if (outLength) b.length = outLength;
            b.decodedInPass = outLength != 0;
            return true;
        }
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = uInt(length);
        int rc;
        if (depth == 0) {
            z.next_out = dst;
            z.avail_out = uInt(room);
            rc = inflate(&z, Z_SYNC_FLUSH);
            const int32_t inflated = room - int32_t(z.avail_out);
            if (rc == Z_NEED_DICT) {
                std::memset(dst, 0, size_t(room));
                rc = Z_OK;
            }
            outLength = band ? before + after + inflated : inflated;
        } else {
            z.next_out = scratch_.data();
            z.avail_out = uInt(scratchSize_);
            rc = inflate(&z, Z_FINISH);
            const int32_t inflated = scratchSize_ - int32_t(z.avail_out);
            expandHybrid(scratch_.data(), inflated, dst, room, depth);
            if (outLength == 0) outLength = capacity;
        }
        inflateEnd(&z);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
    }
    if (outLength) {
        b.length = outLength;
        b.decodedInPass = true;
    }
    return true;
}

void ScreenVideoGrid::render(uint32_t* out, int32_t stride) const {
    for (int32_t r = rows_ - 1; r >= 0; --r)
        for (int32_t c = 0; c < columns_; ++c) {
            const Block& b = blocks_[size_t(r) * columns_ + c];
            const int32_t x0 = c * blockWidth_;
            for (int32_t k = 0; k < b.height; ++k) {
                // Data row k is the block's k-th row from the bottom.
                const int32_t y = height_ - 1 - (r * blockHeight_ + k);
                uint32_t* row = out + ptrdiff_t(y) * stride + x0;
                if (!b.hasPixels()) {
                    for (int32_t x = 0; x < b.width; ++x) row[x] = 0xFF000000u;
                    continue;
                }
                const uint8_t* p = b.pixels.data() + size_t(k) * size_t(b.width) * 3;
                for (int32_t x = 0; x < b.width; ++x, p += 3) row[x] = 0xFF000000u | bytes::loadLe24(p);
            }
        }
}

} // namespace player
