#include "player/3d/texture/QtfReader.h"

#include <lzma.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "bytes/ByteOrder.h"
#include "player/3d/texture/JxrDecode.h"
#include "player/3d/texture/JxrSection.h"
#include "player/3d/texture/TextureBlocks.h"
#include "player/foundation/BackgroundJobCode.h"
#include "player/foundation/BackgroundThreadManager.h"

namespace player {

namespace {

constexpr uint32_t kOnes = 0xFFFFFFFFu;

bool codeHasAlpha(uint32_t code) {
    return code == 1 || code == 4 || code == 5 || code == 6 || code == 10 || code == 11;
}

bool codeIsBlocks(uint32_t code) {
    return code == 2 || code == 3 || code == 4 || code == 5 || code == 10 || code == 11;
}

// An LZMA plane: five property bytes, then the stream, which must give
// exactly bytes bytes (with or without its end marker).
bool unpackLzmaPlane(const uint8_t* at, uint32_t length, uint8_t* out, size_t bytes) {
    if (length < 5 || at[0] >= 9 * 5 * 5) return false;
    lzma_options_lzma options{};
    uint32_t d = at[0];
    options.lc = d % 9;
    d /= 9;
    options.lp = d % 5;
    options.pb = d / 5;
    // No match reaches further back than the plane is long: a larger
    // dictionary asked for would only be memory spent.
    options.dict_size = uint32_t(std::clamp<uint64_t>(std::min<uint64_t>(bytes::loadLe32(at + 1), bytes),
                                                      LZMA_DICT_SIZE_MIN, uint64_t(1) << 30));
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = uint32_t(bytes);
    options.ext_size_high = uint32_t(uint64_t(bytes) >> 32);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
    stream.next_in = at + 5;
    stream.avail_in = length - 5;
    stream.next_out = out;
    stream.avail_out = bytes;
    const lzma_ret r = lzma_code(&stream, LZMA_FINISH);
    const bool whole = r == LZMA_STREAM_END && stream.avail_out == 0;
    lzma_end(&stream);
    return whole;
}

// Each block's entry of an LZMA plane (entry bytes a block) copied to
// offset inside the block, or, with flags, its bits spread over the block.
enum class PlaneUse { Copy, PvrtcFlags, Etc1Flags };

bool unpackPlaneIntoBlocks(const uint8_t* at, uint32_t length, uint8_t* blocks, size_t count,
                           size_t blockBytes, size_t offset, size_t entry, PlaneUse use) {
    std::unique_ptr<uint8_t[]> plane(new (std::nothrow) uint8_t[count * entry]);
    if (!plane || !unpackLzmaPlane(at, length, plane.get(), count * entry)) return false;
    for (size_t i = 0; i < count; i++) {
        uint8_t* block = blocks + i * blockBytes;
        const uint8_t* from = plane.get() + i * entry;
        switch (use) {
        case PlaneUse::Copy:
            std::memcpy(block + offset, from, entry);
            break;
        case PlaneUse::PvrtcFlags:
            // Modulation mode, then the opacity of the block's two colours.
            block[4] |= from[0] & 1;
            block[5] |= uint8_t((from[0] >> 1 & 1) << 7);
            block[7] |= uint8_t((from[0] >> 2 & 1) << 7);
            break;
        case PlaneUse::Etc1Flags:
            // The table codewords, the differential and flip bits.
            block[3] |= from[0];
            break;
        }
    }
    return true;
}

// An index plane unpacked on a pool thread (job 9).
struct PlaneJob {
    const uint8_t* at;
    uint32_t length;
    uint8_t* blocks;
    size_t count, blockBytes, offset, entry;
    bool unpacked;
};

void unpackPlaneJob(void* data) {
    PlaneJob& job = *static_cast<PlaneJob*>(data);
    job.unpacked = unpackPlaneIntoBlocks(job.at, job.length, job.blocks, job.count, job.blockBytes,
                                         job.offset, job.entry, PlaneUse::Copy);
}

std::once_flag gPlaneJobRegistered;

// Where an endpoint image's samples go.
enum class Endpoints {
    Dxt1,       // 5:6:5 colours into word 0 of 8-byte blocks
    Dxt5Alpha,  // gray alphas into bytes 0 and 1 of 16-byte blocks
    Dxt5Colour, // 5:6:5 colours into word 2 of 16-byte blocks
    Etc1,       // 5:5:5 base colours into word 0
    Pvrtc,      // 5:5:5 colours A and B into word 1, blocks twiddled
};

struct EndpointImage {
    Endpoints kind;
    uint8_t* blocks;
    uint32_t blocksWide, blockRows;
    bool opaque; // PVRTC colours marked opaque (the containers without alpha)
};

// Places one sample: c0, c1, c2 the image's red, green and blue (or gray
// in c0) of image pixel (x, y), rows below half the image's height the
// blocks' first endpoints, the others their second.
void placeEndpoint(const EndpointImage& e, uint32_t x, uint32_t y, uint32_t half, uint32_t c0, uint32_t c1,
                   uint32_t c2) {
    const bool first = y < half;
    const uint32_t row = first ? y : y - half;
    if (x >= e.blocksWide || row >= e.blockRows) return;
    if (e.kind == Endpoints::Pvrtc) {
        uint8_t* block = e.blocks + size_t(pvrtcBlockIndex(x, row, e.blocksWide, e.blockRows)) * 8;
        uint32_t v = first ? ((c0 & 0x1E) | c1 << 5 | c2 << 10) : (c0 << 16 | c1 << 21 | c2 << 26);
        if (e.opaque) v |= first ? 0x8000u : 0x80000000u;
        bytes::storeLe32(block + 4, bytes::loadLe32(block + 4) | v);
        return;
    }
    const size_t index = size_t(row) * e.blocksWide + x;
    switch (e.kind) {
    case Endpoints::Dxt5Alpha:
        e.blocks[index * 16 + (first ? 0 : 1)] = uint8_t(c0);
        return;
    case Endpoints::Dxt1:
    case Endpoints::Dxt5Colour: {
        uint8_t* word = e.kind == Endpoints::Dxt1 ? e.blocks + index * 8 : e.blocks + index * 16 + 8;
        const uint32_t colour = c0 | c1 << 5 | c2 << 11;
        bytes::storeLe32(word, bytes::loadLe32(word) | (first ? colour : colour << 16));
        return;
    }
    case Endpoints::Etc1: {
        uint8_t* word = e.blocks + index * 8;
        uint32_t w = bytes::loadLe32(word);
        const bool differential = (w >> 25 & 1) != 0;
        if (first) {
            w |= differential ? (c0 << 19 | c1 << 11 | c2 << 3)
                              : ((c0 >> 1) << 20 | (c1 >> 1) << 12 | (c2 >> 1) << 4);
        } else if (!differential) {
            w |= (c0 >> 1) << 16 | (c1 >> 1) << 8 | (c2 >> 1);
        } else {
            // The second colour as its offset from the first, -4 to 3.
            const uint32_t c[3] = {c0, c1, c2};
            const int from[3] = {19, 11, 3}, to[3] = {16, 8, 0};
            for (int k = 0; k < 3; k++) {
                const int delta = std::clamp(int(c[k]) - int(w >> from[k] & 31), -4, 3);
                w |= uint32_t(delta & 7) << to[k];
            }
        }
        bytes::storeLe32(word, w);
        return;
    }
    default:
        return;
    }
}

// A JPEG XR endpoint image of format, at most blocksWide x 2 blockRows.
bool placeEndpointImage(const uint8_t* at, uint32_t length, int format, const EndpointImage& e,
                        BackgroundThreadManager* pool, bool halfTheColumns, int* columnsOnPool) {
    const size_t bytes = format == NIMBRA_JXR_GRAY8 ? 1 : 2;
    const uint32_t width = e.blocksWide, height = 2 * e.blockRows;
    return decodeJxrApart(
        at, length, format, int(width), int(height), ptrdiff_t(width * bytes),
        [&](const uint8_t* image, int iw, int ih) {
            const uint32_t half = uint32_t(ih) / 2;
            // Rows in order: a block's first endpoint is in place before its
            // second (the ETC1 offsets are taken from it).
            for (uint32_t y = 0; y < uint32_t(ih); y++) {
                const uint8_t* from = image + size_t(y) * width * bytes;
                for (uint32_t x = 0; x < uint32_t(iw); x++) {
                    if (format == NIMBRA_JXR_GRAY8) {
                        placeEndpoint(e, x, y, half, from[x], 0, 0);
                        continue;
                    }
                    const uint32_t p = bytes::loadLe16(from + 2 * x);
                    if (format == NIMBRA_JXR_BGR565)
                        placeEndpoint(e, x, y, half, p >> 11, p >> 5 & 63, p & 31);
                    else
                        placeEndpoint(e, x, y, half, p >> 10 & 31, p >> 5 & 31, p & 31);
                }
            }
            return true;
        },
        pool, halfTheColumns, columnsOnPool);
}

} // namespace

QtfReader::QtfReader(int32_t apiLevel, const uint8_t* data, size_t size, bool blockAlphaAllowed)
    : apiLevel_(apiLevel), in_(data, size), blockAlphaAllowed_(blockAlphaAllowed) {}

bool QtfReader::isBlockFormat() const {
    return codeIsBlocks(formatCode());
}

bool QtfReader::readHeader() {
    in_ = bytes::ByteCursor(in_.data(), in_.size());
    const uint8_t* data = in_.data();
    if (in_.size() < 7 || data[0] != 'Q' || data[1] != 'T' || data[2] != 'F') return false;
    // The header is read a byte at a time: those past the end read as 0,
    // and a header cut short is refused once it has been read.
    if (data[6] == 0xFF) {
        if (apiLevel_ < 30) return false;
        in_.seek(7);
        version_ = in_.u8();
        // The long form says its version, at least 1.
        if (version_ == 0) return false;
    } else {
        version_ = 0;
        in_.seek(3);
    }
    const int lengthBytes = version_ == 0 ? 3 : 4;
    uint8_t field[4];
    for (int i = 0; i < lengthBytes; i++) field[i] = in_.u8();
    declaredLength_ = uint32_t(bytes::loadBe(field, lengthBytes));
    formatByte_ = in_.u8();
    widthExponent_ = in_.u8();
    heightExponent_ = in_.u8();
    if (in_.failed() || in_.atEnd()) return false;
    levelCount_ = in_.u8();
    const uint32_t code = formatCode();
    if (code > 11 || widthExponent_ > 12 || heightExponent_ > 12 || levelCount_ == 0 ||
        levelCount_ > kMaxLevels || levelCount_ - 1 > std::max(widthExponent_, heightExponent_))
        return false;
    if (codeIsBlocks(code) && widthExponent_ == 11 && levelCount_ == 1) return false;
    alpha_ = codeHasAlpha(code);
    if ((code == 4 || code == 5) && !blockAlphaAllowed_) return false;
    return true;
}

size_t QtfReader::levelSize(uint32_t level) const {
    const size_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    const uint32_t code = formatCode();
    if (code >= 6 && code <= 9) return w * h * 2;
    if (!codeIsBlocks(code)) return w * h * 4;
    const size_t bw = std::max<size_t>(1, w / 4), bh = std::max<size_t>(1, h / 4);
    switch (encoding_) {
    case QtfEncoding::Dxt:
        return bw * bh * (alpha_ ? 16 : 8);
    case QtfEncoding::Pvrtc: {
        const size_t pw = std::max<size_t>(2, w / 4), ph = std::max<size_t>(2, h / 4);
        // Room for a colour and an alpha image for the YCoCg codes.
        return pw * ph * 8 * (code == 10 || code == 11 ? 2 : 1);
    }
    case QtfEncoding::Etc1:
        return bw * bh * 8 * (alpha_ ? 2 : 1);
    default:
        return w * h * 4;
    }
}

size_t QtfReader::familyBytes(uint32_t level, Family family) const {
    const size_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    const bool three = formatCode() == 3 || formatCode() == 2;
    if (family == kPvrtc) return std::max<size_t>(2, w / 4) * std::max<size_t>(2, h / 4) * 8;
    const size_t blocks = std::max<size_t>(1, w / 4) * std::max<size_t>(1, h / 4);
    return blocks * (three ? 8 : 16);
}

bool QtfReader::decode(QtfEncoding encoding) {
    encoding_ = encoding;
    columnsOnPool_ = 0;
    std::fill(std::begin(absent_), std::end(absent_), false);
    buffer_.reset();
    bufferSize_ = 0;
    if (int32_t(encoding) < 0 || int32_t(encoding) > 6 || !readHeader()) return false;
    // Every level of every face has at least its section lengths: a
    // container too short for them is refused before the buffer its
    // header asks for is made.
    const size_t lengths = size_t(faceCount()) * levelCount_ * (isBlockFormat() ? 3 : 1);
    if (in_.remaining() / (version_ == 0 ? 3 : 4) < lengths) return false;
    size_t total = kDescriptorSize;
    for (uint32_t l = 0; l < levelCount_; l++) total += levelSize(l) * faceCount();
    // Fresh anonymous pages read as zero; huge pages where the system
    // gives them make a large level buffer cheap to fault in.
    void* pages = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return false;
    ::madvise(pages, total, MADV_HUGEPAGE);
    buffer_.reset();
    buffer_.get_deleter().size = total;
    buffer_.reset(static_cast<uint8_t*>(pages));
    bufferSize_ = total;
    if (isBlockFormat()) {
        // Blocks decoded to pixels wait here: the largest family of level 0.
        size_t largest = 0;
        for (Family f : {kDxt, kPvrtc, kEtc1}) largest = std::max(largest, familyBytes(0, f));
        scratch_.reset(new (std::nothrow) uint8_t[largest]);
        if (!scratch_) return false;
    }
    writeDescriptor();
    size_t at = kDescriptorSize;
    for (uint32_t face = 0; face < faceCount(); face++)
        for (uint32_t l = 0; l < levelCount_; l++) {
            if (!readLevel(l, buffer_.get() + at)) return false;
            at += levelSize(l);
        }
    return true;
}

void QtfReader::Unmap::operator()(uint8_t* p) const {
    if (p) ::munmap(p, size);
}

const uint8_t* QtfReader::levelData(uint32_t level, uint32_t face) const {
    if (!buffer_ || level >= levelCount_ || face >= faceCount()) return nullptr;
    size_t at = kDescriptorSize;
    for (uint32_t l = 0; l < levelCount_; l++) at += levelSize(l) * face;
    for (uint32_t l = 0; l < level; l++) at += levelSize(l);
    return buffer_.get() + at;
}

QtfLevelDescriptor QtfReader::descriptor() const {
    QtfLevelDescriptor d{};
    if (!buffer_ || bufferSize_ < kDescriptorSize) return d;
    uint32_t* fields[13] = {&d.headerSize, &d.height,   &d.width,       &d.levelsMinusOne, &d.flags,
                            &d.dataSize,   &d.bitCount, &d.redMask,     &d.greenMask,      &d.blueMask,
                            &d.alphaMask,  &d.tag,      &d.surfaceCount};
    for (int i = 0; i < 13; i++) *fields[i] = bytes::loadLe32(buffer_.get() + 4 * i);
    return d;
}

void QtfReader::writeDescriptor() {
    const uint32_t code = formatCode();
    uint32_t type = 0x15, bits = 32, red = 255, green = 255, blue = 255, alphaMask = 0, extra = 0;
    if (code == 1) {
        type = 0x12, alphaMask = 255;
    } else if (code == 6 || code == 7) {
        type = 0x10, extra = 0x10000, bits = 16, red = green = blue = alphaMask = 15;
    } else if (code == 8 || code == 9) {
        type = 0x13, extra = 0x10000, bits = 16, red = 31, green = 63, blue = 31;
    } else if (codeIsBlocks(code) && int32_t(encoding_) <= 2) {
        red = green = blue = kOnes;
        alphaMask = alpha_ ? kOnes : 0;
        if (encoding_ == QtfEncoding::Dxt) {
            type = alpha_ ? 0x24 : 0x20, bits = alpha_ ? 8 : 4;
        } else if (encoding_ == QtfEncoding::Pvrtc) {
            type = 0x19, extra = 0x200 | 0x10000, bits = 4;
        } else {
            type = 0x36, extra = 0x10000, bits = alpha_ ? 8 : 4;
        }
    }
    uint32_t flags = type | extra;
    if (levelCount_ > 1) flags |= 0x100;
    if (isCube()) flags |= 0x1000;
    if (code == 10 || code == 11) flags |= 0x20000;
    const uint32_t fields[13] = {uint32_t(kDescriptorSize),
                                 height(),
                                 width(),
                                 levelCount_ - 1,
                                 flags,
                                 uint32_t(bufferSize_ - kDescriptorSize),
                                 bits,
                                 red,
                                 green,
                                 blue,
                                 alphaMask,
                                 uint32_t('P') | uint32_t('V') << 8 | uint32_t('R') << 16 |
                                     uint32_t('!') << 24,
                                 1};
    for (int i = 0; i < 13; i++) bytes::storeLe32(buffer_.get() + 4 * i, fields[i]);
}

bool QtfReader::readLength(uint32_t& length) {
    const size_t bytes = version_ == 0 ? 3 : 4;
    if (!in_.fits(bytes)) return false;
    length = bytes == 3 ? in_.be24() : in_.be32();
    // The section must lie inside the data.
    return length <= in_.remaining();
}

bool QtfReader::readLevel(uint32_t level, uint8_t* out) {
    return isBlockFormat() ? readBlockLevel(level, out) : readPixelsLevel(level, out);
}

bool QtfReader::readPixelsLevel(uint32_t level, uint8_t* out) {
    const uint32_t code = formatCode();
    uint32_t length = 0;
    if (!readLength(length)) return false;
    if (length == 0) {
        absent_[level] = true;
        return true;
    }
    absent_[level] = false;
    // Raw 16-bit pixels, exactly the level's.
    if (code == 7 || code == 9) {
        if (length != levelSize(level)) return false;
        std::memcpy(out, in_.current(), length);
        in_.skip(length);
        return true;
    }
    if (code == 0 || code == 1) {
        if (!decodeBgraLevel(level, length, out)) return false;
        in_.skip(length);
        return true;
    }
    // A JPEG XR image of the code's pixel format, at most the level's size,
    // its rows bottom first.
    const uint32_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    const int format = code == 8 ? NIMBRA_JXR_BGR565 : NIMBRA_JXR_BGRA32;
    const size_t bytes = code == 8 ? 2 : 4;
    const bool placed = decodeJxrApart(
        in_.current(), length, format, int(w), int(h), ptrdiff_t(w * bytes),
        [&](const uint8_t* image, int iw, int ih) {
            for (uint32_t y = 0; y < uint32_t(ih); y++) {
                const uint8_t* from = image + size_t(y) * w * bytes;
                uint8_t* to = out + size_t(h - 1 - y) * w * 2;
                for (uint32_t x = 0; x < uint32_t(iw); x++, to += 2, from += bytes) {
                    uint32_t v;
                    if (code == 6) {
                        // B4 G4 R4 A4, blue in the top bits.
                        v = uint32_t(from[0] >> 4) << 12 | uint32_t(from[1] >> 4) << 8 |
                            uint32_t(from[2] >> 4) << 4 | uint32_t(from[3] >> 4);
                    } else {
                        // The image's 5:6:5 word (red in its top bits) with red and
                        // blue exchanged: blue in the top bits.
                        const uint32_t p = uint32_t(from[0]) | uint32_t(from[1]) << 8;
                        v = (p & 31) << 11 | (p & 0x07E0) | p >> 11;
                    }
                    to[0] = uint8_t(v), to[1] = uint8_t(v >> 8);
                }
            }
            return true;
        },
        pool_, false, &columnsOnPool_);
    if (!placed) return false;
    in_.skip(length);
    return true;
}

bool QtfReader::nextSection(const uint8_t*& at, uint32_t& length) {
    if (!readLength(length)) return false;
    at = in_.current();
    in_.skip(length);
    return true;
}

bool QtfReader::readCodedFamily(uint32_t level, Family family, uint8_t* into, bool& present) {
    const uint32_t code = formatCode();
    const uint32_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    const uint32_t least = family == kPvrtc ? 2 : 1;
    const uint32_t bw = std::max(least, w / 4), bh = std::max(least, h / 4);
    // DXT: the index plane and the endpoint image, twice for the alpha
    // formats (alphas first); PVRTC and ETC1: flags, indices, endpoints.
    const int count = family == kDxt ? (code == 2 ? 2 : 4) : 3;
    const uint8_t* at[4] = {};
    uint32_t length[4] = {};
    present = false;
    for (int i = 0; i < count; i++) {
        if (!nextSection(at[i], length[i])) return false;
        present = present || length[i] != 0;
    }
    if (!present || !into) return true;
    std::memset(into, 0, familyBytes(level, family));
    const auto plane = [&](int i, size_t rows, size_t blockBytes, size_t offset, size_t entry, PlaneUse use) {
        return length[i] == 0 || unpackPlaneIntoBlocks(at[i], length[i], into, size_t(bw) * rows, blockBytes,
                                                       offset, entry, use);
    };
    const auto image = [&](int i, int format, Endpoints kind, uint32_t rows) {
        return length[i] == 0 ||
               placeEndpointImage(at[i], length[i], format, {kind, into, bw, rows, code == 2}, pool_,
                                  code == 2, &columnsOnPool_);
    };
    if (family == kDxt) {
        if (code == 2) {
            // The index plane (block bytes 4 to 7) and the endpoint image
            // (bytes 0 to 3) touch different bytes: with an idle pool thread
            // the plane is unpacked there while the image decodes.
            BackgroundThread* thread = nullptr;
            if (length[0] != 0 && length[1] != 0 && pool_ && !pool_->isDisabled() &&
                pool_->acquireIdle(1, &thread, 1) == 1) {
                std::call_once(gPlaneJobRegistered,
                               [] { setBackgroundJobRoutine(kJobTextureTranscodeC, unpackPlaneJob); });
                PlaneJob job{at[0], length[0], into, size_t(bw) * bh, 8, 4, 4, false};
                thread->postJob(kJobTextureTranscodeC, &job);
                const bool placed = image(1, NIMBRA_JXR_BGR565, Endpoints::Dxt1, bh);
                thread->waitIdle();
                return placed && job.unpacked;
            }
            return plane(0, bh, 8, 4, 4, PlaneUse::Copy) && image(1, NIMBRA_JXR_BGR565, Endpoints::Dxt1, bh);
        }
        return plane(0, bh, 16, 2, 6, PlaneUse::Copy) &&
               image(1, NIMBRA_JXR_GRAY8, Endpoints::Dxt5Alpha, bh) &&
               plane(2, bh, 16, 12, 4, PlaneUse::Copy) &&
               image(3, NIMBRA_JXR_BGR565, Endpoints::Dxt5Colour, bh);
    }
    if (family == kPvrtc)
        return plane(0, bh, 8, 0, 1, PlaneUse::PvrtcFlags) && plane(1, bh, 8, 0, 4, PlaneUse::Copy) &&
               image(2, NIMBRA_JXR_BGR555, Endpoints::Pvrtc, bh);
    // The alpha formats' ETC1 family is the colour image's blocks, then the
    // alpha image's: twice the rows.
    const uint32_t rows = alpha_ ? 2 * bh : bh;
    return plane(0, rows, 8, 0, 1, PlaneUse::Etc1Flags) && plane(1, rows, 8, 4, 4, PlaneUse::Copy) &&
           image(2, NIMBRA_JXR_BGR555, Endpoints::Etc1, rows);
}

bool QtfReader::decodeBgraLevel(uint32_t level, uint32_t length, uint8_t* out) {
    // Decoded by a child and copied from its memory into the level (a
    // tiled image by children writing into a shared copy); a code 0 image
    // as 32-bit pixels of alpha 255.
    const uint32_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    JxrDecodeRequest r;
    r.data = in_.current(), r.size = length;
    r.format = formatCode() == 1 ? NIMBRA_JXR_BGRA32 : NIMBRA_JXR_BGR24;
    r.maxWidth = int(w), r.maxHeight = int(h);
    r.out = out, r.stride = ptrdiff_t(w) * 4;
    r.widenToBgra = formatCode() == 0;
    r.outShared = false;
    r.pool = pool_;
    const JxrDecodeResult d = decodeJxrShared(r);
    columnsOnPool_ += d.columnsOnPool;
    return d.decoded;
}

bool QtfReader::readFamily(uint32_t level, Family family, uint8_t* into, bool& present) {
    const uint32_t code = formatCode();
    if (code == 2 || code == 4 || code == 10) return readCodedFamily(level, family, into, present);
    uint32_t length = 0;
    if (!readLength(length)) return false;
    present = length != 0;
    if (!present) return true;
    // A raw section holds exactly the family's blocks.
    if (length != familyBytes(level, family)) return false;
    if (into) std::memcpy(into, in_.current(), length);
    in_.skip(length);
    return true;
}

bool QtfReader::readBlockLevel(uint32_t level, uint8_t* out) {
    bool present[3] = {false, false, false};
    const Family families[3] = {kDxt, kPvrtc, kEtc1};
    const int32_t e = int32_t(encoding_);
    if (e <= 2) {
        for (Family f : families)
            if (!readFamily(level, f, f == Family(e) ? out : nullptr, present[f])) return false;
        absent_[level] = !present[e];
        return true;
    }
    if (e >= 4) {
        const Family wanted = Family(e - 4);
        for (Family f : families)
            if (!readFamily(level, f, f == wanted ? scratch_.get() : nullptr, present[f])) return false;
        absent_[level] = !present[wanted];
        return absent_[level] || decodeFamilyToPixels(level, wanted, scratch_.get(), out);
    }
    // The first family present.
    int32_t first = -1;
    for (Family f : families) {
        if (!readFamily(level, f, first < 0 ? scratch_.get() : nullptr, present[f])) return false;
        if (first < 0 && present[f]) first = f;
    }
    absent_[level] = first < 0;
    return first < 0 || decodeFamilyToPixels(level, Family(first), scratch_.get(), out);
}

bool QtfReader::decodeFamilyToPixels(uint32_t level, Family family, const uint8_t* blocks,
                                     uint8_t* out) const {
    const uint32_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    const uint32_t code = formatCode();
    if (family == kPvrtc) {
        // One image a level: alpha formats take their alpha from it too.
        decodePvrtc4(blocks, w, h, out);
        if (code == 10 || code == 11) convertYCoCgPixels(out, size_t(w) * h);
        return true;
    }
    const uint32_t bw = std::max(1u, w / 4), bh = std::max(1u, h / 4);
    const size_t blockBytes = family == kDxt && alpha_ ? 16 : 8;
    uint32_t pixels[16], alphas[16];
    for (uint32_t by = 0; by < bh; by++)
        for (uint32_t bx = 0; bx < bw; bx++) {
            const uint8_t* block = blocks + (size_t(by) * bw + bx) * blockBytes;
            if (family == kDxt) {
                if (blockBytes == 16)
                    decodeDxt5Block(block, pixels);
                else
                    decodeDxt1Block(block, pixels);
            } else {
                decodeEtc1Block(block, pixels);
                // The alpha image follows the colour image: its green.
                if (alpha_) {
                    decodeEtc1Block(block + size_t(bw) * bh * 8, alphas);
                    for (int i = 0; i < 16; i++)
                        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (alphas[i] >> 8 & 255) << 24;
                }
            }
            for (uint32_t y = 0; y < 4 && by * 4 + y < h; y++)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < w; x++)
                    bytes::storeLe32(out + (size_t(by * 4 + y) * w + bx * 4 + x) * 4, pixels[y * 4 + x]);
        }
    if (code == 10 || code == 11) convertYCoCgPixels(out, size_t(w) * h);
    return true;
}

} // namespace player
