// Text queries and scrolling (limits, setters, the caret kept in view,
// sizes, line, paragraph and point queries), the device matrix, auto size
// and the scroll notification of script.
#include <algorithm>
#include <cmath>

#include "player/content/ScriptPlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/RichEditHost.h"

namespace player::richtext {

namespace {

constexpr int32_t kFirstCurrentVersion = 8;
constexpr int32_t kFirstGutterVersion = 9;
constexpr int32_t kFirstNegativeLeadingVersion = 10;
constexpr int32_t kFirstRoundedConcatVersion = 10;
constexpr int32_t kFirstVisibleTopVersion = 13;
constexpr int32_t kFirstWidthFromStartVersion = 7;
constexpr int32_t kLastSilentVersion = 5;
constexpr int32_t kGutter = 40;
constexpr int32_t kMinScrollStep = 16;

int32_t saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- Scroll limits

int32_t RichEdit::countedLines() const {
    int32_t count = lineCount();
    const ELine* last = line(count - 1);
    if (count > 1 && last && last->charCount() == 0 && ((flags & kReadOnly) || styleSheet_)) --count;
    return count;
}

int32_t RichEdit::maxScrollV() {
    if (lineCount() < 2) return 0;
    const int32_t counted = countedLines();
    const int64_t room = int64_t(bounds.ymax) - bounds.ymin;
    const bool withLeading = contentVersion() >= kFirstCurrentVersion;
    int64_t sum = 0;
    int32_t first = counted - 1;
    for (int32_t i = counted - 1; i >= 0; --i) {
        lineMetrics(i);
        const ELine* l = line(i);
        int64_t need = sum + l->ascent + l->descent;
        if (l->leading > 0 && withLeading) need += l->leading;
        if (need > room) break;
        first = i;
        sum += l->height;
    }
    return std::min(lineCount() - 1, first);
}

void RichEdit::setScrollV(int32_t lineIndex) {
    scrollV = lineIndex == 0 ? 0 : std::max(std::min(lineIndex, maxScrollV()), 0);
}

int32_t RichEdit::scrollByLines(int32_t delta) {
    const int32_t most = maxScrollV();
    scrollV = std::max(std::min(saturate(int64_t(scrollV) + delta), most), 0);
    return most;
}

int32_t RichEdit::visibleLineCount() {
    int32_t count = 0;
    int64_t y = bounds.ymin;
    for (int32_t i = std::max(scrollV, 0); i < lineCount(); ++i) {
        lineMetrics(i);
        const ELine* l = line(i);
        if (count > 0 && y + l->ascent + l->descent > bounds.ymax) break;
        ++count;
        y += l->height;
    }
    return std::max(count, 1);
}

int32_t RichEdit::maxScrollH() {
    if (flags & kWordWrap) return 0;
    const int32_t version = contentVersion();
    const int32_t xmin = version >= kFirstGutterVersion && bounds.isEmpty() ? 0 : bounds.xmin;
    int64_t widest = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        double end = 0;
        xOfChar(i, 0, &end, false);
        widest = std::max<int64_t>(widest, int64_t(end) - xmin);
    }
    if (!(flags & kReadOnly) && !styleSheet_)
        widest += std::max<int64_t>(kMinScrollStep, (int64_t(bounds.xmax) - bounds.xmin) / 4);
    return saturate(std::max<int64_t>(0, int64_t(xmin) + widest - bounds.xmax));
}

void RichEdit::setScrollH(int32_t value) {
    if (value == 0 || (!(flags & kScrollHSet) && ((flags & kWordWrap) || (flags & kNoSelect)))) {
        scrollH = 0;
        return;
    }
    scrollH = std::max(std::min(value, maxScrollH()), 0);
}

void RichEdit::scrollToCaret() {
    const LineLocation at = locate(selectionEnd);
    if (at.line >= lineCount()) return;
    if (at.line < scrollV) {
        scrollV = at.line;
    } else {
        const int32_t visible = visibleLineCount();
        if (at.line - scrollV >= visible)
            scrollV = std::max(std::min(maxScrollV(), at.line - visible + 1), 0);
    }
    if (flags & kWordWrap) return;
    const int32_t width = bounds.xmax - bounds.xmin;
    if (textWidth() < width) {
        setScrollH(0);
        return;
    }
    const bool right = defaultParaFormat.align == EParaFormat::kRight;
    const double x = xOfChar(at.line, at.offset, nullptr, false);
    const double d = x - scrollH;
    const int32_t step = std::max(kMinScrollStep, width / 4);
    double r = bounds.xmax - 4;
    if (right) r = bounds.xmax - 1;
    if (autoSize != 0 && contentVersion() >= kFirstGutterVersion) r = bounds.xmax;
    auto roundUp = [step](double v) { return std::ceil(v / step) * step; };
    double target = scrollH;
    if (d < r) {
        if (d < bounds.xmin)
            target = scrollH - (right ? bounds.xmin - d : roundUp(bounds.xmin - d));
        else if (right)
            target = scrollH + (d - r);
    } else {
        target = scrollH + (right ? d - r : roundUp(d - r));
    }
    setScrollH(saturate(int64_t(std::llround(target))));
}

int32_t RichEdit::heightAbove() {
    int64_t sum = 0;
    for (int32_t i = 0; i < std::min(scrollV, lineCount()); ++i) {
        lineMetrics(i);
        sum += line(i)->height;
    }
    return saturate(sum);
}

// ---- Sizes

int32_t RichEdit::textWidth() {
    if (cachedTextWidth >= 0) return cachedTextWidth;
    const bool fromStart = contentVersion() >= kFirstWidthFromStartVersion;
    double widest = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        double end = 0;
        xOfChar(i, 0, &end, true);
        widest = std::max(widest, end - (fromStart ? lineStartX(i) : bounds.xmin));
    }
    cachedTextWidth = saturate(int64_t(std::ceil(widest)));
    return cachedTextWidth;
}

