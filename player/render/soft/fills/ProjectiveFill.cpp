#include "player/render/soft/fills/ProjectiveFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/foundation/ContentVersions.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/fills/BitmapFill.h"
#include "player/render/soft/fills/BitmapSampling.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RowCompositing.h"

namespace player {

namespace ProjectiveFill {

namespace {

ProjectiveFillData* projectiveOf(RColor* fill) {
    return fill && fill->kind == RColor::kProjective ? static_cast<ProjectiveFillData*>(fill->data) : nullptr;
}

void* createProjectiveData() {
    return new ProjectiveFillData();
}

void destroyProjectiveData(void* data) {
    delete static_cast<ProjectiveFillData*>(data);
}

// The sampled pixel position of one step of the walk.
struct WalkPoint {
    uint32_t pu, pv;
};

WalkPoint nextPoint(ProjectiveWalk& walk, bool repeat) {
    const float r = 1.0f / walk.w;
    const int32_t u = projectCoordinate(walk.u, r), v = projectCoordinate(walk.v, r);
    walk.u += walk.du;
    walk.v += walk.dv;
    walk.w += walk.dw;
    if (repeat)
        return {(uint32_t(u) & 0xFFFF) * uint32_t(walk.limitU),
                (uint32_t(v) & 0xFFFF) * uint32_t(walk.limitV)};
    return {uint32_t(std::clamp(u, 0, walk.limitU)), uint32_t(std::clamp(v, 0, walk.limitV))};
}

inline const uint8_t* projectiveRow(const uint8_t* data, int32_t rowBytes, int32_t y) {
    return data + int64_t(y) * rowBytes;
}

inline uint32_t word32(const uint8_t* row, int32_t x) {
    uint32_t c;
    std::memcpy(&c, row + size_t(x) * 4, 4);
    return c;
}

inline int32_t interpolate(int32_t a, int32_t b, uint32_t f) {
    return a + int32_t((int64_t(2) * (b - a) * int64_t(f >> 1)) >> 16);
}

// Bitmap row 0 read as one colour for the run (bitmaps one pixel high).
void fillFromSampler(ProjectiveFillData& d, int32_t x0, int32_t n, WidePixel* out) {
    SBitmapCore* source = d.samplerState.source;
    const int32_t lastU = (source->width() - 1) * 65536;
    SamplePoint p{std::clamp(x0, 0, std::max(lastU, 0)), 0};
    WidePixel px{0, 0, 0, 0};
    d.sampler(&d.samplerState, p, 1, &px);
    std::fill(out, out + n, px);
}

void buildInto(RColor* fill, ProjectiveFillData& d, int32_t x0, int32_t n, WidePixel* out) {
    std::memset(static_cast<void*>(out), 0, size_t(n) * sizeof(WidePixel));
    SBitmapCore* source = d.samplerState.source;
    if (!source || n <= 0) return;
    const int32_t y = fill->raster ? fill->raster->pixelRow : 0;
    if (source->format() != kBitmapExternal && !source->data()) source->ensureDecoded();
    const uint8_t* data = source->data() ? source->data() : source->bits();
    if (source->height() == 1) {
        fillFromSampler(d, x0, n, out);
    } else if (data && source->format() == kBitmapArgb32) {
        ProjectiveWalk walk = startWalk(d, y, x0);
        projectiveWalkArgb(walk, data, source->rowBytes(), n, out, d.state & 1, d.repeat);
    } else if (data && source->format() == kBitmap1555) {
        ProjectiveWalk walk = startWalk(d, y, x0);
        projectiveWalk555(walk, data, source->rowBytes(), n, out, d.repeat);
    }
    if (d.ctTable) applyColorTransformTable(*d.ctTable, out, n);
}

const RColorKindOps kProjectiveOps{createProjectiveData, destroyProjectiveData, prepare, release};

} // namespace

int32_t projectCoordinate(float value, float reciprocal) {
    const float p = value * reciprocal;
    if (p != p) return 0;
    if (p >= 2147483648.0f) return INT32_MAX;
    if (p <= -2147483648.0f) return INT32_MIN;
    return int32_t(p);
}

ProjectiveWalk startWalk(const ProjectiveFillData& d, int32_t y, int32_t x) {
    const float X = float(x) + d.offsetX, Y = float(y) + d.offsetY;
    const auto& m = d.projection;
    ProjectiveWalk w;
    w.u = m[0][0] * X + m[0][1] * Y + m[0][2];
    w.v = m[1][0] * X + m[1][1] * Y + m[1][2];
    w.w = m[2][0] * X + m[2][1] * Y + m[2][2];
    w.du = m[0][0];
    w.dv = m[1][0];
    w.dw = m[2][0];
    w.limitU = d.boundU;
    w.limitV = d.boundV;
    const SBitmapCore* source = d.samplerState.source;
    w.lastX = source ? std::max(source->width() - 1, 0) : 0;
    w.lastY = source ? std::max(source->height() - 1, 0) : 0;
    return w;
}

bool prepare(RColor& fill, RasterContext& raster) {
    ProjectiveFillData* d = projectiveOf(&fill);
    if (!d) return false;
    SBitmapCore* bitmap = d->bitmap;
    if (!bitmap) return false;
    const int32_t format = bitmap->format();
    if (format == kBitmapExternal
            ? !bitmap->frameSource()
            : !bitmap->surfaceBacked() && !bitmap->bits() && !bitmap->source().holder && !bitmap->cacheItem())
        return false;
    fill.paintRun = paintRun;
    fill.buildRow = fill.blend ? buildRowBlended : buildRow;
    fill.pixelAt = pixelAt;
    bitmap->lockBits(0);
    d->locked = bitmap;
    d->handle = bitmap->takeHandle();
    BitmapSampler& st = d->samplerState;
    st = BitmapSampler{};
    st.du = st.dv = st.dx = st.dy = 0;
    st.fill = &fill;
    st.source = bitmap;
    st.raster = &raster;
    BitmapFill::buildColorTransformTable(raster, d->colorTransform, &d->ctTable, fill.blend != 0);
    d->state = 0;
    if (raster.contentVersion >= contentversion::kBitmapFillMatrices)
        d->state = uint8_t(2 | (raster.highQuality ? 4 : 0));
    const bool smooth =
        format != kBitmapExternal && (raster.bitmapFlags & 1) && !(d->style & BitmapFillData::kHardEdges);
    if (smooth) d->state |= 1;
    d->sampler = samplerFor(format, smooth);
    // The limits come from the creators: held to the bitmap, so that no
    // sample or neighbour leaves it.
    d->repeat = d->limitU >= 0 && d->limitU <= 32766 && d->limitV >= 0 && d->limitV <= 32766;
    const int32_t lastX = std::max(bitmap->width() - 1, 0), lastY = std::max(bitmap->height() - 1, 0);
    if (d->repeat) {
        d->boundU = std::min(d->limitU, lastX);
        d->boundV = std::min(d->limitV, lastY);
    } else {
        d->boundU = int32_t(std::clamp<int64_t>(d->limitU, 0, int64_t(lastX) << 16));
        d->boundV = int32_t(std::clamp<int64_t>(d->limitV, 0, int64_t(lastY) << 16));
    }
    return true;
}

void release(RColor& fill) {
    ProjectiveFillData* d = projectiveOf(&fill);
    if (!d) return;
    if (d->locked) d->locked->unlockBits();
    d->locked = nullptr;
    if (d->handle) SBitmapHandle::release(d->handle, true);
    d->handle = nullptr;
    delete d->ctTable;
    d->ctTable = nullptr;
    d->samplerState.source = nullptr;
}

void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    ProjectiveFillData* d = projectiveOf(fill);
    if (!d) return;
    for (int32_t a = x0; a < x1; a += kMaxRun)
        buildInto(fill, *d, a, std::min(kMaxRun, x1 - a), row + (a - x0));
}

void buildRowBlended(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    ProjectiveFillData* d = projectiveOf(fill);
    if (!d) return;
    alignas(16) WidePixel buffer[kMaxRun];
    for (int32_t a = x0; a < x1; a += kMaxRun) {
        const int32_t n = std::min(kMaxRun, x1 - a);
        buildInto(fill, *d, a, n, buffer);
        WidePixel* out = row + (a - x0);
        blendFillRun(fill, buffer, out, n);
    }
}

void paintRun(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque) {
    ProjectiveFillData* d = projectiveOf(fill);
    RasterContext* context = fill->raster;
    if (!d || !context || !context->storeRow || !context->target.row) return;
    alignas(16) WidePixel buffer[kMaxRun];
    for (int32_t a = x0; a < x1; a += kMaxRun) {
        const int32_t end = std::min(x1, a + kMaxRun);
        buildInto(fill, *d, a, end - a, buffer);
        context->storeRow(context->target, a, end, buffer, forceOpaque);
    }
}

void pixelAt(RColor* fill, int32_t x) {
    ProjectiveFillData* d = projectiveOf(fill);
    if (!d) return;
    WidePixel out[1];
    buildInto(fill, *d, x, 1, out);
    fill->color = out[0];
}

void registerKind() {
    RColor::registerKind(RColor::kProjective, &kProjectiveOps);
}

} // namespace ProjectiveFill

