#include "player/render/soft/codecs/PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bytes/ByteOrder.h"
#include "player/render/soft/codecs/EncodeWriter.h"
#include "player/render/soft/codecs/PngCrc.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

namespace {

inline int paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// What a filtered byte costs in the filter choice: its value as a signed
// byte, made positive (v below 128 is v, else 256 - v).
inline uint32_t cost(uint8_t v) {
    return uint32_t(std::abs(int(int8_t(v))));
}

// The colour bytes of a row of premultiplied words (stored blue, green,
// red, alpha): red, green, blue (and alpha), un-premultiplied.
void unpremultiplyRow(const uint32_t* pixels, int32_t width, int32_t channels, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x, out += channels) {
        const uint32_t p = pixels[x], a = p >> 24;
        uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (a != 0 && a != 255) {
            r = std::min<uint32_t>((r * 256) / a, 255);
            g = std::min<uint32_t>((g * 256) / a, 255);
            b = std::min<uint32_t>((b * 256) / a, 255);
        }
        out[0] = uint8_t(r);
        out[1] = uint8_t(g);
        out[2] = uint8_t(b);
        if (channels == 4) out[3] = uint8_t(a);
    }
}

// The costs of the five filters of a row against the row above, each in
// one pass of its own that the compiler can vectorise; the first pixel
// has no left neighbours.
void filterCosts(const uint8_t* raw, const uint8_t* above, size_t n, size_t bpp, uint64_t sums[5]) {
    const size_t lead = std::min(bpp, n);
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (size_t i = 0; i < lead; ++i) {
        s0 += cost(raw[i]);
        s1 += cost(raw[i]);
        s2 += cost(uint8_t(raw[i] - above[i]));
        s3 += cost(uint8_t(raw[i] - (above[i] >> 1)));
        s4 += cost(uint8_t(raw[i] - above[i]));
    }
    uint64_t t0 = s0, t1 = s1, t2 = s2, t3 = s3, t4 = s4;
    // Sums in 32 bits over runs short enough not to overflow.
    for (size_t start = lead; start < n; start += 1 << 20) {
        const size_t end = std::min(n, start + (size_t(1) << 20));
        uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
        for (size_t i = start; i < end; ++i) a0 += cost(raw[i]);
        for (size_t i = start; i < end; ++i) a1 += cost(uint8_t(raw[i] - raw[i - bpp]));
        for (size_t i = start; i < end; ++i) a2 += cost(uint8_t(raw[i] - above[i]));
        for (size_t i = start; i < end; ++i) a3 += cost(uint8_t(raw[i] - ((raw[i - bpp] + above[i]) >> 1)));
        for (size_t i = start; i < end; ++i)
            a4 += cost(uint8_t(raw[i] - paethPredictor(raw[i - bpp], above[i], above[i - bpp])));
        t0 += a0;
        t1 += a1;
        t2 += a2;
        t3 += a3;
        t4 += a4;
    }
    sums[0] = t0;
    sums[1] = t1;
    sums[2] = t2;
    sums[3] = t3;
    sums[4] = t4;
}

// The row filtered by filter f, after its filter byte.
void applyFilter(int f, const uint8_t* raw, const uint8_t* above, size_t n, size_t bpp, uint8_t* out) {
    out[0] = uint8_t(f);
    ++out;
    const size_t lead = std::min(bpp, n);
    switch (f) {
    case 0:
        std::memcpy(out, raw, n);
        return;
    case 1:
        for (size_t i = 0; i < lead; ++i) out[i] = raw[i];
        for (size_t i = lead; i < n; ++i) out[i] = uint8_t(raw[i] - raw[i - bpp]);
        return;
    case 2:
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(raw[i] - above[i]);
        return;
    case 3:
        for (size_t i = 0; i < lead; ++i) out[i] = uint8_t(raw[i] - (above[i] >> 1));
        for (size_t i = lead; i < n; ++i) out[i] = uint8_t(raw[i] - ((raw[i - bpp] + above[i]) >> 1));
        return;
    default:
        for (size_t i = 0; i < lead; ++i) out[i] = uint8_t(raw[i] - above[i]);
        for (size_t i = lead; i < n; ++i)
            out[i] = uint8_t(raw[i] - paethPredictor(raw[i - bpp], above[i], above[i - bpp]));
        return;
    }
}

} // namespace

bool PngEncoder::writeChunk(const char type[4], const uint8_t* data, uint32_t length, EncodeWriter* writer) {
    uint8_t header[12];
    bytes::storeBe32(header, length);
    std::memcpy(header + 4, type, 4);
    uint32_t crc = pngCrcUpdate(0xFFFFFFFFu, header + 4, 4);
    if (data && length) crc = pngCrcUpdate(crc, data, length);
    crc ^= 0xFFFFFFFFu;
    if (!data || !length) {
        bytes::storeBe32(header + 8, crc);
        return writer->write(header, 12);
    }
    uint8_t tail[4];
    bytes::storeBe32(tail, crc);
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
    bytes::storeBe32(ihdr, uint32_t(width));
    bytes::storeBe32(ihdr + 4, uint32_t(height));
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
    std::vector<uint8_t> previous(rowBytes, 0), raw(rowBytes), filtered(rowBytes + 1);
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
        unpremultiplyRow(pixelRow(y), width, channels, raw.data());
        int chosen = 0;
        if (!fast) {
            uint64_t sums[5];
            filterCosts(raw.data(), previous.data(), rowBytes, size_t(channels), sums);
            for (int f = 1; f < 5; ++f)
                if (sums[f] < sums[chosen]) chosen = f;
        }
        applyFilter(chosen, raw.data(), previous.data(), rowBytes, size_t(channels), filtered.data());
        previous.swap(raw);
        zs.next_in = filtered.data();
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
    bytes::storeBe32(header, uint32_t(idatLength));
    std::memcpy(header + 4, "IDAT", 4);
    uint8_t tail[4];
    bytes::storeBe32(tail, crc ^ 0xFFFFFFFFu);
    if (end < 0 || !writer->seek(idatHeader) || !writer->write(header, 8) || !writer->seek(end) ||
        !writer->write(tail, 4) || !writeChunk("IEND", nullptr, 0, writer))
        return 0;
    return writer->finish();
}

} // namespace player