int32_t RichEdit::uniformLineHeight() {
    if (charFormatCount() != 1 || paraFormatCount() != 1 || lineCount() < 1) return 0;
    lineMetrics(0);
    return line(0)->height;
}

int32_t RichEdit::textHeight() {
    const int32_t counted = countedLines();
    const int32_t uniform = uniformLineHeight();
    int64_t height = 0;
    if (uniform) {
        height = int64_t(uniform) * counted;
    } else {
        for (int32_t i = 0; i < counted; ++i) {
            lineMetrics(i);
            height += line(i)->height;
        }
    }
    if (contentVersion() >= kFirstCurrentVersion && counted > 1) {
        const int32_t last = uniform ? 0 : counted - 1;
        lineMetrics(last);
        height -= line(last)->leading;
    }
    return saturate(height);
}

// ---- Line and paragraph queries

bool RichEdit::getLineMetrics(int32_t lineIndex, LineMetricsAnswer& out) {
    if (!line(lineIndex)) return false;
    lineMetrics(lineIndex);
    const ELine* l = line(lineIndex);
    double end = 0;
    const double x = xOfChar(lineIndex, 0, &end, false);
    out.x = deviceToPixels(saturate(int64_t(x)));
    out.width = deviceToPixels(saturate(int64_t(end - x)));
    out.ascent = deviceToPixels(l->ascent);
    out.descent = deviceToPixels(l->descent);
    out.height = deviceToPixels(l->height);
    const int32_t leading =
        contentVersion() >= kFirstNegativeLeadingVersion ? l->leading : std::abs(l->leading);
    out.leading = leading < 0 ? -deviceToPixels(-leading) : deviceToPixels(leading);
    return true;
}

int32_t RichEdit::getLineOffset(int32_t lineIndex) const {
    if (!line(lineIndex)) return -1;
    int32_t before = 0;
    for (int32_t i = 0; i < lineIndex; ++i) before += line(i)->charCount();
    return before;
}

int32_t RichEdit::getLineLength(int32_t lineIndex) const {
    const ELine* l = line(lineIndex);
    return l ? l->charCount() : 0;
}

bool RichEdit::getLineText(int32_t lineIndex, std::u16string& out) const {
    const ELine* l = line(lineIndex);
    if (!l) return false;
    out = EDevice::wideText(l->chars(), l->charCount());
    size_t end = out.size();
    while (end > 0 && (out[end - 1] == u'\r' || out[end - 1] == u'\n')) --end;
    if (end < out.size()) out.replace(end, out.size() - end, u"\r");
    return true;
}

int32_t RichEdit::getLineIndexOfChar(int32_t index) const {
    if (index < 0 || index >= textLength) return -1;
    return locate(index).line;
}