void RColor::setProjective(const ColorTransform* transform, SBitmapCore* bitmap, uint8_t style) {
    ProjectiveFill::registerKind();
    setType(kProjective);
    auto* d = static_cast<ProjectiveFillData*>(data);
    if (!d) return;
    d->bitmap = bitmap;
    d->style = style;
    d->colorTransform = transform ? *transform : ColorTransform{};
    const ColorTransform& ct = d->colorTransform;
    const bool lowersAlpha = ct.flags && (ct.aMul < 256 || ct.aAdd < 0);
    blend = (bitmap && (bitmap->hasAlpha() || bitmap->format() < kBitmap1555)) || lowersAlpha ? 1 : 0;
}

void projectiveWalkArgb(ProjectiveWalk& walk, const uint8_t* data, int32_t rowBytes, int32_t count,
                        WidePixel* out, bool smooth, bool repeat) {
    for (int32_t i = 0; i < count; ++i) {
        const ProjectiveFill::WalkPoint p = ProjectiveFill::nextPoint(walk, repeat);
        if (!smooth) {
            const int32_t x = std::min(int32_t((p.pu + 0x7FFF) >> 16), walk.lastX);
            const int32_t y = std::min(int32_t((p.pv + 0x7FFF) >> 16), walk.lastY);
            out[i] = WidePixel::fromArgb(
                ProjectiveFill::word32(ProjectiveFill::projectiveRow(data, rowBytes, y), x));
            continue;
        }
        const int32_t x = std::min(int32_t(p.pu >> 16), walk.lastX),
                      y = std::min(int32_t(p.pv >> 16), walk.lastY);
        const int32_t x1 = std::min(x + 1, walk.lastX), y1 = std::min(y + 1, walk.lastY);
        const uint8_t* r0 = ProjectiveFill::projectiveRow(data, rowBytes, y);
        const uint8_t* r1 = ProjectiveFill::projectiveRow(data, rowBytes, y1);
        const uint32_t p00 = ProjectiveFill::word32(r0, x), p10 = ProjectiveFill::word32(r0, x1);
        const uint32_t p01 = ProjectiveFill::word32(r1, x), p11 = ProjectiveFill::word32(r1, x1);
        const uint32_t fx = p.pu & 0xFFFF, fy = p.pv & 0xFFFF;
        uint16_t lanes[4];
        for (int k = 0; k < 4; ++k) {
            const int shift = 8 * k;
            auto byte = [shift](uint32_t w) { return int32_t((w >> shift) & 0xFF); };
            const int32_t left = ProjectiveFill::interpolate(byte(p00), byte(p01), fy);
            const int32_t right = ProjectiveFill::interpolate(byte(p10), byte(p11), fy);
            lanes[k] = uint16_t(std::clamp(ProjectiveFill::interpolate(left, right, fx), 0, 255));
        }
        out[i] = {lanes[0], lanes[1], lanes[2], lanes[3]};
    }
}

void projectiveWalk555(ProjectiveWalk& walk, const uint8_t* data, int32_t rowBytes, int32_t count,
                       WidePixel* out, bool repeat) {
    for (int32_t i = 0; i < count; ++i) {
        const ProjectiveFill::WalkPoint p = ProjectiveFill::nextPoint(walk, repeat);
        const int32_t x = std::min(int32_t((p.pu + 0x7FFF) >> 16), walk.lastX);
        const int32_t y = std::min(int32_t((p.pv + 0x7FFF) >> 16), walk.lastY);
        uint16_t c;
        std::memcpy(&c, ProjectiveFill::projectiveRow(data, rowBytes, y) + size_t(x) * 2, 2);
        out[i] = widen555Replicated(c);
    }
}

} // namespace player
