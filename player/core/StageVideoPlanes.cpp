#include "player/core/StageVideoPlanes.h"

#include <cmath>

#include "player/core/ViewDisplayContext.h"
#include "player/display/DisplayHost.h"
#include "player/media/VideoCodecHost.h"

namespace player {

namespace {

const char* const kColorSpaceNames[] = {"BT.601",
                                        "BT.709",
                                        "SMP240M",
                                        "USFCC",
                                        "Custom",
                                        "Unknown",
                                        "RGB",
                                        "Unknown",
                                        "Unknown",
                                        "Unknown",
                                        "Unknown",
                                        "Unknown",
                                        "Unknown",
                                        "Unknown",
                                        "Unknown",
                                        "Unknown",
                                        "BT.601 full range",
                                        "BT.709 full range",
                                        "SMP240M full range",
                                        "USFCC full range",
                                        "Custom full range",
                                        nullptr};

bool finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

int32_t roundSide(double v) {
    return int32_t(std::lround(v));
}

} // namespace

const char* stageVideoColorSpaceName(int32_t index) {
    if (index < 0 || index > 21) return "Unknown";
    return kColorSpaceNames[index];
}

const char* stageVideoStatusName(int32_t status) {
    return status == 1 ? "software" : status == 2 ? "accelerated" : "unavailable";
}

PlaneColourState PlaneColourState::of(int32_t matrixType, bool fullRange) {
    PlaneColourState state;
    state.matrixType = matrixType;
    state.fullRange = fullRange;
    state.blackLevel = fullRange ? 0.0f : 16.0f;
    state.colourSpace = ViewDisplayContext::videoColorSpaceCode(matrixType, fullRange);
    return state;
}

StageVideoPlane::~StageVideoPlane() {
    if (StagePlaneClient* client = client_) {
        client_ = nullptr;
        client->planeReleased();
    }
    if (surfaceTexture_) surfaceTexture_->dropRef();
}

void StageVideoPlane::setSurface(VideoTexture* texture, const PlaneColourState& colour,
                                 bool platformDecoded) {
    if (texture == surfaceTexture_ && colour == surfaceColour_ && platformDecoded == surfacePlatformDecoded_)
        return;
    if (texture) texture->addRef();
    if (surfaceTexture_) surfaceTexture_->dropRef();
    surfaceTexture_ = texture;
    surfaceColour_ = colour;
    surfacePlatformDecoded_ = platformDecoded;
    ++surfaceGeneration_;
}

int32_t StageVideoPlane::setViewport(double x, double y, double width, double height, bool& changed) {
    changed = false;
    if (!finite(x, y) || !finite(width, height)) return kInvalidValue;
    if (x < -8192 || x > 8191 || y < -8192 || y > 8191 || (x + width) - x > 8191 || (y + height) - y > 8191)
        return kOutOfRange;
    if (x == kEmptySide || y == kEmptySide || x + width == kEmptySide || y + height == kEmptySide ||
        width < 0 || height < 0)
        return kInvalidValue;
    const double next[4] = {x, y, x + width, y + height};
    for (int i = 0; i < 4; ++i)
        if (next[i] != viewport_[i]) changed = true;
    if (changed)
        for (int i = 0; i < 4; ++i) viewport_[i] = next[i];
    return 0;
}

int32_t StageVideoPlane::setPan(double x, double y, bool& changed) {
    changed = false;
    if (!finite(x, y)) return kInvalidValue;
    if (x > 1 || x < -1 || y > 1 || y < -1) return kOutOfRange;
    changed = x != pan_[0] || y != pan_[1];
    pan_[0] = x;
    pan_[1] = y;
    return 0;
}

int32_t StageVideoPlane::setZoom(double x, double y, bool& changed) {
    changed = false;
    if (!finite(x, y)) return kInvalidValue;
    if (x < 1 || x > 16 || y < 1 || y > 16) return kOutOfRange;
    changed = x != zoom_[0] || y != zoom_[1];
    zoom_[0] = x;
    zoom_[1] = y;
    return 0;
}

bool StageVideoPlane::setDepth(int32_t depth) {
    if (depth == depth_) return false;
    depth_ = depth;
    return true;
}

bool StageVideoPlane::setShown(bool on) {
    const uint8_t next = on ? 1 : 0;
    if (next == shown_) return false;
    shown_ = next;
    return true;
}

void StageVideoPlane::viewportRect(double (&xywh)[4]) const {
    xywh[0] = viewport_[0];
    xywh[1] = viewport_[1];
    xywh[2] = viewport_[2] - viewport_[0];
    xywh[3] = viewport_[3] - viewport_[1];
}

SRECT StageVideoPlane::roundedViewport() const {
    return SRECT{roundSide(viewport_[0]), roundSide(viewport_[2]), roundSide(viewport_[1]),
                 roundSide(viewport_[3])};
}

SRECT StageVideoPlane::mapPlaneRect(const MATRIX& viewMatrix) const {
    const double width = viewport_[2] - viewport_[0], height = viewport_[3] - viewport_[1];
    if (!(width > 0 && height > 0 && shown_)) return SRECT{0, 0, 0, 0};
    for (double side : viewport_)
        if (side == kEmptySide) return SRECT::empty();
    // The view matrix maps stage twips to view twips: stage pixels (× 20)
    // through it, and the result back to pixels (/ 20), leave the scale part
    // as it is and the translation over 20.
    const double a = viewMatrix.getA(), b = viewMatrix.getB(), c = viewMatrix.getC(), d = viewMatrix.getD();
    const double tx = viewMatrix.tx / 20.0, ty = viewMatrix.ty / 20.0;
    const double corners[4][2] = {{viewport_[0], viewport_[1]},
                                  {viewport_[2], viewport_[1]},
                                  {viewport_[2], viewport_[3]},
                                  {viewport_[0], viewport_[3]}};
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        const double mx = tx + c * y + a * x, my = ty + b * x + d * y;
        if (i == 0 || mx < xmin) xmin = mx;
        if (i == 0 || mx > xmax) xmax = mx;
        if (i == 0 || my < ymin) ymin = my;
        if (i == 0 || my > ymax) ymax = my;
    }
    return SRECT{roundSide(xmin), roundSide(xmax), roundSide(ymin), roundSide(ymax)};
}