int32_t RichEdit::getFirstCharInParagraph(int32_t index) const {
    if (index < 0 || index > textLength) return -1;
    const LineLocation at = locate(index);
    if (at.line >= lineCount()) return -1;
    int32_t lineIndex = at.line;
    while (lineIndex > 0) {
        const ELine* previous = line(lineIndex - 1);
        if (previous->charCount() == 0 || previous->endsParagraph()) break;
        --lineIndex;
    }
    return getLineOffset(lineIndex);
}

int32_t RichEdit::paragraphEnd(int32_t index) const {
    const int32_t first = getFirstCharInParagraph(index);
    if (first < 0) return -1;
    const LineLocation at = locate(first);
    int32_t before = first - at.offset;
    for (int32_t i = at.line; i < lineCount(); ++i) {
        const ELine* l = line(i);
        if (l->charCount() == 0) return before;
        if (l->endsParagraph()) return before + l->charCount() - 1;
        before += l->charCount();
    }
    return textLength;
}

int32_t RichEdit::getParagraphLength(int32_t index) const {
    const int32_t first = getFirstCharInParagraph(index);
    if (first < 0) return -1;
    const int32_t end = paragraphEnd(index);
    return end >= textLength ? textLength - first : end - first + 1;
}

// ---- Point queries

void RichEdit::pointToUnits(double x, double y, int32_t& ux, int32_t& uy) {
    const bool late = contentVersion() >= kFirstGutterVersion && owner_ && owner_->character;
    const double dx = late ? 1 : -1, dy = late ? -1 : -2;
    ux = toDeviceUnits(saturate(std::llround((x + dx) * 20)), false);
    uy = toDeviceUnits(saturate(std::llround((y + dy) * 20)), true);
}

int32_t RichEdit::lineAtY(int32_t y, int32_t& charsBefore) {
    charsBefore = 0;
    const int32_t start = std::clamp(scrollV, 0, std::max(lineCount() - 1, 0));
    for (int32_t i = 0; i < start; ++i) charsBefore += line(i)->charCount();
    int64_t top = bounds.ymin;
    const int64_t target = int64_t(bounds.ymin) + y;
    for (int32_t i = start; i < lineCount(); ++i) {
        lineMetrics(i);
        const int64_t bottom = top + line(i)->height;
        if ((target >= top && target < bottom) || i == lineCount() - 1 || bottom >= bounds.ymax) return i;
        charsBefore += line(i)->charCount();
        top = bottom;
    }
    return start;
}

int32_t RichEdit::getCharIndexAtPoint(double x, double y) {
    if (lineCount() == 0) return -1;
    int32_t ux = 0, uy = 0;
    pointToUnits(x, y, ux, uy);
    const int64_t px = int64_t(bounds.xmin) + ux;
    if (px < bounds.xmin || px > bounds.xmax || uy < 0 || int64_t(bounds.ymin) + uy > bounds.ymax) return -1;
    int32_t before = 0;
    const int32_t lineIndex = lineAtY(uy, before);
    double end = 0;
    const double start = xOfChar(lineIndex, 0, &end, false);
    if (double(px) < start || double(px) > end) return -1;
    const int32_t o = charAtX(lineIndex, double(px), false);
    return before + std::max(o - 1, 0);
}

int32_t RichEdit::getCharIndexNearestPoint(double x, double y) {
    if (lineCount() == 0) return 0;
    int32_t ux = 0, uy = 0;
    pointToUnits(x, y, ux, uy);
    int32_t before = 0;
    const int32_t lineIndex = lineAtY(uy, before);
    int64_t top = bounds.ymin;
    for (int32_t i = std::clamp(scrollV, 0, lineCount() - 1); i < lineIndex; ++i) top += line(i)->height;
    if (int64_t(bounds.ymin) + uy >= top + line(lineIndex)->height)
        return before + line(lineIndex)->charCount();
    const int32_t o = charAtX(lineIndex, double(int64_t(bounds.xmin) + ux), false);
    return before + std::max(o - 1, 0);
}

int32_t RichEdit::getLineIndexAtPoint(double x, double y) {
    if (lineCount() == 0) return -1;
    int32_t ux = 0, uy = 0;
    pointToUnits(x, y, ux, uy);
    const int64_t px = int64_t(bounds.xmin) + ux;
    if (px < bounds.xmin || px > bounds.xmax || uy < 0 || int64_t(bounds.ymin) + uy > bounds.ymax) return -1;
    int32_t before = 0;
    return lineAtY(uy, before);
}

