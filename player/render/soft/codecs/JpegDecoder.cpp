#include "player/render/soft/codecs/JpegDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bytes/ByteCursor.h"
#include "bytes/ByteOrder.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/JpegLibrary.h"
#include "player/render/soft/codecs/JpegTagSource.h"

namespace player {

namespace {

constexpr int kBadHuffmanTable = 9;
constexpr int kOutputTooLarge = -42;
constexpr int kNoPixels = -56;

void initSource(j_decompress_ptr) {}

} // namespace

void JpegTagSource::install(j_decompress_ptr cinfo) {
    pub.next_input_byte = nullptr;
    pub.bytes_in_buffer = 0;
    pub.init_source = initSource;
    pub.fill_input_buffer = fillInputBuffer;
    pub.skip_input_data = skipInputData;
    pub.resync_to_restart = jpeg_resync_to_restart;
    pub.term_source = termSource;
    if (largestRefill < kBlock || largestRefill > kLargestRefill) largestRefill = kLargestRefill;
    cinfo->src = &pub;
}

boolean JpegTagSource::fillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegTagSource*>(cinfo->src);
    TagReader* reader = src->reader;
    int32_t n = 0;
    if (reader) {
        // A large read only where the reader holds all of it; a tag still
        // arriving is read in blocks.
        const int32_t largest = std::clamp(src->largestRefill, kBlock, kLargestRefill);
        int32_t want = std::min(reader->bytesLeftInTag(), largest);
        if (want > kBlock && !reader->canRead(want)) want = kBlock;
        if (want < kBlock) want = kBlock; // the reader delivers at most what the tag has left
        n = reader->readBytes(src->buffer, want);
    }
    if (n <= 0) {
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void JpegTagSource::skipInputData(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegTagSource*>(cinfo->src);
    // A refill replaces the buffer: the bytes that were available go with
    // the count.
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    if (count <= 0) return;
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

// After the image: gives back the unconsumed bytes and steps over APPn
// segments that follow, within the tag and within the data the reader holds.
void JpegTagSource::termSource(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegTagSource*>(cinfo->src);
    TagReader* reader = src->reader;
    if (!reader || !reader->data()) return;
    const int64_t at = int64_t(reader->position()) - int64_t(src->pub.bytes_in_buffer);
    const int32_t end = std::min(reader->tagEnd(), reader->size());
    if (at < 0 || end < 0) return;
    bytes::ByteCursor segments(reader->data(), size_t(end));
    if (!segments.seek(size_t(at))) return;
    bool stepped = false;
    while (segments.fits(4) && segments.peek(0) == 0xFF && segments.peek(1) >= 0xE0 &&
           segments.peek(1) <= 0xEF) {
        // The length counts itself, not the marker.
        const size_t length = bytes::loadBe16(segments.current() + 2);
        if (!segments.fits(2 + length)) break;
        segments.skip(2 + length);
        stepped = true;
    }
    if (stepped) reader->setPosition(int32_t(segments.position()));
}

namespace {

inline uint8_t cmykChannel(uint32_t c, uint32_t k) {
    const uint32_t x = c * k;
    return uint8_t((x + (x >> 8) + 1) >> 8);
}

// The smoothing of 8 × 8 block edges over one plane of width × height bytes
// (with 8-pixel borders), threshold t. Both passes filter the boundaries
// between horizontally adjacent blocks and write transposed, so the second
// pass filters what were vertical neighbours and restores the orientation.
void deblockPass(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, const int8_t* table) {
    const int32_t blocksAcross = width / 8, blockRows = height / 8;
    for (int32_t y = 0; y < (blockRows - 1) * 8; ++y) {
        const uint8_t* line = src + int64_t(y) * width;
        for (int32_t b = 1; b < blocksAcross; ++b) {
            const uint8_t* p = line + 8 * b - 1; // p[0]: the last pixel of the left block
            int32_t flat = 0;
            for (int32_t i = -3; i <= 3; ++i) flat += p[i] == p[i + 1];
            uint8_t out[8];
            if (flat >= 6) {
                for (int32_t i = -3; i <= 4; ++i)
                    out[i + 3] = uint8_t(
                        (p[i - 3] + p[i - 2] + p[i - 1] + 2 * p[i] + p[i + 1] + p[i + 2] + p[i + 3] + 4) >>
                        3);
            } else {
                for (int32_t i = -3; i <= 4; ++i) out[i + 3] = p[i];
                const int32_t e = (p[-1] + 4 - p[2] + 3 * (p[1] - p[0])) >> 3;
                const int32_t delta = table[e + 256];
                const int32_t q0 = p[0] + delta, q1 = p[1] - delta;
                out[3] = uint8_t(q0 < 0 ? 0 : q0 > 255 ? 255 : q0);
                out[4] = uint8_t(q1 < 0 ? 0 : q1 > 255 ? 255 : q1);
            }
            const int32_t x0 = 8 * b - 4;
            for (int32_t i = 0; i < 8; ++i) dst[int64_t(x0 + i) * height + y] = out[i];
        }
    }
}

void deblockPlane(uint8_t* plane, int32_t width, int32_t height, uint8_t* scratch, int32_t threshold) {
    int8_t table[512];
    int32_t t = threshold / 4;
    if (t > 127) t = 127;
    for (int32_t e = -256; e < 256; ++e) {
        const int32_t a = e < 0 ? -e : e;
        int32_t v = 0;
        if (t > 0) {
            if (a < t)
                v = e;
            else if (a < 2 * t)
                v = (e < 0 ? -1 : 1) * (2 * t - a);
        }
        table[e + 256] = int8_t(v);
    }
    deblockPass(plane, width, height, scratch, table);
    deblockPass(scratch, height, width, plane, table);
}

inline uint8_t clampByte(int32_t v) {
    return uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
}

} // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct cinfo;
    nimbra_jpeg_error error;
    JpegTagSource source;
    bool created = false;
    // The library holds a header it has read up to the first scan.
    bool ready = false;
};

JpegDecoder::JpegDecoder(RenderHost* player) : state_(std::make_unique<State>()), player_(player) {
    std::memset(&state_->cinfo, 0, sizeof state_->cinfo);
    std::memset(&state_->error, 0, sizeof state_->error);
    std::memset(&state_->source, 0, sizeof state_->source);
    state_->source.largestRefill = JpegTagSource::kLargestRefill;
}

JpegDecoder::~JpegDecoder() {
    if (state_->created) nimbra_jpeg_destroy(&state_->cinfo);
}

bool JpegDecoder::open(TagReader* reader, bool* fatal) {
    if (fatal) *fatal = false;
    State& s = *state_;
    if (!s.created) {
        nimbra_jpeg_error_init(&s.error);
        if (nimbra_jpeg_create(&s.cinfo, &s.error) < 0) return false;
        s.created = true;
        nimbra_jpeg_save_app14(&s.cinfo);
        s.source.install(&s.cinfo);
    }
    setTables(reader);
    const int rc = nimbra_jpeg_read_header(&s.cinfo, 0);
    if (rc < 0) {
        if (fatal && -rc == kBadHuffmanTable) *fatal = true;
        return false;
    }
    s.ready = rc == JPEG_HEADER_OK;
    if (s.ready) findStreamDeblocking();
    return true;
}

void JpegDecoder::setLargestRefill(int32_t bytes) {
    state_->source.largestRefill = std::clamp(bytes, JpegTagSource::kBlock, JpegTagSource::kLargestRefill);
}

void JpegDecoder::setTables(TagReader* reader) {
    State& s = *state_;
    // A header already read belongs to the stream before: the next one reads
    // its own, the tables kept, and its own deblocking marker.
    if (s.created && s.ready) {
        jpeg_abort_decompress(&s.cinfo);
        s.ready = false;
    }
    hasStreamDeblocking_ = false;
    streamDeblocking_ = 0;
    s.source.reader = reader;
    s.source.pub.next_input_byte = nullptr;
    s.source.pub.bytes_in_buffer = 0;
}

void JpegDecoder::findStreamDeblocking() {
    for (jpeg_saved_marker_ptr m = state_->cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 14 || m->data_length < 9) continue;
        if (std::memcmp(m->data, kDeblockingMarker, 5) != 0 || m->data[5] != 0 || m->data[6] != 0) continue;
        hasStreamDeblocking_ = true;
        streamDeblocking_ = bytes::loadBe16(m->data + 7);
    }
}

bool JpegDecoder::readImageHeader() {
    State& s = *state_;
    if (!s.created) return false;
    if (s.ready) return true;
    const int rc = nimbra_jpeg_read_header(&s.cinfo, 1);
    if (rc < 0) return false;
    s.ready = true;
    findStreamDeblocking();
    return true;
}

bool JpegDecoder::readHeader(SBitmapCore* store) {
    if (!readImageHeader()) return false;
    store->setFormat(kBitmapArgb32);
    store->setSize(int32_t(state_->cinfo.image_width), int32_t(state_->cinfo.image_height));
    store->setRowBytes(4 * int32_t(state_->cinfo.image_width));
    return true;
}

uint32_t JpegDecoder::deblockingStrength(bool hasStream, uint16_t stream, uint16_t argument, bool* wanted) {
    uint32_t s = hasStream ? stream : 256;
    *wanted = hasStream ? (s != 0 || argument != 0) : argument != 0;
    if (argument) {
        const uint64_t product = uint64_t(s) * argument;
        s = product >= (uint64_t(1) << 24) ? 0xFFFF : uint32_t(product >> 8);
    }
    return s;
}

bool JpegDecoder::decodeInto(SBitmapCore* store, bool* fatal, uint16_t deblocking, int32_t scale) {
    if (fatal) *fatal = false;
    if (!readImageHeader()) return false;
    State& s = *state_;
    jpeg_decompress_struct& cinfo = s.cinfo;
    s.ready = false;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scale == 2 || scale == 4 || scale == 8 ? scale : 1);
    bool wanted = false;
    const uint32_t strength =
        deblockingStrength(hasStreamDeblocking_, streamDeblocking_, deblocking, &wanted);
    if (!hasStreamDeblocking_) streamDeblocking_ = 256;
    // Deblocking works on greyscale or YCbCr planes; other images decode
    // without it.
    const bool deblock =
        wanted && (cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.jpeg_color_space == JCS_YCbCr);
    if (deblock) cinfo.out_color_space = cinfo.jpeg_color_space;
    const bool direct =
        !deblock && (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB);
    if (direct) cinfo.out_color_space = JCS_EXT_BGRA;
    // The size the header declares is judged before the library allocates
    // anything for the image (a progressive image's coefficients take a few
    // bytes a pixel): a header of a few bytes may declare any size. At a
    // reduced scale the library still holds the whole image; its memory
    // ceiling bounds that.
    int rc = nimbra_jpeg_calc_output(&cinfo);
    bool ok = rc >= 0;
    if (ok &&
        (cinfo.output_width > unsigned(kMaxOutputSide) || cinfo.output_height > unsigned(kMaxOutputSide))) {
        rc = kOutputTooLarge;
        ok = false;
    }
    const int32_t width = int32_t(cinfo.output_width), height = int32_t(cinfo.output_height);
    if (ok && !store->bits()) {
        const bool allowed = player_ ? player_->isBitmapSizeAllowed(width, height) : true;
        if (!allowed) {
            rc = kNoPixels;
            ok = false;
        }
    }
    if (ok && store->bits() &&
        (store->width() < width || store->height() < height || store->format() != kBitmapArgb32))
        ok = false;
    if (ok) {
        rc = nimbra_jpeg_start(&cinfo);
        ok = rc >= 0;
    }
    if (ok && !store->bits()) {
        store->allocateBits(kBitmapArgb32, width, height, nullptr, false, false);
        if (!store->bits()) {
            rc = kNoPixels;
            ok = false;
        }
    }
    if (!ok) {
        if (rc < 0 && fatal && -rc == kBadHuffmanTable) *fatal = true;
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    if (deblock) return decodeDeblocked(store, strength);
    std::vector<uint8_t> row;
    if (!direct) row.resize(size_t(width) * cinfo.output_components);
    store->lockBits(1);
    uint8_t* pixels = store->data() ? store->data() : store->bits();
    const int32_t stride = store->rowBytes();
    while (cinfo.output_scanline < cinfo.output_height) {
        const int32_t y = int32_t(cinfo.output_scanline);
        auto* out = reinterpret_cast<uint32_t*>(pixels + int64_t(y) * stride);
        rc = nimbra_jpeg_read_scanline(&cinfo, direct ? reinterpret_cast<uint8_t*>(out) : row.data());
        if (rc < 0) {
            store->unlockBits();
            store->releaseBits(false);
            jpeg_abort_decompress(&cinfo);
            return false;
        }
        if (direct) continue;
        if (cinfo.out_color_space == JCS_GRAYSCALE) {
            for (int32_t x = 0; x < width; ++x) out[x] = 0xFF000000u | row[x] * 0x010101u;
        } else if (cinfo.out_color_space == JCS_CMYK) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = &row[size_t(x) * 4];
                out[x] = 0xFF000000u | uint32_t(cmykChannel(p[0], p[3])) << 16 |
                         uint32_t(cmykChannel(p[1], p[3])) << 8 | cmykChannel(p[2], p[3]);
            }
        } else if (cinfo.out_color_space == JCS_RGB && cinfo.output_components == 3) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = &row[size_t(x) * 3];
                out[x] = 0xFF000000u | bytes::loadBe24(p);
            }
        }
    }
    store->unlockBits();
    rc = nimbra_jpeg_finish(&cinfo);
    return rc >= 0;
}

