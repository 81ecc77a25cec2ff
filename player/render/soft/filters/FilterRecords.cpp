#include "player/render/soft/filters/FilterRecords.h"

#include <algorithm>
#include <cstring>

#include "player/geometry/TagReader.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/filters/ConvolutionFilterCore.h"
#include "player/render/soft/filters/DisplacementMapFilterCore.h"
#include "player/render/soft/filters/ShadowFilterCore.h"

namespace player {

namespace {

// Reads that never pass the tag end: a field that does not fit sets the
// reader's overflow and reads 0.
class FilterTagBody {
public:
    explicit FilterTagBody(TagReader& reader) : r_(reader) {
        // Byte alignment: whole unread bytes go back, a partial one is left.
        r_.syncBits();
        r_.resetBits();
    }
    uint8_t u8() { return fits(1) ? r_.readU8() : 0; }
    uint16_t u16() { return fits(2) ? r_.readU16() : 0; }
    uint32_t u32() { return fits(4) ? r_.readU32() : 0; }
    double fixedUnsigned() { return double(u32()) / 65536.0; }
    double fixedSigned() { return double(int32_t(u32())) / 65536.0; }
    float real() {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // Red, green, blue, alpha bytes as an ARGB word.
    uint32_t rgba() {
        const uint32_t v = u32();
        return (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF) | (v & 0xFF000000u);
    }
    // Whether a field of this record did not fit.
    bool failed() const { return short_; }

private:
    bool fits(int32_t n) {
        if (!r_.pastTagEnd() && r_.bytesLeftInTag() >= n) return true;
        r_.setOverflow();
        short_ = true;
        return false;
    }
    TagReader& r_;
    bool short_ = false;
};

// The fields of the shadow family's records, each kind listing its own in
// their stored order.
enum ShadowField : uint8_t {
    kFieldColor,       // red, green, blue, alpha
    kFieldShadowColor, // the bevel's second colour
    kFieldGradient,    // a stop count, the colours, the ratios
    kFieldBlurX,       // 16.16 unsigned
    kFieldBlurY,
    kFieldAngle, // 16.16 signed, radians
    kFieldDistance,
    kFieldStrength, // 8.8
    // inner, knockout, compositeSource, then 5 quality bits (or onTop and
    // 4 quality bits), most significant first.
    kFieldFlags,
    kFieldFlagsOnTop,
};

constexpr ShadowField kDropShadowFields[] = {kFieldColor,    kFieldBlurX,    kFieldBlurY, kFieldAngle,
                                             kFieldDistance, kFieldStrength, kFieldFlags};
constexpr ShadowField kGlowFields[] = {kFieldColor, kFieldBlurX, kFieldBlurY, kFieldStrength, kFieldFlags};
constexpr ShadowField kBevelFields[] = {kFieldColor, kFieldShadowColor, kFieldBlurX,    kFieldBlurY,
                                        kFieldAngle, kFieldDistance,    kFieldStrength, kFieldFlagsOnTop};
constexpr ShadowField kGradientFields[] = {kFieldGradient, kFieldBlurX,    kFieldBlurY,     kFieldAngle,
                                           kFieldDistance, kFieldStrength, kFieldFlagsOnTop};

void gradientField(GradientFilterCore& f, FilterTagBody& in) {
    const int32_t n = in.u8();
    GradientRecord& g = f.gradient;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t c = in.rgba();
        if (k < GradientRecord::kMaxStops) g.colors[k] = c;
    }
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t ratio = in.u8();
        if (k < GradientRecord::kMaxStops) g.ratios[k] = ratio;
    }
    g.count = uint8_t(std::min(n, int32_t(GradientRecord::kMaxStops)));
    f.rebuildRamp();
}

void shadowField(ShadowFilterCore& f, ShadowField field, FilterTagBody& in) {
    switch (field) {
    case kFieldColor:
        f.color = in.rgba();
        break;
    case kFieldShadowColor:
        f.color2 = in.rgba();
        break;
    case kFieldGradient: // listed by the gradient kinds alone
        gradientField(static_cast<GradientFilterCore&>(f), in);
        break;
    case kFieldBlurX:
        f.blurX = in.fixedUnsigned();
        break;
    case kFieldBlurY:
        f.blurY = in.fixedUnsigned();
        break;
    case kFieldAngle:
        f.angle = in.fixedSigned();
        break;
    case kFieldDistance:
        f.distance = in.fixedSigned();
        break;
    case kFieldStrength:
        f.strength = in.u16();
        break;
    case kFieldFlags:
    case kFieldFlagsOnTop: {
        const uint8_t bits = in.u8();
        f.inner = (bits >> 7) & 1;
        f.knockout = (bits >> 6) & 1;
        f.compositeSource = (bits >> 5) & 1;
        if (field == kFieldFlagsOnTop) {
            f.onTop = (bits >> 4) & 1;
            f.quality = bits & 0x0F;
        } else {
            f.onTop = 0;
            f.quality = bits & 0x1F;
        }
        break;
    }
    }
}

template <size_t N>
void shadowTag(ShadowFilterCore& f, const ShadowField (&fields)[N], FilterTagBody& in) {
    for (ShadowField field : fields) shadowField(f, field, in);
}

void convolutionTag(ConvolutionFilterCore& f, FilterTagBody& in) {
    const int32_t x = in.u8(), y = in.u8();
    f.divisor = in.real();
    f.bias = in.real();
    // At most 255 × 255 elements; a matrix cut by the tag end keeps zeros.
    const int64_t elements = int64_t(x) * int64_t(y);
    f.setMatrixSize(x, y);
    if (f.matrix) std::fill(f.matrix, f.matrix + f.count, 0.0f);
    for (int64_t k = 0; k < elements && !in.failed(); ++k) f.matrix[k] = in.real();
    f.color = in.rgba();
    const uint8_t flags = in.u8();
    f.preserveAlpha = flags & 1;
    f.clamp = (flags >> 1) & 1;
}

} // namespace