bool RichEdit::getCharBoundaries(int32_t index, bool atEnd, SRECT& out) {
    if (!(index >= 0 && (index < textLength || (atEnd && index == textLength)))) return false;
    const LineLocation at = locate(index);
    if (at.line >= lineCount()) return false;
    const int32_t version = contentVersion();
    if (at.line < scrollV || at.line >= scrollV + visibleLineCount()) return false;
    int64_t top = bounds.ymin;
    for (int32_t i = version >= kFirstVisibleTopVersion ? scrollV : 0; i < at.line; ++i) {
        lineMetrics(i);
        top += line(i)->height;
    }
    lineMetrics(at.line);
    const ELine* l = line(at.line);
    const double left = xOfChar(at.line, at.offset, nullptr, false);
    const double right =
        atEnd && index == textLength ? left : xOfChar(at.line, at.offset + 1, nullptr, false);
    if (!(atEnd && index == textLength) && right == left) return false;
    SRECT r{saturate(std::llround(left)), saturate(std::llround(right)), saturate(top),
            saturate(top + l->ascent + l->descent)};
    if (!(flags & kUseOutlines) && matrixInvertible) {
        SRECT mapped;
        inverseDeviceMatrix.transformRect(r, mapped);
        r = mapped;
    }
    if (version >= kFirstGutterVersion && owner_ && owner_->character) {
        r.xmin += kGutter, r.xmax += kGutter, r.ymin += kGutter, r.ymax += kGutter;
    }
    out = r;
    return true;
}

bool RichEdit::caretRect(SRECT& out) const {
    // Measuring lays out the lines it needs, which only fills the line
    // caches: the field's text and state stay as they are.
    return const_cast<RichEdit*>(this)->getCharBoundaries(selectionEnd, true, out);
}

// ---- Device matrix

bool RichEdit::updateDeviceMatrix() {
    if (!owner_) return false;
    const bool floats = host_ && host_->fieldsUseFloatMatrices();
    const bool embedded = (flags & kUseOutlines) != 0;
    DisplayList* list = owner_->displayList();
    const int32_t s = std::max(owner_->sampleFactor(), 1);
    MATRIX m = MATRIX::identity(floats);
    bool at3D = false, done = false;
    for (const SObject* n = owner_; n && !done; n = n->parent) {
        if (list && n == list->rootNode()) break;
        if (n->is3D()) {
            at3D = true;
            break;
        }
        MATRIX node = n->matrix;
        MATRIX::concat(m, node, m);
    }
    MATRIX f;
    if (list && !at3D) {
        if (embedded) {
            f = list->rootState.matrix;
        } else {
            // The view matrix maps stage twips to the view's twips: a
            // twentieth of it reaches its pixels (in float, where the
            // twentieth and its inverse are exact).
            f = list->viewMatrix(true);
            MATRIX pixels = MATRIX::floating(0.05f, 0, 0, 0.05f);
            MATRIX::concat(f, pixels, f);
        }
    } else if (embedded) {
        f = MATRIX::identity(floats);
        f.setScale(s * 65536 / 20, s * 65536 / 20);
    } else {
        f = MATRIX::identity(floats);
        f.setScale(65536 / 20, 65536 / 20);
    }
    // From version 10 two float matrices concatenate with a rounded
    // translation.
    if (contentVersion() >= kFirstRoundedConcatVersion && m.floatForm() && f.floatForm())
        MATRIX::concatToFloat(m, f, m, 1);
    else
        MATRIX::concat(m, f, m);
    // Moved: the translation; scaled: the linear part, compared in float
    // from version 8 with float matrices, else in 16.16.
    const bool moved = m.tx != deviceMatrix.tx || m.ty != deviceMatrix.ty;
    bool scaled = false;
    if (contentVersion() >= kFirstCurrentVersion && floats) {
        scaled = m.getA() != deviceMatrix.getA() || m.getB() != deviceMatrix.getB() ||
                 m.getC() != deviceMatrix.getC() || m.getD() != deviceMatrix.getD();
    } else {
        auto fixed = [](double v) { return std::llround(v * 65536.0); };
        scaled =
            fixed(m.getA()) != fixed(deviceMatrix.getA()) || fixed(m.getB()) != fixed(deviceMatrix.getB()) ||
            fixed(m.getC()) != fixed(deviceMatrix.getC()) || fixed(m.getD()) != fixed(deviceMatrix.getD());
    }
    if (!scaled) scaled = boundsChanged;
    if (!moved && !scaled) return false;
    boundsChanged = false;
    if (scaled) invalidateAllMetrics();
    deviceMatrix = m;
    matrixInvertible = m.invert(inverseDeviceMatrix, m.floatForm());
    SRECT area = autoBounds;
    if (!area.isEmpty()) {
        area.xmin += kGutter, area.ymin += kGutter, area.xmax -= kGutter, area.ymax -= kGutter;
        if (!embedded) {
            SRECT mapped;
            m.transformRect(area, mapped);
            area = mapped;
        }
    }
    useAntiAliasedRenderer();
    // Lines wrapped before word wrap was turned off are joined again too.
    const bool wasWrapped = layoutWordWrap;
    if (setBounds(area)) {
        // A resized field places its images again and clips them anew.
        if ((flags & kWordWrap) || wasWrapped) relayout(0, 0);
        if (!imageTags_.empty()) positionImages();
    }
    return true;
}

