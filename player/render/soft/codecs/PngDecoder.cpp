#include "player/render/soft/codecs/PngDecoder.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/ContentSignatures.h"

#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bytes/ByteCursor.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/codecs/PngCrc.h"

namespace player {

namespace {

constexpr uint32_t chunkType(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}
constexpr uint32_t kIHDR = chunkType('I', 'H', 'D', 'R');
constexpr uint32_t kIDAT = chunkType('I', 'D', 'A', 'T');
constexpr uint32_t kIEND = chunkType('I', 'E', 'N', 'D');
constexpr uint32_t kPLTE = chunkType('P', 'L', 'T', 'E');
constexpr uint32_t kTRNS = chunkType('t', 'R', 'N', 'S');
constexpr uint32_t kGAMA = chunkType('g', 'A', 'M', 'A');

// Adam7, entry 0 for non-interlaced images.
constexpr int32_t kColumnStep[8] = {1, 8, 8, 4, 4, 2, 2, 1};
constexpr int32_t kColumnStart[8] = {0, 0, 4, 0, 2, 0, 1, 0};
constexpr int32_t kRowStep[8] = {1, 8, 8, 8, 4, 4, 2, 2};
constexpr int32_t kRowStart[8] = {0, 0, 0, 4, 0, 2, 0, 1};

inline int32_t channelsOf(int32_t colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

inline uint8_t paeth(int32_t a, int32_t b, int32_t c) {
    // |p - a|, |p - b| and |p - c| for p = a + b - c, chosen without branches.
    const int32_t pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int32_t bc = pb <= pc ? b : c;
    return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

#if defined(__SSE2__)
// Paeth over whole pixels of three or four bytes: the bytes of a pixel as
// 16-bit lanes, predicted together, so the chain from pixel to pixel is the
// only serial part.
template <int Bpp>
inline __m128i paethLoad(const uint8_t* p) {
    uint32_t word = 0;
    std::memcpy(&word, p, Bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), _mm_setzero_si128());
}

inline __m128i paethDistance(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// One Paeth step over the 16-bit lanes of `a`, `b`, `c` and the filtered
// bytes `x`: the unfiltered lanes, masked to bytes.
inline __m128i paethStep(__m128i a, __m128i b, __m128i c, __m128i x) {
    const __m128i toB = _mm_sub_epi16(b, c), toA = _mm_sub_epi16(a, c);
    const __m128i pa = paethDistance(toB), pb = paethDistance(toA);
    const __m128i pc = paethDistance(_mm_add_epi16(toA, toB));
    // Not a where pa > pb or pa > pc; then c where pb > pc, else b.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i useC = _mm_cmpgt_epi16(pb, pc);
    const __m128i bc = _mm_or_si128(_mm_andnot_si128(useC, b), _mm_and_si128(useC, c));
    const __m128i pred = _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a));
    return _mm_and_si128(_mm_add_epi16(x, pred), _mm_set1_epi16(0xFF));
}

template <int Bpp>
void paethRowPixels(uint8_t* row, const uint8_t* above, int32_t n) {
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    for (int32_t i = 0; i + Bpp <= n; i += Bpp) {
        const __m128i b = paethLoad<Bpp>(above + i);
        a = paethStep(a, b, c, paethLoad<Bpp>(row + i));
        c = b;
        const uint32_t word = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
        std::memcpy(row + i, &word, Bpp);
    }
}

#if defined(__x86_64__)
// Two consecutive Paeth rows at once: `row` over `above`, then `next` over
// `row`, one pixel behind, each pixel of `row` in the low half of a register
// and the pixel before it of `next` in the high half. The pixel of `row`
// just made is the byte above for `next`, and the one before it is its
// upper left, so both chains run side by side in one register.
template <int Bpp>
void paethRowPairPixels(uint8_t* row, const uint8_t* above, uint8_t* next, int32_t n) {
    const __m128i zero = _mm_setzero_si128();
    auto store = [&](int32_t i, __m128i v) {
        const uint64_t both = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(v, v)));
        const uint32_t low = uint32_t(both), high = uint32_t(both >> 32);
        if (i < n) std::memcpy(row + i, &low, Bpp);
        if (i > 0) std::memcpy(next + i - Bpp, &high, Bpp);
    };
    // The first pixel of `row`; `next` has nothing to its left yet.
    __m128i b = paethLoad<Bpp>(above);
    __m128i result = _mm_move_epi64(paethStep(zero, b, zero, paethLoad<Bpp>(row)));
    store(0, result);
    for (int32_t i = Bpp; i + Bpp <= n; i += Bpp) {
        const __m128i c = b;
        b = _mm_unpacklo_epi64(paethLoad<Bpp>(above + i), result);
        const __m128i x = _mm_unpacklo_epi64(paethLoad<Bpp>(row + i), paethLoad<Bpp>(next + i - Bpp));
        result = paethStep(result, b, c, x);
        store(i, result);
    }
    // The last pixel of `next`.
    const __m128i c = b;
    b = _mm_unpacklo_epi64(zero, result);
    result = paethStep(result, b, c, _mm_unpacklo_epi64(zero, paethLoad<Bpp>(next + n - Bpp)));
    store(n, result);
}

