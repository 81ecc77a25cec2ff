#include "player/render/gl/planes/StagePlane.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

int32_t truncated(float v) {
    return int32_t(std::trunc(v));
}

// 1 below 1, 1/8 above 8, else the reciprocal.
float zoomFactor(float zoom) {
    if (!(zoom >= 1)) return 1;
    if (zoom > 8) return 1.0f / 8;
    return 1.0f / zoom;
}

float clampPan(float pan) {
    return pan < -1 ? -1 : pan > 1 ? 1 : pan;
}

} // namespace

void StagePlane::setColourInfo(const PlaneColourConversion* conversion, float frameRange, int32_t code) {
    colourConversion = conversion ? *conversion : PlaneColourConversion();
    range = frameRange;
    const int32_t space = code >= 16 ? code - 16 : code;
    colourSpace_ = int8_t(space >= 0 && space <= 3 ? space : -1);
}

bool StagePlane::colourSpaceAt(int32_t index, int32_t& code) {
    if (index < 0 || index > 7) return false;
    code = index / 2 + (index % 2 ? 16 : 0);
    return true;
}

void StagePlane::moveTo(SRECT& rect, int32_t x, int32_t y) {
    if (rect.xmin == kEmptySide) return;
    rect.xmax = x + (rect.xmax - rect.xmin);
    rect.ymax = y + (rect.ymax - rect.ymin);
    rect.xmin = x;
    rect.ymin = y;
}

bool StagePlane::letterbox(const SRECT& rect, SRECT& out) const {
    if (!owner_) return false;
    const SRECT stage = owner_->stageRect();
    if (stage.isEmpty() || !owner_->isFullScreen()) return false;
    const double w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
    const double sw = stage.xmax - stage.xmin, sh = stage.ymax - stage.ymin;
    // A stage of no size fits nowhere.
    if (sw <= 0 || sh <= 0) return false;
    out = SRECT{0, 0, 0, 0};
    if (w / sw < h / sh) {
        out.xmax = int32_t(w);
        const int32_t fitted = int32_t(std::rint(w / sw * sh));
        out.ymin = (int32_t(h) - fitted) / 2;
        out.ymax = out.ymin + fitted;
    } else {
        const int32_t fitted = int32_t(std::rint(sw * h / sh));
        out.ymax = int32_t(h);
        out.xmin = (int32_t(w) - fitted) / 2;
        out.xmax = out.xmin + fitted;
    }
    return true;
}

