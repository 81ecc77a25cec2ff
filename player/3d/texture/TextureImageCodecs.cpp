#include "player/3d/texture/TextureImageCodecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "player/3d/texture/JxrDecode.h"
#include "player/3d/texture/JxrSection.h"
#include "player/3d/texture/QtfReader.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

namespace {

// Reads containers of the API level of current content: the long form too.
constexpr int32_t kBitmapApiLevel = 30;

struct Layout {
    uint32_t w = 0, h = 0, code = 0;
    bool cube = false, blocks = false;
    int32_t width = 0, height = 0;
    bool alpha = false;
};

bool layoutOf(QtfReader& reader, Layout& l) {
    if (!reader.readHeader()) return false;
    l.w = reader.width(), l.h = reader.height(), l.code = reader.formatByte() & 15;
    l.cube = reader.isCube();
    l.blocks = l.code >= 2 && l.code <= 5;
    int64_t width = l.w, height = int64_t(l.h) + l.h / 2;
    if (l.code == 1 || l.code == 4 || l.code == 5) l.alpha = true;
    if (l.blocks) width *= 3;
    if (l.cube) {
        width *= 4;
        height = 3 * (l.h / 2) + 3 * int64_t(l.h);
    }
    l.width = int32_t(width);
    l.height = int32_t(height);
    return true;
}

// One pass of the reader's levels, placed from column x.
void place(const QtfReader& reader, const Layout& l, int32_t x, uint8_t* pixels, int32_t rowBytes,
           bool alpha) {
    const auto copyLevel = [&](const uint8_t* from, uint32_t w, uint32_t h, int64_t left, int64_t top) {
        for (uint32_t y = 0; y < h; y++) {
            if (top + y >= l.height || left + w > l.width) return;
            uint8_t* to = pixels + (top + y) * rowBytes + left * 4;
            std::memcpy(to, from + size_t(y) * w * 4, size_t(w) * 4);
            // Premultiplied by alpha.
            if (alpha)
                for (uint32_t i = 0; i < w; i++) {
                    uint8_t* p = to + i * 4;
                    for (int k = 0; k < 3; k++) p[k] = uint8_t(p[k] * p[3] / 255);
                }
        }
    };
    static constexpr int64_t kCross[6][2] = {{0, 1}, {2, 1}, {1, 2}, {1, 0}, {3, 1}, {1, 1}};
    int64_t column = x;
    for (uint32_t level = 0; level < reader.levelCount(); level++) {
        const uint32_t w = std::max(1u, l.w >> level), h = std::max(1u, l.h >> level);
        int64_t left = column, top = level == 0 ? 0 : (l.cube ? 3 * int64_t(l.h) : l.h);
        if (level == 0) left = x;
        if (!reader.levelAbsent(level)) {
            if (l.cube) {
                const uint32_t s = w;
                for (uint32_t face = 0; face < 6; face++)
                    copyLevel(reader.levelData(level, face), w, h, left + kCross[face][0] * s,
                              top + kCross[face][1] * s);
            } else {
                copyLevel(reader.levelData(level, 0), w, h, left, top);
            }
        }
        // Level 1 starts the second row at the pass's column.
        const int64_t span = l.cube ? 4 * int64_t(w) : w;
        column = level == 0 ? x : column + span;
    }
}

} // namespace

bool qtfImageSize(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height, bool* hasAlpha) {
    QtfReader reader(kBitmapApiLevel, bytes, length, true);
    Layout l;
    if (!layoutOf(reader, l)) return false;
    *width = l.width;
    *height = l.height;
    *hasAlpha = l.alpha;
    return true;
}

