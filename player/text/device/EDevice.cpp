#include "player/text/device/EDevice.h"

namespace player::richtext {

EDevice::EDevice() {
    clipRect.xmin = clipRect.ymin = kUnboundedMin;
    clipRect.xmax = clipRect.ymax = kUnboundedMax;
}

int32_t EDevice::divide(int32_t a, int32_t b) const {
    if (b == 0) return 0;
    if (b == -1) return int32_t(-int64_t(a));
    return a / b;
}

void EDevice::setCharFormat(const ECharFormat& format, int32_t version) {
    (void)version;
    current_.assign(format);
    formatSelected = true;
}

void EDevice::beginDraw(DeviceClipScope* target) {
    if (target) {
        surface = target->surface;
        clipRect = target->clip;
    }
    if (nesting++ > 0) return;
    kind = owner && (owner->fieldFlags() & TextDeviceOwner::kEmbeddedFonts) ? kEmbeddedFonts : kDeviceFonts;
    if (kind == kDeviceFonts) beginDevice(target);
}

bool EDevice::leaveNesting() {
    if (nesting == 0) return false;
    return --nesting == 0;
}

void EDevice::resetTarget() {
    surface = nullptr;
    formatSelected = false;
    kind = kNone;
}

void EDevice::endDraw() {
    if (!leaveNesting() || kind != kDeviceFonts) return;
    finishDevicePass();
    resetTarget();
}

void EDevice::fontMetrics(int32_t& ascent, int32_t& descent, int32_t& mid) {
    switch (kind) {
    case kDeviceFonts:
        deviceMetrics(ascent, descent, mid);
        break;
    case kEmbeddedFonts:
        ascent = descent = mid = 0;
        break;
    default:
        break;
    }
}

} // namespace player::richtext