bool JpegDecoder::decodeDeblocked(SBitmapCore* store, uint32_t strength) {
    jpeg_decompress_struct& cinfo = state_->cinfo;
    const int32_t width = int32_t(cinfo.output_width), height = int32_t(cinfo.output_height);
    const int32_t components = cinfo.output_components;
    const int32_t planeWidth = (width + 31) & ~7, planeHeight = (height + 31) & ~7;
    const size_t planeBytes = size_t(planeWidth) * size_t(planeHeight);
    std::vector<uint8_t> planes, scratch;
    try {
        planes.assign(planeBytes * size_t(components), 0);
        scratch.assign(planeBytes, 0);
    } catch (const std::bad_alloc&) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    store->lockBits(1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int32_t y = int32_t(cinfo.output_scanline);
        if (nimbra_jpeg_read_scanline(&cinfo, scratch.data()) < 0) {
            store->unlockBits();
            store->releaseBits(false);
            jpeg_abort_decompress(&cinfo);
            return false;
        }
        for (int32_t c = 0; c < components; ++c) {
            uint8_t* line = &planes[size_t(c) * planeBytes + size_t(y + 8) * planeWidth];
            for (int32_t x = 0; x < width; ++x) line[x + 8] = scratch[size_t(x) * components + c];
            std::memset(line, line[8], 8);
            std::memset(line + 8 + width, line[8 + width - 1], size_t(planeWidth - 8 - width));
        }
    }
    for (int32_t c = 0; c < components; ++c) {
        uint8_t* plane = &planes[size_t(c) * planeBytes];
        for (int32_t r = 0; r < 8; ++r)
            std::memcpy(plane + size_t(r) * planeWidth, plane + size_t(8) * planeWidth, planeWidth);
        for (int32_t r = height + 8; r < planeHeight; ++r)
            std::memcpy(plane + size_t(r) * planeWidth, plane + size_t(height + 7) * planeWidth, planeWidth);
    }
    // Thresholds from the stream's quantisation tables.
    auto tableSum = [&](int index) -> int64_t {
        const JQUANT_TBL* table = cinfo.quant_tbl_ptrs[index];
        if (!table) return -1;
        int64_t sum = 0;
        for (int i = 0; i < 64; ++i) sum += table->quantval[i];
        return sum;
    };
    const int64_t luma0 = tableSum(0), chroma0 = tableSum(1);
    const int64_t luma = luma0 < 0 ? 0 : (luma0 * strength) >> 14;
    const int64_t chroma = chroma0 < 0 ? luma : ((luma + chroma0) * strength) >> 14;
    std::fill(scratch.begin(), scratch.end(), 0);
    for (int32_t c = 0; c < components; ++c)
        deblockPlane(&planes[size_t(c) * planeBytes], planeWidth, planeHeight, scratch.data(),
                     int32_t(c == 0 ? luma : chroma));
    uint8_t* pixels = store->data() ? store->data() : store->bits();
    for (int32_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(pixels + int64_t(y) * store->rowBytes());
        const size_t at = size_t(y + 8) * planeWidth + 8;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t luminance = planes[at + x];
            if (components == 1) {
                out[x] = 0xFF000000u | uint32_t(luminance) * 0x010101u;
                continue;
            }
            const int32_t cb = planes[planeBytes + at + x] - 128, cr = planes[2 * planeBytes + at + x] - 128;
            const int32_t g = luminance - ((cb * 22554 + cr * 46802) >> 16);
            const int32_t r = luminance + ((cr * 91881) >> 16);
            const int32_t b = luminance + ((cb * 116130) >> 16);
            out[x] = 0xFF000000u | uint32_t(clampByte(r)) << 16 | uint32_t(clampByte(g)) << 8 | clampByte(b);
        }
    }
    store->unlockBits();
    return nimbra_jpeg_finish(&cinfo) >= 0;
}

} // namespace player