// ---- Auto size

void RichEdit::setAutoSize(int32_t kind) {
    autoSize = kind;
    invalidateAllMetrics();
}

bool RichEdit::setExtent(bool width, double pixels) {
    SRECT b = applyAutoSize();
    const int32_t twips = saturate(int64_t(std::min(pixels * 20.0, double(INT32_MAX))));
    if (width)
        b.xmax = saturate(int64_t(b.xmin) + twips);
    else
        b.ymax = saturate(int64_t(b.ymin) + twips);
    if (b == autoBounds) return false;
    autoBounds = b;
    boundsChanged = true;
    contentChanged = true;
    return true;
}

const SRECT& RichEdit::applyAutoSize() {
    if (autoSize == 0) return autoBounds;
    updateDeviceMatrix();
    if (autoSizeValid) return autoBounds;
    const int32_t version = contentVersion();
    // 2. The widest margins a line is drawn with.
    int64_t allowance = 0;
    if (version >= kFirstCurrentVersion) {
        for (int32_t i = 0; i < lineCount(); ++i) {
            const LineLayout layout = measureLineRuns(i);
            int64_t w = layout.rightMargin;
            const int64_t left = int64_t(layout.indent) + layout.leftMargin;
            if (left >= 0) w += left;
            allowance = std::max(allowance, w);
        }
    }
    // 3. The text rectangle, in 64 bits: content sizes can overflow 32.
    int64_t right = int64_t(textWidth()) + allowance, bottom = textHeight();
    if (!(flags & kReadOnly) && !styleSheet_) {
        defaultCharFormat.ensureMetrics(*device_, version);
        right += defaultCharFormat.midHeight / 2;
    }
    int64_t left = 0, top = 0;
    if (!(flags & kUseOutlines) && matrixInvertible) {
        SRECT r{0, saturate(right), 0, saturate(bottom)}, mapped;
        inverseDeviceMatrix.transformRect(r, mapped);
        left = mapped.xmin, right = mapped.xmax, top = mapped.ymin, bottom = mapped.ymax;
    }
    left -= kGutter, top -= kGutter, right += kGutter, bottom += kGutter;
    // 4. Horizontal, without word wrap.
    SRECT b = autoBounds;
    bool changed = false;
    int64_t x = 0;
    if (!(flags & kWordWrap)) {
        const int64_t w = right - left;
        switch (autoSize) {
        case 3:
            changed = saturate(int64_t(b.xmax) - w) != b.xmin;
            b.xmin = saturate(int64_t(b.xmax) - w);
            break;
        case 2: {
            const int64_t c = (int64_t(b.xmin) + b.xmax) / 2, h = w / 2;
            changed = saturate(c - h) != b.xmin || saturate(c + h) != b.xmax;
            b.xmin = saturate(c - h);
            b.xmax = saturate(c + h);
            x = b.xmax;
            break;
        }
        default:
            changed = saturate(int64_t(b.xmin) + w) != b.xmax;
            b.xmax = saturate(int64_t(b.xmin) + w);
            x = b.xmax;
            break;
        }
    }
    // 5. Vertical.
    const int32_t newBottom = saturate(bottom - top + b.ymin);
    if (newBottom != autoBounds.ymax) {
        b.ymax = newBottom;
        boundsChanged = true;
    } else if (changed) {
        boundsChanged = true;
    }
    (void)x;
    autoBounds = b;
    scrollV = scrollH = 0;
    autoSizeValid = true;
    return autoBounds;
}

