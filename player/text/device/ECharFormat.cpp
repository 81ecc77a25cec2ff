#include "player/text/device/ECharFormat.h"

#include <algorithm>
#include <cstring>

#include "bytes/AsciiCase.h"
#include "player/text/device/EDevice.h"

namespace player::richtext {

void EFont::setBaseName(const std::string& name, int32_t version) {
    legacyName_.clear();
    name_.clear();
    std::string& stored = version <= kLastLegacyNameVersion ? legacyName_ : name_;
    stored.assign(name, 0, std::min(name.size(), kMaxNameBytes));
}

ECharFormat::ECharFormat() : font_(new PlatformEFont(this)) {}

ECharFormat::ECharFormat(const ECharFormat& other) : font_(new PlatformEFont(this)) {
    assign(other);
}

ECharFormat::~ECharFormat() {
    font_->release();
}

void ECharFormat::copyTarget(const char* text, size_t length) {
    std::memset(target_, 0, sizeof(target_));
    std::memcpy(target_, text, std::min(length, kTargetSize));
    target_[kTargetSize - 1] = 0;
}

void ECharFormat::assign(const ECharFormat& other) {
    if (&other == this) return;
    font_->copyFrom(*other.font_);
    copyTarget(other.target_, std::strlen(other.target_));
    url = other.url;
    imageMarkup = other.imageMarkup;
    flags = other.flags;
    color = other.color;
    size = other.size;
    letterSpacing = other.letterSpacing;
    ascent = other.ascent;
    descent = other.descent;
    midHeight = other.midHeight;
}

void ECharFormat::invalidateMetrics() {
    ascent = descent = midHeight = -1;
    flags &= ~kMetricsCached;
}

void ECharFormat::setUrl(const std::string& text, bool unlimited) {
    url = unlimited ? text : text.substr(0, std::min(text.size(), kLegacyUrlBytes));
    invalidateMetrics();
}

void ECharFormat::setTarget(const std::string& text) {
    copyTarget(text.data(), text.size());
    invalidateMetrics();
}

void ECharFormat::setFontName(const std::string& name, int32_t version) {
    font_->setName(name, version);
    invalidateMetrics();
}

void ECharFormat::setup(const std::string& name, int32_t fontSize, uint32_t styleFlags, SRGB textColor,
                        int32_t version) {
    font_->setName(name, version);
    flags = styleFlags;
    color = textColor;
    size = fontSize;
    std::memset(target_, 0, sizeof(target_));
    url.clear();
    imageMarkup.clear();
    ascent = descent = midHeight = -1;
}

bool ECharFormat::sameAppearance(const ECharFormat& other) const {
    return font_->equals(*other.font_) && size == other.size &&
           (flags & ~kMetricsCached) == (other.flags & ~kMetricsCached) && color == other.color &&
           letterSpacing == other.letterSpacing;
}

bool ECharFormat::equals(const ECharFormat& other) const {
    return sameAppearance(other) && bytes::asciiEqualIgnoringCase(target_, other.target_) &&
           url == other.url && imageMarkup == other.imageMarkup;
}

void ECharFormat::ensureMetrics(EDevice& device, int32_t version) {
    if (flags & kMetricsCached) return;
    device.resetFontCache();
    device.selectFormat(*this, version);
    int32_t a = 0, d = 0, m = 0;
    device.fontMetrics(a, d, m);
    ascent = a;
    descent = d;
    midHeight = m;
    flags |= kMetricsCached;
}

} // namespace player::richtext
