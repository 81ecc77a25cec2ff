// Line layout: line metrics and geometry, measuring runs of a line with
// tabs and alignment, positions of characters, and the three wrapping
// generations that move characters between neighbouring lines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/display/TextGlyphRenderer.h"
#include "player/text/device/LineBreaking.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

constexpr int32_t kBulletIndent = 720;
constexpr int32_t kFirstCurrentLayoutVersion = 8;
constexpr int32_t kFirstEmptyBoundsVersion = 9;
constexpr int32_t kLastLegacyLayoutVersion = 5;
// The width hint of content from version 8 measures at most this many.
constexpr int32_t kHintChars = 100;
constexpr uint16_t kNoBreakSpace = 0xA0;

bool isTrailingSpace(uint16_t c) {
    return c == ' ' || c == kNoBreakSpace;
}

// One drawing level on the device for as long as the scope lasts.
struct DeviceLevel {
    explicit DeviceLevel(EDevice& d) : device(d) { device.beginDraw(nullptr); }
    ~DeviceLevel() { device.endDraw(); }
    EDevice& device;
};

} // namespace

// ---- Line geometry

const EParaFormat& RichEdit::lineParaFormat(int32_t lineIndex) const {
    const ELine* l = line(lineIndex);
    if (!l || l->charCount() == 0 || l->chars()[0].paraFormat >= paraFormatCount()) return defaultParaFormat;
    return paraFormat(l->chars()[0].paraFormat);
}

bool RichEdit::lineStartsParagraph(int32_t lineIndex) const {
    if (lineIndex <= 0) return true;
    const ELine* previous = line(lineIndex - 1);
    return !previous || previous->endsParagraph();
}

namespace {
// The paragraph's margin, or the float margin an embedded image gives the
// line when that is larger.
int32_t marginWithFloat(int32_t margin, const std::vector<uint16_t>& floats, int32_t lineIndex, bool images) {
    if (images && lineIndex >= 0 && size_t(lineIndex) < floats.size() && floats[size_t(lineIndex)] != 0)
        return std::max(margin, int32_t(floats[size_t(lineIndex)]));
    return margin;
}
} // namespace

int32_t RichEdit::lineLeftMargin(int32_t lineIndex) {
    const EParaFormat& p = lineParaFormat(lineIndex);
    return toDeviceUnits(marginWithFloat(p.leftMargin, p.leftFloat, lineIndex, !imageTags_.empty()), false);
}

int32_t RichEdit::lineRightMargin(int32_t lineIndex) {
    const EParaFormat& p = lineParaFormat(lineIndex);
    return toDeviceUnits(marginWithFloat(p.rightMargin, p.rightFloat, lineIndex, !imageTags_.empty()), false);
}