// ---- Link hover

void RichEdit::updateLinkHover(SPOINT point, bool buttonDown) {
    if (!styleSheet_) return;
    AnchorStyle next;
    const int32_t index = getCharIndexAtPoint(point.x / 20.0, point.y / 20.0);
    EChar c;
    if (index >= 0 && charAt(index, c) && !charFormats_[c.charFormat].url.empty()) {
        const uint16_t format = c.charFormat;
        const std::string& url = charFormats_[format].url;
        // One link: neighbours of the same format or of the same URL.
        auto sameLink = [&](int32_t i) {
            EChar other;
            return charAt(i, other) &&
                   (other.charFormat == format || charFormats_[other.charFormat].url == url);
        };
        int32_t begin = index, end = index + 1;
        while (begin > 0 && sameLink(begin - 1)) --begin;
        while (end < textLength && sameLink(end)) ++end;
        next.state = buttonDown ? 2 : 1;
        next.begin = begin;
        next.end = end;
    }
    if (next.state == anchorStyle_.state && next.begin == anchorStyle_.begin && next.end == anchorStyle_.end)
        return;
    if (owner_) owner_->invalidate(kNodeChanged);
    if (!anchorStyle_.saved.empty()) {
        restoreChars(anchorStyle_.begin, anchorStyle_.saved);
        if (next.state == 0) {
            const int32_t line = locate(std::max(anchorStyle_.begin, 0)).line;
            relayout(std::max(line - 1, 0), 0);
        }
    }
    anchorStyle_ = std::move(next);
    if (anchorStyle_.state == 0) return;
    anchorStyle_.saved = saveChars(anchorStyle_.begin, anchorStyle_.end);
    styleSheet_->applyToRange(anchorStyle_.state == 2 ? "A:active" : "A:hover", *this, anchorStyle_.begin,
                              anchorStyle_.end);
}

// ---- Scroll notification

void RichEdit::notifyScroll(uint32_t changeFlags, bool* changed) {
    if (changed) *changed = false;
    if (!owner_ || !owner_->character || !owner_->character->owner || contentVersion() <= kLastSilentVersion)
        return;
    ScriptPlayer* file = owner_->character->owner;
    const bool legacy = !file->usesQL3();
    if (!legacy && !owner_->getScriptObject()) return;
    // A plain text update of a field nobody hears scroll and with no images
    // to move is not worth the scroll queries.
    if (!legacy && changeFlags == kTextFieldUpdate && !changed && imageTags_.empty() && host_ &&
        !host_->fieldHearsScroll(owner_))
        return;
    const int32_t v = scrollV, mv = maxScrollV(), h = scrollH, mh = maxScrollH();
    if (v == lastScrollV && mv == lastMaxScrollV && h == lastScrollH && mh == lastMaxScrollH) return;
    lastScrollV = v, lastMaxScrollV = mv, lastScrollH = h, lastMaxScrollH = mh;
    if (legacy) {
        // One legacy notification waits in the queue at a time.
        if (!scrollEventQueued) {
            scrollEventQueued = true;
            if (host_) host_->fieldScrolled(owner_, true);
        }
    } else if (host_) {
        host_->fieldScrolled(owner_, false);
    }
    // The images move with the text.
    if (!imageTags_.empty()) {
        const int32_t above = heightAbove();
        for (ImageTag& image : imageTags_) {
            positionImageY(image, above);
            positionImageX(image);
        }
    }
    if (changed) *changed = true;
}

// ---- The display node's engine

void RichEdit::checkScrollChange(uint32_t bits, uint8_t* out) {
    bool changed = false;
    notifyScroll(bits, out ? &changed : nullptr);
    if (out) *out = changed ? 1 : 0;
}

bool RichEdit::fieldBounds(SRECT& out) const {
    const SRECT& r = const_cast<RichEdit*>(this)->applyAutoSize();
    if (r.isEmpty()) return false;
    out = r;
    return true;
}

bool RichEdit::textOrigin(SRECT& out) const {
    return fieldBounds(out);
}

} // namespace player::richtext