void StageVideoPlane::updateSourceRect(const SRECT* clip, VideoSlot* renderer, int32_t planeMode) {
    const SRECT& p = planeRect_;
    SRECT c = p;
    if (clip) SRECT::intersectionOf(c, p, *clip);
    if (!renderer || !renderer->hasOutput()) return;
    const int32_t w = renderer->frameWidth(), h = renderer->frameHeight();
    double sx = 1, sy = 1;
    // A clip that leaves nothing of the plane keeps the plane's own scale
    // rather than dividing by an empty width.
    if (planeMode != 1 && !c.isEmpty() && c.xmax > c.xmin && c.ymax > c.ymin) {
        sx = double(int64_t(p.xmax) - p.xmin) / double(int64_t(c.xmax) - c.xmin);
        sy = double(int64_t(p.ymax) - p.ymin) / double(int64_t(c.ymax) - c.ymin);
    }
    const SRECT shown = sourceFor(w, h, sx, sy);
    const int32_t source[4] = {shown.xmin, shown.xmax, shown.ymin, shown.ymax};
    if (planeMode == 1) {
        bool differs = !(p == lastDestination_);
        for (int i = 0; i < 4; ++i)
            if (source[i] != lastSource_[i]) differs = true;
        if (differs) {
            renderer->setOutputRects(p, SRECT{source[0], source[1], source[2], source[3]});
            lastDestination_ = p;
        }
    }
    for (int i = 0; i < 4; ++i) lastSource_[i] = source[i];
}

SRECT StageVideoPlane::sourceFor(int32_t w, int32_t h, double scaleX, double scaleY) const {
    const int32_t visibleW = int32_t(std::trunc(std::trunc(scaleX * w) / zoom_[0]));
    const int32_t visibleH = int32_t(std::trunc(std::trunc(scaleY * h) / zoom_[1]));
    const int32_t halfW = (w - visibleW) / 2, halfH = (h - visibleH) / 2;
    const int32_t left = int32_t(std::trunc(pan_[0] * halfW)) + halfW;
    const int32_t top = int32_t(std::trunc(pan_[1] * halfH)) + halfH;
    return SRECT{left, left + visibleW, top, top + visibleH};
}

void StageVideoPlane::layoutPlatformOutput(bool force) {
    if (!platformOutput_) return;
    const SRECT source =
        sourceFor(platformOutput_->platformVideoWidth(), platformOutput_->platformVideoHeight());
    const SRECT destination = shown() ? planeRect_ : SRECT{0, 0, 0, 0};
    if (!force && platformLaidOut_ && source == platformSource_ && destination == platformDestination_)
        return;
    platformLaidOut_ = true;
    platformSource_ = source;
    platformDestination_ = destination;
    platformOutput_->layout(source, destination);
}

std::vector<std::string> StageVideoPlane::colorSpaceNames(const std::vector<int32_t>& indices) {
    std::vector<std::string> names;
    for (int32_t index : indices)
        if (index != 21) names.emplace_back(stageVideoColorSpaceName(index));
    return names;
}

} // namespace player
