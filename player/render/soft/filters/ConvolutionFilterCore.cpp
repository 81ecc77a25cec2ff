#include "player/render/soft/filters/ConvolutionFilterCore.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gc/GCHeap.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/filters/FilterPixels.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

namespace {

// One non-zero matrix element: its column and row in the matrix.
struct ConvolutionTap {
    int32_t column, row;
    float weight;
};

// Source rows widened by the matrix, unpremultiplied and with the edge
// rule applied, as four float channels (blue, green, red, alpha) a pixel;
// a ring of matrixY rows, each built once per band.
class ConvolutionRows {
public:
    ConvolutionRows(const ConvolutionFilterCore& f, const FilterRows& src, bool transparent, int32_t W,
                    int32_t H, int32_t x0, int32_t width)
        : f_(f), src_(src), transparent_(transparent), W_(W), H_(H), x0_(x0), width_(width),
          tags_(size_t(f.matrixY), INT32_MIN), data_(size_t(f.matrixY) * size_t(width) * 4) {}

    // Row y of the source as widened pixels (x0 first).
    const float* row(int32_t y) {
        const size_t slot = size_t(((y % f_.matrixY) + f_.matrixY) % f_.matrixY);
        float* out = data_.data() + slot * size_t(width_) * 4;
        if (tags_[slot] == y) return out;
        tags_[slot] = y;
        const bool rowInside = y >= 0 && y < H_;
        const int32_t cy = std::clamp(y, 0, H_ - 1);
        for (int32_t i = 0; i < width_; ++i) {
            const int32_t x = x0_ + i;
            uint32_t p;
            if (f_.clamp)
                p = load(std::clamp(x, 0, W_ - 1), cy);
            else
                p = rowInside && x >= 0 && x < W_ ? load(x, y) : f_.color;
            float* q = out + size_t(i) * 4;
            q[0] = float(p & 0xFF);
            q[1] = float((p >> 8) & 0xFF);
            q[2] = float((p >> 16) & 0xFF);
            q[3] = float(p >> 24);
        }
        return out;
    }

private:
    uint32_t load(int32_t x, int32_t y) const {
        const uint32_t p = src_.at(x, y);
        return transparent_ ? unpremultiplyPixel(p) : p;
    }

    const ConvolutionFilterCore& f_;
    const FilterRows& src_;
    bool transparent_;
    int32_t W_, H_, x0_, width_;
    std::vector<int32_t> tags_;
    std::vector<float> data_;
};

} // namespace

ConvolutionFilterCore::~ConvolutionFilterCore() {
    delete[] matrix;
    matrix = nullptr;
    matrixX = matrixY = count = 0;
    divisor = bias = 0;
    preserveAlpha = clamp = 0;
    color = 0;
}

void ConvolutionFilterCore::setMatrixSize(int32_t x, int32_t y) {
    matrixX = x;
    matrixY = y;
    const int64_t wanted = int64_t(std::max(x, 0)) * int64_t(std::max(y, 0));
    if (wanted <= count) return;
    if (wanted >= (int64_t(1) << 30)) HXgc::GCHeap::abortObjectTooLarge();
    float* grown = new float[size_t(wanted)]();
    if (matrix) std::memcpy(grown, matrix, size_t(count) * sizeof(float));
    delete[] matrix;
    matrix = grown;
    count = int32_t(wanted);
}

void ConvolutionFilterCore::generateRect(const SRECT&, const SRECT& in, SRECT& out, int32_t multiplier,
                                         const FilterScale&) const {
    const int64_t gx = int64_t(multiplier) * (matrixX >> 1), gy = int64_t(multiplier) * (matrixY >> 1);
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    out = SRECT{clamp32(in.xmin - gx), clamp32(in.xmax + gx), clamp32(in.ymin - gy), clamp32(in.ymax + gy)};
}

int32_t ConvolutionFilterCore::apply(BitmapSurface* source, const SRECT& sourceRect,
                                     BitmapSurface* destination, const SRECT& destRect,
                                     const SRECT& boundsRect, const FilterScale& scale) {
    if (!source || !destination) return 0;
    const int32_t sf = source->format(), df = destination->format();
    if ((sf != 1 && sf != 2) || (df != 1 && df != 2)) return 0;
    std::unique_ptr<BitmapSurface> copy;
    BitmapSurface* input = source;
    if (source == destination) {
        // Read from a copy: the destination's rows are written while their
        // neighbours are still to be read.
        RenderHost* host = filterHostOf(*source);
        if (!host) return 0;
        copy.reset(host->createSurface(source->width(), source->height(), sf, RenderHost::kCreateCpuPixels));
        if (!copy) return 0;
        const CopySource from(source);
        copyPixelsCore(from, *copy, filterSurfaceRect(*source), SPOINT{0, 0}, nullptr, nullptr, true,
                       nullptr);
        input = copy.get();
    }
    const int32_t gx = matrixX >> 1, gy = matrixY >> 1;
    const SRECT D = filterRectMoved(destRect, gx, gy);
    SRECT S{sourceRect.xmin, sourceRect.xmin + (D.xmax - D.xmin), sourceRect.ymin,
            sourceRect.ymin + (D.ymax - D.ymin)};
    const SRECT Dc = filterRectOverlap(D, filterSurfaceRect(*destination));
    if (!filterRectHasArea(Dc)) return 1;
    if (matrixX <= 0 || matrixY <= 0 || !matrix || int64_t(matrixX) * matrixY > count) {
        const CopySource from(input);
        const SRECT cut{S.xmin + (Dc.xmin - D.xmin), S.xmax + (Dc.xmax - D.xmax), S.ymin + (Dc.ymin - D.ymin),
                        S.ymax + (Dc.ymax - D.ymax)};
        copyPixelsCore(from, *destination, cut, SPOINT{Dc.xmin, Dc.ymin}, nullptr, nullptr, true, nullptr);
        return 1;
    }
    S = SRECT{S.xmin + (Dc.xmin - D.xmin) - gx, S.xmax + (Dc.xmax - D.xmax) - gx,
              S.ymin + (Dc.ymin - D.ymin) - gy, S.ymax + (Dc.ymax - D.ymax) - gy};
    SurfaceLock inputLock(*input, nullptr, 0);
    if (!inputLock) return 0;
    SurfaceLock outputLock(*destination, &Dc, 1);
    if (!outputLock) return 0;
    runFilterBands(*this, input, S, destination, Dc, boundsRect, scale, nullptr, SRECT{}, false,
                   FilterBands{filterHostOf(*destination), forcedBands});
    return 1;
}

