#include "player/render/soft/codecs/JpegDecoder.h"

#include <cstring>
#include <vector>

#include "player/geometry/TagReader.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/JpegLibrary.h"

namespace player {

namespace {

constexpr int kBadHuffmanTable = 9;
constexpr int kOutputTooLarge = -42;
constexpr int kNoPixels = -56;

// The source manager over a reader: 512 bytes at a time, an end-of-image
// marker once the reader is exhausted.
struct Source {
    jpeg_source_mgr pub;
    TagReader* reader;
    JOCTET buffer[512];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    int32_t n = src->reader ? src->reader->readBytes(src->buffer, sizeof src->buffer) : 0;
    if (n <= 0) {
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    while (count > 0) {
        if (src->pub.bytes_in_buffer == 0) fillInput(cinfo);
        const long step = count < long(src->pub.bytes_in_buffer) ? count : long(src->pub.bytes_in_buffer);
        src->pub.next_input_byte += step;
        src->pub.bytes_in_buffer -= size_t(step);
        count -= step;
    }
}

// After the image: steps the reader over APPn segments that follow it.
void termSource(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    TagReader* reader = src->reader;
    if (!reader || !reader->data()) return;
    int64_t at = int64_t(reader->position()) - int64_t(src->pub.bytes_in_buffer);
    int64_t end = reader->tagEnd();
    if (end > reader->size()) end = reader->size();
    const uint8_t* data = reader->data();
    bool stepped = false;
    while (at >= 0 && at + 4 <= end && data[at] == 0xFF && data[at + 1] >= 0xE0 && data[at + 1] <= 0xEF) {
        const int64_t length = int64_t(data[at + 2]) << 8 | data[at + 3];
        if (length > 2 && at + 2 + length > end) break;
        at += 2 + length;
        stepped = true;
    }
    if (stepped) reader->setPosition(int32_t(at));
}

inline uint8_t cmykChannel(uint32_t c, uint32_t k) {
    const uint32_t x = c * k;
    return uint8_t((x + (x >> 8) + 1) >> 8);
}

} // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct cinfo;
    nimbra_jpeg_error error;
    Source source;
    bool created = false;
    // The library holds a header it has read up to the first scan.
    bool ready = false;
};

JpegDecoder::JpegDecoder(RenderHost* player) : state_(std::make_unique<State>()), player_(player) {
    std::memset(&state_->cinfo, 0, sizeof state_->cinfo);
    std::memset(&state_->error, 0, sizeof state_->error);
    std::memset(&state_->source, 0, sizeof state_->source);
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
        s.source.pub.init_source = initSource;
        s.source.pub.fill_input_buffer = fillInput;
        s.source.pub.skip_input_data = skipInput;
        s.source.pub.resync_to_restart = jpeg_resync_to_restart;
        s.source.pub.term_source = termSource;
        s.cinfo.src = &s.source.pub;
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

void JpegDecoder::setTables(TagReader* reader) {
    State& s = *state_;
    s.source.reader = reader;
    s.source.pub.next_input_byte = nullptr;
    s.source.pub.bytes_in_buffer = 0;
}

void JpegDecoder::findStreamDeblocking() {
    for (jpeg_saved_marker_ptr m = state_->cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 14 || m->data_length < 9) continue;
        if (std::memcmp(m->data, kDeblockingMarker, 5) != 0 || m->data[5] != 0 || m->data[6] != 0) continue;
        hasStreamDeblocking_ = true;
        streamDeblocking_ = uint16_t(m->data[7] << 8 | m->data[8]);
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
    (void)strength;
    // The smoothing of block edges is not built: every image decodes
    // without it.
    (void)wanted;
    const bool direct = cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB;
    if (direct) cinfo.out_color_space = JCS_EXT_BGRA;
    int rc = nimbra_jpeg_start(&cinfo);
    bool ok = rc >= 0;
    if (ok &&
        (cinfo.output_width > unsigned(kMaxOutputSide) || cinfo.output_height > unsigned(kMaxOutputSide))) {
        rc = kOutputTooLarge;
        ok = false;
    }
    const int32_t width = int32_t(cinfo.output_width), height = int32_t(cinfo.output_height);
    if (ok && !store->bits()) {
        const bool allowed = player_ ? player_->isBitmapSizeAllowed(width, height) : true;
        if (allowed) store->allocateBits(kBitmapArgb32, width, height, nullptr, false, false);
        if (!store->bits()) {
            rc = kNoPixels;
            ok = false;
        }
    }
    if (ok && (store->width() < width || store->height() < height || store->format() != kBitmapArgb32))
        ok = false;
    if (!ok) {
        if (rc < 0 && fatal && -rc == kBadHuffmanTable) *fatal = true;
        jpeg_abort_decompress(&cinfo);
        return false;
    }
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
                out[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        }
    }
    store->unlockBits();
    rc = nimbra_jpeg_finish(&cinfo);
    return rc >= 0;
}

} // namespace player
