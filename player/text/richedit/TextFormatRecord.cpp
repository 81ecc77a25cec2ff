#include "player/text/richedit/TextFormatRecord.h"

#include <algorithm>
#include <cmath>

#include "player/text/device/ECharFormat.h"
#include "player/text/device/EParaFormat.h"
#include "player/text/richedit/RichEdit.h"

namespace player::richtext {

namespace {

constexpr int32_t kTwipsPerPixel = 20;
// From this version an empty link or target is written as such.
constexpr int32_t kFirstEmptyLinkVersion = 7;
constexpr int32_t kFirstUnlimitedUrlVersion = 8;

int32_t twipsOf(int32_t pixels) {
    const int64_t twips = int64_t(pixels) * kTwipsPerPixel;
    return int32_t(std::clamp<int64_t>(twips, INT32_MIN, INT32_MAX));
}

// One property met again in a range: kept while it agrees, absent for the
// rest of the range once it does not.
template <typename T>
void mergeValue(TextFormatRecord& record, uint32_t bit, uint32_t& mixed, T& stored, const T& value) {
    if (mixed & bit) return;
    if (!record.has(bit)) {
        stored = value;
        record.mark(bit);
    } else if (!(stored == value)) {
        record.unmark(bit);
        mixed |= bit;
    }
}

} // namespace

std::u16string TextFormatRecord::cutFontName(const std::u16string& name) {
    size_t n = 0;
    while (n < name.size() && n < kMaxFontUnits) {
        const char16_t c = name[n];
        if (c < 0x20 || c == u'"' || c == u'<' || c == u'>' || c == u'\\' || c == 0x7F) break;
        ++n;
    }
    return name.substr(0, n);
}

int32_t TextFormatRecord::alignOfName(const std::u16string& name) {
    if (name == u"left") return EParaFormat::kLeft;
    if (name == u"right") return EParaFormat::kRight;
    if (name == u"center") return EParaFormat::kCenter;
    if (name == u"justify") return EParaFormat::kJustify;
    return -1;
}

const char* TextFormatRecord::nameOfAlign(int32_t align) {
    static constexpr const char* kNames[] = {"left", "right", "center", "justify"};
    return align >= 0 && align <= 3 ? kNames[align] : nullptr;
}

void TextFormatRecord::toCharFormat(ECharFormat& f, int32_t version, bool capSizes) const {
    if (has(kFont)) f.setFontName(font, version);
    if (has(kSize)) {
        int32_t twips = std::max(twipsOf(size), kTwipsPerPixel);
        if (capSizes && twips > kSizeCapFrom && twips != kLargestSize) twips = kLargestSize;
        f.size = -twips;
    }
    auto style = [&](uint32_t bit, uint8_t on, uint32_t flag) {
        if (!has(bit)) return;
        f.flags = on ? f.flags | flag : f.flags & ~flag;
    };
    style(kBold, bold, ECharFormat::kBold);
    style(kItalic, italic, ECharFormat::kItalic);
    style(kUnderline, underline, ECharFormat::kUnderline);
    style(kKerning, kerning, ECharFormat::kKerning);
    if (has(kLetterSpacing)) {
        const double twips = std::nearbyint(letterSpacing * kTwipsPerPixel);
        f.letterSpacing = std::isfinite(twips) ? int32_t(std::clamp(twips, -2147483648.0, 2147483647.0)) : 0;
    }
    if (has(kColor)) f.color = SRGB{0xFF000000u | (uint32_t(color) & 0xFFFFFF)};
    const bool writeEmpty = version >= kFirstEmptyLinkVersion;
    if (has(kUrl) && (writeEmpty || !url.empty())) f.setUrl(url, version >= kFirstUnlimitedUrlVersion);
    if (has(kTarget) && (writeEmpty || !target.empty())) f.setTarget(target);
    f.invalidateMetrics();
}

void TextFormatRecord::toParaFormat(EParaFormat& p) const {
    if (has(kAlign)) p.align = align;
    if (has(kLeftMargin)) p.leftMargin = twipsOf(leftMargin);
    if (has(kRightMargin)) p.rightMargin = twipsOf(rightMargin);
    if (has(kIndent)) p.indent = twipsOf(indent);
    if (has(kLeading)) p.leading = twipsOf(leading);
    if (has(kBlockIndent)) p.blockIndent = twipsOf(blockIndent);
    if (has(kTabStops)) p.setTabStops(tabStops.data(), int32_t(tabStops.size()));
    if (has(kBullet)) p.bullet = bullet != 0;
}

namespace {

int32_t pointsOf(int32_t height) {
    return height >= 0 ? height / 10 : int32_t(-int64_t(height) / kTwipsPerPixel);
}

} // namespace

void TextFormatRecord::fromCharFormat(const ECharFormat& f, int32_t version) {
    font = f.font().nameFor(version);
    url = f.url;
    target = f.target();
    bold = (f.flags & ECharFormat::kBold) != 0;
    italic = (f.flags & ECharFormat::kItalic) != 0;
    underline = (f.flags & ECharFormat::kUnderline) != 0;
    kerning = (f.flags & ECharFormat::kKerning) != 0;
    letterSpacing = double(f.letterSpacing) / kTwipsPerPixel;
    size = pointsOf(f.size);
    color = int32_t(f.color.argb & 0xFFFFFF);
    mark(kCharBits);
}

void TextFormatRecord::fromParaFormat(const EParaFormat& p) {
    align = p.align;
    leftMargin = p.leftMargin / kTwipsPerPixel;
    rightMargin = p.rightMargin / kTwipsPerPixel;
    indent = p.indent / kTwipsPerPixel;
    leading = p.leading / kTwipsPerPixel;
    blockIndent = p.blockIndent / kTwipsPerPixel;
    bullet = p.bullet;
    tabStops = p.tabStops;
    mark(kParaBits);
}

void TextFormatRecord::mergeChar(const ECharFormat& f, int32_t version, uint32_t& mixed) {
    TextFormatRecord one;
    one.fromCharFormat(f, version);
    mergeValue(*this, kFont, mixed, font, one.font);
    mergeValue(*this, kUrl, mixed, url, one.url);
    mergeValue(*this, kTarget, mixed, target, one.target);
    mergeValue(*this, kBold, mixed, bold, one.bold);
    mergeValue(*this, kItalic, mixed, italic, one.italic);
    mergeValue(*this, kUnderline, mixed, underline, one.underline);
    mergeValue(*this, kKerning, mixed, kerning, one.kerning);
    mergeValue(*this, kLetterSpacing, mixed, letterSpacing, one.letterSpacing);
    mergeValue(*this, kSize, mixed, size, one.size);
    mergeValue(*this, kColor, mixed, color, one.color);
}

void TextFormatRecord::mergePara(const EParaFormat& p, uint32_t& mixed) {
    TextFormatRecord one;
    one.fromParaFormat(p);
    mergeValue(*this, kAlign, mixed, align, one.align);
    mergeValue(*this, kLeftMargin, mixed, leftMargin, one.leftMargin);
    mergeValue(*this, kRightMargin, mixed, rightMargin, one.rightMargin);
    mergeValue(*this, kIndent, mixed, indent, one.indent);
    mergeValue(*this, kLeading, mixed, leading, one.leading);
    mergeValue(*this, kBlockIndent, mixed, blockIndent, one.blockIndent);
    mergeValue(*this, kBullet, mixed, bullet, one.bullet);
    mergeValue(*this, kTabStops, mixed, tabStops, one.tabStops);
}

void TextFormatRecord::readRange(const RichEdit& field, int32_t begin, int32_t end) {
    present = 0;
    begin = std::clamp(begin, 0, field.textLength);
    end = std::clamp(end, 0, field.textLength);
    RichEdit& reader = const_cast<RichEdit&>(field);
    const int32_t version = reader.contentVersion();
    uint32_t mixed = 0;
    int32_t lastChar = -1;
    int32_t lastPara = -1;
    for (int32_t i = begin; i < end; ++i) {
        EChar c;
        if (!field.charAt(i, c)) break;
        if (c.charFormat != lastChar) {
            if (const ECharFormat* f = field.charFormatAt(c.charFormat)) mergeChar(*f, version, mixed);
            lastChar = c.charFormat;
        }
        if (c.paraFormat != lastPara) {
            if (const EParaFormat* p = field.paraFormatAt(c.paraFormat)) mergePara(*p, mixed);
            lastPara = c.paraFormat;
        }
    }
}

void TextFormatRecord::applyToRange(RichEdit& field, int32_t begin, int32_t end, bool capSizes) const {
    begin = std::clamp(begin, 0, field.textLength);
    end = std::clamp(end, 0, field.textLength);
    if (begin >= end) return;
    const int32_t version = field.contentVersion();
    std::vector<EChar> chars = field.saveChars(begin, end);
    int32_t lastChar = -1, lastPara = -1, newChar = -1, newPara = -1;
    for (EChar& c : chars) {
        if (c.code == 0) break;
        if (c.charFormat != lastChar) {
            lastChar = c.charFormat;
            ECharFormat f = field.charFormat(c.charFormat);
            toCharFormat(f, version, capSizes);
            newChar = field.internCharFormat(f);
        }
        if (c.paraFormat != lastPara) {
            lastPara = c.paraFormat;
            EParaFormat p = field.paraFormat(c.paraFormat);
            toParaFormat(p);
            newPara = field.internParaFormat(p);
        }
        // A full table keeps the character's own format.
        if (newChar >= 0) c.charFormat = uint16_t(newChar);
        if (newPara >= 0) c.paraFormat = uint16_t(newPara);
    }
    field.restoreChars(begin, chars);
    field.invalidateAllMetrics();
    const int32_t firstLine = field.locate(begin).line;
    field.relayout(std::max(firstLine - 1, 0), 0);
}

void TextFormatRecord::readDefault(const RichEdit& field) {
    present = 0;
    fromCharFormat(field.defaultCharFormat, const_cast<RichEdit&>(field).contentVersion());
    fromParaFormat(field.defaultParaFormat);
}

void TextFormatRecord::applyAsDefault(RichEdit& field, bool capSizes) const {
    toCharFormat(field.defaultCharFormat, field.contentVersion(), capSizes);
    toParaFormat(field.defaultParaFormat);
    field.invalidateAllMetrics();
}

} // namespace player::richtext
