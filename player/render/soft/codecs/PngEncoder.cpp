#include "player/render/soft/codecs/PngEncoder.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/render/soft/codecs/EncodeWriter.h"
#include "player/render/soft/codecs/PngCrc.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {

void be32(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

inline uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return pb <= pc ? uint8_t(b) : uint8_t(c);
}

inline uint8_t unpremultiply(uint32_t c, uint32_t a) {
    if (a == 0 || a == 255) return uint8_t(c);
    const uint32_t v = (c * 256) / a;
    return uint8_t(v > 255 ? 255 : v);
}

} // namespace

bool PngEncoder::writeChunk(const char type[4], const uint8_t* data, uint32_t length, EncodeWriter* writer) {
    uint8_t header[12];
    be32(header, length);
    std::memcpy(header + 4, type, 4);
    uint32_t crc = pngCrcUpdate(0xFFFFFFFFu, header + 4, 4);
    if (data && length) crc = pngCrcUpdate(crc, data, length);
    crc ^= 0xFFFFFFFFu;
    if (!data || !length) {
        be32(header + 8, crc);
        return writer->write(header, 12);
    }
    uint8_t tail[4];
    be32(tail, crc);
    return writer->write(header, 8) && writer->write(data, length) && writer->write(tail, 4);
}

int64_t PngEncoder::encode(BitmapSurface* surface, const SRECT& rect, EncodeWriter* writer, bool fast) {
    if (!surface || !writer || !surface->lock(nullptr, 0)) return 0;
    PixelInfo info;
    const int32_t format = surface->format();
    const bool inside = rect.xmin >= 0 && rect.ymin >= 0 && rect.xmin <= rect.xmax &&
                        rect.ymin <= rect.ymax && rect.xmax <= surface->width() &&
                        rect.ymax <= surface->height();
    if ((format != 1 && format != 2) || !inside || !surface->getPixelInfo(info)) {
        surface->unlock(1);
        return 0;
    }
    const int32_t width = rect.xmax - rect.xmin, height = rect.ymax - rect.ymin;
    const int64_t stride = info.rowBytes;
    const uint8_t* first = info.pixels + int64_t(rect.ymin) * stride + int64_t(rect.xmin) * 4;
    auto pixelRow = [&](int32_t y) { return reinterpret_cast<const uint32_t*>(first + int64_t(y) * stride); };

    int colorType = 2;
    if (format == 2) {
        if (fast) {
            colorType = 6;
        } else {
            for (int32_t y = 0; y < height && colorType == 2; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if ((pixelRow(y)[x] >> 24) != 0xFF) {
                        colorType = 6;
                        break;
                    }
        }
    }
    const int32_t channels = colorType == 6 ? 4 : 3;

    uint8_t ihdr[13];
    be32(ihdr, uint32_t(width));
    be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;
    ihdr[9] = uint8_t(colorType);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    if (!writer->begin(surface) || !writer->write(kPngSignature, 8) ||
        !writeChunk("IHDR", ihdr, 13, writer)) {
        surface->unlock(1);
        return 0;
    }

    z_stream zs{};
    if (deflateInit2(&zs, fast ? 1 : 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        surface->unlock(1);
        return 0;
    }
    bool ok = true;
    const int64_t idatHeader = writer->tell();
    const uint8_t emptyHeader[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    ok = idatHeader >= 0 && writer->write(emptyHeader, 8);
    uint32_t crc = pngCrcUpdate(0xFFFFFFFFu, emptyHeader + 4, 4);
    uint64_t idatLength = 0;

    const size_t rowBytes = size_t(width) * channels;
    std::vector<uint8_t> previous(rowBytes, 0), raw(rowBytes);
    std::vector<uint8_t> candidates[5];
    for (auto& c : candidates) c.assign(rowBytes + 1, 0);
    std::vector<uint8_t> output(2 * (rowBytes + 1) + 64);
    zs.next_out = output.data();
    zs.avail_out = uInt(output.size());
    auto drain = [&](bool all) {
        const size_t produced = output.size() - zs.avail_out;
        if (produced && (all || zs.avail_out == 0)) {
            ok = ok && writer->write(output.data(), produced);
            crc = pngCrcUpdate(crc, output.data(), produced);
            idatLength += produced;
            zs.next_out = output.data();
            zs.avail_out = uInt(output.size());
        }
    };
    int rc = Z_OK;
    for (int32_t y = 0; y < height && ok && rc == Z_OK; ++y) {
        const uint32_t* pixels = pixelRow(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[x], a = p >> 24;
            uint8_t* out = &raw[size_t(x) * channels];
            out[0] = unpremultiply((p >> 16) & 0xFF, a);
            out[1] = unpremultiply((p >> 8) & 0xFF, a);
            out[2] = unpremultiply(p & 0xFF, a);
            if (channels == 4) out[3] = uint8_t(a);
        }
        const std::vector<uint8_t>* chosen = &candidates[0];
        candidates[0][0] = 0;
        std::memcpy(candidates[0].data() + 1, raw.data(), rowBytes);
        if (!fast) {
            uint64_t best = UINT64_MAX;
            for (int f = 0; f < 5; ++f) {
                uint8_t* c = candidates[f].data();
                c[0] = uint8_t(f);
                uint64_t sum = 0;
                for (size_t i = 0; i < rowBytes; ++i) {
                    const int left = i >= size_t(channels) ? raw[i - channels] : 0;
                    const int up = previous[i];
                    const int corner = i >= size_t(channels) ? previous[i - channels] : 0;
                    int predictor = 0;
                    switch (f) {
                    case 1:
                        predictor = left;
                        break;
                    case 2:
                        predictor = up;
                        break;
                    case 3:
                        predictor = (left + up) / 2;
                        break;
                    case 4:
                        predictor = paethPredictor(left, up, corner);
                        break;
                    default:
                        break;
                    }
                    const uint8_t v = uint8_t(raw[i] - predictor);
                    c[i + 1] = v;
                    sum += v < 128 ? v : 256 - v;
                }
                if (sum < best) {
                    best = sum;
                    chosen = &candidates[f];
                }
            }
            previous.swap(raw);
            raw.resize(rowBytes);
        }
        zs.next_in = const_cast<Bytef*>(chosen->data());
        zs.avail_in = uInt(rowBytes + 1);
        while (zs.avail_in > 0 && rc == Z_OK && ok) {
            rc = deflate(&zs, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR) rc = Z_OK;
            drain(false);
        }
    }
    surface->unlock(0);
    while (rc == Z_OK && ok) {
        rc = deflate(&zs, Z_FINISH);
        if (rc == Z_BUF_ERROR) rc = Z_OK;
        drain(true);
    }
    deflateEnd(&zs);
    // A failed write or a compression error leaves a stream with a broken
    // image: nothing is answered for it.
    if (!ok || rc != Z_STREAM_END || idatLength > 0x7FFFFFFF) return 0;
    const int64_t end = writer->tell();
    uint8_t header[8];
    be32(header, uint32_t(idatLength));
    std::memcpy(header + 4, "IDAT", 4);
    uint8_t tail[4];
    be32(tail, crc ^ 0xFFFFFFFFu);
    if (end < 0 || !writer->seek(idatHeader) || !writer->write(header, 8) || !writer->seek(end) ||
        !writer->write(tail, 4) || !writeChunk("IEND", nullptr, 0, writer))
        return 0;
    return writer->finish();
}

} // namespace player