void initFromTag(BitmapFilterCore& record, TagReader& reader) {
    FilterTagBody in(reader);
    switch (record.filterType()) {
    case kFilterDropShadow: {
        auto& f = static_cast<ShadowFilterCore&>(record);
        f.bevel = 0;
        shadowTag(f, kDropShadowFields, in);
        break;
    }
    case kFilterBlur: {
        auto& f = static_cast<BlurFilterCore&>(record);
        f.blurX = in.fixedUnsigned();
        f.blurY = in.fixedUnsigned();
        f.quality = in.u8() >> 3;
        break;
    }
    case kFilterGlow: {
        auto& f = static_cast<ShadowFilterCore&>(record);
        f.bevel = 0;
        f.angle = f.distance = 0;
        shadowTag(f, kGlowFields, in);
        break;
    }
    case kFilterBevel: {
        auto& f = static_cast<ShadowFilterCore&>(record);
        f.bevel = 1;
        shadowTag(f, kBevelFields, in);
        break;
    }
    case kFilterGradientGlow:
    case kFilterGradientBevel:
        shadowTag(static_cast<GradientFilterCore&>(record), kGradientFields, in);
        break;
    case kFilterConvolution:
        convolutionTag(static_cast<ConvolutionFilterCore&>(record), in);
        break;
    case kFilterColorMatrix: {
        auto& f = static_cast<ColorMatrixFilterCore&>(record);
        for (float& v : f.m) v = in.real();
        f.prepare();
        break;
    }
    default:
        break;
    }
}

BitmapFilterCore* filterRecordFromTag(int32_t typeId, TagReader& reader) {
    BitmapFilterCore* record = nullptr;
    switch (typeId) {
    case kFilterDropShadow:
        record = new DropShadowFilterCore();
        break;
    case kFilterBlur:
        record = new BlurFilterCore();
        break;
    case kFilterGlow:
        record = new GlowFilterCore();
        break;
    case kFilterBevel:
        record = new BevelFilterCore();
        break;
    case kFilterGradientGlow:
        record = new GradientFilterCore(false);
        break;
    case kFilterConvolution:
        record = new ConvolutionFilterCore();
        break;
    case kFilterColorMatrix:
        record = new ColorMatrixFilterCore();
        break;
    case kFilterGradientBevel:
        record = new GradientFilterCore(true);
        break;
    default:
        return nullptr;
    }
    initFromTag(*record, reader);
    return record;
}

} // namespace player