bool decodeQtfImage(const uint8_t* bytes, size_t length, SBitmapCore* store) {
    QtfReader reader(kBitmapApiLevel, bytes, length, true);
    Layout l;
    if (!store || !layoutOf(reader, l)) return false;
    if (!store->allocateBits(kBitmapArgb32, l.width, l.height, nullptr, false, false)) return false;
    store->setHasAlpha(l.alpha);
    store->lockBits(1);
    uint8_t* pixels = store->data() ? store->data() : store->bits();
    if (!pixels) {
        store->unlockBits();
        return false;
    }
    const int32_t rowBytes = store->rowBytes();
    for (int32_t y = 0; y < l.height; y++)
        std::memset(pixels + int64_t(y) * rowBytes, 0, size_t(l.width) * 4);
    bool any = false;
    if (l.blocks) {
        // The families side by side; one that does not decode leaves its
        // area as it is.
        const QtfEncoding passes[3] = {QtfEncoding::PixelsFromDxt, QtfEncoding::PixelsFromPvrtc,
                                       QtfEncoding::PixelsFromEtc1};
        for (int32_t p = 0; p < 3; p++) {
            if (!reader.decode(passes[p])) continue;
            place(reader, l, p * int32_t(l.cube ? 4 * l.w : l.w), pixels, rowBytes, l.alpha);
            any = true;
        }
    } else if (l.code <= 1) {
        any = reader.decode(QtfEncoding::Pixels);
        if (any) place(reader, l, 0, pixels, rowBytes, l.alpha);
    } else {
        // The 16-bit formats show no pixels.
        any = reader.decode(QtfEncoding::Pixels);
    }
    store->unlockBits();
    return any;
}

bool formatHasAlpha(int format) {
    return nimbra_jxr_has_alpha(format) != 0;
}

// The samples of the wide formats: 16-bit unsigned, fixed point of 13 or
// 24 fraction bits, half and single floats; each format's channels (grey,
// RGB or RGBA) lie in its pixel in that order.
enum class Sample { U16, Fixed16, Fixed32, Half, Float };
struct WideLayout {
    int format;
    Sample sample;
    int channels;
};
constexpr WideLayout kWideLayouts[] = {
    {NIMBRA_JXR_GRAY16, Sample::U16, 1},           {NIMBRA_JXR_RGB48, Sample::U16, 3},
    {NIMBRA_JXR_RGBA64, Sample::U16, 4},           {NIMBRA_JXR_GRAYFLOAT32, Sample::Float, 1},
    {NIMBRA_JXR_RGBHALF48, Sample::Half, 3},       {NIMBRA_JXR_GRAYFIXED16, Sample::Fixed16, 1},
    {NIMBRA_JXR_GRAYFIXED32, Sample::Fixed32, 1},  {NIMBRA_JXR_RGBFIXED48, Sample::Fixed16, 3},
    {NIMBRA_JXR_RGBAFIXED64, Sample::Fixed16, 4},  {NIMBRA_JXR_RGBFIXED96, Sample::Fixed32, 3},
    {NIMBRA_JXR_RGBAFIXED128, Sample::Fixed32, 4}, {NIMBRA_JXR_GRAYHALF16, Sample::Half, 1},
    {NIMBRA_JXR_RGBAHALF64, Sample::Half, 4},      {NIMBRA_JXR_RGBFLOAT128, Sample::Float, 3},
    {NIMBRA_JXR_RGBAFLOAT128, Sample::Float, 4},
};