int32_t RichEdit::lineStartOffset(int32_t lineIndex) {
    const EParaFormat& p = lineParaFormat(lineIndex);
    int64_t offset = lineStartsParagraph(lineIndex) ? toDeviceUnits(p.indent, false) : 0;
    offset += toDeviceUnits(p.blockIndent, false);
    if (p.bullet) offset += toDeviceUnits(kBulletIndent, false);
    offset += lineLeftMargin(lineIndex);
    return int32_t(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
}

int32_t RichEdit::lineStartX(int32_t lineIndex) {
    const int32_t version = contentVersion();
    const int32_t xmin = version >= kFirstEmptyBoundsVersion && bounds.isEmpty() ? 0 : bounds.xmin;
    const int32_t offset = lineStartOffset(lineIndex);
    const int32_t shifted = int32_t(std::clamp<int64_t>(int64_t(xmin) + offset, INT32_MIN, INT32_MAX));
    if (version < kFirstCurrentLayoutVersion) return std::min(shifted, bounds.xmax);
    return offset >= 0 ? std::min(shifted, bounds.xmax) : xmin;
}

void RichEdit::wrapLimits(int32_t lineIndex, int32_t& left, int32_t& right) {
    const int32_t width = bounds.xmax - bounds.xmin;
    left = std::min(bounds.xmin + std::min(width, lineLeftMargin(lineIndex)), bounds.xmax);
    right = std::max({bounds.xmax - std::min(width, lineRightMargin(lineIndex)), bounds.xmin, left});
}

void RichEdit::lineMetrics(int32_t lineIndex) {
    ELine* l = line(lineIndex);
    if (!l || l->metricsValid) return;
    const int32_t version = contentVersion();
    DeviceLevel level(*device_);
    defaultCharFormat.ensureMetrics(*device_, version);
    int32_t ascent = 0, descent = 0;
    if (l->charCount() == 0) {
        ascent = defaultCharFormat.ascent;
        descent = defaultCharFormat.descent;
    }
    int32_t last = -1;
    for (int32_t i = 0; i < l->charCount(); ++i) {
        const int32_t f = l->chars()[i].charFormat;
        if (f == last || f >= charFormatCount()) continue;
        last = f;
        ECharFormat& format = mutableCharFormat(f);
        format.ensureMetrics(*device_, version);
        ascent = std::max(ascent, format.ascent);
        descent = std::max(descent, format.descent);
    }
    l->ascent = ascent;
    l->descent = descent;
    l->leading = toDeviceUnits(lineParaFormat(lineIndex).leading, true);
    int64_t height = int64_t(ascent) + descent + l->leading;
    if (version >= kFirstCurrentLayoutVersion) height = std::max<int64_t>(height, 0);
    l->height = int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
    l->metricsValid = true;
}

// ---- Measuring

double RichEdit::tabStop(double x, const EParaFormat& para, uint16_t charFormatIndex, int32_t lineIndex) {
    if (para.tabStopCount() > 0) {
        const double origin = double(bounds.xmin) + lineLeftMargin(lineIndex);
        for (int32_t stop : para.tabStops) {
            const double at =
                origin + toDeviceUnits(int32_t(std::min<int64_t>(int64_t(stop) * 20, INT32_MAX)), false);
            if (at > x) return at;
        }
        return x;
    }
    ECharFormat& format =
        charFormatIndex < charFormatCount() ? mutableCharFormat(charFormatIndex) : defaultCharFormat;
    format.ensureMetrics(*device_, contentVersion());
    const double interval = 4.0 * format.midHeight;
    if (interval <= 0) return x;
    return (std::floor(x / interval) + 1) * interval;
}

double RichEdit::measureSpan(const ELine& l, int32_t lineIndex, int32_t from, int32_t to, double startX,
                             const EParaFormat& para) {
    from = std::max(from, 0);
    to = std::min(to, l.charCount());
    const EChar* chars = l.chars();
    const bool password = isPasswordField();
    const int32_t version = contentVersion();
    double x = startX;
    std::vector<EChar> masked;
    // Advanced anti-aliased glyphs are measured as drawn, where the pen
    // positions of a line do not move after layout: left-aligned text that
    // auto size does not shift.
    TextGlyphRenderer* glyphs = useRenderer && para.align == EParaFormat::kLeft &&
                                        autoSize != kAutoSizeCenter && autoSize != kAutoSizeRight
                                    ? renderer_
                                    : nullptr;
    int32_t i = from;
    while (i < to) {
        const EChar& c = chars[i];
        if (c.code == EChar::kTab && !password) {
            x = tabStop(x, para, c.charFormat, lineIndex);
            ++i;
            continue;
        }
        int32_t j = i + 1;
        while (j < to && chars[j].charFormat == c.charFormat && (password || chars[j].code != EChar::kTab))
            ++j;
        const ECharFormat& format =
            c.charFormat < charFormatCount() ? charFormat(c.charFormat) : defaultCharFormat;
        device_->selectFormat(format, version);
        const EChar* run = chars + i;
        const uint16_t* next = j < to && !password ? &chars[j].code : nullptr;
        if (password) {
            masked.assign(run, run + (j - i));
            maskPassword(masked);
            run = masked.data();
        }
        x += device_->measureRun(run, next, j - i, nullptr, glyphs, x);
        ++measuredRuns;
        i = j;
    }
    return x;
}

double RichEdit::alignShift(int32_t lineIndex, int32_t index, double start, double end, bool fromRuns) {
    const EParaFormat& para = lineParaFormat(lineIndex);
    if (para.align == EParaFormat::kLeft) return 0;
    const ELine* l = line(lineIndex);
    if (!l) return 0;
    const int32_t version = contentVersion();
    const EChar* chars = l->chars();
    int32_t n = l->charCount();
    if (n > 0 && chars[n - 1].endsParagraph()) --n;
    int32_t trailing = 0;
    while (trailing < n && isTrailingSpace(chars[n - 1 - trailing].code)) ++trailing;
    if (version >= kFirstCurrentLayoutVersion && trailing > 0) {
        // Trailing spaces hang outside the alignment box.
        end -= measureSpan(*l, lineIndex, n - trailing, n, 0, para);
    }
    const double available = std::max(0.0, double(bounds.xmax) - double(lineStartX(lineIndex)) -
                                               double(lineRightMargin(lineIndex)));
    double slack = available - (end - start);
    switch (para.align) {
    case EParaFormat::kRight:
        return slack - 1 >= 1 ? slack - 1 : 0;
    case EParaFormat::kCenter: {
        const double half = std::floor(slack / 2);
        return half >= 1 ? half : 0;
    }
    case EParaFormat::kJustify: {
        if (version < kFirstCurrentLayoutVersion) return 0;
        if (l->endsParagraph() || lineIndex == lineCount() - 1) return 0;
        if (fromRuns && n > 0) {
            const int32_t f = chars[n - 1].charFormat;
            const ECharFormat& format = f < charFormatCount() ? charFormat(f) : defaultCharFormat;
            if (format.letterSpacing) slack += toDeviceUnits(format.letterSpacing, false);
        }
        int32_t spaces = 0, lastSpace = -1;
        for (int32_t i = 1; i < n - trailing; ++i)
            if (chars[i].code == ' ') ++spaces, lastSpace = i;
        if (spaces == 0) return 0;
        if (index > lastSpace) return slack;
        int32_t before = 0;
        for (int32_t i = 1; i < index && i < n; ++i)
            if (chars[i].code == ' ') ++before;
        return std::floor(slack * before / spaces);
    }
    default:
        return 0;
    }
}

double RichEdit::measure(int32_t lineIndex, int32_t from, int32_t to, bool widthOnly, bool noAlign,
                         double startX) {
    ELine* l = line(lineIndex);
    if (!l) return 0;
    DeviceLevel level(*device_);
    const EParaFormat& para = lineParaFormat(lineIndex);
    const double start = startX == kLineStart ? double(lineStartX(lineIndex)) : startX;
    const double x = measureSpan(*l, lineIndex, from, to, start, para);
    if (widthOnly) return x - start;
    if (noAlign || para.align == EParaFormat::kLeft) return x;
    int32_t n = l->charCount();
    if (n > 0 && l->chars()[n - 1].endsParagraph()) --n;
    const double end = measureSpan(*l, lineIndex, 0, n, double(lineStartX(lineIndex)), para);
    return x + alignShift(lineIndex, to, double(lineStartX(lineIndex)), end, false);
}

LineLayout RichEdit::measureLineRuns(int32_t lineIndex) {
    LineLayout out;
    ELine* l = line(lineIndex);
    out.para = &lineParaFormat(lineIndex);
    if (!l) return out;
    lineMetrics(lineIndex);
    DeviceLevel level(*device_);
    const EParaFormat& para = *out.para;
    const int32_t version = contentVersion();
    int64_t indent = lineStartsParagraph(lineIndex) ? toDeviceUnits(para.indent, false) : 0;
    indent += toDeviceUnits(para.blockIndent, false);
    if (para.bullet) indent += toDeviceUnits(kBulletIndent, false);
    out.indent = int32_t(std::clamp<int64_t>(indent, INT32_MIN, INT32_MAX));
    out.leftMargin = lineLeftMargin(lineIndex);
    out.rightMargin = lineRightMargin(lineIndex);
    if (!l->runsValid) {
        defaultCharFormat.ensureMetrics(*device_, version);
        int32_t n = l->charCount();
        if (n > 0 && l->chars()[n - 1].endsParagraph()) --n;
        int64_t offset = int64_t(out.indent) + out.leftMargin;
        if (version >= kFirstCurrentLayoutVersion) offset = std::max<int64_t>(offset, 0);
        double x = double(std::min<int64_t>(int64_t(bounds.xmin) + offset, bounds.xmax));
        const bool password = isPasswordField();
        const EChar* chars = l->chars();
        l->runCache.clear();
        for (int32_t i = 0; i < n;) {
            const EChar& c = chars[i];
            if (c.code == EChar::kTab && !password) {
                const double to = tabStop(x, para, c.charFormat, lineIndex);
                l->runCache.push_back(LineRun{1, to - x});
                x = to;
                ++i;
                continue;
            }
            int32_t j = i + 1;
            while (j < n && chars[j].charFormat == c.charFormat && (password || chars[j].code != EChar::kTab))
                ++j;
            const double width = measureSpan(*l, lineIndex, i, j, x, para) - x;
            l->runCache.push_back(LineRun{j - i, width});
            x += width;
            i = j;
        }
        l->runCache.shrink_to_fit();
        l->runsValid = true;
    }
    out.runs = &l->runCache;
    return out;
}

double RichEdit::xOfChar(int32_t lineIndex, int32_t index, double* lineEnd, bool noAlign) {
    ELine* l = line(lineIndex);
    if (!l) {
        if (lineEnd) *lineEnd = 0;
        return 0;
    }
    const LineLayout layout = measureLineRuns(lineIndex);
    const double start = double(lineStartX(lineIndex));
    double x = start, at = start;
    bool found = false;
    int32_t i = 0;
    index = std::clamp(index, 0, l->charCount());
    for (const LineRun& run : *layout.runs) {
        if (!found && index < i + run.count) {
            // Inside the run: its characters before index measured again.
            DeviceLevel level(*device_);
            at = index == i ? x : measureSpan(*l, lineIndex, i, index, x, *layout.para);
            found = true;
        }
        x += run.width;
        i += run.count;
    }
    if (!found) at = x;
    if (lineEnd) *lineEnd = x;
    if (noAlign || layout.para->align == EParaFormat::kLeft) return at;
    const double shift = alignShift(lineIndex, index, start, x, true);
    if (lineEnd) *lineEnd = x + shift;
    return at + shift;
}

int32_t RichEdit::charAtX(int32_t lineIndex, double x, bool noAlign) {
    const ELine* l = line(lineIndex);
    if (!l) return 0;
    int32_t lo = 0, hi = l->charCount();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const double at = xOfChar(lineIndex, mid, nullptr, noAlign);
        if (at == x) return mid;
        if (at < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ---- Moving characters between lines

bool RichEdit::splitLine(int32_t lineIndex, int32_t position) {
    ELine* l = line(lineIndex);
    if (!l || position <= 0 || position >= l->charCount()) return false;
    if (!insertLine(lineIndex + 1)) return false;
    l = line(lineIndex);
    ELine* next = line(lineIndex + 1);
    if (!next->insertChars(0, l->chars() + position, l->charCount() - position, false)) {
        removeLines(lineIndex + 1, lineIndex + 1);
        return false;
    }
    l->deleteChars(position, l->charCount() - position);
    return true;
}

bool RichEdit::mergeNextLine(int32_t lineIndex) {
    ELine* l = line(lineIndex);
    ELine* next = line(lineIndex + 1);
    if (!l || !next) return false;
    if (next->charCount() > 0 && !l->insertChars(l->charCount(), next->chars(), next->charCount(), false))
        return false;
    removeLines(lineIndex + 1, lineIndex + 1);
    return true;
}

bool RichEdit::breakAfter(const ELine& l, int32_t p, bool layoutRule) {
    if (p < 0 || p + 1 >= l.charCount()) return false;
    const EChar& a = l.chars()[p];
    const EChar& b = l.chars()[p + 1];
    const int32_t version = contentVersion();
    if (layoutRule) return linebreak::canBreakLayout(a.code, b.code, languageCode());
    if (version <= kLastLegacyLayoutVersion) {
        const bool doubleByte = a.charFormat < charFormatCount() &&
                                (charFormat(a.charFormat).flags & ECharFormat::kDoubleByteFont) != 0;
        return linebreak::legacyBreak(a.code, b.code, doubleByte, systemDoubleByte());
    }
    return linebreak::canBreak(a.code, b.code, languageCode(), false, systemDoubleByte());
}

// ---- Wrapping

int32_t RichEdit::wrapParagraph(int32_t index, int32_t hint) {
    const int32_t version = contentVersion();
    while (line(index)) {
        ELine* l = line(index);
        const int32_t n = l->charCount();
        const bool wraps = n > 0 && (flags & kWordWrap) && !bounds.isEmpty();
        int32_t keepTo = n - 1;
        if (wraps) {
            int32_t left = 0, right = 0;
            wrapLimits(index, left, right);
            int32_t e = n - 1;
            for (int32_t i = 0; i < n; ++i)
                if (l->chars()[i].endsParagraph()) {
                    e = i;
                    break;
                }
            auto xAfter = [&](int32_t p) { return measure(index, 0, p + 1, false, true); };
            // 2. The guess.
            int32_t u = e;
            if (hint >= 1) {
                const int32_t r = (right - left) / hint;
                u = r < 1 ? e : r == 1 ? 1 : r - 1;
                if (u > e) u = e;
            }
            // 3. The last opportunity at or before the guess.
            int32_t p = u;
            bool found = false;
            for (int32_t q = u; q >= 0; --q)
                if (q < e && breakAfter(*l, q, true)) {
                    p = q;
                    found = true;
                    break;
                }
            if (u == e) p = e;
            double x = xAfter(p);
            bool anyOpportunity = found;
            if (x > right) {
                // 5. Back to earlier opportunities, then single characters.
                bool opportunities = true;
                while (x > right && p > 0) {
                    int32_t q = -1;
                    if (opportunities)
                        for (int32_t k = p - 1; k >= 0; --k)
                            if (breakAfter(*l, k, true)) {
                                q = k;
                                break;
                            }
                    if (q >= 0) {
                        p = q;
                        anyOpportunity = true;
                    } else {
                        opportunities = false;
                        --p;
                    }
                    x = xAfter(p);
                }
            } else if (p < e) {
                // 6. Extend to the next opportunities while they fit.
                bool extended = false;
                for (;;) {
                    int32_t q = -1;
                    for (int32_t k = p + 1; k < e; ++k)
                        if (breakAfter(*l, k, true)) {
                            q = k;
                            break;
                        }
                    if (q < 0) {
                        if (xAfter(e) <= right) {
                            p = e;
                        } else if (version >= kFirstEmptyBoundsVersion && !anyOpportunity && !extended) {
                            // No opportunity at all: greedy by characters,
                            // never past the right limit.
                            while (p + 1 <= e && xAfter(p + 1) <= right) ++p;
                        }
                        break;
                    }
                    anyOpportunity = true;
                    if (xAfter(q) > right) break;
                    p = q;
                    extended = true;
                }
            }
            // 7. Trailing spaces and the paragraph end stay on the line.
            while (p + 1 < n && isTrailingSpace(l->chars()[p + 1].code)) ++p;
            if (p + 1 < n && l->chars()[p + 1].endsParagraph()) ++p;
            keepTo = p;
        } else {
            // 9. No wrapping: paragraph ends inside the line split it.
            for (int32_t i = 0; i + 1 < n; ++i)
                if (l->chars()[i].endsParagraph()) {
                    keepTo = i;
                    break;
                }
        }
        if (keepTo + 1 < n) {
            // 8. The rest goes to a new next line, processed next.
            if (!splitLine(index, keepTo + 1)) return index;
            if (placingImages_) placeImagesAfterLine(keepTo + 1, index, false);
            if (line(index)->endsParagraph()) return index;
            ++index;
            continue;
        }
        if (l->endsParagraph()) {
            // The text always has a line after a final paragraph end.
            if (index == lineCount() - 1) insertLine(lineCount());
            if (placingImages_) placeImagesAfterLine(n, index, false);
            return index;
        }
        if (index + 1 >= lineCount() || !mergeNextLine(index)) {
            if (placingImages_) placeImagesAfterLine(n, index, false);
            return index;
        }
    }
    return std::max(index - 1, 0);
}

void RichEdit::wrapLine(int32_t index, int32_t hint) {
    for (;;) {
        ELine* l = line(index);
        if (!l) return;
        const int32_t n = l->charCount();
        const bool wraps = n > 0 && (flags & kWordWrap) && !bounds.isEmpty();
        if (wraps) {
            int32_t left = 0, right = 0;
            wrapLimits(index, left, right);
            const int32_t lastChar = n - 1;
            // 1. The guess.
            int32_t u = lastChar;
            if (hint >= 1) {
                const int32_t r = (right - left) / hint;
                u = r == 1 ? 1 : r > 1 ? r - 1 : lastChar;
            }
            u = std::min(u, lastChar);
            auto xAfter = [&](int32_t p) { return measure(index, 0, p + 1, false, true); };
            auto previousBreak = [&](int32_t from) {
                for (int32_t k = from; k >= 0; --k)
                    if (breakAfter(*l, k, false)) return k;
                return -1;
            };
            // 2. Back to an opportunity unless a paragraph end comes first.
            bool endBefore = false;
            for (int32_t k = 0; k <= u; ++k)
                if (l->chars()[k].endsParagraph()) endBefore = true;
            if (!endBefore) {
                const int32_t q = previousBreak(u);
                if (q >= 0) u = q;
            }
            // 3. Fit.
            double x = xAfter(u);
            bool opportunities = true;
            while (x > right && u > 0) {
                const int32_t q = opportunities ? previousBreak(u - 1) : -1;
                if (q >= 0)
                    u = q;
                else
                    opportunities = false, --u;
                x = xAfter(u);
            }
            while (x <= right && u < lastChar) {
                // The next chunk: up to the next opportunity, or up to (not
                // into) a paragraph end.
                int32_t to = -1;
                for (int32_t k = u + 1; k <= lastChar; ++k) {
                    if (l->chars()[k].endsParagraph()) {
                        to = k - 1;
                        break;
                    }
                    if (breakAfter(*l, k, false)) {
                        to = k;
                        break;
                    }
                }
                if (to == u) {
                    // A paragraph end next: it stays only on a line with room.
                    if (x < right) u = to + 1;
                    break;
                }
                if (to < 0) {
                    const uint16_t endCode = l->chars()[lastChar].code;
                    to = endCode == EChar::kLineFeed || endCode == ' ' ? u + 1 : lastChar;
                }
                if (xAfter(to) > right) break;
                u = to;
                x = xAfter(u);
            }
            // 4. The split point.
            int32_t keepTo = u;
            if (u + 1 < n) {
                const uint16_t next = l->chars()[u + 1].code;
                if (next == EChar::kLineFeed || next == ' ') {
                    keepTo = u + 1;
                } else if (next != EChar::kCarriageReturn && !breakAfter(*l, u, false)) {
                    const int32_t q = previousBreak(u - 1);
                    if (q >= 0) keepTo = q;
                }
            }
            // A paragraph end inside what stays splits there.
            for (int32_t k = 0; k < keepTo; ++k)
                if (l->chars()[k].endsParagraph()) {
                    keepTo = k;
                    break;
                }
            // A CR after a line filled to the limit begins the next line.
            if (keepTo > 0 && l->chars()[keepTo].code == EChar::kCarriageReturn &&
                xAfter(keepTo - 1) >= right)
                --keepTo;
            if (keepTo + 1 < n) {
                // 5. One split a call.
                splitLine(index, keepTo + 1);
                return;
            }
        } else {
            for (int32_t i = 0; i + 1 < n; ++i)
                if (l->chars()[i].endsParagraph()) {
                    splitLine(index, i + 1);
                    return;
                }
        }
        l = line(index);
        if (l->endsParagraph()) {
            if (index == lineCount() - 1) insertLine(lineCount());
            return;
        }
        if (index + 1 >= lineCount() || !mergeNextLine(index)) return;
    }
}

void RichEdit::refitLine(int32_t index) {
    for (;;) {
        ELine* l = line(index);
        if (!l) return;
        const int32_t n = l->charCount();
        for (int32_t i = 0; i + 1 < n; ++i)
            if (l->chars()[i].endsParagraph()) {
                splitLine(index, i + 1);
                return;
            }
        if ((flags & kWordWrap) && n > 0) {
            const double limit = std::max<double>(
                bounds.xmax - toDeviceUnits(lineParaFormat(index).rightMargin, false), bounds.xmin);
            double end = 0;
            xOfChar(index, n, &end, true);
            if (end >= limit) {
                int32_t k = charAtX(index, limit, true);
                while (k > 1 && xOfChar(index, k, nullptr, true) >= limit) --k;
                // Back to an opportunity before k.
                int32_t at = -1;
                for (int32_t q = k - 1; q >= 0; --q)
                    if (breakAfter(*l, q, false)) {
                        at = q;
                        break;
                    }
                const int32_t split = at >= 0 ? at + 1 : std::max(k, 1);
                if (split < n) {
                    if (index + 1 >= lineCount() || line(index)->endsParagraph()) {
                        splitLine(index, split);
                    } else {
                        ELine* next = line(index + 1);
                        next->insertChars(0, l->chars() + split, n - split, false);
                        l->deleteChars(split, n - split);
                    }
                    return;
                }
            }
        }
        l = line(index);
        if (l->endsParagraph()) {
            if (index == lineCount() - 1) insertLine(lineCount());
            return;
        }
        if (index + 1 >= lineCount() || !mergeNextLine(index)) return;
    }
}

void RichEdit::relayout(int32_t first, int32_t keep) {
    first = std::max(first, 0);
    const int32_t version = contentVersion();
    int32_t hint = 0;
    if (ELine* l = line(first); l && (flags & kWordWrap) && l->charCount() > 0) {
        const int32_t count =
            version >= kFirstCurrentLayoutVersion ? std::min(l->charCount(), kHintChars) : l->charCount();
        const double width = measure(first, 0, count, true, true);
        hint = device_->divide(int32_t(std::clamp(width, 0.0, double(INT32_MAX))), count);
        if (hint == 0) hint = 1;
    }
    // Embedded images are placed as the lines settle (from the first line
    // on: their floats are laid out again whole).
    const bool images = !imageTags_.empty() && version >= kFirstCurrentLayoutVersion && !placingImages_ &&
                        !loadingImage_ && first == 0;
    if (images) {
        clearFloatMargins();
        for (ImageTag& image : imageTags_) image.placement = 0;
        recordLinesBefore(0);
        placingImages_ = true;
        if (imageTags_.front().atTextStart) placeImagesAfterLine(0, -1, true);
    }
    for (int32_t index = first; index <= lineCount() - keep && index < lineCount();) {
        if (version >= kFirstCurrentLayoutVersion) {
            index = wrapParagraph(index, hint) + 1;
        } else {
            wrapLine(index, hint);
            ++index;
        }
    }
    if (images) {
        placingImages_ = false;
        placeOverflowImages();
        positionImages();
    }
    cachedTextWidth = -1;
    autoSizeValid = false;
}

int32_t RichEdit::firstLayoutLine(int32_t lineIndex) const {
    while (lineIndex > 0 && !lineStartsParagraph(lineIndex)) --lineIndex;
    return lineIndex;
}

void RichEdit::relayoutParagraphOf(int32_t index) {
    const LineLocation at = locate(index);
    const int32_t first = firstLayoutLine(std::min(at.line, lineCount() - 1));
    int32_t last = first;
    while (last < lineCount() - 1 && !line(last)->endsParagraph()) ++last;
    relayout(first, lineCount() - 1 - last);
}

} // namespace player::richtext