int32_t StagePlane::compute(bool mapViewport, SRECT& dest, SRECT& source) {
    dest = viewport;
    source = SRECT{0, 0, 0, 0};
    if (layerIndex == -1 || !owner_) return 0;
    const uint32_t f = flags();
    int32_t ox = 0, oy = 0;
    owner_->drawingRect(viewRect, ox, oy);
    const bool fullScreen = owner_->isFullScreen();
    if (!(f & kKeepWindowPosition)) {
        if (fullScreen) {
            ox -= viewRect.xmin;
            oy -= viewRect.ymin;
            moveTo(viewRect, 0, 0);
        } else {
            viewRect = owner_->plainRect();
            ox = oy = 0;
        }
    }
    const SRECT stage = owner_->stageRect();
    SRECT fitted;
    if (!stage.isEmpty() && fullScreen && !owner_->drawsOnGpu() && letterbox(viewRect, fitted)) {
        const int64_t sw = stage.xmax - stage.xmin, sh = stage.ymax - stage.ymin;
        const int64_t lw = fitted.xmax - fitted.xmin, lh = fitted.ymax - fitted.ymin;
        const SRECT asked = dest;
        dest.xmin = int32_t(fitted.xmin + asked.xmin * lw / sw);
        dest.ymin = int32_t(fitted.ymin + asked.ymin * lh / sh);
        if (mapViewport) {
            dest.xmax = int32_t(fitted.xmin + asked.xmax * lw / sw);
            dest.ymax = int32_t(fitted.ymin + asked.ymax * lh / sh);
        } else {
            dest.xmax = int32_t(dest.xmin + sw);
            dest.ymax = int32_t(dest.ymin + sh);
        }
    }

    const float x0 = float(aperture[0]), x1 = float(width - aperture[2]);
    const float y0 = float(aperture[1]), y1 = float(height - aperture[3]);
    const float zx = zoomFactor(zoomX), zy = zoomFactor(zoomY);
    const float px = clampPan(panX), py = clampPan(panY);
    const float cx = (x0 + x1) / 2, hw = (x1 - x0) / 2, cy = (y0 + y1) / 2, hh = (y1 - y0) / 2;
    source.xmin = truncated(cx + (x0 - cx) * zx + hw * (1 - zx) * px);
    source.xmax = truncated(cx + (x1 - cx) * zx + hw * (1 - zx) * px);
    source.ymin = truncated(cy + (y0 - cy) * zy + hh * (1 - zy) * py);
    source.ymax = truncated(cy + (y1 - cy) * zy + hh * (1 - zy) * py);

    if (!(source.xmin < source.xmax && source.ymin < source.ymax && dest.xmax > viewRect.xmin &&
          dest.ymax > 0 && dest.xmin <= viewRect.xmax && dest.ymin <= viewRect.ymax))
        return 0;

    if (f & kClipToWindow) {
        // Proportions of the unclipped rectangles; a destination of no size
        // shows nothing.
        const int64_t dw = int64_t(dest.xmax) - dest.xmin, dh = int64_t(dest.ymax) - dest.ymin;
        if (dw <= 0 || dh <= 0) return 0;
        const int64_t sw = int64_t(source.xmax) - source.xmin, sh = int64_t(source.ymax) - source.ymin;
        const SRECT d = dest;
        if (d.xmin < viewRect.xmin) {
            source.xmin += int32_t((int64_t(viewRect.xmin) - d.xmin) * sw / dw);
            dest.xmin = 0;
        }
        if (d.ymin < viewRect.ymin) {
            source.ymin += int32_t((int64_t(viewRect.ymin) - d.ymin) * sh / dh);
            dest.ymin = 0;
        }
        if (d.xmax >= viewRect.xmax) {
            source.xmax += int32_t((int64_t(viewRect.xmax) - d.xmax) * sw / dw);
            dest.xmax = viewRect.xmax;
        }
        if (d.ymax >= viewRect.ymax) {
            source.ymax += int32_t((int64_t(viewRect.ymax) - d.ymax) * sh / dh);
            dest.ymax = viewRect.ymax;
        }
    }
    if (f & kFlipVertically) {
        const int32_t top = dest.ymin;
        dest.ymin = viewRect.ymax - dest.ymax;
        dest.ymax = viewRect.ymax - top;
    }
    if (!dest.isEmpty()) {
        dest.xmin += ox;
        dest.xmax += ox;
        dest.ymin += oy;
        dest.ymax += oy;
    }
    return 1;
}

int32_t StagePlane::update(bool force, bool mapViewport) {
    SRECT dest, source;
    const int32_t result = compute(mapViewport, dest, source);
    if (!force && dest == lastDest && source == lastSource && uint8_t(result) == lastResult &&
        layerIndex == appliedLayerIndex)
        return result;
    lastDest = dest;
    lastSource = source;
    lastResult = uint8_t(result);
    appliedLayerIndex = layerIndex;
    ++notifications;
    notify();
    return result;
}

uintptr_t BufferedStagePlane::acquireBuffer(int32_t w, int32_t h) {
    int32_t slot = -1;
    const int32_t count = std::clamp(bufferCount, 1, kMaxBuffers);
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t at = (current + i) % count;
        const int32_t s = at < 0 ? at + count : at;
        if (!inUse[s]) {
            slot = s;
            break;
        }
    }
    if (slot < 0) {
        if (bufferCount >= kMaxBuffers) return 0;
        slot = bufferCount++;
    }
    handles[slot] = fill(slot, w, h);
    inUse[slot] = 1;
    return handles[slot];
}

uintptr_t BufferedStagePlane::bufferAt(int32_t index) const {
    if (index == -1) index = bufferCount > 0 ? (current + 1) % bufferCount : 0;
    if (index < 0 || index >= bufferCount || index >= kMaxBuffers) return 0;
    return handles[index];
}

void BufferedStagePlane::releaseIdleBuffers() {
    for (int32_t i = 0; i < kMaxBuffers; ++i) {
        if (inUse[i] || !handles[i]) continue;
        destroyBuffer(i, handles[i]);
        handles[i] = 0;
    }
}

void BufferedStagePlane::resizeBuffers(int32_t w, int32_t h) {
    for (int32_t i = 0; i < bufferCount && i < kMaxBuffers; ++i) handles[i] = fill(i, w, h);
    current = -1;
    width = w;
    height = h;
}

} // namespace player