const WideLayout* wideLayoutOf(int format) {
    for (const WideLayout& l : kWideLayouts)
        if (l.format == format) return &l;
    return nullptr;
}

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 31, mantissa = h & 1023;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: normalised into the float's range.
            int32_t e = -1;
            uint32_t m = mantissa;
            do {
                ++e;
                m <<= 1;
            } while (!(m & 1024));
            bits = sign | uint32_t(127 - 15 - e) << 23 | (m & 1023) << 13;
        }
    } else if (exponent == 31) {
        bits = sign | 0x7F800000u | mantissa << 13;
    } else {
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Linear floating-point colour to an 8-bit sRGB value.
uint32_t srgb8(float v) {
    if (!(v > 0)) return 0;
    const double s = v <= 0.003130805 ? 12.92 * v : 1.055 * std::pow(double(v), 1.0 / 2.4) - 0.055;
    return uint32_t(std::clamp(std::lround(s * 255.0), 0L, 255L));
}

// Channel k of a wide pixel as 8 bits: 16-bit samples by their high byte,
// linear floating-point colour through the sRGB transfer, alpha (k 3)
// scaled.
uint32_t wideChannel(const WideLayout& l, const uint8_t* pixel, int k) {
    const bool alpha = k == 3;
    double v = 0;
    switch (l.sample) {
    case Sample::U16:
        return pixel[2 * k + 1];
    case Sample::Fixed16: {
        int16_t s;
        std::memcpy(&s, pixel + 2 * k, 2);
        v = double(s) / 8192.0;
        break;
    }
    case Sample::Fixed32: {
        int32_t s;
        std::memcpy(&s, pixel + 4 * k, 4);
        v = double(s) / 16777216.0;
        break;
    }
    case Sample::Half: {
        uint16_t s;
        std::memcpy(&s, pixel + 2 * k, 2);
        v = halfToFloat(s);
        break;
    }
    case Sample::Float: {
        float s;
        std::memcpy(&s, pixel + 4 * k, 4);
        v = s;
        break;
    }
    }
    if (!alpha) return srgb8(float(v));
    return v > 0 ? uint32_t(std::min(std::lround(v * 255.0), 255L)) : 0;
}

bool jxrImageHeader(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height, bool* hasAlpha,
                    bool* alphaPlane) {
    int format = 0, w = 0, h = 0, plane = 0;
    if (nimbra_jxr_probe(bytes, length, &format, &w, &h, &plane) != 0 || format == 0) return false;
    *width = w;
    *height = h;
    *alphaPlane = plane != 0;
    *hasAlpha = plane != 0 || formatHasAlpha(format);
    return true;
}

bool decodeJxrImage(const uint8_t* bytes, size_t length, SBitmapCore* store) {
    int format = 0, w = 0, h = 0, plane = 0;
    if (!store || nimbra_jxr_probe(bytes, length, &format, &w, &h, &plane) != 0 || format == 0) return false;
    const size_t bpp = nimbra_jxr_bytes_per_pixel(format);
    // One-bit pixels: rows of whole bytes.
    const size_t rowBytes = bpp ? size_t(w) * bpp : (size_t(w) + 7) / 8;
    const WideLayout* wide = wideLayoutOf(format);
    return decodeJxrApart(
        bytes, length, format, w, h, ptrdiff_t(rowBytes), [&](const uint8_t* image, int iw, int ih) {
            if (iw != w || ih != h) return false;
            const bool alpha = plane != 0 || formatHasAlpha(format);
            if (!store->allocateBits(kBitmapArgb32, w, h, nullptr, false, false)) return false;
            store->setHasAlpha(alpha);
            store->lockBits(1);
            uint8_t* pixels = store->data() ? store->data() : store->bits();
            if (!pixels) {
                store->unlockBits();
                return false;
            }
            const auto widen5 = [](uint32_t v) { return uint8_t(v << 3 | v >> 2); };
            for (int y = 0; y < h; y++) {
                const uint8_t* from = image + size_t(y) * rowBytes;
                const uint8_t* row = from;
                uint8_t* to = pixels + int64_t(y) * store->rowBytes();
                for (int x = 0; x < w; x++, from += bpp, to += 4) {
                    uint32_t b = 0, g = 0, r = 0, a = 255;
                    if (wide) {
                        r = wideChannel(*wide, from, 0);
                        g = wide->channels >= 3 ? wideChannel(*wide, from, 1) : r;
                        b = wide->channels >= 3 ? wideChannel(*wide, from, 2) : r;
                        if (wide->channels == 4) {
                            a = wideChannel(*wide, from, 3);
                            r = r * a >> 8, g = g * a >> 8, b = b * a >> 8;
                        }
                        to[0] = uint8_t(b), to[1] = uint8_t(g), to[2] = uint8_t(r), to[3] = uint8_t(a);
                        continue;
                    }
                    switch (format) {
                    case NIMBRA_JXR_BGR24:
                        b = from[0], g = from[1], r = from[2];
                        break;
                    case NIMBRA_JXR_RGB24:
                        r = from[0], g = from[1], b = from[2];
                        break;
                    case NIMBRA_JXR_BGR32:
                        b = from[0], g = from[1], r = from[2];
                        break;
                    case NIMBRA_JXR_GRAY8:
                        b = g = r = from[0];
                        break;
                    case NIMBRA_JXR_BGRA32:
                        // Premultiplied here.
                        a = from[3], b = from[0] * a >> 8, g = from[1] * a >> 8, r = from[2] * a >> 8;
                        break;
                    case NIMBRA_JXR_PBGRA32:
                        a = from[3], b = std::min<uint32_t>(from[0], a), g = std::min<uint32_t>(from[1], a),
                        r = std::min<uint32_t>(from[2], a);
                        break;
                    case NIMBRA_JXR_RGBE32: {
                        // A shared exponent: mantissa × 2^(exponent − 136).
                        const double scale = from[3] ? std::ldexp(1.0, int(from[3]) - 136) : 0.0;
                        r = srgb8(float(from[0] * scale)), g = srgb8(float(from[1] * scale)),
                        b = srgb8(float(from[2] * scale));
                        break;
                    }
                    case NIMBRA_JXR_RGB101010: {
                        // Red in bits 20–29, blue in 0–9.
                        uint32_t p;
                        std::memcpy(&p, from, 4);
                        r = (p >> 22) & 255, g = (p >> 12) & 255, b = (p >> 2) & 255;
                        break;
                    }
                    case NIMBRA_JXR_CMYK32:
                    case NIMBRA_JXR_CMYK64:
                    case NIMBRA_JXR_CMYKA40:
                    case NIMBRA_JXR_CMYKA80: {
                        // 16-bit inks by their high bytes; the alpha after
                        // the inks, premultiplied in.
                        const int32_t step =
                                          format == NIMBRA_JXR_CMYK64 || format == NIMBRA_JXR_CMYKA80 ? 2 : 1,
                                      top = step - 1;
                        const int32_t k = from[3 * step + top];
                        r = uint32_t(std::max(0, 255 - from[top] - k)),
                        g = uint32_t(std::max(0, 255 - from[step + top] - k)),
                        b = uint32_t(std::max(0, 255 - from[2 * step + top] - k));
                        if (format == NIMBRA_JXR_CMYKA40 || format == NIMBRA_JXR_CMYKA80) {
                            a = from[4 * step + top];
                            r = r * a >> 8, g = g * a >> 8, b = b * a >> 8;
                        }
                        break;
                    }
                    case NIMBRA_JXR_PRGBA64:
                        // Premultiplied already: no colour above the alpha.
                        a = from[7], r = std::min<uint32_t>(from[1], a), g = std::min<uint32_t>(from[3], a),
                        b = std::min<uint32_t>(from[5], a);
                        break;
                    case NIMBRA_JXR_BLACKWHITE:
                        // A set bit is white.
                        b = g = r = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
                        break;
                    default: {
                        // 5:6:5 or 5:5:5, red in the top bits.
                        const uint32_t p = uint32_t(from[0]) | uint32_t(from[1]) << 8;
                        if (format == NIMBRA_JXR_BGR565) {
                            r = widen5(p >> 11), g = uint8_t((p >> 5 & 63) << 2 | (p >> 9 & 3)),
                            b = widen5(p & 31);
                        } else {
                            r = widen5(p >> 10 & 31), g = widen5(p >> 5 & 31), b = widen5(p & 31);
                        }
                    }
                    }
                    to[0] = uint8_t(b), to[1] = uint8_t(g), to[2] = uint8_t(r), to[3] = uint8_t(a);
                }
            }
            store->unlockBits();
            return true;
        });
}

bool TextureImageCodecs::readHeader(int32_t kind, const uint8_t* bytes, int32_t length, int32_t* width,
                                    int32_t* height, bool* alphaNeedsDecode, bool* hasAlpha) {
    if (length < 0) return false;
    *alphaNeedsDecode = false;
    if (kind == kImageJpegXr)
        return jxrImageHeader(bytes, size_t(length), width, height, hasAlpha, alphaNeedsDecode);
    return kind == kImageQtf && qtfImageSize(bytes, size_t(length), width, height, hasAlpha);
}

bool TextureImageCodecs::decode(int32_t kind, const uint8_t* bytes, int32_t length, SBitmapCore* store) {
    if (length < 0) return false;
    if (kind == kImageJpegXr) return decodeJxrImage(bytes, size_t(length), store);
    return kind == kImageQtf && decodeQtfImage(bytes, size_t(length), store);
}

void installTextureImageCodecs() {
    static TextureImageCodecs codecs;
    ImageTagDecoder::setDefaultCodecs(&codecs);
}

} // namespace player