#endif

// Two RGBA pixels as 16-bit lanes in the order of a 32-bit ARGB word
// (blue, green, red, alpha), premultiplied as storePixel does: each colour
// times alpha, shifted down by 8, where alpha is neither 0 nor 255; kept
// where it is 255 (alpha 0 multiplies to 0 by itself).
inline __m128i premultiplyTwo(__m128i rgba) {
    const __m128i bgra =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i alpha =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(alpha, _mm_set1_epi16(0xFF)), alphaLane);
    const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(bgra, alpha), 8);
    return _mm_or_si128(_mm_and_si128(keep, bgra), _mm_andnot_si128(keep, scaled));
}

// The 8-bit RGBA pixels of a row into premultiplied ARGB words, four at a
// time; answers how many were converted (the rest are left to the caller).
int32_t premultiplyRgbaPixels(const uint8_t* row, uint32_t* out, int32_t columns) {
    int32_t x = 0;
    for (; x + 4 <= columns; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        const __m128i low = premultiplyTwo(_mm_unpacklo_epi8(v, _mm_setzero_si128()));
        const __m128i high = premultiplyTwo(_mm_unpackhi_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    return x;
}
#endif

// Whether two consecutive Paeth rows of `n` bytes of `bpp`-byte pixels
// unfilter together.
inline bool pairsPaethRows(int32_t n, int32_t bpp) {
#if defined(__SSE2__) && defined(__x86_64__)
    return (bpp == 4 || bpp == 3) && n % bpp == 0 && n > 0;
#else
    (void)n;
    (void)bpp;
    return false;
#endif
}

// Unfilters two consecutive Paeth rows, `row` over `above` and `next` over
// `row`; only where pairsPaethRows holds.
void unpaethRowPair(uint8_t* row, const uint8_t* above, uint8_t* next, int32_t n, int32_t bpp) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (bpp == 4)
        paethRowPairPixels<4>(row, above, next, n);
    else
        paethRowPairPixels<3>(row, above, next, n);
#else
    (void)row;
    (void)above;
    (void)next;
    (void)n;
    (void)bpp;
#endif
}

// Undoes a row's filter in place. The first `bpp` bytes have no left
// neighbour and the first row of a pass has no row above; each case runs
// those apart so the inner loops carry no tests.
void unfilterPngRow(uint8_t filter, uint8_t* row, const uint8_t* above, int32_t n, int32_t bpp) {
    const int32_t head = bpp < n ? bpp : n;
    switch (filter) {
    case 1:
        for (int32_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
        break;
    case 2:
        if (above)
            for (int32_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + above[i]);
        break;
    case 3:
        if (above) {
            for (int32_t i = 0; i < head; ++i) row[i] = uint8_t(row[i] + (above[i] >> 1));
            for (int32_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + ((row[i - bpp] + above[i]) >> 1));
        } else {
            for (int32_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + (row[i - bpp] >> 1));
        }
        break;
    case 4:
        // Without a row above Paeth picks the left byte; in the first pixel,
        // the byte above.
#if defined(__SSE2__)
        if (above && bpp == 4 && n % 4 == 0) {
            paethRowPixels<4>(row, above, n);
            break;
        }
        if (above && bpp == 3 && n % 3 == 0) {
            paethRowPixels<3>(row, above, n);
            break;
        }
#endif
        if (above) {
            for (int32_t i = 0; i < head; ++i) row[i] = uint8_t(row[i] + above[i]);
            for (int32_t i = bpp; i < n; ++i)
                row[i] = uint8_t(row[i] + paeth(row[i - bpp], above[i], above[i - bpp]));
        } else {
            for (int32_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
        }
        break;
    default:
        break;
    }
}

} // namespace

PngDecoder::PngDecoder(const uint8_t* data, uint32_t size, SBitmapCore* store, RenderHost* player)
    : store_(store), player_(player), in_(data, size) {}

int32_t PngDecoder::readChunk(uint32_t* type) {
    // Looked at ahead: the position moves only past a whole chunk header.
    bytes::ByteCursor chunk = in_;
    const uint32_t length = chunk.be32();
    // The chunk's type, data and CRC, and one byte more, must be there.
    if (chunk.failed() || length > 0x7FFFFFFF || !chunk.fits(size_t(length) + 9)) return -1;
    const uint8_t* typeBytes = chunk.bytes(4 + size_t(length));
    const uint32_t crc = pngCrcUpdate(0xFFFFFFFFu, typeBytes, 4 + size_t(length)) ^ 0xFFFFFFFFu;
    if (crc != chunk.be32()) return -1;
    *type = bytes::loadBe32(typeBytes);
    if (*type == kIEND) return -1;
    in_.skip(8);
    return int32_t(length);
}

bool PngDecoder::readHeader() {
    in_.seek(0);
    if (!isPngSignature(in_.data(), uint32_t(in_.size())) || !in_.seek(8)) return false;
    uint32_t type = 0;
    if (readChunk(&type) != 13 || type != kIHDR) return false;
    const uint8_t* h = in_.current();
    const uint32_t w = bytes::loadBe32(h), hh = bytes::loadBe32(h + 4);
    if (w < 1 || hh < 1 || w > 0x7FFFFFFF || hh > 0x7FFFFFFF) return false;
    width_ = int32_t(w);
    height_ = int32_t(hh);
    if (player_ ? !player_->isBitmapSizeAllowed(width_, height_)
                : (width_ > SBitmapCore::kMaxSide || height_ > SBitmapCore::kMaxSide ||
                   int64_t(width_) * height_ * 4 > SBitmapCore::kMaxBytes))
        return false;
    bitDepth_ = h[8];
    colorType_ = h[9];
    const int32_t d = bitDepth_;
    bool valid = false;
    switch (colorType_) {
    case 0:
        valid = d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
        break;
    case 3:
        valid = d == 1 || d == 2 || d == 4 || d == 8;
        break;
    case 2:
    case 4:
    case 6:
        valid = d == 8 || d == 16;
        break;
    default:
        break;
    }
    if (!valid || h[10] != 0 || h[11] != 0 || h[12] > 1) return false;
    hasAlpha_ = colorType_ == 4 || colorType_ == 6;
    interlaced_ = h[12] == 1;
    pixelBytes_ = (bitDepth_ + 7) / 8 * channelsOf(colorType_);
    in_.skip(13 + 4);
    afterHeader_ = uint32_t(in_.position());
    for (int32_t length; (length = readChunk(&type)) >= 0;) {
        if (type == kTRNS) hasAlpha_ = true;
        in_.skip(size_t(length) + 4);
    }
    in_.seek(afterHeader_);
    return true;
}

uint32_t PngDecoder::passSize(int32_t pass, int32_t* rowBytesOut, int32_t* rowsOut) const {
    const int32_t columns = (width_ + kColumnStep[pass] - 1 - kColumnStart[pass]) / kColumnStep[pass];
    const int32_t rows = (height_ + kRowStep[pass] - 1 - kRowStart[pass]) / kRowStep[pass];
    const int64_t rowBytes = (int64_t(bitDepth_) * columns + 7) / 8 * channelsOf(colorType_);
    if (rowBytesOut) *rowBytesOut = int32_t(rowBytes + 1);
    if (rowsOut) *rowsOut = rows;
    if (columns <= 0 || rows <= 0) return 0;
    const int64_t size = int64_t(rows) * (rowBytes + 1);
    return size > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(size);
}

uint8_t PngDecoder::scaleGrey(uint32_t v) const {
    switch (bitDepth_) {
    case 1:
        return v ? 255 : 0;
    case 2:
        return uint8_t(v | v << 2 | v << 4 | v << 6);
    case 4:
        return uint8_t(v | v << 4);
    case 8:
        return uint8_t(v);
    default:
        return uint8_t(v >> 8);
    }
}

bool PngDecoder::readGamma(const uint8_t* chunk, int32_t length) {
    if (length != 4) return false;
    const double g = bytes::loadBe32(chunk);
    double exponent = 1.0 / ((g / 100000.0) * 2.2);
    const int32_t version = player_ ? player_->contentVersion() : 13;
    if (version < contentversion::kPngGammaRounding) {
        for (int i = 0; i < 256; ++i) gammaTable_[i] = uint8_t(std::pow(i / 256.0, exponent) * 255);
    } else {
        if (std::fabs(exponent - 1.0) < 0.05) exponent = 1.0;
        for (int i = 0; i < 256; ++i) gammaTable_[i] = uint8_t(std::pow(i / 255.0, exponent) * 255);
    }
    return true;
}

bool PngDecoder::readTransparency(const uint8_t* chunk, int32_t length) {
    hasAlpha_ = true;
    switch (colorType_) {
    case 0: {
        if (length != 2) return false;
        const uint8_t v = scaleGrey(bytes::loadBe16(chunk));
        colorKey_ = 0xFF000000u | v * 0x010101u;
        return true;
    }
    case 2: {
        if (length != 6) return false;
        const int o = bitDepth_ == 16 ? 0 : 1;
        colorKey_ = 0xFF000000u | uint32_t(chunk[o]) << 16 | uint32_t(chunk[o + 2]) << 8 | chunk[o + 4];
        return true;
    }
    case 3:
        if (length > 256) return false;
        for (int32_t i = 0; i < length; ++i)
            paletteColors_[i] = (paletteColors_[i] & 0xFFFFFF) | uint32_t(chunk[i]) << 24;
        return true;
    default:
        return true;
    }
}

void PngDecoder::putPixel(int32_t pass, int32_t x, int32_t y, uint32_t argb) {
    const int64_t px = kColumnStart[pass] + int64_t(x) * kColumnStep[pass];
    const int64_t py = kRowStart[pass] + int64_t(y) * kRowStep[pass];
    if (px >= width_ || py >= height_) return;
    storePixel(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels_) + py * stride_)[px], argb);
}

