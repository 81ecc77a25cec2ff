#include "player/render/soft/filters/ShaderFilterCore.h"

#include <algorithm>
#include <memory>

#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/filters/FilterPixels.h"
#include "player/render/soft/shader/ShaderExecution.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

namespace {

struct ExecutionDeleter {
    void operator()(ShaderExecution* e) const { destroyShaderExecution(e); }
};

// The executor's description of a locked 32-bit surface from pixel (x, y):
// 8-bit channels, four of them, the signed row stride.
bool describe(BitmapSurface& surface, int32_t x, int32_t y, int32_t width, int32_t height, ShaderImage& out) {
    int64_t stride = 0;
    uint8_t* pixels = surface.pixelAddress(x, y, stride);
    if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        stride >= (int64_t(1) << 23) || stride <= -(int64_t(1) << 23))
        return false;
    out.width = uint16_t(width);
    out.height = uint16_t(height);
    out.format = ShaderImage::formatOf(ShaderImage::kBytes8, 4, int32_t(stride));
    out.pixels = pixels;
    return true;
}

} // namespace

void ShaderFilterCore::setProgram(qvmplus::ScriptObject* newShader, ShaderProgram* newProgram) {
    shader = newShader;
    program_ = ShaderProgramRef(newProgram);
}

void ShaderFilterCore::generateRect(const SRECT&, const SRECT& inRect, SRECT& outRect, int32_t multiplier,
                                    const FilterScale&) const {
    auto grow = [&](int32_t v, int32_t by, int32_t sign) {
        const int64_t r = int64_t(v) + sign * int64_t(multiplier) * by;
        return int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
    };
    outRect = SRECT{grow(inRect.xmin, leftExtension, -1), grow(inRect.xmax, rightExtension, 1),
                    grow(inRect.ymin, topExtension, -1), grow(inRect.ymax, bottomExtension, 1)};
}

int32_t ShaderFilterCore::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                                const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) {
    if (!source || !destination) return 0;
    const int32_t w = source->width(), h = source->height();
    RenderHost* host = filterHostOf(*source);
    std::unique_ptr<BitmapSurface> bordered(
        host ? host->createSurface(w + 2, h + 2, source->format(), RenderHost::kCreateCpuPixels)
             : new CpuBitmapSurface(source->owner(), w + 2, h + 2, source->format()));
    if (!bordered) return 0;
    {
        SurfaceLock lock(*bordered, nullptr, 1);
        if (!lock) return 0;
        const SRECT strips[4] = {
            {0, w + 2, 0, 1}, {0, 1, 0, h + 2}, {0, w + 2, h + 1, h + 2}, {w + 1, w + 2, 0, h + 2}};
        for (const SRECT& s : strips) bordered->clearRect(&s);
    }
    copyPixelsCore(CopySource(source), *bordered, SRECT{0, w, 0, h}, SPOINT{1, 1}, nullptr, nullptr, true,
                   nullptr);
    SurfaceLock input(*bordered, nullptr, 0);
    if (!input) return 0;
    SurfaceLock output(*destination, &destRect, 1);
    if (!output) return 0;
    runFilterBands(*this, bordered.get(), sourceRect, destination, destRect, boundsRect, scale, nullptr,
                   SRECT{}, false, FilterBands{host, forcedBands, 4000});
    return 1;
}

int32_t ShaderFilterCore::applyRows(BitmapSurface* source, const SRECT& S, BitmapSurface* destination,
                                    const SRECT& D0, const SRECT&, const FilterScale&, BitmapSurface*,
                                    const SRECT&) {
    if (!source || !destination) return 0;
    auto is32 = [](const BitmapSurface& s) { return s.format() == 1 || s.format() == 2; };
    if (!is32(*source) || !is32(*destination) || !program_) return 0;
    // Destination pixel x shows the source's pixel x + dx: the output's
    // corner lies the left and top extensions before the source's.
    const int32_t dx = S.xmin - leftExtension - D0.xmin, dy = S.ymin - topExtension - D0.ymin;
    const SRECT D = filterRectOverlap(D0, filterSurfaceRect(*destination));
    if (!filterRectHasArea(D)) return 1;
    const int32_t width = D.xmax - D.xmin, rows = D.ymax - D.ymin;
    ShaderImage images[kShaderImageCount];
    std::copy(program_.get()->inputs, program_.get()->inputs + kShaderImageCount, images);
    if (!describe(*destination, D.xmin, D.ymin, width, rows, images[0]) ||
        !describe(*source, 0, 0, source->width(), source->height(), images[1]))
        return 0;
    std::unique_ptr<ShaderExecution, ExecutionDeleter> run(
        createShaderExecution(program_.get(), images, false));
    if (!run || !run->hasProgram()) return 1;
    ShaderSlot& out = run->slots[0];
    ShaderSlot& in = run->slots[1];
    for (ShaderSlot* s : {&out, &in}) {
        s->stepX = 1, s->stepY = 0, s->rowStepX = 0, s->rowStepY = 1;
        s->flags &= ~ShaderSlot::kAtCurrentPixel;
    }
    out.originX = out.originY = -0.5f;
    // The copy's pixel (x + 1, y + 1) is the source's (x, y).
    in.originX = in.originY = 0.5f;
    const int32_t groups = width & ~3;
    auto runColumns = [&](int32_t first, int32_t count, int32_t lanes) {
        out.placeLanes(float(D.xmin + first + dx) + 0.5f, float(D.ymin + dy) + 0.5f);
        in.placeLanes(float(first) - 0.5f, -0.5f);
        run->images[0] = images[0];
        run->images[0].pixels += int64_t(first) * 4;
        run->images[0].width = uint16_t(count);
        run->run(count, rows, lanes);
    };
    if (groups > 0) runColumns(0, groups, 4);
    if (width > groups) runColumns(groups, width - groups, width - groups);
    return 1;
}

BitmapFilterCore* ShaderFilterCore::clone() const {
    auto* copy = new ShaderFilterCore(shaderRuntime);
    copy->copySettingsFrom(*this);
    return copy;
}

void ShaderFilterCore::copySettingsFrom(const BitmapFilterCore& from) {
    if (from.filterType() != kFilterShader) return;
    const auto& f = static_cast<const ShaderFilterCore&>(from);
    shader = f.shader;
    leftExtension = f.leftExtension, rightExtension = f.rightExtension;
    topExtension = f.topExtension, bottomExtension = f.bottomExtension;
    shaderRuntime = f.shaderRuntime;
    ShaderProgram* copied =
        f.shaderRuntime && f.program_ ? f.shaderRuntime->copyProgram(f.program_.get()) : nullptr;
    program_ = ShaderProgramRef::adopt(copied);
}

bool ShaderFilterCore::equals(const BitmapFilterCore& other) const {
    return other.filterType() == kFilterShader &&
           static_cast<const ShaderFilterCore&>(other).shader == shader;
}

} // namespace player
