#include "player/render/soft/shader/ShaderFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "player/render/soft/fills/BitmapFill.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/shader/ShaderExecution.h"

namespace player {

namespace ShaderFill {

namespace {

// One row of wide pixels: 16-bit channels, four of them, 2,048 bytes.
constexpr uint32_t kOutputFormat = 0x00080041;

// The linear part of the inverse as 16.16 values, whatever its form.
void linearPart(const MATRIX& m, double& a, double& b, double& c, double& d) {
    if (m.floatForm()) {
        a = double(m._fp.a) * 65536, b = double(m._fp.b) * 65536;
        c = double(m._fp.c) * 65536, d = double(m._fp.d) * 65536;
    } else {
        a = m._fixed.a, b = m._fixed.b, c = m._fixed.c, d = m._fixed.d;
    }
}

bool setupShader(RColor& fill, RasterContext& raster) {
    ShaderFillData* d = fill.shaderData();
    if (!d) return true;
    fill.buildRow = buildRow;
    fill.pixelAt = pixelAt;
    if (d->shader) prepareExecution(*d->shader);
    double a, b, c, dd;
    linearPart(d->inverse, a, b, c, dd);
    d->originX = int32_t(std::min({a, c, 0.0}) - std::nearbyint((65536 - std::sqrt(a * a + c * c)) / 2));
    d->originY = int32_t(std::min({b, dd, 0.0}) - std::nearbyint((65536 - std::sqrt(b * b + dd * dd)) / 2));
    BitmapFill::buildColorTransformTable(raster, d->colorTransform, &d->ctTable, fill.blend != 0);
    return true;
}

void releaseShader(RColor& fill) {
    ShaderFillData* d = fill.shaderData();
    if (!d) return;
    d->shader = nullptr;
    delete d->ctTable;
    d->ctTable = nullptr;
}

// A band's copy of the data, holding the shader's state for that band; the
// colour-transform table is shared, read only.
void* shaderDataForBand(const RColor& fill, RasterContext& band) {
    const ShaderFillData* d = fill.shaderData();
    if (!d || !d->shader) return fill.data;
    void* storage = band.tempAllocator ? band.tempAllocator->allocate(sizeof(ShaderFillData)) : nullptr;
    if (!storage) return nullptr;
    auto* copy = new (storage) ShaderFillData(*d);
    copy->shader = d->shader->bandInstance(band.bandIndex + 1);
    return copy;
}

const RColorKindOps kShaderOps{nullptr, nullptr, setupShader, releaseShader, shaderDataForBand};

int32_t rowOf(const RColor* fill) {
    return fill->raster ? fill->raster->pixelRow : 0;
}

// Lanes of the output slot at the shader-space point (X, Y) (16.16).
void placeLanes(ShaderExecution& shader, int64_t X, int64_t Y) {
    shader.slots[0].placeLanes(float(double(X) * (1.0 / 65536)) + 0.5f,
                               float(double(Y) * (1.0 / 65536)) + 0.5f);
}

} // namespace

void prepareExecution(ShaderExecution& shader) {
    ShaderImage& out = shader.images[0];
    out.width = kMaxRun;
    out.height = 1;
    out.format = kOutputFormat;
    out.pixels = nullptr;
    for (ShaderSlot& s : shader.slots) {
        s.stepX = 1, s.stepY = 0;
        s.rowStepX = 0, s.rowStepY = 1;
        s.originX = s.originY = -0.5f;
        s.flags &= ~ShaderSlot::kAtCurrentPixel;
    }
}

void evaluate(RColor* fill, int32_t x0, int32_t x1, WidePixel* target) {
    ShaderFillData* d = fill->shaderData();
    const int32_t n = std::min(x1 - x0, kMaxRun);
    if (!d || n <= 0) return;
    if (ShaderExecution* shader = d->shader) {
        SPOINT p;
        d->inverse.transformPoint({int32_t(uint32_t(x0) << 16), int32_t(uint32_t(rowOf(fill)) << 16)}, p);
        const int64_t X = int64_t(p.x) + d->originX, Y = int64_t(p.y) + d->originY;
        double a, b, c, dd;
        linearPart(d->inverse, a, b, c, dd);
        ShaderSlot& out = shader->slots[0];
        out.stepX = float(a / 65536), out.stepY = float(b / 65536);
        out.rowStepX = 0, out.rowStepY = 1;
        out.originX = out.originY = -0.5f;
        const int32_t m = n & ~3;
        ShaderImage& image = shader->images[0];
        if (m > 0) {
            placeLanes(*shader, X, Y);
            image.pixels = reinterpret_cast<uint8_t*>(target);
            image.width = uint16_t(m);
            shader->run(m, 1, 4);
        }
        if (n > m) {
            placeLanes(*shader, X + int64_t(std::llround(m * a)), Y + int64_t(std::llround(m * b)));
            image.pixels = reinterpret_cast<uint8_t*>(target + m);
            image.width = uint16_t(n - m);
            shader->run(n - m, 1, n - m);
        }
        image.width = kMaxRun;
        image.pixels = nullptr;
    }
    if (d->ctTable) applyColorTransformTable(*d->ctTable, target, n);
}

void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    alignas(16) WidePixel buffer[kMaxRun];
    for (int32_t a = x0; a < x1; a += kMaxRun) {
        const int32_t n = std::min(kMaxRun, x1 - a);
        std::memset(static_cast<void*>(buffer), 0, size_t(n) * sizeof(WidePixel));
        evaluate(fill, a, a + n, buffer);
        blendFillRun(fill, buffer, row + (a - x0), n);
    }
}

void pixelAt(RColor* fill, int32_t x) {
    evaluate(fill, x, x + 1, &fill->color);
}

void registerKind() {
    RColor::registerKind(RColor::kShader, &kShaderOps);
}

} // namespace ShaderFill

} // namespace player