int32_t ConvolutionFilterCore::applyRows(BitmapSurface* source, const SRECT& S, BitmapSurface* destination,
                                         const SRECT& Dc, const SRECT& boundsRect, const FilterScale&,
                                         BitmapSurface*, const SRECT&) {
    if (!source || !destination || !matrix || matrixX <= 0 || matrixY <= 0) return 0;
    if (int64_t(matrixX) * matrixY > count) return 0;
    FilterRows in, out;
    if (!in.attach(*source) || !out.attach(*destination)) return 0;
    // The source image: boundsRect's size, never beyond the surface.
    const int32_t W = std::min(boundsRect.xmax - boundsRect.xmin, in.width);
    const int32_t H = std::min(boundsRect.ymax - boundsRect.ymin, in.height);
    if (W <= 0 || H <= 0) return 0;
    const int32_t cols = Dc.xmax - Dc.xmin, rows = Dc.ymax - Dc.ymin;
    if (cols <= 0 || rows <= 0) return 1;
    std::vector<ConvolutionTap> taps;
    for (int32_t k = 0; k < matrixY; ++k)
        for (int32_t l = 0; l < matrixX; ++l) {
            const float w = matrix[size_t(k) * size_t(matrixX) + size_t(l)];
            if (w != 0.0f) taps.push_back(ConvolutionTap{l, k, w});
        }
    const float g = divisor == 0.0f ? 1.0f : 1.0f / divisor;
    const float c = bias - 0.499f;
    const int32_t hx = matrixX / 2, hy = matrixY / 2;
    const int32_t x0 = S.xmin - hx;
    ConvolutionRows widened(*this, in, source->format() == 2, W, H, x0, cols + matrixX - 1);
    const bool transparentOut = destination->format() == 2;
    std::vector<const float*> window(size_t(matrixY), nullptr);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t y = S.ymin + i;
        for (int32_t k = 0; k < matrixY; ++k) window[size_t(k)] = widened.row(y + k - hy);
        uint32_t* dst = out.row(Dc.ymin + i) + Dc.xmin;
        const float* centre = window[size_t(hy)] + size_t(hx) * 4;
        for (int32_t j = 0; j < cols; ++j) {
            float sum[4] = {0, 0, 0, 0};
            for (const ConvolutionTap& t : taps) {
                const float* p = window[size_t(t.row)] + size_t(j + t.column) * 4;
                for (int32_t q = 0; q < 4; ++q) {
                    const float product = t.weight * p[q];
                    sum[q] += product;
                }
            }
            uint32_t channel[4];
            for (int32_t q = 0; q < 4; ++q) {
                const float scaled = g * sum[q];
                const float v = c + scaled;
                channel[q] = filterClampByte(int64_t(std::lrintf(std::clamp(v, -1.0f, 256.0f))));
            }
            uint32_t pixel = 0xFF000000u | channel[2] << 16 | channel[1] << 8 | channel[0];
            if (transparentOut) {
                const uint32_t alpha = preserveAlpha ? uint32_t(centre[size_t(j) * 4 + 3]) : channel[3];
                if (alpha != 255) pixel = scalePixelByAlpha(pixel, alpha);
            }
            dst[j] = pixel;
        }
    }
    return 1;
}

BitmapFilterCore* ConvolutionFilterCore::clone() const {
    auto* copy = new ConvolutionFilterCore();
    copy->copySettingsFrom(*this);
    return copy;
}

void ConvolutionFilterCore::copySettingsFrom(const BitmapFilterCore& from) {
    if (from.filterType() != kFilterConvolution || &from == this) return;
    const auto& f = static_cast<const ConvolutionFilterCore&>(from);
    delete[] matrix;
    matrix = nullptr;
    count = 0;
    if (f.matrix && f.count > 0) {
        matrix = new float[size_t(f.count)];
        std::memcpy(matrix, f.matrix, size_t(f.count) * sizeof(float));
        count = f.count;
    }
    matrixX = f.matrixX;
    matrixY = f.matrixY;
    divisor = f.divisor;
    bias = f.bias;
    preserveAlpha = f.preserveAlpha;
    clamp = f.clamp;
    color = f.color;
}

bool ConvolutionFilterCore::equals(const BitmapFilterCore& other) const {
    if (other.filterType() != kFilterConvolution) return false;
    const auto& o = static_cast<const ConvolutionFilterCore&>(other);
    if (matrixX != o.matrixX || matrixY != o.matrixY || count != o.count || divisor != o.divisor ||
        bias != o.bias || preserveAlpha != o.preserveAlpha || clamp != o.clamp || color != o.color)
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (matrix[i] != o.matrix[i]) return false;
    return true;
}

} // namespace player