inline void PngDecoder::storePixel(uint32_t& out, uint32_t argb) const {
    if (colorKey_ && ((argb ^ colorKey_) & 0xFFFFFF) == 0) {
        out = 0;
        return;
    }
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const uint32_t a = argb >> 24;
    if (gammaTable_[255]) {
        r = gammaTable_[r];
        g = gammaTable_[g];
        b = gammaTable_[b];
    }
    if (a == 0xFF)
        out = 0xFF000000u | r << 16 | g << 8 | b;
    else if (a == 0)
        out = 0;
    else
        out = a << 24 | ((r * a) >> 8) << 16 | ((g * a) >> 8) << 8 | ((b * a) >> 8);
}

void PngDecoder::convertRow(int32_t pass, int32_t y, const uint8_t* row, int32_t columns) {
    const int32_t depth = bitDepth_;
    // A non-interlaced row goes straight to its store row.
    uint32_t* direct =
        pass == 0 ? reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels_) + y * stride_) : nullptr;
    // The common rows, 8-bit RGB and RGBA without a colour key or gamma,
    // convert in loops of their own; they store what storePixel would.
    if (direct && depth == 8 && !colorKey_ && !gammaTable_[255]) {
        if (colorType_ == 6) {
            int32_t x = 0;
#if defined(__SSE2__)
            x = premultiplyRgbaPixels(row, direct, columns);
            row += 4 * x;
#endif
            for (; x < columns; ++x, row += 4) {
                const uint32_t r = row[0], g = row[1], b = row[2], a = row[3];
                direct[x] = a == 0xFF ? 0xFF000000u | r << 16 | g << 8 | b
                            : a == 0  ? 0
                                      : a << 24 | ((r * a) >> 8) << 16 | ((g * a) >> 8) << 8 | ((b * a) >> 8);
            }
            return;
        }
        if (colorType_ == 2) {
            for (int32_t x = 0; x < columns; ++x, row += 3) direct[x] = 0xFF000000u | bytes::loadBe24(row);
            return;
        }
    }
    for (int32_t x = 0; x < columns; ++x) {
        uint32_t argb;
        switch (colorType_) {
        case 0:
        case 3: {
            uint32_t v;
            if (depth < 8) {
                const int64_t bit = int64_t(x) * depth;
                v = (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
            } else if (depth == 8) {
                v = row[x];
            } else {
                v = bytes::loadBe16(row + 2 * x);
            }
            if (colorType_ == 3)
                argb = paletteColors_[v & 0xFF];
            else
                argb = 0xFF000000u | scaleGrey(v) * 0x010101u;
            break;
        }
        case 2: {
            const int s = depth == 16 ? 2 : 1;
            const uint8_t* p = row + int64_t(x) * 3 * s;
            argb = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[s]) << 8 | p[2 * s];
            break;
        }
        case 4: {
            const int s = depth == 16 ? 2 : 1;
            const uint8_t* p = row + int64_t(x) * 2 * s;
            argb = uint32_t(p[s]) << 24 | p[0] * 0x010101u;
            break;
        }
        default: {
            const int s = depth == 16 ? 2 : 1;
            const uint8_t* p = row + int64_t(x) * 4 * s;
            argb = uint32_t(p[3 * s]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[s]) << 8 | p[2 * s];
            break;
        }
        }
        if (direct)
            storePixel(direct[x], argb);
        else
            putPixel(pass, x, y, argb);
    }
}

// Whether nothing that changes how rows convert (palette, transparency,
// gamma) comes after the first image data: then rows can be converted as
// they inflate. Walks the chunk headers only, up to the data's end.
bool PngDecoder::settledBeforeImageData() const {
    bytes::ByteCursor at(in_.data(), in_.size());
    at.seek(afterHeader_);
    bool sawImageData = false;
    while (at.fits(8)) {
        const uint32_t length = at.be32(), type = at.be32();
        if (length > 0x7FFFFFFF || type == kIEND) break;
        if (type == kIDAT)
            sawImageData = true;
        else if (sawImageData && (type == kPLTE || type == kTRNS || type == kGAMA))
            return false;
        if (!at.skip(size_t(length) + 4)) break;
    }
    return true;
}

namespace {

// The rows of the passes in stream order, empty passes skipped.
struct PassRows {
    PassRows(const PngDecoder& decoder, int32_t first, int32_t last) : decoder(decoder), last(last) {
        for (pass = first; pass <= last && !enter(); ++pass) {
        }
    }
    // Moves to the next row; false past the last one.
    bool next() {
        if (++y < rows) return true;
        for (++pass; pass <= last; ++pass)
            if (enter()) return true;
        return false;
    }
    bool done() const { return pass > last; }
    int32_t columns() const {
        return (decoder.width() + kColumnStep[pass] - 1 - kColumnStart[pass]) / kColumnStep[pass];
    }

    const PngDecoder& decoder;
    int32_t last, pass = 0, y = 0, rowBytes = 0, rows = 0;

private:
    bool enter() {
        y = 0;
        return decoder.passSize(pass, &rowBytes, &rows) != 0;
    }
};

} // namespace

bool PngDecoder::decode() {
    if (width_ == 0 && !readHeader()) return false;
    in_.seek(afterHeader_);
    const int32_t firstPass = interlaced_ ? 1 : 0, lastPass = interlaced_ ? 7 : 0;
    uint64_t total = 0;
    int32_t widest = 0;
    for (int32_t pass = firstPass; pass <= lastPass; ++pass) {
        int32_t rowBytes = 0;
        const uint32_t size = passSize(pass, &rowBytes);
        total += size;
        if (size) widest = std::max(widest, rowBytes);
    }
    if (total == 0 || total > 0xFFFFFFFFull) return false;
    // Where nothing after the image data can change the conversion, each row
    // inflates into one of two row buffers and goes straight into the store;
    // otherwise the whole image inflates first and converts once every chunk
    // has been read. The results are the same.
    const bool streaming = store_ && !store_->bits() && settledBeforeImageData();
    // Streaming keeps three rows: the last one converted (above the next),
    // one Paeth row held back to unfilter with the row after it, and the
    // one inflating.
    const size_t bufferSize = streaming ? 3 * size_t(widest) : size_t(total);
    // Inflate writes the front; what a short stream leaves is zeroed below.
    auto* buffer = static_cast<uint8_t*>(std::malloc(bufferSize));
    if (!buffer) return false;
    PassRows walk(*this, firstPass, lastPass);
    uint8_t* current = buffer;
    int32_t filled = 0;
    bool converting = false;
    auto beginPixels = [&] {
        if (!store_->allocateBits(kBitmapArgb32, width_, height_, nullptr, false, false)) return false;
        store_->setHasAlpha(hasAlpha_);
        store_->lockBits(1);
        pixels_ = reinterpret_cast<uint32_t*>(store_->data() ? store_->data() : store_->bits());
        stride_ = store_->rowBytes();
        return true;
    };
    // A row of a pass: its filter byte, then its bytes.
    struct Row {
        uint8_t* data;
        int32_t pass, y, bytes, columns;
    };
    const uint8_t* above = nullptr; // the last row converted, while its pass goes on
    Row held{};
    bool holding = false;
    auto release = [&](const Row& row) {
        convertRow(row.pass, row.y, row.data + 1, row.columns);
        above = row.data;
    };
    auto releaseHeld = [&] {
        if (!holding) return;
        holding = false;
        unfilterPngRow(held.data[0], held.data + 1, above + 1, held.bytes - 1, pixelBytes_);
        release(held);
    };
    // Unfilters and converts the row at `current` and moves the walk on:
    // false after the last row. A Paeth row with a row above it is held
    // back, to be unfiltered together with the next one when that is Paeth
    // too; releaseHeld() finishes it at the end.
    auto takeCurrent = [&] {
        if (converting) {
            const Row row{current, walk.pass, walk.y, walk.rowBytes, walk.columns()};
            const bool pairs = row.data[0] == 4 && row.y > 0 && pairsPaethRows(row.bytes - 1, pixelBytes_);
            if (holding && pairs) {
                unpaethRowPair(held.data + 1, above + 1, row.data + 1, row.bytes - 1, pixelBytes_);
                holding = false;
                release(held);
                release(row);
            } else {
                releaseHeld();
                if (row.y == 0) above = nullptr;
                if (pairs) {
                    held = row;
                    holding = true;
                } else {
                    unfilterPngRow(row.data[0], row.data + 1, above ? above + 1 : nullptr, row.bytes - 1,
                                   pixelBytes_);
                    release(row);
                }
            }
        }
        return walk.next();
    };
    // Streaming: the next row inflates into the buffer neither above nor
    // held.
    auto finishRow = [&] {
        takeCurrent();
        filled = 0;
        for (int32_t i = 0; i < 3; ++i) {
            uint8_t* row = buffer + size_t(i) * size_t(widest);
            if (row != above && !(holding && row == held.data)) {
                current = row;
                break;
            }
        }
    };
    z_stream zs{};
    bool inflating = false, sawImageData = false, result = true, done = false;
    uint32_t type = 0;
    int32_t length = readChunk(&type);
    if (length < 0) done = true; // nothing after the header: no pixels
    for (; !done && length >= 0; length = readChunk(&type)) {
        const uint8_t* chunk = in_.current();
        if (type == kIDAT) {
            if (!inflating) {
                if (inflateInit(&zs) != Z_OK) {
                    result = false;
                    break;
                }
                inflating = true;
                zs.next_out = buffer;
                zs.avail_out = uInt(total);
                if (streaming && (colorType_ != 3 || havePalette_)) converting = beginPixels();
            }
            sawImageData = true;
            if (!streaming && zs.avail_out > 0) {
                zs.next_in = const_cast<Bytef*>(chunk);
                zs.avail_in = uInt(length);
                const int rc = inflate(&zs, Z_SYNC_FLUSH);
                // Data beyond the expected size is not stored.
                if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && zs.avail_out == 0)) {
                    result = false;
                    break;
                }
            } else if (streaming && !walk.done()) {
                // A row at a time; the chunk's data is fed to the end, as one
                // call into the whole image would.
                zs.next_in = const_cast<Bytef*>(chunk);
                zs.avail_in = uInt(length);
                int rc = Z_OK;
                for (bool first = true; !walk.done() && (first || zs.avail_in > 0); first = false) {
                    zs.next_out = current + filled;
                    zs.avail_out = uInt(walk.rowBytes - filled);
                    const uInt before = zs.avail_in + zs.avail_out;
                    rc = inflate(&zs, Z_SYNC_FLUSH);
                    filled = walk.rowBytes - int32_t(zs.avail_out);
                    if (filled == walk.rowBytes) finishRow();
                    if (rc == Z_STREAM_END) break;
                    if (rc != Z_OK || zs.avail_in + zs.avail_out == before) {
                        if (rc == Z_OK) rc = Z_BUF_ERROR; // no progress: as a call that could make none
                        break;
                    }
                }
                if (rc != Z_OK && rc != Z_STREAM_END) {
                    result = false;
                    break;
                }
            }
        } else if (type == kPLTE) {
            if (length % 3 != 0 || length > 768) {
                result = false;
                break;
            }
            std::memset(paletteColors_, 0, sizeof paletteColors_);
            for (int32_t i = 0; i < length / 3; ++i)
                paletteColors_[i] = 0xFF000000u | bytes::loadBe24(chunk + 3 * i);
            havePalette_ = true;
        } else if (type == kGAMA) {
            if (!readGamma(chunk, length)) {
                result = false;
                break;
            }
        } else if (type == kTRNS) {
            if (!readTransparency(chunk, length)) {
                result = false;
                break;
            }
        }
        in_.skip(size_t(length) + 4);
    }
    if (result && !done && sawImageData && colorType_ == 3 && !havePalette_) result = false;
    if (streaming) {
        if (converting && result) {
            // What a short stream leaves are zero bytes.
            while (!walk.done()) {
                std::memset(current + filled, 0, size_t(walk.rowBytes - filled));
                finishRow();
            }
            releaseHeld();
        }
        if (converting) {
            store_->unlockBits();
            // A stream that failed gives no pixels, as if none were made.
            if (!result) store_->discardPixels();
        }
    } else {
        const size_t written = inflating ? size_t(zs.next_out - buffer) : 0;
        std::memset(buffer + written, 0, size_t(total) - written);
        const bool decodeRows = result && !done && sawImageData && store_ && !store_->bits();
        if (decodeRows && beginPixels()) {
            converting = true;
            for (bool more = true; more;) {
                const int32_t rowBytes = walk.rowBytes;
                more = takeCurrent();
                current += rowBytes;
            }
            releaseHeld();
            store_->unlockBits();
        }
    }
    if (inflating) inflateEnd(&zs);
    std::free(buffer);
    return result;
}

} // namespace player
